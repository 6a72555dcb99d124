// The answer to a receipt's COMMIT lost on the way (the connection cut by a
// go-between right at the COMMIT): the station finds out from the server
// what became of the unit. Stored: it says nothing and the form may close;
// not stored: it says so, and the next "Aceptar" posts once; the server not
// to be reached again: the outcome is said unknown with how to check, never
// "not stored" for a stored receipt, and typing it again posts nothing twice.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "movements/common/unit_of_work.h"
#include "movements/receipts/receipt_posting.h"
#include "platform/storage/storage.h"
#include "tests/movements/receipts/receipt_fixture.h"
#include "tests/movements/support/document_db.h"
#include "tests/support/cutting_proxy.h"
#include "tests/support/test_server.h"

namespace tv::movements::receipts {
namespace {

using data::TableId;
using test::D;
using test::Enter;
using tv::test::CuttingProxy;

enum class Said { Stored, NotStored, Unknown };

struct Cut {
    const char* name;
    CuttingProxy::Cut how;
    bool serverGoneAfter;
    Said said;
};

class LostCommit : public movements::test::DocumentDb {
protected:
    void SetUp() override {
        if (!tv::test::testServer()) GTEST_SKIP() << "no PostgreSQL server: set TALVOR_TEST_SERVER";
        proxy_.emplace(*tv::test::testServer());
        ASSERT_TRUE(proxy_->available());
        storage::setDatabaseServer(proxy_->through(schema_.conninfo()));
        DocumentDb::SetUp();
        AddRecord(TableId::TipEntradas, {{"TEN:Descripcion", Value("COMPRA A PROVEEDOR NACIONAL")}});
        AddRecord(TableId::Folios, {{"FOL:ENTRADAS", Value(100)}});
        AddArticle({.noArt = 10, .stock = Decimal(10), .average = D(500)});
        AddArticle({.noArt = 20, .stock = Decimal(0)});
    }
    void TearDown() override {
        SetPostingProbe({});
        if (!proxy_) return;
        proxy_->acceptAgain();
        DocumentDb::TearDown();
        storage::setDatabaseServer("");
        proxy_.reset();
    }
    // The proxy cuts the COMMIT of the next unit that reaches its commit.
    void CutAtTheCommit(const Cut& c) {
        SetPostingProbe([this, c](std::string_view step, long long) {
            if (step == "commit") proxy_->cutNextCommit(c.how, c.serverGoneAfter);
            return true;
        });
    }
    bool Shown(const char* words) const {
        return !presenter.empty() && presenter.last().text.find(words) != std::string::npos;
    }
    void ExpectPostedOnce() {
        EXPECT_EQ(ArticleField(10, "ART:Entradas"), Decimal(6));
        EXPECT_EQ(ArticleField(20, "ART:Entradas"), Decimal(2));
        EXPECT_EQ(Count(TableId::Kardex), 3);
        EXPECT_EQ(Count(TableId::Entradas), 1);
        EXPECT_TRUE(LedgerMatchesTotals());
        EXPECT_EQ(CountUnfinished(), movements::test::Unfinished{});
    }

