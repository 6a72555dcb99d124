// A station on a server that only lets it read: a database an
// administrator froze (default_transaction_read_only), and a standby (a
// replica in recovery). Found at connect, and again at every reconnect (a
// server that turns read-only, or writable, while the station runs), it
// works read-only as a role that may only read does (message 2 once per
// connection, whatever number of tables it opens), its own temporary table
// included where the server can make one, and it never ends the program.
// Where the server does not let the station make the tables of an empty
// schema, message 12 says why: the server, the schema, the role, the reason
// in Spanish, and what to ask the administrator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data/table_set_view.h"
#include "data/thread_table_set.h"
#include "data/transaction.h"
#include "platform/view/view_cursor.h"
#include "tests/data/data_fixture.h"
#include "tests/support/test_server.h"

namespace tv::data::test {
namespace {

using T = TableId;
using namespace std::chrono_literals;

constexpr int kMsgReadOnly = 2, kMsgCreate = 12;

// A station of its own on the server `conninfo` names.
struct ServerStation {
    explicit ServerStation(const std::string& conninfo)
        : conn(std::make_unique<storage::Connection>(storage::Connection::Server{conninfo})),
          set(std::make_unique<ThreadTableSet>(*conn)) {}
    ~ServerStation() {
        set.reset();
        conn.reset();
    }
    std::unique_ptr<storage::Connection> conn;
    std::unique_ptr<ThreadTableSet> set;
};

class ReadOnlyServer : public DataTest {
protected:
    void SetUp() override {
        if (!tv::test::testServer()) GTEST_SKIP() << "no PostgreSQL server: set TALVOR_TEST_SERVER";
        DataTest::SetUp();
        presenter.shown.clear();
    }
    static int field(T t, const char* name) { return decl(t).fieldIndex(name); }

