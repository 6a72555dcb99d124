// A record's place in its table (its row number) is never given to another
// record, on either store: a station that shows a record another station
// deleted never takes the record added after it for its own. Databases made
// before the numbers were kept are mended when they are opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/storage/driver.h"
#include "platform/storage/testing/sqlite_handle.h"
#include "tests/data/data_fixture.h"

namespace tv::data::test {
namespace {

using T = TableId;

class RowNumbers : public DataTest {
protected:
    // Stores a category named `name` through `s`'s gateway, as its form does.
    static void addCategory(ThreadTableSet& s, const std::string& name) {
        TableGateway& g = s.gateway(T::CatArticulos);
        ASSERT_EQ(g.PrepareNewRecord(), kDone);
        g.BUFFER.set(g.BUFFER.layout().indexOf("CAR:Descripcion"), Value(name));
        ASSERT_EQ(g.InsertRecord(), kDone);
    }
    static std::string name(const Record& r) { return rtrimmed(r.text(r.layout().indexOf("CAR:Descripcion"))); }
    // The categories as stored, in key order.
    std::vector<std::string> stored(ThreadTableSet& s) {
        std::vector<std::string> out;
        TableGateway& g = s.gateway(T::CatArticulos);
        g.SetPositionToStart(decl(T::CatArticulos).keyIndex("CAR:KeyId"));
        while (g.ReadNext() == kDone) out.push_back(name(g.BUFFER));
        return out;
    }

