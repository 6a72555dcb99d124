// A station's session on the server ended while it was idle (an
// administrator, the server's idle_session_timeout, a restart): its next
// read, insert or unit opens a new one and runs, saying nothing; its own
// temporary table is there again, empty. And what
// the server says is said as what it is: a row another session holds is
// the same "busy" as the write lock; the program's SQL works whatever the
// database says of backslashes in texts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "data/table_relations.h"
#include "data/transaction.h"
#include "platform/storage/driver.h"
#include "platform/view/view_cursor.h"
#include "tests/data/data_fixture.h"
#include "tests/support/cutting_proxy.h"
#include "tests/support/test_server.h"

namespace tv::data::test {
namespace {

using T = TableId;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The tables on the server `conninfo()` names, made before the test.
class OnServer : public DataTest {
protected:
    void SetUp() override {
        if (!tv::test::testServer()) GTEST_SKIP() << "no PostgreSQL server: set TALVOR_TEST_SERVER";
        storage::setDatabaseServer(conninfo());
        DataTest::SetUp();
        ASSERT_EQ(CreateAllTables(*set), kDone) << conn->openStatus().text;
        ASSERT_TRUE(presenter.shown.empty());
    }
    void TearDown() override {
        DataTest::TearDown();
        storage::setDatabaseServer("");
    }
    virtual std::string conninfo() { return schema_.conninfo(); }

    static int field(T t, const char* name) { return decl(t).fieldIndex(name); }
    // A brand, stored; its code.
    long long AddBrand(const char* name) {
        TableGateway& g = set->gateway(T::Marcas);
        EXPECT_EQ(g.PrepareNewRecord(), kDone);
        g.BUFFER.set(field(T::Marcas, "MAR:Marca"), Value(name));
        EXPECT_EQ(g.InsertRecord(), kDone);
        return g.BUFFER.raw(field(T::Marcas, "MAR:Codigo"));
    }
    long long Brands() { return set->gateway(T::Marcas).RecordCount(); }
    // The server's process serving this station's connection.
    long long Session() {
        std::unique_ptr<storage::Statement> st;
        if (!conn->prepare("SELECT pg_backend_pid()", st).ok() || st->step() != storage::Statement::Step::Row) return 0;
        return st->columnInt(0);
    }
    // Waits until the server has ended the session `pid`.
    void AwaitEnd(tv::test::AdminSession& admin, long long pid) {
        const auto deadline = Clock::now() + 60s;
        while (admin.value("SELECT count(*) FROM pg_stat_activity WHERE pid = " + std::to_string(pid)) != "0") {
            ASSERT_LT(Clock::now(), deadline) << "the session did not end";
            std::this_thread::sleep_for(10ms);
        }
    }
    // What the station does next: each on a session the server ended.
    struct Next {
        const char* what;
        std::function<void(OnServer&)> run;
    };
    static std::vector<Next> NextSteps() {
        return {
            {"read",
             [](OnServer& t) {
                 TableGateway& g = t.set->gateway(T::Marcas);
                 g.BUFFER.clear();
                 g.BUFFER.set(field(T::Marcas, "MAR:Codigo"), Value(1));
                 EXPECT_EQ(g.ReadByKey("MAR:KeyCodigo"), kDone);
                 EXPECT_EQ(t.text(T::Marcas, "MAR:Marca"), "Primera");
             }},
            {"insert",
             [](OnServer& t) {
                 const long long before = t.Brands();
                 t.AddBrand("Otra");
                 EXPECT_EQ(t.Brands(), before + 1);
             }},
            {"write to its own table",
             [](OnServer& t) {
                 // A temporary table goes with its session: the new session
                 // has it again, empty.
                 TableGateway& g = t.set->gateway(T::Temporden);
                 g.BUFFER.clear();
                 g.BUFFER.set(field(T::Temporden, "TOR:Articulo"), Value(7));
                 EXPECT_EQ(g.InsertRecord(), kDone);
                 EXPECT_EQ(g.RecordCount(), 1);
             }},
            {"unit",
             [](OnServer& t) {
                 const long long before = t.Brands();
                 DataTransaction tx(*t.set);
                 ASSERT_TRUE(tx.ok());
                 t.AddBrand("Una");
                 t.AddBrand("Dos");
                 EXPECT_TRUE(tx.commit());
                 EXPECT_EQ(t.Brands(), before + 2);
             }},
        };
    }