    // Every table of the station opened, as a receipt's form or a unit of
    // work opens them before it begins.
    static void OpenEveryTable(ThreadTableSet& s) {
        for (int i = 0; i < kTableCount; ++i) s.gateway(static_cast<T>(i)).UseOnDemand();
    }
    // A station that made the tables on a server that lets it write, with
    // one brand stored.
    void MakeTablesWithABrand(const std::string& conninfo) {
        ServerStation writer(conninfo);
        ASSERT_EQ(CreateAllTables(*writer.set), kDone) << writer.conn->openStatus().text;
        TableGateway& g = writer.set->gateway(T::Marcas);
        ASSERT_EQ(g.PrepareNewRecord(), kDone);
        g.BUFFER.set(field(T::Marcas, "MAR:Marca"), Value("Guardada"));
        ASSERT_EQ(g.InsertRecord(), kDone);
    }
    // What a station that only reads is and does: read-only from its
    // connect on, said once with message 2 however many tables it opens,
    // the stored brand read, a new brand refused, never a fatal message.
    void ExpectWorksReadOnly(ServerStation& s) {
        EXPECT_EQ(s.conn->openStatus().code, storage::kAccessDenied) << s.conn->openStatus().text;
        EXPECT_TRUE(s.conn->readOnly());
        presenter.shown.clear();
        EXPECT_EQ(CreateAllTables(*s.set), kDone);
        OpenEveryTable(*s.set);
        EXPECT_TRUE(fatals.empty()) << "message " << fatals.front() << ": " << presenter.shown.back().text;
        EXPECT_EQ(presenter.numbers(), std::vector<int>{kMsgReadOnly});
        ExpectWritesRefused(s);
    }
    // A brand is read, a new one refused (said, and nothing stored), a unit
    // of work refused, nothing fatal.
    void ExpectWritesRefused(ServerStation& s) {
        TableGateway& brands = s.set->gateway(T::Marcas);
        brands.BUFFER.clear();
        brands.BUFFER.set(field(T::Marcas, "MAR:Codigo"), Value(1));
        EXPECT_EQ(brands.ReadByKey("MAR:KeyCodigo"), kDone);
        EXPECT_EQ(rtrimmed(std::string(brands.BUFFER.text(field(T::Marcas, "MAR:Marca")))), "Guardada");
        presenter.shown.clear();
        EXPECT_NE(brands.PrepareNewRecord(), kDone);
        EXPECT_EQ(brands.RecordCount(), 1);
        EXPECT_FALSE(presenter.shown.empty()) << "the refusal is said";
        {
            DataTransaction unit(*s.set);
            EXPECT_FALSE(unit.ok());
        }
        EXPECT_TRUE(fatals.empty());
    }
};

// A database an administrator froze after the tables were made: the
// station reads, its own table (the order wizard's lines) still takes rows.
TEST_F(ReadOnlyServer, AFrozenDatabaseIsReadAndTheStationsOwnTableStillWorks) {
    tv::test::ServerDatabase db;
    ASSERT_TRUE(db.available());
    MakeTablesWithABrand(db.conninfo());
    std::string error;
    ASSERT_TRUE(tv::test::runOnServer(db.conninfo(),
                                      "DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET default_transaction_read_only "
                                      "= on', current_database()); END $$",
                                      &error, nullptr))
        << error;
    ServerStation s(db.conninfo());
    ExpectWorksReadOnly(s);
    // Another window: its own connection, said once for it too.
    {
        ServerStation other(db.conninfo());
        presenter.shown.clear();
        OpenEveryTable(*other.set);
        EXPECT_EQ(presenter.numbers(), std::vector<int>{kMsgReadOnly});
    }

    TableGateway& own = s.set->gateway(T::Temporden);
    presenter.shown.clear();
    own.BUFFER.clear();
    own.BUFFER.set(field(T::Temporden, "TOR:Articulo"), Value(7));
    EXPECT_EQ(own.InsertRecord(), kDone) << (presenter.shown.empty() ? "" : presenter.shown.back().text);
    own.BUFFER.clear();
    own.BUFFER.set(field(T::Temporden, "TOR:Articulo"), Value(7));
    EXPECT_EQ(own.ReadByKey("TOR:KeyArticulo"), kDone);
    EXPECT_EQ(own.RecordCount(), 1);
    EXPECT_TRUE(fatals.empty());
}

// A database frozen (or let write again) while a station runs is found at
// the station's next reconnect (a restart, a session an administrator
// ended, as after a failover), as at its connect: message 2 once, writes
// refused before they reach the server, its own table still at work; let
// write again, it writes. Whatever the station does first on its new
// session: a read, or a unit of work.
TEST_F(ReadOnlyServer, ADatabaseFrozenWhileTheStationRunsIsFoundAtItsNextReconnect) {
    tv::test::ServerDatabase db;
    ASSERT_TRUE(db.available());
    MakeTablesWithABrand(db.conninfo());
    tv::test::AdminSession admin(db.conninfo());
    ServerStation s(db.conninfo());
    ASSERT_EQ(CreateAllTables(*s.set), kDone);
    OpenEveryTable(*s.set);
    ASSERT_FALSE(s.conn->readOnly());
    TableGateway& brands = s.set->gateway(T::Marcas);
    TableGateway& own = s.set->gateway(T::Temporden);
    // The database's default from now on, and the station's session ended
    // (its next step connects again).
    auto reconnectWith = [&](const std::string& setting) {
        std::unique_ptr<storage::Statement> pid;
        ASSERT_TRUE(s.conn->prepare("SELECT pg_backend_pid()", pid).ok());
        ASSERT_EQ(pid->step(), storage::Statement::Step::Row);
        const std::string session = std::to_string(pid->columnInt(0));
        pid.reset();
        ASSERT_TRUE(
            admin.run("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I " + setting + "', current_database()); END $$"));
        ASSERT_TRUE(admin.run("SELECT pg_terminate_backend(" + session + ")"));
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (admin.value("SELECT count(*) FROM pg_stat_activity WHERE pid = " + session) != "0") {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the session did not end";
            std::this_thread::sleep_for(10ms);
        }
    };
    // The station's first step on its new session, on a database `frozen`.
    const struct First {
        const char* what;
        std::function<void(bool frozen)> step;
    } firsts[] = {
        {"a read",
         [&](bool) {
             brands.BUFFER.clear();
             brands.BUFFER.set(field(T::Marcas, "MAR:Codigo"), Value(1));
             EXPECT_EQ(brands.ReadByKey("MAR:KeyCodigo"), kDone);
         }},
        {"a unit of work",
         [&](bool frozen) {
             DataTransaction unit(*s.set);
             EXPECT_EQ(unit.ok(), !frozen);
             EXPECT_EQ(unit.status().code, frozen ? storage::kAccessDenied : storage::kOk) << unit.status().text;
         }},
    };
    for (const First& first : firsts) {
        SCOPED_TRACE(first.what);
        reconnectWith("SET default_transaction_read_only = on");
        presenter.shown.clear();
        first.step(true);
        EXPECT_TRUE(s.conn->readOnly());
        EXPECT_EQ(s.conn->openStatus().code, storage::kAccessDenied);
        // Its tables are used: said once for all of them.
        OpenEveryTable(*s.set);
        EXPECT_EQ(presenter.numbers(), std::vector<int>{kMsgReadOnly});
        ExpectWritesRefused(s);
        for (const auto& m : presenter.shown) {
            EXPECT_NE(m.number, kMsgReadOnly);
            EXPECT_EQ(m.text.find("read-only transaction"), std::string::npos) << "refused here: " << m.text;
        }
        // The wizard's lines are the station's own.
        presenter.shown.clear();
        own.BUFFER.clear();
        own.BUFFER.set(field(T::Temporden, "TOR:Articulo"), Value(7));
        EXPECT_EQ(own.InsertRecord(), kDone) << (presenter.shown.empty() ? "" : presenter.shown.back().text);
        EXPECT_EQ(own.DeleteAllRecords(), kDone);

        reconnectWith("RESET default_transaction_read_only");
        presenter.shown.clear();
        first.step(false);
        EXPECT_FALSE(s.conn->readOnly());
        EXPECT_EQ(brands.PrepareNewRecord(), kDone);
        brands.BUFFER.set(field(T::Marcas, "MAR:Marca"), Value("Otra"));
        EXPECT_EQ(brands.InsertRecord(), kDone);
        EXPECT_TRUE(presenter.shown.empty()) << presenter.shown.front().text;
        EXPECT_EQ(brands.RecordCount(), 2);
        ASSERT_EQ(brands.DeleteCurrentRecord(false), kDone);
        EXPECT_TRUE(fatals.empty());
    }
}

// A hot standby of a server: it only lets sessions read and makes no
// temporary table. The station reads what the server stored; its own
// table is said like any table it may only read.
TEST_F(ReadOnlyServer, AStandbyIsReadAndNothingEndsTheProgram) {
    tv::test::OwnServer primary;
    ASSERT_TRUE(primary.available());
    MakeTablesWithABrand(primary.conninfo());
    const std::string standby = primary.standby();
    ASSERT_FALSE(standby.empty());
    // Until the standby has replayed the brand.
    const auto until = std::chrono::steady_clock::now() + 60s;
    std::string brands;
    while ((brands =
                [&] {
                    std::string v;
                    tv::test::runOnServer(standby, "SELECT count(*) FROM \"Marcas\"", nullptr, &v);
                    return v;
                }()) != "1" &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(brands, "1");

    ServerStation s(standby);
    ExpectWorksReadOnly(s);
    // The order wizard's lines: none to show, none taken.
    presenter.shown.clear();
    view::ViewCursor v(*s.conn);
    TableSetView lines(v, *s.set);
    ASSERT_TRUE(lines.setPrimary(T::Temporden));
    int64_t n = -1;
    EXPECT_TRUE(v.count(n).ok());
    EXPECT_EQ(n, 0);
    EXPECT_EQ(v.next().code, storage::kRecordNotAvailable);
    EXPECT_TRUE(presenter.shown.empty()) << presenter.shown.front().text;
    TableGateway& own = s.set->gateway(T::Temporden);
    own.BUFFER.clear();
    EXPECT_NE(own.InsertRecord(), kDone);
    EXPECT_EQ(own.RecordCount(), 0);
    EXPECT_TRUE(fatals.empty());
}

// An empty schema where the station may not make the program's tables:
// message 12 (the program ends: there is nothing to work on) names the
// server, the schema and the role, says why in Spanish and what to ask for.
TEST_F(ReadOnlyServer, TablesTheServerDoesNotLetTheStationMakeAreSaidWithTheReason) {
    std::random_device rd;
    const std::string role = "tvt_nocreate_" + std::to_string(::getpid()) + "_" + std::to_string(rd() % 1000000);
    const struct Case {
        const char* what;
        std::vector<std::string> settings;  // of the database
        std::string user;
        std::vector<std::string> said;
    } cases[] = {
        {"a role without the right to create tables in public",
         {},
         role,
         {"«public»", "«" + role + "»", "no tiene permiso para crear tablas",
          "GRANT CREATE ON SCHEMA public TO " + role, "OWNER TO " + role, "scripts/server.sh"}},
        {"a database that only lets sessions read",
         {"default_transaction_read_only = on"},
         "",
         {"«public»", "solo deja leer", "default_transaction_read_only = on", "puesto en la base de datos",
          "RESET default_transaction_read_only", "scripts/server.sh"}},
    };
    std::string error;
    ASSERT_TRUE(tv::test::runOnServer(*tv::test::testServer(), "CREATE ROLE " + role + " LOGIN", &error, nullptr))
        << error;
    struct Drop {
        std::string role;
        ~Drop() { tv::test::runOnServer(*tv::test::testServer(), "DROP ROLE " + role, nullptr, nullptr); }
    } drop{role};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tv::test::ServerDatabase db(c.settings);
        ASSERT_TRUE(db.available());
        // Whatever the server's version: only the database's owner may create
        // in public (PostgreSQL 15's default).
        if (!c.user.empty())
            ASSERT_TRUE(
                tv::test::runOnServer(db.conninfo(), "REVOKE CREATE ON SCHEMA public FROM PUBLIC", &error, nullptr))
                << error;
        presenter.shown.clear();
        fatals.clear();
        {
            ServerStation s(db.conninfo() + (c.user.empty() ? "" : " user=" + c.user));
            CreateAllTables(*s.set);
            // The login's first read.
            s.set->gateway(T::usuarios).UseOnDemand();
        }
        ASSERT_FALSE(fatals.empty()) << "nothing to work on: the program ends";
        EXPECT_EQ(fatals.front(), kMsgCreate);
        ASSERT_FALSE(presenter.shown.empty());
        const std::string& text = presenter.shown.front().text;
        EXPECT_NE(text.find("El servidor de datos «"), std::string::npos) << text;
        EXPECT_NE(text.find("creando USUARIOS"), std::string::npos) << text;
        for (const std::string& words : c.said) EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;
        EXPECT_EQ(text.find("File Not Found"), std::string::npos) << text;
        EXPECT_EQ(text.find("permission denied"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace tv::data::test
