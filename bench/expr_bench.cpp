// Expression evaluation per record against SQLite doing the same work:
// a MATCH find over article descriptions and a number range, evaluated on a
// record buffer refilled for each row, compared with SQLite's LIKE and with
// the pushed-down filter (tv_match) over the same rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/expr/program.h"
#include "platform/expr/sql_filter.h"
#include "platform/expr/value_ops.h"
#include "platform/storage/testing/sqlite_sql.h"
#include "platform/types/record.h"
#include "platform/types/text.h"

namespace {

using namespace tv;
using namespace tv::expr;

// Times a compiled expression tested once per record against SQLite counting the same rows. Rows
// builds kRows article rows once; runEvaluator refills one Record from them per row and adds up
// test() results, while SqlDb loads the same rows into an in-memory table and runSql counts
// matches with one prepared statement. pushed turns the same expression text into a WHERE clause
// with parameters through toSqlWhere and hands it to runSql. Every per-row benchmark reports
// iterations times kRows as items processed, so their rates compare row for row.
constexpr int kRows = 200000;

std::shared_ptr<const RecordLayout> layout() {
    // Built once and shared; the field indexes 0, 1 and 2 that setRaw and setText use below follow
    // this order.
    static auto l =
        std::make_shared<const RecordLayout>("Articulo", "ART",
                                             std::vector<FieldSpec>{{"ART:NoArt", FieldType::Decimal, 11, 0},
                                                                    {"ART:Descripcion", FieldType::String, 70, 0},
                                                                    {"ART:Entradas", FieldType::Decimal, 11, 2}});
    return l;
}

std::string description(int i) {
    static const char* words[] = {"Tornillo", "Tuerca", "Arandela", "Cañón", "Broca", "Llave", "Motor"};
    // The words cycle every 7 rows, so only rows with i % 7 == 0 hold "Tornillo", e.g. i = 7 gives
    // "Tornillo de acero 7 mm galvanizado".
    return std::string(words[i % 7]) + " de acero " + std::to_string(i) + " mm galvanizado";
}

struct Rows {
    std::vector<std::string> text;  // descriptions padded like the field
    std::vector<long long> noArt, entradas;
    Rows() {
        // The record is used only to give each description the form the field stores, read back
        // through text(1).
        Record r(layout());
        for (int i = 0; i < kRows; ++i) {
            r.setText(1, description(i));
            text.push_back(r.text(1));
            noArt.push_back(i);
            // Every thousandth row gets 0 here (i = 1000 gives 1000 % 1000 * 25 = 0), which is
            // what the "<> 0" clauses below reject.
            entradas.push_back(i % 1000 * 25);
        }
    }
};

const Rows& rows() {
    // Built on first use and shared by the evaluator, the matcher and SqlDb, so every side sees
    // the same rows.
    static Rows r;
    return r;
}

void runEvaluator(benchmark::State& state, const char* text) {
    Record rec(layout());
    NameTable names;
    names.bindRecord(rec);
    auto p = Program::compile(text, names);
    // A null program means the text did not compile; the benchmark is skipped rather than run on
    // nothing.
    if (!p) {
        state.SkipWithError("does not compile");
        return;
    }
    const Rows& r = rows();
    for (auto _ : state) {
        long long hits = 0;
        for (int i = 0; i < kRows; ++i) {
            // What a view does per record: fill the buffer, then test.
            rec.setRaw(0, r.noArt[static_cast<size_t>(i)]);
            rec.setText(1, r.text[static_cast<size_t>(i)]);
            rec.setRaw(2, r.entradas[static_cast<size_t>(i)]);
            hits += p->test();
        }
        // Keeps the count alive so the loop is not optimised away.
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

struct SqlDb {
    sqlite3* db = nullptr;
    SqlDb() {
        sqlite3_open(":memory:", &db);
        // Registered before any query so that the SQL a pushed filter produces can call the
        // program's functions.
        storage::registerSqlFunctions(db);
        sqlite3_exec(db, "CREATE TABLE a (NoArt INTEGER, Descripcion TEXT, Entradas INTEGER)", nullptr, nullptr,
                     nullptr);
        // One transaction around all the inserts keeps the build from committing per row.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO a VALUES (?,?,?)", -1, &st, nullptr);
        const Rows& r = rows();
        for (int i = 0; i < kRows; ++i) {
            sqlite3_bind_int64(st, 1, r.noArt[static_cast<size_t>(i)]);
            // Stored without the field's trailing blanks.
            std::string_view t = tv::rtrim(r.text[static_cast<size_t>(i)]);
            sqlite3_bind_text(st, 2, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 3, r.entradas[static_cast<size_t>(i)]);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    ~SqlDb() { sqlite3_close(db); }
};

SqlDb& sqlDb() {
    static SqlDb d;
    return d;
}

void runSql(benchmark::State& state, const std::string& where, const std::vector<SqlParam>& params) {
    sqlite3_stmt* st = nullptr;
    std::string sql = "SELECT count(*) FROM a WHERE " + where;
    // Prepared once; each iteration only resets, rebinds and steps it.
    if (sqlite3_prepare_v2(sqlDb().db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        state.SkipWithError("bad SQL");
        return;
    }
    for (auto _ : state) {
        // A statement must be reset before it can be rebound and stepped again.
        sqlite3_reset(st);
        for (size_t i = 0; i < params.size(); ++i) {
            int n = static_cast<int>(i) + 1;
            // Numbers are bound as integers, everything else as text copied by SQLite.
            if (auto* v = std::get_if<long long>(&params[i]))
                sqlite3_bind_int64(st, n, *v);
            else
                sqlite3_bind_text(st, n, std::get<std::string>(params[i]).c_str(), -1, SQLITE_TRANSIENT);
        }
        // The single step yields the one count(*) row.
        sqlite3_step(st);
        benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void pushed(benchmark::State& state, const char* text) {
    auto e = parseExpression(text);
    // The resolver knows only these three names, compared in their normalised upper-case form; any
    // other name gives nullopt.
    auto f = toSqlWhere(*e, [](std::string_view n) -> std::optional<SqlColumn> {
        std::string u = normalizeName(n);
        if (u == "ART:NOART") return SqlColumn{"NoArt", SqlColumn::Kind::Number, 0, 11, false};
        if (u == "ART:DESCRIPCION") return SqlColumn{"Descripcion", SqlColumn::Kind::Text, 0, 0, true};
        if (u == "ART:ENTRADAS") return SqlColumn{"Entradas", SqlColumn::Kind::Number, 2, 11, false};
        return std::nullopt;
    });
    // An expression toSqlWhere cannot express as SQL yields no filter and the benchmark is
    // skipped.
    if (!f) {
        state.SkipWithError("not pushed down");
        return;
    }
    runSql(state, f->where, f->params);
}

// The buffer refill alone, for reading the others.
void BM_FillOnly(benchmark::State& s) { runEvaluator(s, "1"); }
// The prepared pattern alone on the same texts.
void BM_MatcherOnly(benchmark::State& state) {
    // The same pattern and flag as BM_EvalMatch, so the difference from it is the record refill
    // and program overhead.
    Matcher m("*tornillo*", 17);
    const Rows& r = rows();
    for (auto _ : state) {
        long long hits = 0;
        for (const auto& t : r.text) hits += m.matches(std::string_view(t));
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
void BM_EvalMatch(benchmark::State& s) { runEvaluator(s, "MATCH(ART:Descripcion,'*tornillo*',17)"); }
// SQLite's LIKE with % on both sides is the nearest SQL form of the '*tornillo*' pattern.
void BM_SqlLike(benchmark::State& s) { runSql(s, "Descripcion LIKE ?", {std::string("%tornillo%")}); }
void BM_SqlPushedMatch(benchmark::State& s) { pushed(s, "MATCH(ART:Descripcion,'*tornillo*',17)"); }
// A pattern with an accented letter runs through tv_match.
void BM_SqlPushedMatchAccent(benchmark::State& s) { pushed(s, "MATCH(ART:Descripcion,'*cañón*',17)"); }
void BM_EvalRange(benchmark::State& s) {
    // NoArt runs 0 to 199999, so 100..150000 holds 149901 rows; the 150 of them with Entradas 0
    // (1000, 2000, ..., 150000) fail, leaving 149751 hits.
    runEvaluator(s, "ART:NoArt >= 100 and ART:NoArt <= 150000 and ART:Entradas <> 0");
}
void BM_SqlPushedRange(benchmark::State& s) {
    pushed(s, "ART:NoArt >= 100 and ART:NoArt <= 150000 and ART:Entradas <> 0");
}
// The sum equals ART:Entradas, so the result matches "ART:Entradas <> 0"; what is timed is the
// arithmetic.
void BM_EvalStockClause(benchmark::State& s) { runEvaluator(s, "ART:Entradas + ART:Entradas - ART:Entradas <> 0"); }
void BM_Compile(benchmark::State& s) {
    Record rec(layout());
    NameTable names;
    names.bindRecord(rec);
    for (auto _ : s) {
        // Compilation alone, with no record tested; its time per iteration is small enough to
        // report in microseconds.
        auto p =
            Program::compile("ART:NoArt >= 100 and ART:NoArt <= 250 and MATCH(ART:Descripcion,'*tornillo*',17)", names);
        benchmark::DoNotOptimize(p);
    }
}

BENCHMARK(BM_FillOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatcherOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvalMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlLike)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlPushedMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlPushedMatchAccent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvalRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlPushedRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvalStockClause)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