    tv::test::ServerSchema schema_;
};

TEST_F(OnServer, ASessionEndedWhileTheStationWasIdleIsOpenedAgainWithoutAWord) {
    tv::test::AdminSession admin(schema_.conninfo());
    AddBrand("Primera");
    // The station's own table (the order wizard's lines), made in its first session.
    ASSERT_EQ(set->gateway(T::Temporden).UseOnDemand(), kDone);
    struct Ending {
        const char* how;
        std::function<void(OnServer&, long long pid)> end;
    } endings[] = {
        {"an administrator ends it",
         [&](OnServer&, long long pid) {
             ASSERT_TRUE(admin.run("SELECT pg_terminate_backend(" + std::to_string(pid) + ")"));
         }},
        {"the server's limit on an idle session",
         [&](OnServer&, long long) { ASSERT_TRUE(conn->exec("SET idle_session_timeout = '50ms'").ok()); }},
    };
    for (const Ending& e : endings) {
        for (const Next& next : NextSteps()) {
            SCOPED_TRACE(std::string(e.how) + ", then a " + next.what);
            const long long pid = Session();
            ASSERT_NE(pid, 0);
            e.end(*this, pid);
            AwaitEnd(admin, pid);
            next.run(*this);
            EXPECT_TRUE(presenter.shown.empty()) << presenter.shown.front().text;
            EXPECT_NE(Session(), pid);
        }
    }
}

// A server of the test's own, restarted (stopped at once, as a crash or a
// restart of the server's machine does) between two steps of a station.
class OnOwnServer : public OnServer {
protected:
    std::string conninfo() override { return own_.conninfo(); }
    tv::test::OwnServer own_;
};

TEST_F(OnOwnServer, AfterARestartTheNextStepRunsWithoutAWord) {
    ASSERT_TRUE(own_.available());
    AddBrand("Primera");
    ASSERT_EQ(set->gateway(T::Temporden).UseOnDemand(), kDone);
    for (const Next& next : NextSteps()) {
        SCOPED_TRACE(std::string("a restart, then a ") + next.what);
        // The test's server does not wait for its log at each commit: what
        // is committed is written out before the crash.
        ASSERT_TRUE(own_.admin("CHECKPOINT"));
        ASSERT_TRUE(own_.restart());
        next.run(*this);
        EXPECT_TRUE(presenter.shown.empty()) << presenter.shown.front().text;
    }
}

// The station reaches its own server through a go-between that cuts its
// COMMIT before the server gets it, without the server seeing the station
// go (its session waits inside the unit, logging nothing of it); meanwhile
// the server crashes and comes back. The unit was never stored: the server
// does not remember it, and after the crash hands its transaction id to
// another unit, which stores. The station, asking what became of its unit,
// is said "not stored" (or, the server not back in time, "unknown"), never
// "stored".
class CrashedAtTheCommit : public OnServer {
protected:
    std::string conninfo() override { return proxy_.through(own_.conninfo()); }
    tv::test::OwnServer own_;
    tv::test::CuttingProxy proxy_{own_.available() ? own_.conninfo() : std::string("host=/nowhere")};
};

TEST_F(CrashedAtTheCommit, TheUnitIsSaidNotStoredThoughItsIdWentToAnotherUnit) {
    ASSERT_TRUE(own_.available() && proxy_.available());
    AddBrand("Primera");
    // The id is handed out again only when nothing of the unit reached the
    // server's log before the crash. The server's own writers may still
    // carry it there first (a log page filled up, a checkpoint, the note
    // of running transactions it logs now and then): tried until the id
    // is handed out again.
    int reused = 0;
    for (int attempt = 0; attempt < 8 && reused == 0; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        presenter.shown.clear();
        const long long before = Brands();
        {
            DataTransaction tx(*set);
            ASSERT_TRUE(tx.ok());
            AddBrand("Perdida");
            std::unique_ptr<storage::Statement> st;
            ASSERT_TRUE(conn->prepare("SELECT pg_current_xact_id()::text", st).ok());
            ASSERT_EQ(st->step(), storage::Statement::Step::Row);
            const std::string xid(st->columnText(0));
            st.reset();
            ASSERT_FALSE(xid.empty());
            proxy_.cutNextCommit(tv::test::CuttingProxy::Cut::Unheard, true);
            // Started once this unit's COMMIT is the one to be cut: the
            // crash comes at that COMMIT, never earlier in the unit.
            std::atomic<bool> ready{false};
            std::jthread meanwhile([&] {
                const auto until = Clock::now() + 60s;
                while (!proxy_.cut() && Clock::now() < until) std::this_thread::sleep_for(1ms);
                if (own_.run("halt") && own_.run("start")) {
                    // Other units take ids until this unit's is taken again.
                    tv::test::AdminSession other(own_.conninfo());
                    for (int i = 0; i < 1000; ++i) {
                        const std::string given = other.value("SELECT pg_current_xact_id()::text");
                        if (given.empty() || std::stoll(given) > std::stoll(xid)) break;
                        if (given == xid) ++reused;
                    }
                }
                ready = true;
                proxy_.acceptAgain();
            });
            const bool committed = tx.commit();
            const std::string said = tx.status().text;
            EXPECT_FALSE(committed) << "said stored";
            EXPECT_TRUE(said.find("no se guardó") != std::string::npos ||
                        said.find("no se pudo saber si") != std::string::npos)
                << said;
            meanwhile.join();
            EXPECT_TRUE(proxy_.cut());
            ASSERT_TRUE(ready.load());
        }
        EXPECT_EQ(Brands(), before) << "nothing of the unit is stored";
    }
    EXPECT_GT(reused, 0) << "the server never gave the unit's id again: the test proved nothing";
}

// A row another session holds (an administrator's open transaction) is
// waited for as the write lock is, and said alike when the wait is over:
// message 24, "busy".
TEST_F(OnServer, ARowHeldByAnotherSessionIsSaidAsTheWriteLockIs) {
    const long long code = AddBrand("Primera");
    conn->setLockTimeout(300ms);
    set->relations(T::Marcas).LOGOUTTIMEOUT = 1;
    tv::test::AdminSession holder(schema_.conninfo());
    ASSERT_TRUE(holder.run("BEGIN; SELECT 1 FROM \"Marcas\" FOR UPDATE"));
    TableGateway& g = set->gateway(T::Marcas);
    struct Write {
        const char* what;
        std::function<int()> run;
    } writes[] = {
        {"a change", [&] { return g.UpdateRecord(); }},
        {"a change through the relations", [&] { return set->relations(T::Marcas).UpdateWithRelated(); }},
        {"a delete",
         [&] {
             const int r = g.DeleteCurrentRecord(false);
             g.ShowLastError();
             return r;
         }},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.what);
        presenter.shown.clear();
        g.BUFFER.clear();
        g.BUFFER.set(field(T::Marcas, "MAR:Codigo"), Value(code));
        ASSERT_EQ(g.ReadByKey("MAR:KeyCodigo"), kDone);
        g.BUFFER.set(field(T::Marcas, "MAR:Marca"), Value("Cambiada"));
        EXPECT_NE(w.run(), kDone);
        ASSERT_EQ(presenter.numbers(), std::vector<int>{24});
        EXPECT_NE(presenter.shown[0].text.find(storage::errorText(storage::kLockTimeout)), std::string::npos)
            << presenter.shown[0].text;
    }
    ASSERT_TRUE(holder.run("ROLLBACK"));
    EXPECT_EQ(Brands(), 1);
}

// A read inside a unit that the server's time limit on a statement cuts
// short (it waited for a table an administrator locked) is said as such,
// and is undone alone, as a failed write is: the unit goes on and commits.
TEST_F(OnServer, AReadCutShortInsideAUnitIsSaidAsSuchAndTheUnitGoesOn) {
    AddBrand("Primera");
    tv::test::AdminSession holder(schema_.conninfo());
    TableGateway& g = set->gateway(T::Marcas);
    // The scan's statement is parsed now; the count's will be in the unit.
    ASSERT_EQ(g.SetPositionToStart(0), kDone);
    ASSERT_EQ(g.ReadNext(), kDone);
    {
        DataTransaction tx(*set);
        ASSERT_TRUE(tx.ok());
        ASSERT_TRUE(holder.run("BEGIN; LOCK TABLE \"Marcas\" IN ACCESS EXCLUSIVE MODE"));
        ASSERT_TRUE(conn->exec("SET LOCAL statement_timeout = '200ms'").ok());
        ASSERT_EQ(g.SetPositionToStart(0), kDone);
        EXPECT_NE(g.ReadNext(), kDone);
        EXPECT_EQ(g.RecordCount(), -1);
        ASSERT_TRUE(holder.run("ROLLBACK"));
        ASSERT_TRUE(conn->exec("SET LOCAL statement_timeout = 0").ok());
        AddBrand("Segunda");
        EXPECT_TRUE(tx.commit());
    }
    EXPECT_EQ(Brands(), 2);
    ASSERT_EQ(presenter.numbers(), std::vector<int>{1});
    EXPECT_NE(presenter.shown[0].text.find("statement_timeout"), std::string::npos) << presenter.shown[0].text;
}

// A number wider than its column (an article's receipts past what the
// column holds) is refused by the server: said in Spanish, as what it is,
// in the change's message and in the new record's (whose attempts end with
// the question whether to try again), and nothing of it is stored.
TEST_F(OnServer, ANumberTooWideForItsColumnIsSaidInSpanish) {
    TableGateway& g = set->gateway(T::Articulo);
    const int noArt = field(T::Articulo, "ART:NoArt"), received = field(T::Articulo, "ART:Entradas");
    const long long tooWide = 1000000000000LL * 100;  // the column holds 9 digits before the point
    g.BUFFER.clear();
    g.BUFFER.set(noArt, Value(7));
    ASSERT_EQ(g.InsertRecord(), kDone);
    struct Write {
        const char* what;
        int message;
        std::function<int()> run;
    } writes[] = {
        {"a change", 28, [&] { return g.UpdateRecord(); }},
        {"a new record", 35,
         [&] {
             g.BUFFER.set(noArt, Value(8));
             return g.InsertRecord();
         }},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.what);
        presenter.shown.clear();
        g.BUFFER.clear();
        g.BUFFER.set(noArt, Value(7));
        ASSERT_EQ(g.ReadByKey("ART:KeyNoArt"), kDone);
        g.BUFFER.setRaw(received, tooWide);
        presenter.answers = {Answer::No};
        EXPECT_NE(w.run(), kDone);
        ASSERT_EQ(presenter.numbers(), std::vector<int>{w.message});
        const std::string& said = presenter.shown[0].text;
        EXPECT_NE(said.find("no cabe en su columna"), std::string::npos) << said;
        EXPECT_EQ(said.find("overflow"), std::string::npos) << said;
    }
    EXPECT_EQ(g.RecordCount(), 1);
    g.BUFFER.clear();
    g.BUFFER.set(noArt, Value(7));
    ASSERT_EQ(g.ReadByKey("ART:KeyNoArt"), kDone);
    EXPECT_EQ(g.BUFFER.raw(received), 0);
}