    tv::test::ServerSchema schema_;
    std::optional<CuttingProxy> proxy_;
};

class LostAnswer : public LostCommit, public ::testing::WithParamInterface<Cut> {};

TEST_P(LostAnswer, TheStationSaysWhatBecameOfTheReceipt) {
    const Cut& c = GetParam();
    Enter(tables(), {.folio = 101,
                     .type = 1,
                     .date = 80000,
                     .reference = "FACT-9",
                     .lines = {{10, Decimal(5), D(800)}, {20, Decimal(2), D(300)}, {10, Decimal(1), D(100)}}});
    const std::string before = Dump();
    CutAtTheCommit(c);
    const bool stored = CompleteReceipt(tables());
    SetPostingProbe({});
    ASSERT_TRUE(proxy_->cut()) << "the COMMIT went by uncut";
    const std::string shown = presenter.empty() ? std::string() : presenter.last().text;
    switch (c.said) {
    case Said::Stored:
        EXPECT_TRUE(stored);
        EXPECT_TRUE(presenter.empty()) << shown;
        break;
    case Said::NotStored:
        EXPECT_FALSE(stored);
        EXPECT_TRUE(Shown("no se guardó")) << shown;
        break;
    case Said::Unknown:
        EXPECT_FALSE(stored);
        EXPECT_TRUE(Shown("no se pudo saber si el servidor alcanzó a guardarlo")) << shown;
        EXPECT_TRUE(Shown("revise en la lista")) << shown;
        EXPECT_FALSE(Shown("no se guardó")) << shown;
        break;
    }

    proxy_->acceptAgain();
    presenter.clear();
    if (c.said == Said::NotStored) {
        EXPECT_EQ(Dump(), before) << "nothing of it is stored";
        EXPECT_TRUE(CompleteReceipt(tables())) << presenter.last().text;
    } else if (c.said == Said::Unknown) {
        // The server had committed it: "Aceptar" again posts nothing twice.
        EXPECT_FALSE(CompleteReceipt(tables()));
    }
    ExpectPostedOnce();
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, LostAnswer,
    ::testing::Values(Cut{"AfterTheServerCommitted", CuttingProxy::Cut::AfterTheAnswer, false, Said::Stored},
                      Cut{"BeforeTheServerGotIt", CuttingProxy::Cut::BeforeTheServer, false, Said::NotStored},
                      Cut{"AfterTheServerCommittedAndItCannotBeReached", CuttingProxy::Cut::AfterTheAnswer, true,
                          Said::Unknown}),
    [](const ::testing::TestParamInfo<Cut>& i) { return std::string(i.param.name); });

// The connection gone while the station was idle, unnoticed until its
// next statement (a network that dropped it without a word): the read,
// the unit's begin, go once more on a new session, and nothing is said.
TEST_F(LostCommit, ASessionCutWhileIdleIsOpenedAgainForTheNextReadAndUnit) {
    data::TableGateway& g = tables().gateway(TableId::Articulo);
    Record& art = tables().buffer(TableId::Articulo);
    const int description = art.layout().indexOf("ART:Descripcion");
    art.clear();
    art.set(art.layout().indexOf("ART:NoArt"), Value(10));
    proxy_->cutNextExchange();
    EXPECT_EQ(g.ReadByKey("ART:KeyNoArt"), data::kDone);
    ASSERT_TRUE(proxy_->cut());
    const std::string was = art.text(description);
    art.set(description, Value("Cambiada"));
    proxy_->cutNextExchange();
    EXPECT_EQ(g.UpdateRecord(), data::kDone);
    ASSERT_TRUE(proxy_->cut());
    // The read again, its statement parsed already.
    art.set(description, Value(""));
    proxy_->cutNextExchange();
    EXPECT_EQ(g.ReadByKey("ART:KeyNoArt"), data::kDone);
    ASSERT_TRUE(proxy_->cut());
    EXPECT_EQ(art.text(description).substr(0, 8), "Cambiada");
    EXPECT_NE(was.substr(0, 8), "Cambiada");
    EXPECT_TRUE(presenter.empty()) << presenter.last().text;
}

// A lone change (its own unit, a plain COMMIT) whose answer is lost after
// the server stored it: stored, and nothing said.
TEST_F(LostCommit, ALoneChangeTheServerStoredIsStoredWithoutAWord) {
    data::TableGateway& g = tables().gateway(TableId::Articulo);
    Record& art = tables().buffer(TableId::Articulo);
    art.clear();
    art.set(art.layout().indexOf("ART:NoArt"), Value(10));
    ASSERT_EQ(g.ReadByKey("ART:KeyNoArt"), data::kDone);
    art.set(art.layout().indexOf("ART:Descripcion"), Value("Cambiada"));
    proxy_->cutNextCommit(CuttingProxy::Cut::AfterTheAnswer);
    EXPECT_EQ(g.UpdateRecord(), data::kDone);
    ASSERT_TRUE(proxy_->cut());
    EXPECT_TRUE(presenter.empty()) << presenter.last().text;
    EXPECT_EQ(Get(*Article(10), "ART:Descripcion").asText().substr(0, 8), "Cambiada");
}

}  // namespace
}  // namespace tv::movements::receipts
