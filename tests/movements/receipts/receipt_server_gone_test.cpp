// A window opened while the station's server is gone for a moment (a
// restart, a short network cut), on a throw-away server of the test's own:
// the window's new connection waits for the server a while, giving the turn
// away; a server that does not come back in that while is said as a stop,
// never the end of the program, and the forms open in other windows stay
// as they were. The next use connects.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/transaction.h"
#include "movements/receipts/receipt_posting.h"
#include "platform/storage/storage.h"
#include "platform/threads/logical_thread.h"
#include "tests/movements/support/document_db.h"
#include "tests/movements/support/form_station.h"
#include "tests/movements/support/harness.h"
#include "tests/movements/support/station_documents.h"
#include "tests/support/test_server.h"

namespace tv::movements::receipts {
namespace {

using namespace std::chrono_literals;
using data::TableId;
using test::D;
using test::FormStation;
using test::Unfinished;

class ServerGone : public movements::test::DocumentDb {
protected:
    void SetUp() override {
        // A server of its own is started only where the tests on a server run.
        if (!server_.available()) GTEST_SKIP() << "no PostgreSQL server: set TALVOR_TEST_SERVER";
        storage::setDatabaseServer(server_.conninfo());
        DocumentDb::SetUp();
        AddRecord(TableId::TipEntradas, {{"TEN:Descripcion", Value("COMPRA")}});
        AddRecord(TableId::Folios, {{"FOL:ENTRADAS", Value(1)}});
        AddArticle({.noArt = 1, .stock = Decimal(10), .average = D(100)});
        AddArticle({.noArt = 2, .stock = Decimal(0)});
    }
    void TearDown() override {
        storage::setServerWait(10s);
        if (!server_.available()) return;
        DocumentDb::TearDown();
        storage::setDatabaseServer("");
    }

public:
    // A window's procedure on a logical thread: `use` on the table set of
    // `on`, or else on one of its own (its own connection, made on the
    // thread and kept for its next run). `level`: what `use` returned.
    struct Window {
        std::function<int(data::ThreadTableSet&)> use;
        data::ThreadTableSet* on = nullptr;
        std::optional<test::ChildTables> own;
        int level = -1;
        bool started = false, ended = false;
        void Run() {
            started = true;
            if (!on && !own) own.emplace();
            level = use(on ? *on : own->tables);
            ended = true;
        }
    };
    static int ReadArticle(data::ThreadTableSet& t) {
        data::TableGateway& g = t.ArticuloTableGateway();
        g.BUFFER.clear();
        g.BUFFER.set(g.declaration().fieldIndex("ART:NoArt"), Value(1));
        return g.ReadByKey("ART:KeyNoArt");
    }
    // What the presenter showed last: the server out of reach for now, as
    // a stop (message 26's words; the fatal guard fails the test on a
    // fatal message).
    void ExpectOutOfReachSaid() {
        ASSERT_EQ(presenter.count(), 1u);
        const MessageBox& box = presenter.last();
        EXPECT_EQ(box.caption, "Error de Acceso");
        EXPECT_EQ(box.icon, MessageBox::Icon::Error);
        EXPECT_NE(box.text.find("No se puede llegar ahora al servidor de datos"), std::string::npos) << box.text;
        EXPECT_NE(box.text.find("vuelva a intentarlo"), std::string::npos) << box.text;
        EXPECT_EQ(box.text.find("Press OK"), std::string::npos) << box.text;
        presenter.clear();
    }