// A database whose administrator turned standard_conforming_strings off
// (backslashes in texts are escapes there): the program's tables are made
// on it and its filters run on the server all the same.
class OnOldStyleStrings : public OnServer {
protected:
    std::string conninfo() override { return db_.conninfo(); }
    tv::test::ServerDatabase db_{{"standard_conforming_strings = off"}};
};

TEST_F(OnOldStyleStrings, TablesAreMadeAndFiltersRunOnTheServer) {
    for (const char* name : {"Martillo", "MARTILLO DE BOLA", "Mart_llo", "Pinza 50%"}) AddBrand(name);
    storage::Table t(*conn, storageDef(T::Marcas));
    Record r(decl(T::Marcas).layout);
    struct Case {
        const char* filter;
        long long rows;
    } cases[] = {
        {"MATCH(MAR:Marca, 'mart*', 17)", 3},
        {"MATCH(MAR:Marca, 'Mart_*', 1)", 1},
        {"MATCH(MAR:Marca, '*50%', 17)", 1},
        {"MAR:Marca = 'Martillo'", 1},
    };
    for (const Case& c : cases) {
        view::ViewCursor v(*conn);
        v.setPrimary(storageDef(T::Marcas), r, &t);
        ASSERT_TRUE(v.setOrder(0));
        ASSERT_TRUE(v.setFilter(c.filter)) << c.filter;
        EXPECT_EQ(v.pushedFilterCount(), 1) << c.filter;
        long long n = 0;
        while (v.next().ok()) ++n;
        EXPECT_EQ(n, c.rows) << c.filter;
    }
    EXPECT_TRUE(presenter.shown.empty()) << presenter.shown.front().text;
}

}  // namespace
}  // namespace tv::data::test
