// Every posting whose unit the server's loss cut short, on a throw-away
// server of the test's own: the server stops once the unit holds the write
// lock (its first statement, or its COMMIT, meets the session gone). Nothing
// is stored, the message says so and which button to press again once the
// server is back; pressed then, it posts once.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movements/common/unit_of_work.h"
#include "movements/counts/count_adjustment.h"
#include "movements/issues/issue_posting.h"
#include "movements/orders/order_posting.h"
#include "movements/receipts/receipt_posting.h"
#include "movements/wizard/order_generation.h"
#include "movements/wizard/picked_lines.h"
#include "platform/storage/storage.h"
#include "platform/types/date.h"
#include "reports/closing/closing.h"
#include "tests/movements/counts/count_fixture.h"
#include "tests/movements/issues/issue_fixture.h"
#include "tests/movements/orders/order_fixture.h"
#include "tests/movements/receipts/receipt_fixture.h"
#include "tests/movements/support/document_db.h"
#include "tests/support/test_server.h"

namespace tv::movements {
namespace {

using data::TableId;
using test::D;

// Each posting runs against a throw-away server of the test's own, which the test halts partway
// through a unit of work and then starts again.
class ServerLost : public test::DocumentDb {
protected:
    void SetUp() override {
        // A server of its own is started only where the tests on a server run.
        if (!server_.available()) GTEST_SKIP() << "no PostgreSQL server: set TALVOR_TEST_SERVER";
        // Set before DocumentDb::SetUp, so the store the base fixture opens is on this server and
        // not the local one.
        storage::setDatabaseServer(server_.conninfo());
        DocumentDb::SetUp();
    }
    void TearDown() override {
        // Cleared first, even when SetUp skipped, so a probe left by a failed case cannot halt a
        // server for later tests.
        SetPostingProbe({});
        // When SetUp skipped, DocumentDb::SetUp never ran, so its TearDown is skipped as well.
        if (!server_.available()) return;
        DocumentDb::TearDown();
        storage::setDatabaseServer("");
    }
    tv::test::OwnServer server_;
};

TEST_F(ServerLost, EveryPostingCutShortSaysItWasNotStoredAndWhichButtonToPressAgain) {
    constexpr int kLines = 3;
    ASSERT_EQ(data::CreateAllTables(tables()), data::kDone);
    AddRecord(TableId::TipEntradas, {{"TEN:Descripcion", Value("COMPRA")}});
    AddRecord(TableId::Proveedores, {{"PVD:Codigo", Value("P1")}});
    AddRecord(TableId::Folios,
              {{"FOL:ENTRADAS", Value(100)}, {"FOL:SALIDAS", Value(200)}, {"FOL:ORDENCOMPRA", Value(300)}});
    // Articles 1 to kLines, each with stock 1000 and average cost 100; every seeded document has
    // one line per article.
    for (int a = 1; a <= kLines; ++a) AddArticle({.noArt = a, .stock = Decimal(1000), .average = D(100)});
    // Count 5 holds one line for article 1, which the count adjustment case applies.
    counts::test::StoreCount(tables(), {.id = 5, .date = dateFromYmd(2025, 3, 31), .lines = {{1, Decimal(7)}}});
    // Builds a fresh vector on each call: one line per article, quantity 2 and cost 150.
    auto lines = [] {
        std::vector<test::SeedLine> l;
        for (int a = 1; a <= kLines; ++a) l.push_back({a, Decimal(2), D(150)});
        return l;
    };
    // The wizard closes after its generation and empties its lines when it
    // opens again: the user picks them once more.
    auto pickLines = [](data::ThreadTableSet& t) {
        data::TableGateway& g = t.gateway(TableId::Temporden);
        for (int a = 1; a <= kLines; ++a) {
            // Each article must be added to Temporden; its quantity is then set to 3 and written
            // back before the next pick.
            ASSERT_EQ(wizard::PickArticle(t, Decimal(a), wizard::Selection::All), wizard::PickOutcome::Added);
            g.BUFFER.set(g.declaration().fieldIndex("TOR:Cantidad"), Value(Decimal(3)));
            ASSERT_EQ(g.UpdateRecord(), data::kDone);
        }
    };
    // prepare runs before the cut attempt and prepareAgain before the retry; complete reports
    // whether the posting went through; button is the name the message must quote.
    struct Case {
        const char* what;
        const char* stopAt;  // the step at which the server stops
        std::function<void(data::ThreadTableSet&)> prepare, prepareAgain;
        std::function<bool(data::ThreadTableSet&)> complete;
        const char* button;
        long long ledgerRowsAfter;
    };
    // A running Kardex total: the braced initializers run in order, so the expected counts are 3,
    // 6, 9, 9, 9, 10, and then 3 for the closing, which assigns kLines.
    long long ledger = 0;
    const auto none = [](data::ThreadTableSet&) {};
    const Case cases[] = {
        {"receipt", "begin",
         [&](data::ThreadTableSet& t) { receipts::test::Enter(t, {.folio = 100, .type = 1, .lines = lines()}); }, none,
         [](data::ThreadTableSet& t) { return receipts::CompleteReceipt(t); }, "Aceptar", ledger += kLines},
        {"receipt, at its commit", "commit",
         [&](data::ThreadTableSet& t) { receipts::test::Enter(t, {.folio = 101, .type = 1, .lines = lines()}); }, none,
         [](data::ThreadTableSet& t) { return receipts::CompleteReceipt(t); }, "Aceptar", ledger += kLines},
        {"issue", "begin", [&](data::ThreadTableSet& t) { issues::test::Enter(t, {.folio = 200, .lines = lines()}); },
         none, [](data::ThreadTableSet& t) { return issues::CompleteIssue(t); }, "Aceptar", ledger += kLines},
        {"purchase order", "begin",
         [&](data::ThreadTableSet& t) { orders::test::Enter(t, {.folio = 300, .supplier = "P1", .lines = lines()}); },
         none, [](data::ThreadTableSet& t) { return orders::CompleteOrder(t); }, "Aceptar", ledger},
        {"order generation", "begin", pickLines, pickLines,
         [](data::ThreadTableSet& t) {
             wizard::OrderHeader h;
             h.fecha = dateFromYmd(2025, 3, 1);
             h.proveedor = "P1";
             return wizard::GenerateOrder(t, h).stored;
         },
         "Asistente para generar orden de compra", ledger},
        {"count adjustment", "begin", none, none,
         [](data::ThreadTableSet& t) { return counts::AdjustInventory(t, 5).applied; }, "Aceptar", ledger += 1},
        {"period closing", "begin", none, none,
         [](data::ThreadTableSet& t) { return reports::RunClosing(dateFromYmd(2025, 4, 1), nullptr, t).done; },
         "Aceptar", ledger = kLines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare(tables());
        // Taken after prepare, so the comparison once the server is back checks only what the
        // failed posting might have written.
        const std::string before = Dump();
        presenter.clear();
        bool stopped = false;
        SetPostingProbe([&](std::string_view step, long long) {
            // Halts the server only on the first matching step; returning true lets the unit go on
            // into the lost session.
            if (step == c.stopAt && !stopped) stopped = server_.run("halt");
            return true;
        });
        EXPECT_FALSE(c.complete(tables()));
        // Cleared before the retry, so the second attempt runs without a halt.
        SetPostingProbe({});
        ASSERT_TRUE(stopped);
        // The unit's own message (the closing adds that it was not done).
        ASSERT_FALSE(presenter.empty());
        // Only the first message is checked, because the closing adds a second one saying it was
        // not done.
        const std::string said = presenter.shown().front().box.text;
        for (const std::string& words :
             {std::string("Se perdió la conexión con el servidor de datos"),
              "El documento no se guardó: cuando el servidor vuelva, oprima «" + std::string(c.button) + "» otra vez"})
            EXPECT_NE(said.find(words), std::string::npos) << words << "\n" << said;
        // The loss must be reported as not stored, never as an outcome that could not be known.
        EXPECT_EQ(said.find("no se pudo saber"), std::string::npos) << said;

        // The server must be running again before Dump, because Dump reads from it.
        ASSERT_TRUE(server_.run("start"));
        EXPECT_EQ(Dump(), before) << "nothing of it is stored";
        presenter.clear();
        // Only the wizard case prepares again, since the wizard empties its lines; the other
        // documents are still prepared and are only completed again.
        c.prepareAgain(tables());
        EXPECT_TRUE(c.complete(tables())) << (presenter.empty() ? "" : presenter.last().text);
        EXPECT_TRUE(presenter.empty()) << presenter.last().text;
        // Checks that the retry posted exactly once, against the running total.
        EXPECT_EQ(Count(TableId::Kardex), c.ledgerRowsAfter);
        EXPECT_TRUE(LedgerMatchesTotals());
    }
    // Both orders stay: the purchase order and the generated one.
    EXPECT_EQ(Count(TableId::Entradas), 0);  // the closing took them
    EXPECT_EQ(Count(TableId::Ordenes), 2);   // open orders stay
    EXPECT_EQ(CountUnfinished(), test::Unfinished{});
}

}  // namespace
}  // namespace tv::movements