    // Station A shows the last category; station B deletes it and adds
    // another. A's change and delete of what it shows are refused as for a
    // record another station deleted, and B's record stays.
    void AnotherStationsNewRecordIsNeverTakenForTheDeletedOne(ThreadTableSet& a, ThreadTableSet& b) {
        addCategory(a, "TORNILLOS");
        addCategory(a, "TUERCAS");
        TableGateway& ga = a.gateway(T::CatArticulos);
        ASSERT_EQ(ga.SetPositionToStart(decl(T::CatArticulos).keyIndex("CAR:KeyId")), kDone);
        ASSERT_EQ(ga.ReadPrevious(), kDone);
        ASSERT_EQ(name(ga.BUFFER), "TUERCAS");
        const int64_t shown = ga.file()->currentRow();

        TableGateway& gb = b.gateway(T::CatArticulos);
        gb.BUFFER.set(gb.BUFFER.layout().indexOf("CAR:Descripcion"), Value("TUERCAS"));
        ASSERT_EQ(gb.ReadByKey("CAR:KeyDescripcion"), kDone);
        ASSERT_EQ(gb.DeleteCurrentRecord(false), kDone);
        addCategory(b, "ARANDELAS");
        EXPECT_GT(gb.file()->currentRow(), shown) << "a deleted record's number was given again";

        // While A waits for its user its reads let go (the turn given away);
        // then the list's row, read again, is not B's record.
        a.connection().quiesce();
        Record seen = ga.BUFFER;
        EXPECT_EQ(ga.ReadByRow(shown), kNotDone);
        ga.BUFFER = seen;
        // The change: message 7, and the form keeps what the user typed.
        presenter.shown.clear();
        ga.BUFFER.set(ga.BUFFER.layout().indexOf("CAR:Descripcion"), Value("TUERCAS HEX"));
        EXPECT_EQ(a.relations(T::CatArticulos).UpdateWithRelated(), kNotDone);
        EXPECT_EQ(presenter.numbers(), std::vector<int>{7});
        EXPECT_EQ(name(ga.BUFFER), "TUERCAS HEX");
        // The delete of the record it was shown: refused (message 13).
        presenter.shown.clear();
        EXPECT_EQ(ga.DeleteCurrentRecord(false), kNotDone);
        EXPECT_EQ(ga.LASTERROR, 13);
        const std::vector<std::string> now = stored(a);
        ASSERT_GE(now.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(now.end() - 2, now.end()),
                  (std::vector<std::string>{"TORNILLOS", "ARANDELAS"}));
    }
};

TEST_F(RowNumbers, ARecordAnotherStationDeletedIsNeverTakenForTheOneAddedAfterIt) {
    Station b = station();
    AnotherStationsNewRecordIsNeverTakenForTheDeletedOne(*set, *b.set);
    EXPECT_TRUE(fatals.empty());
}

// A talvor.db as the program made it before row numbers were kept: the same
// tables, keys and rules, made by today's declarations, but with the row
// number a plain INTEGER PRIMARY KEY (SQLite gives a deleted last row's
// number again). Made from the schema of a new database, with some rows.
void MakeDatabaseOfBefore(const std::filesystem::path& made, const std::filesystem::path& old) {
    std::vector<std::string> schema;
    {
        storage::Connection c(made);
        ThreadTableSet s(c);
        ASSERT_EQ(CreateAllTables(s), kDone);
        std::unique_ptr<storage::Statement> q;
        ASSERT_TRUE(c.prepare("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite%' "
                              "AND name <> 'tv_autonumber' ORDER BY type <> 'table'",
                              q)
                        .ok());
        while (q->step() == storage::Statement::Step::Row) {
            std::string sql(q->columnText(0));
            const std::string word = " AUTOINCREMENT";
            if (const auto at = sql.find(word); at != std::string::npos) sql.erase(at, word.size());
            schema.push_back(std::move(sql));
        }
    }
    ASSERT_GT(schema.size(), 50u);
    storage::Connection c(old);
    for (const std::string& sql : schema) ASSERT_TRUE(c.exec(sql).ok()) << sql;
    for (const char* sql :
         {"INSERT INTO \"CatArticulos\"(tv_row, \"Codigo\", \"Descripcion\") VALUES(1, 1, 'CLAVOS'), (2, 2, 'PIJAS')",
          "INSERT INTO tv_autonumber(tbl, col, last) VALUES('catarticulos', 'codigo', 2)",
          "INSERT INTO \"usuarios\"(\"Nombre\", \"ADMINISTRADOR\") VALUES('ADMIN', 1)"})
        ASSERT_TRUE(c.exec(sql).ok()) << sql;
}

// The tables whose row number is a plain INTEGER PRIMARY KEY.
std::vector<std::string> TablesReusingRows(storage::Connection& c) {
    std::vector<std::string> out;
    std::unique_ptr<storage::Statement> q;
    EXPECT_TRUE(c.prepare("SELECT name FROM sqlite_master WHERE type='table' AND sql LIKE '%tv_row%' AND "
                          "sql NOT LIKE '%AUTOINCREMENT%'",
                          q)
                    .ok());
    while (q && q->step() == storage::Statement::Step::Row) out.emplace_back(q->columnText(0));
    return out;
}

TEST_F(RowNumbers, ADatabaseMadeBeforeRowNumbersWereKeptIsMendedWhenOpened) {
    if (tv::storage::onServer(*conn)) GTEST_SKIP() << "a server's rows were always numbered once";
    const auto old = dir.file("antes.db");
    MakeDatabaseOfBefore(dir.file("nueva.db"), old);
    {
        storage::Connection before(old);
        ASSERT_GT(TablesReusingRows(before).size(), 20u);
    }
    storage::Connection a(old), b(old);
    ThreadTableSet sa(a), sb(b);
    ASSERT_EQ(CreateAllTables(sa), kDone);  // the program's start
    EXPECT_TRUE(TablesReusingRows(a).empty());
    EXPECT_TRUE(a.integrityCheck().ok());
    // Its rows, numbers, keys and rules kept.
    EXPECT_EQ(stored(sa), (std::vector<std::string>{"CLAVOS", "PIJAS"}));
    TableGateway& g = sa.gateway(T::CatArticulos);
    g.BUFFER.clear();
    g.BUFFER.set(g.BUFFER.layout().indexOf("CAR:Descripcion"), Value("clavos"));
    ASSERT_EQ(g.ReadByKey("CAR:KeyDescripcion"), kDone);
    EXPECT_EQ(g.file()->currentRow(), 1);
    g.BUFFER.clear();
    g.BUFFER.set(g.BUFFER.layout().indexOf("CAR:Descripcion"), Value("Clavos"));
    EXPECT_EQ(g.InsertRecord(), kNotDone);
    EXPECT_EQ(g.LASTERROR, 15);
    TableGateway& users = sa.gateway(T::usuarios);
    users.BUFFER.set(users.BUFFER.layout().indexOf("USU:Nombre"), Value("ADMIN"));
    ASSERT_EQ(users.ReadByKey("USU:KeyNombre"), kDone);
    EXPECT_EQ(users.DeleteCurrentRecord(false), kNotDone) << "the last administrator stays";
    EXPECT_EQ(sa.gateway(T::CatArticulos).RecordCount(), 2);
    // And the two stations on it.
    AnotherStationsNewRecordIsNeverTakenForTheDeletedOne(sa, sb);
    EXPECT_EQ(stored(sb), (std::vector<std::string>{"CLAVOS", "PIJAS", "TORNILLOS", "ARANDELAS"}));
}

// A station that opens such a database without the start's creation mends
// each table when it first uses it.
TEST_F(RowNumbers, ATableOfBeforeIsMendedAtItsFirstUse) {
    if (tv::storage::onServer(*conn)) GTEST_SKIP() << "a server's rows were always numbered once";
    const auto old = dir.file("antes.db");
    MakeDatabaseOfBefore(dir.file("nueva.db"), old);
    storage::Connection a(old);
    const std::size_t before = TablesReusingRows(a).size();
    ThreadTableSet sa(a);
    EXPECT_EQ(stored(sa), (std::vector<std::string>{"CLAVOS", "PIJAS"}));
    const std::vector<std::string> left = TablesReusingRows(a);
    EXPECT_EQ(left.size(), before - 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), "CatArticulos"), 0);
    addCategory(sa, "PIJAS 2");
    EXPECT_EQ(sa.gateway(T::CatArticulos).file()->currentRow(), 3);
}

}  // namespace
}  // namespace tv::data::test
