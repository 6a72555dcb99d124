// Stations on a server whose sessions go while their programs run on: the
// server restarted, one station's session ended by an administrator, a
// station that cannot get back in for a while. A running station is never
// taken for gone: its open document stays whole and posts once. A station
// that really ended is released at the first start after the grace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>

#include "data/leftovers.h"
#include "movements/receipts/receipt_posting.h"
#include "platform/storage/owners.h"
#include "tests/movements/support/document_db.h"
#include "tests/movements/support/form_station.h"
#include "tests/movements/support/harness.h"
#include "tests/support/test_server.h"

namespace tv::movements {
namespace {

using namespace std::chrono_literals;
using data::TableId;
using test::D;
using test::FormStation;
using test::Unfinished;

// Until `holds` (a fact the server tells) is true, at most `limit`.
bool Eventually(const std::function<bool()>& holds, std::chrono::seconds limit = 60s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The station part of an owner ("<station>.<connection>").
std::string StationOf(const std::string& owner) { return owner.substr(0, owner.rfind('.')); }

// What the server says of a station's liveness session, by the name it
// gives itself ("talvor <station>").
std::string SessionOf(const std::string& station) {
    return "(SELECT pid FROM pg_stat_activity WHERE application_name = 'talvor " + station + "')";
}

class ServerStations : public test::DocumentDb {
protected:
    void TearDown() override {
        storage::setOwnersGrace(120s);
        DocumentDb::TearDown();
    }
    // SQL as the server's owner: one value ("" on failure), or done or not.
    virtual std::string Admin(const std::string& sql) = 0;
    virtual bool Exec(const std::string& sql) = 0;

    void Seed() {
        AddRecord(TableId::TipEntradas, {{"TEN:Descripcion", Value("COMPRA")}});
        AddRecord(TableId::Folios, {{"FOL:ENTRADAS", Value(1)}});
        AddArticle({.noArt = 1, .stock = Decimal(10), .average = D(100)});
        AddArticle({.noArt = 2, .stock = Decimal(0)});
    }
    bool LockHeld(const std::string& station) {
        return Admin("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted AND pid IN " +
                     SessionOf(station)) == "1";
    }
    // Another station starts (in a process of its own): what its start
    // released, -1 when the start could not release anything.
    int StartAnotherStation() {
        CloseDb();
        const std::vector<int> codes = test::RunInProcesses(1, [](int) {
            test::ChildTables c;
            data::Released r;
            if (data::ReleaseLeftovers(c.tables, &r) != data::kDone) return 99;
            return static_cast<int>(std::min<long long>(r.total(), 90));
        });
        return codes.size() == 1 && codes[0] != 99 ? codes[0] : -1;
    }
    // "Aceptar" on the open receipt: the session the server dropped while
    // the form sat open held nothing pending, so a new one serves at once
    // and nothing is said.
    bool Accept(data::ThreadTableSet& t, FormStation& form) {
        presenter.clear();
        const bool stored = receipts::CompleteReceipt(t, &form.Tracker());
        EXPECT_TRUE(presenter.empty()) << presenter.last().text;
        return stored;
    }
    void ExpectPostedOnce() {
        EXPECT_EQ(Count(TableId::Entradas), 1);
        EXPECT_EQ(Count(TableId::Kardex), 2);
        EXPECT_EQ(ArticleField(1, "ART:Entradas"), Decimal(2));
        EXPECT_EQ(ArticleField(2, "ART:Entradas"), Decimal(1));
        EXPECT_EQ(CountUnfinished(), Unfinished{});
        EXPECT_TRUE(LedgerMatchesTotals());
    }
};

// The server restarted as a crash would (pg_ctl -m immediate), on a server
// of the test's own.
class RestartedServer : public ServerStations {
protected:
    void SetUp() override {
        if (!server_.available()) GTEST_SKIP() << "no PostgreSQL server: set TALVOR_TEST_SERVER";
        storage::setDatabaseServer(server_.conninfo());
        DocumentDb::SetUp();
        Seed();
    }
    void TearDown() override {
        if (!server_.available()) return;
        ServerStations::TearDown();
        storage::setDatabaseServer("");
    }
    std::string Admin(const std::string& sql) override { return server_.adminValue(sql); }
    bool Exec(const std::string& sql) override { return server_.admin(sql); }
    tv::test::OwnServer server_;
};

TEST_F(RestartedServer, AnOpenDocumentOutlivesTheRestartAndAStationThatEndedGoesAfterTheGrace) {
    CloseDb();
    test::ChildTables a;  // the station that keeps running: this process
    FormStation form(a.tables, receipts::kReceipt);
    ASSERT_EQ(form.Open(), 1);
    ASSERT_TRUE(form.AddLine({1, Decimal(2), D(300)}));
    ASSERT_TRUE(form.AddLine({2, Decimal(1), D(500)}));
    const std::string running = StationOf(a.connection.owner());
    // Another station's program ends with its form open (nothing closed).
    const std::vector<int> ended = test::RunInProcesses(1, [](int) {
        test::ChildTables c;
        FormStation b(c.tables, receipts::kReceipt);
        const bool open = b.Open() == 2 && b.AddLine({1, Decimal(1), D(100)});
        std::fflush(nullptr);
        _exit(open ? 0 : 1);
        return 1;
    });
    ASSERT_EQ(ended, std::vector<int>{0});
    const Unfinished held = CountUnfinished();
    ASSERT_EQ(held, (Unfinished{2, 2, 3}));
    std::vector<storage::Claim> claims;
    ASSERT_TRUE(storage::listClaims(tables().connection(), claims).ok());
    std::string gone;
    for (const storage::Claim& c : claims)
        if (c.value == 2) gone = StationOf(c.owner);
    ASSERT_FALSE(gone.empty());

    ASSERT_TRUE(server_.restart());
    // A start right after, before the running station is back: nobody's
    // rows go, not even those of the station that ended moments ago.
    EXPECT_EQ(StartAnotherStation(), 0);
    EXPECT_EQ(CountUnfinished(), held);
    EXPECT_TRUE(Eventually([&] { return LockHeld(running); })) << "the running station takes its lock again";
    EXPECT_FALSE(LockHeld(gone));

    // Once the grace (short here) is over on the server's clock, the next
    // start releases what the ended station held, and only that.
    storage::setOwnersGrace(1s);
    ASSERT_TRUE(Eventually([&] {
        return Admin(
                   "SELECT now() - greatest(seen, pg_postmaster_start_time()) > interval '1 second' FROM tv_station "
                   "WHERE id = '" +
                   gone + "'") == "t";
    }));
    EXPECT_EQ(StartAnotherStation(), 3);  // its header, its folio, its line
    EXPECT_EQ(CountUnfinished(), (Unfinished{1, 1, 2}));

    ASSERT_TRUE(Accept(a.tables, form));
    ExpectPostedOnce();
}

// A receipt's form closed while the server was stopped could not remove
// its lines: once the server is back, the station's next new document gets
// that folio with nothing under it, and its "Aceptar" posts.
TEST_F(RestartedServer, AFormClosedWhileTheServerWasStoppedLeavesNothingInTheWayOnceItIsBack) {
    CloseDb();
    test::ChildTables a;
    FormStation closed(a.tables, receipts::kReceipt);
    ASSERT_EQ(closed.Open(), 1);
    ASSERT_TRUE(closed.AddLine({1, Decimal(1), D(100)}));
    ASSERT_TRUE(closed.AddLine({2, Decimal(1), D(100)}));
    ASSERT_TRUE(server_.run("halt"));
    presenter.clear();
    EXPECT_FALSE(closed.Close());
    ASSERT_FALSE(presenter.empty()) << "the cancel's failure is said";
    ASSERT_TRUE(server_.run("start"));
    EXPECT_EQ(CountUnfinished(), (Unfinished{1, 1, 2}));

    // The station's next new document: what was left goes first. A session
    // the server dropped may refuse the first unit (saying so), never the next.
    presenter.clear();
    FormStation next(a.tables, receipts::kReceipt);
    long long folio = next.Open();
    if (folio != 1 && !presenter.empty() && presenter.last().text.find("servidor de datos") != std::string::npos)
        folio = next.Open();
    EXPECT_EQ(folio, 1);
    EXPECT_EQ(CountUnfinished(), (Unfinished{1, 1, 0}));
    ASSERT_TRUE(next.AddLine({1, Decimal(2), D(300)}));
    ASSERT_TRUE(next.AddLine({2, Decimal(1), D(500)}));
    presenter.clear();
    ASSERT_TRUE(Accept(a.tables, next));
    ExpectPostedOnce();
}

// One station's liveness session ended by an administrator; the station
// (this process, a role of its own) cannot log in again for a while.
class EndedSession : public ServerStations {
protected:
    void SetUp() override {
        TV_REQUIRE_SERVER(schema_);
        std::random_device rd;
        role_ = "tvt_station_" + std::to_string(::getpid()) + "_" + std::to_string(rd() % 1000000);
        const std::string s = "\"" + schema_.name() + "\"";
        for (const std::string& sql :
             {"CREATE ROLE " + role_ + " LOGIN", "GRANT USAGE, CREATE ON SCHEMA " + s + " TO " + role_,
              "ALTER DEFAULT PRIVILEGES IN SCHEMA " + s + " GRANT ALL ON TABLES TO " + role_,
              "ALTER DEFAULT PRIVILEGES IN SCHEMA " + s + " GRANT ALL ON SEQUENCES TO " + role_}) {
            std::string error;
            ASSERT_TRUE(schema_.admin(sql, &error)) << sql << ": " << error;
        }
        storage::setDatabaseServer(schema_.conninfo());
        DocumentDb::SetUp();
        // Seeded by another process: this one proves the life of the
        // station under test alone.
        ASSERT_EQ(test::RunInProcesses(1,
                                       [this](int) {
                                           Seed();
                                           CloseDb();
                                           return HasFailure() ? 1 : 0;
                                       }),
                  std::vector<int>{0});
    }
    void TearDown() override {
        if (!schema_.available()) return;
        ServerStations::TearDown();
        storage::setDatabaseServer("");
        // Its sessions may not come back; then nothing of it is left.
        schema_.admin("ALTER ROLE " + role_ + " NOLOGIN");
        schema_.admin("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '" + role_ + "'");
        schema_.admin("DROP OWNED BY " + role_ + " CASCADE");
        schema_.admin("DROP ROLE " + role_);
    }
    std::string Admin(const std::string& sql) override { return schema_.adminValue(sql); }
    bool Exec(const std::string& sql) override { return schema_.admin(sql); }
    tv::test::ServerSchema schema_;
    std::string role_;
};

TEST_F(EndedSession, TheStationKeepsItsDocumentWhileItCannotGetBackInAndTakesItsLockAgain) {
    CloseDb();
    storage::Connection store(storage::Connection::Server{schema_.conninfo() + " user=" + role_});
    data::ThreadTableSet a(store);
    storage::setOwnersGrace(2s);
    FormStation form(a, receipts::kReceipt);
    ASSERT_EQ(form.Open(), 1);
    ASSERT_TRUE(form.AddLine({1, Decimal(2), D(300)}));
    ASSERT_TRUE(form.AddLine({2, Decimal(1), D(500)}));
    const Unfinished held = CountUnfinished();
    ASSERT_EQ(held, (Unfinished{1, 1, 2}));
    const std::string station = StationOf(store.owner());

    // Running longer than the grace, the station renews its sign of life.
    EXPECT_TRUE(Eventually([&] {
        return Admin(
                   "SELECT now() - s.seen < interval '1 second' AND now() - a.backend_start > interval '3 seconds' "
                   "FROM tv_station s, pg_stat_activity a WHERE s.id = '" +
                   station + "' AND a.application_name = 'talvor " + station + "'") == "t";
    }));

    // Every session of the station ended (its liveness session and the
    // one its form works on), as a network drop would.
    storage::setOwnersGrace(600s);
    ASSERT_TRUE(Exec("ALTER ROLE " + role_ + " NOLOGIN"));
    const std::string sessions = "(SELECT pid FROM pg_stat_activity WHERE usename = '" + role_ + "')";
    ASSERT_EQ(Admin("SELECT count(*) FROM " + SessionOf(station) + " s"), "1");
    ASSERT_TRUE(Exec("SELECT pg_terminate_backend(pid) FROM " + sessions + " s"));
    ASSERT_TRUE(Eventually([&] { return Admin("SELECT count(*) FROM " + sessions + " s") == "0"; }));
    // Another station starts meanwhile: the lock is missing, the station's
    // last sign is recent, so it is not taken for gone.
    EXPECT_EQ(StartAnotherStation(), 0);
    EXPECT_EQ(CountUnfinished(), held);

    ASSERT_TRUE(Exec("ALTER ROLE " + role_ + " LOGIN"));
    EXPECT_TRUE(Eventually([&] { return LockHeld(station); })) << "the station takes its lock again by itself";
    EXPECT_EQ(StartAnotherStation(), 0);

    ASSERT_TRUE(Accept(a, form));
    ExpectPostedOnce();
}

}  // namespace
}  // namespace tv::movements
