/*
 * Backs a gtest fixture with a scratch database: a SQLite file in the test's scratch directory or,
 * when storage::databaseServer() names one, the current PostgreSQL schema. SetUp points storage at
 * the file; tables() opens one connection and its table set on first use, CloseDb drops both, and
 * the next tables() call reopens them. Seeding goes through the table gateways' prepare and insert
 * calls. Dump, CountUnfinished, IntegrityOk and the station helpers open connections of their own,
 * so they see only what is committed. The kill check and the ledger check are built on these
 * readers.
 */
#include "tests/movements/support/document_db.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <tuple>

#include <sqlite3.h>

#include "movements/common/stock.h"
#include "platform/errors/error_reporter.h"
#include "platform/storage/server/pg_session.h"
#include "platform/storage/testing/side_tables.h"

namespace tv::movements::test {

void DocumentDb::SetUp() {
    // The path is set before anything opens a connection, so every later open in this test uses
    // this test's own file.
    db_ = dir.file("talvor.db");
    storage::setDatabasePath(db_);
    ErrorReporter::instance().setUp();
    scope_.emplace(presenter);
}

void DocumentDb::TearDown() {
    // The connection is closed before the presenter scope goes, and the path is then put back to
    // the plain "talvor.db", so no later test uses this scratch file.
    CloseDb();
    scope_.reset();
    storage::setDatabasePath("talvor.db");
}

data::ThreadTableSet& DocumentDb::tables() {
    // Opened lazily; the table set is built on *conn_, and CloseDb resets tables_ before conn_, so
    // the set never outlives its connection.
    if (!tables_) {
        conn_ = storage::Connection::open(db_);
        tables_ = std::make_unique<data::ThreadTableSet>(*conn_);
    }
    return *tables_;
}

void DocumentDb::CloseDb() {
    tables_.reset();
    conn_.reset();
}

void DocumentDb::StartAfresh() {
    CloseDb();
    // On a server every table of the current schema is dropped with CASCADE, and the file branch
    // below is not reached.
    if (const std::string server = storage::databaseServer(); !server.empty()) {
        storage::server::PgSession c(server);
        ASSERT_TRUE(c.open().ok());
        storage::server::PgResult tables;
        c.exec("SELECT tablename FROM pg_tables WHERE schemaname = current_schema()", {}, &tables);
        for (int i = 0; i < tables.rows(); ++i)
            EXPECT_TRUE(c.execScript("DROP TABLE \"" + std::string(tables.text(i, 0)) + "\" CASCADE").ok());
        return;
    }
    // Removes the database with its WAL and shared-memory companions; a file that is not there is
    // simply passed over.
    for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(db_.string() + end);
}

long long DocumentDb::AddRecord(data::TableId t, const FieldValues& values) {
    data::TableGateway& g = tables().gateway(t);
    // The record is reserved first, as a form would do, before its fields are set.
    EXPECT_EQ(g.PrepareNewRecord(), data::kDone);
    for (const auto& [field, value] : values) {
        const int f = g.declaration().fieldIndex(field);
        // A field the declaration lacks fails the test with its name and is skipped; the other
        // fields are still stored.
        EXPECT_GE(f, 0) << field;
        if (f >= 0) g.BUFFER.set(f, value);
    }
    EXPECT_EQ(g.InsertRecord(), data::kDone) << g.declaration().label;
    // Field 0 is read after the insert, so an auto-numbered first field comes back as stored.
    return g.BUFFER.number(0).toInt64();
}

void DocumentDb::AddArticle(const ArticleSeed& a) {
    // With an empty description, article 7 is stored as "ARTICULO 7".
    AddRecord(
        data::TableId::Articulo,
        {{"ART:NoArt", Value(a.noArt)},
         {"ART:Descripcion", Value(a.description.empty() ? "ARTICULO " + std::to_string(a.noArt) : a.description)},
         {"ART:ExistenciaAnterior", Value(a.stock)},
         {"ART:COSTOPROMEDIO", Value(a.average)},
         {"ART:CodigoBarras", Value(a.barcode)},
         {"ART:UM", Value(a.unit)}});
}

void DocumentDb::SeedForStations(int articles) {
    // Each article gets a stock of 100000000 and an average of D(100), that is 1.00; both folios
    // start at 1.
    for (int a = 1; a <= articles; ++a) AddArticle({.noArt = a, .stock = Decimal(100000000), .average = D(100)});
    AddRecord(data::TableId::Folios, {{"FOL:ENTRADAS", Value(1)}, {"FOL:SALIDAS", Value(1)}});
}

std::vector<Record> DocumentDb::Rows(data::TableId t) {
    std::vector<Record> out;
    data::TableGateway& g = tables().gateway(t);
    // When the table cannot be opened the result is empty, so Count gives 0 and Article gives
    // nullopt.
    if (g.UseOnDemand() != data::kDone) return out;
    Record r(g.BUFFER.layoutPtr());
    g.file()->setOrder(storage::Table::kRecordOrder);
    while (g.file()->next(r).ok()) out.push_back(r);
    return out;
}

long long DocumentDb::Count(data::TableId t) { return static_cast<long long>(Rows(t).size()); }

// The index is looked up in the record's own layout, so this works for rows of any table.
Value DocumentDb::Get(const Record& r, const std::string& field) { return r.get(r.layout().indexOf(field)); }

std::optional<Record> DocumentDb::Article(long long noArt) {
    // A linear scan comparing numbers as Decimal; the first match is returned.
    for (const Record& r : Rows(data::TableId::Articulo))
        if (Get(r, "ART:NoArt").asNumber() == Decimal(noArt)) return r;
    return std::nullopt;
}

Decimal DocumentDb::ArticleField(long long noArt, const std::string& field) {
    std::optional<Record> a = Article(noArt);
    // A missing article fails the test and yields a default Decimal rather than stopping it.
    EXPECT_TRUE(a.has_value()) << "article " << noArt;
    return a ? Get(*a, field).asNumber() : Decimal();
}

namespace {

// The same on the server the tests' tables are on (TALVOR_TEST_STORE=server).
std::string DumpServer(const std::string& conninfo) {
    storage::server::PgSession c(conninfo);
    if (!c.open().ok()) return "<cannot open>";
    storage::server::PgResult names;
    // Tables are visited in name order, so two dumps list them alike.
    c.exec("SELECT tablename FROM pg_tables WHERE schemaname = current_schema() ORDER BY tablename", {}, &names);
    std::string out;
    for (int t = 0; t < names.rows(); ++t) {
        const std::string n(names.text(t, 0));
        // The running stations' signs of life change by themselves, and the
        // connections' notes of their units with every unit.
        if (n == storage::kStationsTable || n == storage::server::kUnitsTable) continue;
        storage::server::PgResult r;
        // A table that cannot be read is left out of the dump.
        if (!c.exec("SELECT * FROM \"" + n + "\"", {}, &r).ok()) continue;
        std::vector<std::string> rows;
        for (int i = 0; i < r.rows(); ++i) {
            std::string row;
            for (int col = 0; col < r.columns(); ++col)
                row += (r.isNull(i, col) ? "NULL" : std::string(r.text(i, col))) + "|";
            rows.push_back(std::move(row));
        }
        // SELECT * has no fixed order on the server; sorting makes the text comparable.
        std::sort(rows.begin(), rows.end());
        if (!rows.empty()) out += "[" + n + "]\n";
        for (const std::string& row : rows) out += row + "\n";
    }
    return out;
}

long long CountServer(storage::server::PgSession& c, const std::string& sql) {
    storage::server::PgResult r;
    // A failed query or anything but one row counts as 0.
    if (!c.exec(sql, {}, &r).ok() || r.rows() != 1) return 0;
    return r.int64(0, 0);
}

}  // namespace

std::string DocumentDb::Dump() {
    if (const std::string server = storage::databaseServer(); !server.empty()) return DumpServer(server);
    // Its own connection: what is committed, nothing of a unit under way.
    sqlite3* db = nullptr;
    std::string out;
    // On failure a handle may still have been allocated, so it is closed either way.
    if (sqlite3_open_v2(db_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "<cannot open>";
    }
    std::vector<std::string> names;
    sqlite3_stmt* s = nullptr;
    // sqlite_master lists sqlite_sequence too, which is how the auto-number counters end up in the
    // dump.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    // Empty tables are left out: a table that exists and one that does not
    // yet hold the same records.
    for (const std::string& n : names) {
        const std::string sql = "SELECT * FROM \"" + n + "\" ORDER BY 1";
        // A table whose SELECT cannot be prepared is skipped.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) continue;
        const int cols = sqlite3_column_count(s);
        std::vector<std::string> rows;
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < cols; ++c) {
                const unsigned char* v = sqlite3_column_text(s, c);
                row += (v != nullptr ? reinterpret_cast<const char*>(v) : "NULL");
                row += '|';
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(s);
        // Rows are re-sorted as text, so "10|..." comes before "9|..." whatever ORDER BY 1 gave.
        std::sort(rows.begin(), rows.end());
        if (!rows.empty()) out += "[" + n + "]\n";
        for (const std::string& r : rows) out += r + "\n";
    }
    sqlite3_close(db);
    return out;
}

Unfinished DocumentDb::CountUnfinished() {
    Unfinished u;
    // Each tuple: the lines table, its column holding the folio, the header table, and the
    // header's key column.
    const auto lineChecks = {std::tuple{"DetEntradas", "ENTRADA", "Entradas", "Folio"},
                             {"DetSalidas", "SALIDA", "Salidas", "Folio"},
                             {"DetOrdenes", "ORDEN", "Ordenes", "Folio"},
                             {"DetFisico", "INVENTARIO", "Fisico", "ID"}};
    if (const std::string server = storage::databaseServer(); !server.empty()) {
        storage::server::PgSession c(server);
        if (!c.open().ok()) {
            ADD_FAILURE() << "cannot reach the server";
            return u;
        }
        storage::server::PgResult tables;
        // Every table that has a tv_pending column counts as reservable.
        c.exec(
            "SELECT table_name FROM information_schema.columns WHERE table_schema = current_schema() AND "
            "column_name = 'tv_pending'",
            {}, &tables);
        for (int i = 0; i < tables.rows(); ++i)
            u.reservations +=
                CountServer(c, "SELECT count(*) FROM \"" + std::string(tables.text(i, 0)) + "\" WHERE tv_pending<>0");
        // to_regclass yields NULL when tv_claim does not exist, so claims stay 0 rather than the
        // query failing.
        if (CountServer(c, "SELECT count(*) FROM pg_class WHERE oid = to_regclass('tv_claim')") != 0)
            u.claims = CountServer(c, "SELECT count(*) FROM tv_claim");
        // A line counts when no finished header (tv_pending=0) has its folio: a line under folio 6
        // whose only header is still reserved counts 1.
        for (const auto& [lines, link, header, field] : lineChecks)
            u.lines += CountServer(c, std::string("SELECT count(*) FROM \"") + lines +
                                          "\" l WHERE NOT EXISTS(SELECT 1 FROM \"" + header + "\" h WHERE h.\"" +
                                          field + "\"=l.\"" + link + "\" AND h.tv_pending=0)");
        return u;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(db_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open the database";
        return u;
    }
    // Gives 0 when the statement cannot be prepared, such as a count over a tv_claim table that
    // does not exist; finalizing a null statement does nothing.
    auto count = [db](const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        long long n = 0;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return n;
    };
    std::vector<std::string> tables;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT m.name FROM sqlite_master m WHERE m.type='table' AND EXISTS(SELECT 1 FROM "
                       "pragma_table_info(m.name) WHERE name='tv_pending')",
                       -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    for (const std::string& t : tables)
        u.reservations += count("SELECT count(*) FROM \"" + t + "\" WHERE tv_pending<>0");
    u.claims = count("SELECT count(*) FROM tv_claim");
    for (const auto& [lines, link, header, field] : lineChecks)
        u.lines += count(std::string("SELECT count(*) FROM ") + lines + " l WHERE NOT EXISTS(SELECT 1 FROM " + header +
                         " h WHERE h." + field + "=l." + link + " AND h.tv_pending=0)");
    sqlite3_close(db);
    return u;
}

bool DocumentDb::IntegrityOk() {
    std::unique_ptr<storage::Connection> c = storage::Connection::open(db_);
    // Both the open and the integrity check must succeed.
    return c->openStatus().ok() && c->integrityCheck().ok();
}

void DocumentDb::ExpectKilledAtEachLeavesItAsBefore(const std::vector<StepPoint>& points,
                                                    const std::function<int()>& body, const std::string& before) {
    for (const StepPoint& at : points) {
        // The loop stops at the first point where the child was not killed at its step; otherwise
        // integrity and the full dump are checked after each kill.
        ASSERT_EQ(RunAndKillAt(at, body), Crash::KilledAtStep) << at.step << " " << at.n;
        EXPECT_TRUE(IntegrityOk()) << at.step << " " << at.n;
        EXPECT_EQ(Dump(), before) << at.step << " " << at.n;
    }
}

std::set<std::string> DocumentDb::StationsHoldingRows() {
    std::set<std::string> out;
    const std::string server = storage::databaseServer();
    // On the file there are no stations to report.
    if (server.empty()) return out;
    storage::server::PgSession c(server);
    if (!c.open().ok()) return out;
    storage::server::PgResult tables;
    c.exec(
        "SELECT table_name FROM information_schema.columns WHERE table_schema = current_schema() AND "
        "column_name = 'tv_owner'",
        {}, &tables);
    // A station is the part of an owner before its first '.'; UNION removes duplicates across
    // claims and tables.
    std::string sql = "SELECT split_part(owner, '.', 1) FROM tv_claim";
    for (int i = 0; i < tables.rows(); ++i)
        sql += " UNION SELECT split_part(tv_owner, '.', 1) FROM \"" + std::string(tables.text(i, 0)) +
               "\" WHERE tv_pending<>0 AND tv_owner IS NOT NULL";
    storage::server::PgResult r;
    if (c.exec(sql, {}, &r).ok())
        for (int i = 0; i < r.rows(); ++i) out.insert(std::string(r.text(i, 0)));
    return out;
}

void DocumentDb::AwaitStationsGone(const std::set<std::string>& stations) {
    const std::string server = storage::databaseServer();
    if (server.empty() || stations.empty()) return;
    storage::server::PgSession c(server);
    ASSERT_TRUE(c.open().ok());
    std::string names = "{";
    // Builds a text-array literal: stations {a, b} give {"talvor a","talvor b"}.
    for (const std::string& s : stations) names += (names.size() > 1 ? ",\"talvor " : "\"talvor ") + s + "\"";
    names += "}";
    // Polls every 10 ms for up to 60 s; the failing ASSERT_LT returns from the method.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        storage::server::PgResult r;
        ASSERT_TRUE(c.exec("SELECT count(*) FROM pg_stat_activity WHERE application_name = ANY($1::text[])",
                           storage::server::PgParams().add(names), &r)
                        .ok());
        // Done once no server session carries any of those application names.
        if (r.rows() == 1 && r.int64(0, 0) == 0) return;
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the server never saw the stations go";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool DocumentDb::LedgerMatchesTotals() {
    std::map<std::string, Decimal> ledger;
    for (const Record& k : Rows(data::TableId::Kardex))
        ledger[Get(k, "KAR:ARTICULO").asNumber().toText()] +=
            Get(k, "KAR:Entrada").asNumber() - Get(k, "KAR:Salida").asNumber();
    bool ok = true;
    for (const Record& a : Rows(data::TableId::Articulo)) {
        const std::string noArt = Get(a, "ART:NoArt").asNumber().toText();
        const Decimal moved = Get(a, "ART:Entradas").asNumber() - Get(a, "ART:Salidas").asNumber();
        // An article with no ledger rows is compared with a default Decimal; every mismatch is
        // reported, not just the first.
        if (moved != ledger[noArt]) {
            ADD_FAILURE() << "article " << noArt << ": totals " << moved.toText() << ", ledger "
                          << ledger[noArt].toText();
            ok = false;
        }
    }
    return ok;
}

}  // namespace tv::movements::test