    // Starts `w` on a logical thread.
    static void Start(Window& w) {
        w.started = w.ended = false;
        threads::start([&w] { w.Run(); }, 512 * 1024);
    }
    // The main stack serves the loop until `until` holds (at most a
    // minute), counting its turns while the window is at work.
    static int Serve(const Window& w, const std::function<bool()>& until) {
        int turns = 0;
        EXPECT_TRUE(threads::runUntil(
            [&] {
                if (w.started && !w.ended) ++turns;
                return until();
            },
            60s));
        return turns;
    }

protected:
    tv::test::OwnServer server_;
};

TEST_F(ServerGone, AWindowOpenedWhileTheServerIsDownSaysSoTheOpenFormStaysAndTheNextUseConnects) {
    // Another window's receipt, open with two lines.
    FormStation form(tables(), kReceipt);
    ASSERT_EQ(form.Open(), 1);
    ASSERT_TRUE(form.AddLine({1, Decimal(2), D(300)}));
    ASSERT_TRUE(form.AddLine({2, Decimal(1), D(500)}));
    const Unfinished held = CountUnfinished();
    ASSERT_EQ(held, (Unfinished{1, 1, 2}));
    // A window opened before the server went: it has read an article.
    Window before{ReadArticle};
    Start(before);
    Serve(before, [&] { return before.ended; });
    ASSERT_EQ(before.level, data::kDone);
    const std::string stored = Dump();

    ASSERT_TRUE(server_.run("halt"));
    storage::setServerWait(1s);
    presenter.clear();
    // A new window: its first table use waits for the server with the turn
    // given away, then says it cannot be reached and goes without it.
    Window w{ReadArticle};
    Start(w);
    EXPECT_GE(Serve(w, [&] { return w.ended; }), 2) << "the other windows ran while it waited";
    EXPECT_EQ(w.level, data::kUnusable);
    ExpectOutOfReachSaid();
    // The earlier window opens a table it had not used: the same.
    before.use = [](data::ThreadTableSet& t) { return t.MarcasTableGateway().ReadNext(); };
    Start(before);
    Serve(before, [&] { return before.ended; });
    EXPECT_EQ(before.level, data::kUnusable);
    ExpectOutOfReachSaid();

    ASSERT_TRUE(server_.run("start"));
    storage::setServerWait(10s);
    // The receipt open meanwhile is as it was.
    EXPECT_EQ(Dump(), stored);
    EXPECT_EQ(CountUnfinished(), held);
    // Each window's next use connects, without a word.
    Start(w);
    Serve(w, [&] { return w.ended; });
    EXPECT_EQ(w.level, data::kDone);
    Start(before);
    Serve(before, [&] { return before.ended; });
    EXPECT_EQ(before.level, data::kNotDone) << "no brands: at the end at once";
    EXPECT_TRUE(presenter.empty()) << presenter.last().text;

    // And the receipt posts once.
    ASSERT_TRUE(CompleteReceipt(tables(), &form.Tracker())) << (presenter.empty() ? "" : presenter.last().text);
    EXPECT_EQ(Count(TableId::Entradas), 1);
    EXPECT_EQ(ArticleField(1, "ART:Entradas"), Decimal(2));
    EXPECT_EQ(ArticleField(2, "ART:Entradas"), Decimal(1));
    EXPECT_EQ(CountUnfinished(), Unfinished{});
    EXPECT_TRUE(LedgerMatchesTotals());
    w.own.reset();
    before.own.reset();
}

TEST_F(ServerGone, AWindowOpenedWhileTheServerRestartsWaitsForItWithoutAWord) {
    ASSERT_TRUE(server_.run("halt"));
    presenter.clear();
    Window w{ReadArticle};
    // The window's open meets the server down and waits for it ...
    Start(w);
    Serve(w, [&] { return w.started; });
    ASSERT_FALSE(w.ended);
    // ... while the server starts again (the main stack is held meanwhile,
    // so the window tries again only once the server is up).
    ASSERT_TRUE(server_.run("start"));
    Serve(w, [&] { return w.ended; });
    EXPECT_EQ(w.level, data::kDone);
    EXPECT_TRUE(presenter.empty()) << presenter.last().text;
    w.own.reset();
}

// "Aceptar" on a receipt while another station's unit holds the schema's
// lock, and the server stops (at once: a fast stop may let the other
// station's unit go first, and the posting would take the lock an instant
// before its own session ends). The posting waits for the server as any
// reconnect does: a server that does not come back in that while is said,
// the receipt not stored and "Aceptar" to be pressed again; one that comes
// back gets the receipt posted, once.
TEST_F(ServerGone, AnAcceptWaitingForAnotherStationWhenTheServerRestartsWaitsForTheServer) {
    FormStation form(tables(), kReceipt);
    ASSERT_EQ(form.Open(), 1);
    ASSERT_TRUE(form.AddLine({1, Decimal(2), D(300)}));
    ASSERT_TRUE(form.AddLine({2, Decimal(1), D(500)}));
    const std::string before = Dump();
    Window accept{
        [&form](data::ThreadTableSet& t) { return CompleteReceipt(t, &form.Tracker()) ? data::kDone : data::kNotDone; },
        &tables()};
    // Accepts while another station's unit runs; once the posting waits for
    // it, the server is stopped; `startAgain` starts it once the station
    // has found its session gone.
    auto acceptThroughAStop = [&](bool startAgain) {
        test::ChildTables other;
        std::optional<data::DataTransaction> unit(std::in_place, other.tables);
        ASSERT_TRUE(unit->ok());
        tv::test::AdminSession admin(server_.conninfo());
        int stage = 0;
        presenter.clear();
        Start(accept);
        Serve(accept, [&] {
            if (stage == 0 &&
                admin.value("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted") == "1") {
                EXPECT_TRUE(server_.run("halt"));
                stage = 1;
            } else if (stage == 1 && startAgain && tables().connection().serverGone()) {
                EXPECT_TRUE(server_.run("start"));
                stage = 2;
            }
            return accept.ended;
        });
        EXPECT_EQ(stage, startAgain ? 2 : 1);
        unit.reset();
    };

    storage::setServerWait(1s);
    acceptThroughAStop(false);
    EXPECT_EQ(accept.level, data::kNotDone);
    ASSERT_EQ(presenter.count(), 1u);
    const MessageBox& box = presenter.last();
    EXPECT_EQ(box.caption, "Transacción Cancelada");
    for (const char* words :
         {"No se puede llegar ahora al servidor de datos", "El documento no se guardó", "oprima «Aceptar» otra vez"})
        EXPECT_NE(box.text.find(words), std::string::npos) << words << "\n" << box.text;
    EXPECT_EQ(box.text.find("FATAL"), std::string::npos) << box.text;
    EXPECT_EQ(box.text.find("shutting down"), std::string::npos) << box.text;
    ASSERT_TRUE(server_.run("start"));
    EXPECT_EQ(Dump(), before);

    storage::setServerWait(10s);
    acceptThroughAStop(true);
    EXPECT_EQ(accept.level, data::kDone);
    EXPECT_TRUE(presenter.empty()) << presenter.last().text;
    EXPECT_EQ(Count(TableId::Entradas), 1);
    EXPECT_EQ(ArticleField(1, "ART:Entradas"), Decimal(2));
    EXPECT_EQ(ArticleField(2, "ART:Entradas"), Decimal(1));
    EXPECT_EQ(CountUnfinished(), Unfinished{});
    EXPECT_TRUE(LedgerMatchesTotals());
}

// A station whose server cannot be reached at its start (no connection of
// the program ever reached it) says so naming it, at once, and ends.
TEST(ServerOutOfReachAtStart, TheFirstConnectionSaysSoAtOnceAndEndsTheProgram) {
    tv::test::ScratchDir dir;
    ScriptedPresenter presenter;
    ScopedPresenter scope(presenter);
    std::vector<int> fatals;
    ErrorReporter::instance().setFatalHandler([&](int n) { fatals.push_back(n); });
    storage::setDatabaseServer("host=" + dir.path().string() + " port=1 dbname=almacen");
    ServerGone::Window start{ServerGone::ReadArticle};
    ServerGone::Start(start);
    EXPECT_EQ(ServerGone::Serve(start, [&] { return start.ended; }), 0) << "no wait";
    start.own.reset();
    storage::setDatabaseServer("");
    ErrorReporter::instance().setFatalHandler(nullptr);
    EXPECT_EQ(start.level, data::kUnusable);
    EXPECT_EQ(fatals, std::vector<int>{26});
    ASSERT_EQ(presenter.count(), 1u);
    EXPECT_NE(presenter.last().text.find("No se pudo conectar con el servidor de datos"), std::string::npos)
        << presenter.last().text;
    EXPECT_NE(presenter.last().text.find(":1/almacen"), std::string::npos) << presenter.last().text;
}

}  // namespace
}  // namespace tv::movements::receipts
