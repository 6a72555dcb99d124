// Two stations on a database whose administrator made repeatable read or
// serializable its default: a station that waited for the other's unit
// works from what that unit committed, as under read committed. Its
// auto-number follows the other's, its change is refused as changed by
// another station (showing that station's version), and of the last two
// administrators only one can lose the mark.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "data/table_relations.h"
#include "data/transaction.h"
#include "platform/threads/logical_thread.h"
#include "tests/data/data_fixture.h"
#include "tests/support/test_server.h"

namespace tv::data::test {
namespace {

using T = TableId;
using namespace std::chrono_literals;

class ServerIsolation : public DataTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        if (!tv::test::testServer()) GTEST_SKIP() << "no PostgreSQL server: set TALVOR_TEST_SERVER";
        db_.emplace(std::vector<std::string>{std::string("default_transaction_isolation = '") + GetParam() + "'"});
        ASSERT_TRUE(db_->available());
        storage::setDatabaseServer(db_->conninfo());
        DataTest::SetUp();
        ASSERT_EQ(CreateAllTables(*set), kDone);
        // However long the test takes to see this station wait, it waits.
        conn->setLockTimeout(60s);
        set->relations(T::Articulo).LOGOUTTIMEOUT = 60;
    }
    void TearDown() override {
        DataTest::TearDown();
        storage::setDatabaseServer("");
        db_.reset();
    }

    // `theirs` runs on another station inside a unit of work that stays
    // open until `mine`, run on a logical thread of this station, waits for
    // it; then that unit commits and `mine` goes on. `mine`'s result.
    int AfterTheirUnit(Station& other, const std::function<void()>& theirs, const std::function<int()>& mine) {
        int result = -1;
        bool done = false;
        tv::test::AdminSession admin(db_->conninfo());
        {
            DataTransaction tx(*other.set);
            EXPECT_TRUE(tx.ok());
            theirs();
            threads::start(
                [&] {
                    result = mine();
                    done = true;
                },
                0);
            // The other station's unit stays at work while this one is seen
            // waiting: the server ends a unit left idle for a few seconds,
            // and a slow machine may take that long.
            auto atWork = std::chrono::steady_clock::now();
            const bool waiting = threads::runUntil(
                [&] {
                    if (std::chrono::steady_clock::now() - atWork > 500ms) {
                        EXPECT_TRUE(other.conn->exec("SELECT 1").ok());
                        atWork = std::chrono::steady_clock::now();
                    }
                    return done || admin.value(
                                       "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT "
                                       "granted AND database = (SELECT oid FROM pg_database WHERE datname "
                                       "= current_database())") == "1";
                },
                60s);
            EXPECT_TRUE(waiting && !done) << "this station's unit did not wait for the other's";
            EXPECT_TRUE(tx.commit());
        }
        EXPECT_TRUE(threads::runUntil([&] { return done; }, 60s));
        return result;
    }
    static int field(T t, const char* name) { return decl(t).fieldIndex(name); }

    std::optional<tv::test::ServerDatabase> db_;
};

TEST_P(ServerIsolation, TheAutoNumberFollowsTheOneTheOtherStationGaveWhileThisOneWaited) {
    Station other = station();
    other.conn->setLockTimeout(60s);
    TableGateway& theirs = other.set->gateway(T::CatArticulos);
    TableGateway& mine = set->gateway(T::CatArticulos);
    long long given = 0;
    const int code = field(T::CatArticulos, "CAR:Codigo");
    const int result = AfterTheirUnit(
        other,
        [&] {
            ASSERT_EQ(theirs.PrepareNewRecord(), kDone);
            given = theirs.BUFFER.number(code).toInt64();
            theirs.BUFFER.set(field(T::CatArticulos, "CAR:Descripcion"), Value("Suya"));
            ASSERT_EQ(theirs.InsertRecord(), kDone);
        },
        [&] { return mine.PrepareNewRecord(); });
    EXPECT_EQ(result, kDone);
    EXPECT_EQ(mine.BUFFER.number(code).toInt64(), given + 1);
    EXPECT_TRUE(presenter.shown.empty()) << presenter.shown.front().text;
}

TEST_P(ServerIsolation, AChangeTheOtherStationMadeWhileThisOneWaitedIsSaidAndShown) {
    TableGateway& g = set->gateway(T::Articulo);
    const int noArt = field(T::Articulo, "ART:NoArt"), description = field(T::Articulo, "ART:Descripcion");
    g.BUFFER.clear();
    g.BUFFER.set(noArt, Value(100));
    g.BUFFER.set(description, Value("Martillo"));
    ASSERT_EQ(g.InsertRecord(), kDone);
    Station other = station();
    TableGateway& theirs = other.set->gateway(T::Articulo);
    for (TableGateway* each : {&g, &theirs}) {
        each->BUFFER.clear();
        each->BUFFER.set(noArt, Value(100));
        ASSERT_EQ(each->ReadByKey("ART:KeyNoArt"), kDone);
    }
    g.BUFFER.set(description, Value("Mío"));
    const int result = AfterTheirUnit(
        other,
        [&] {
            theirs.BUFFER.set(description, Value("Martillo de bola"));
            ASSERT_EQ(theirs.UpdateRecord(), kDone);
        },
        [&] { return set->relations(T::Articulo).UpdateWithRelated(true); });
    EXPECT_EQ(result, kNotDone);
    EXPECT_EQ(presenter.numbers(), std::vector<int>{8});
    EXPECT_EQ(text(T::Articulo, "ART:Descripcion"), "Martillo de bola") << "the other station's version is shown";
}

TEST_P(ServerIsolation, OfTheLastTwoAdministratorsOnlyOneLosesTheMark) {
    const int name = field(T::usuarios, "USU:Nombre"), admin = field(T::usuarios, "USU:ADMINISTRADOR");
    TableGateway& g = set->gateway(T::usuarios);
    for (const char* who : {"ana", "luis"}) {
        g.BUFFER.clear();
        g.BUFFER.set(name, Value(who));
        g.BUFFER.set(admin, Value(1));
        ASSERT_EQ(g.InsertRecord(), kDone);
    }
    Station other = station();
    TableGateway& theirs = other.set->gateway(T::usuarios);
    auto demote = [&](TableGateway& by, const char* who) -> int {
        by.BUFFER.clear();
        by.BUFFER.set(name, Value(who));
        if (by.ReadByKey("USU:KeyNombre") != kDone) return kNotDone;
        by.BUFFER.set(admin, Value(0));
        return by.UpdateRecordQuiet();
    };
    const int result = AfterTheirUnit(
        other, [&] { ASSERT_EQ(demote(theirs, "ana"), kDone); }, [&] { return demote(g, "luis"); });
    EXPECT_EQ(result, kNotDone);
    g.ShowLastError();
    ASSERT_FALSE(presenter.shown.empty());
    EXPECT_NE(presenter.shown.back().text.find(kLastAdministratorText), std::string::npos)
        << presenter.shown.back().text;
    int administrators = 0;
    for (g.SetPositionToStart(0); g.ReadNext() == kDone;) administrators += g.BUFFER.raw(admin) != 0;
    EXPECT_EQ(administrators, 1);
}

INSTANTIATE_TEST_SUITE_P(Defaults, ServerIsolation, ::testing::Values("repeatable read", "serializable"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param) == "serializable" ? "Serializable" : "RepeatableRead";
                         });

}  // namespace
}  // namespace tv::data::test
