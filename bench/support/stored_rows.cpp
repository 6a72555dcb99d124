/*
 * Compares the stored rows of two SQLite files and returns the first difference as text, or an
 * empty string when they match. StoredRowsDiffer opens the first file and attaches the second as
 * schema "other". It then requires the same table names in both and hands each table to
 * tableDiffers. tableDiffers checks that the column names match, then steps two key-ordered
 * SELECTs side by side and compares each value by storage class. SQLite errors are returned
 * through the same string, so a non-empty result is not always a data difference.
 */
#include "bench/support/stored_rows.h"

#include <sqlite3.h>

#include <memory>
#include <string_view>
#include <vector>

#include "platform/storage/sql_names.h"
#include "platform/storage/testing/sqlite_handle.h"

namespace tv::bench {

namespace {

using storage::quoteId;

// One deleter for both handle kinds, so Db closes and Statement finalizes when they leave scope.
struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, Closer>;
using Statement = std::unique_ptr<sqlite3_stmt, Closer>;

Statement prepare(sqlite3* db, const std::string& sql, std::string& error) {
    sqlite3_stmt* s = nullptr;
    // On failure s stays null, so callers test the returned Statement; error holds SQLite's
    // message followed by the SQL.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) error = sqlite3_errmsg(db) + (": " + sql);
    return Statement(s);
}

std::string text(sqlite3_stmt* s, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    // Uses the byte count rather than the terminating zero, so text with embedded zero bytes is
    // kept whole; NULL reads as an empty string.
    return p == nullptr ? std::string() : std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, i)));
}

// The first column of every row of `sql` (one text parameter, `arg`).
std::vector<std::string> firstColumn(sqlite3* db, const std::string& sql, const std::string& arg, std::string& error) {
    std::vector<std::string> out;
    Statement s = prepare(db, sql, error);
    if (!s) return out;
    // An empty arg leaves ?1 unbound; the table-list query, which has no parameter, passes an
    // empty one.
    if (!arg.empty()) sqlite3_bind_text(s.get(), 1, arg.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(s.get()) == SQLITE_ROW) out.push_back(text(s.get(), 0));
    return out;
}

std::string shown(sqlite3_stmt* s, int i) {
    switch (sqlite3_column_type(s, i)) {
    case SQLITE_NULL: return "NULL";
    case SQLITE_TEXT: return "'" + text(s, i) + "'";
    // Integers, reals and blobs are shown as their text form, unquoted.
    default: return text(s, i);
    }
}

bool sameValue(sqlite3_stmt* a, sqlite3_stmt* b, int i) {
    const int t = sqlite3_column_type(a, i);
    // Values of different storage class never match, so integer 1 and real 1.0 count as different.
    if (t != sqlite3_column_type(b, i)) return false;
    switch (t) {
    case SQLITE_NULL: return true;
    case SQLITE_INTEGER: return sqlite3_column_int64(a, i) == sqlite3_column_int64(b, i);
    case SQLITE_FLOAT: return sqlite3_column_double(a, i) == sqlite3_column_double(b, i);
    default: return text(a, i) == text(b, i);
    }
}

// One table of both files, in key order.
std::string tableDiffers(sqlite3* db, const std::string& table) {
    std::string error;
    const std::string info = "SELECT name, pk FROM pragma_table_info(?1, '%s') ORDER BY cid";
    auto columns = [&](const char* schema) {
        std::string sql = info;
        // The schema name is spliced into the SQL text; only the literals "main" and "other" are
        // passed here.
        sql.replace(sql.find("%s"), 2, schema);
        return firstColumn(db, sql, table, error);
    };
    const std::vector<std::string> cols = columns("main");
    // firstColumn keeps only the names, so column names are compared in cid order. If a query
    // failed, its error is returned instead of the column message.
    if (cols != columns("other")) return error.empty() ? table + ": the columns differ" : error;
    const std::vector<std::string> key =
        firstColumn(db, "SELECT name FROM pragma_table_info(?1, 'main') WHERE pk>0 ORDER BY pk", table, error);
    std::string list, order;
    for (const std::string& c : cols)
        list += (list.empty() ? "" : ",") +
                (c == "tv_version" ? std::string("dense_rank() OVER (ORDER BY tv_version)") : quoteId(c));
    for (const std::string& c : key) order += (order.empty() ? "" : ",") + quoteId(c);
    // A table with no primary key columns is read in rowid order.
    if (order.empty()) order = "rowid";
    auto select = [&](const char* schema) {
        return prepare(db, "SELECT " + list + " FROM " + schema + "." + quoteId(table) + " ORDER BY " + order, error);
    };
    Statement a = select("main"), b = select("other");
    if (!a || !b) return error;
    for (long long n = 1;; ++n) {
        const int ra = sqlite3_step(a.get()), rb = sqlite3_step(b.get());
        // Both sides must step together: ROW against DONE means one file has fewer rows at row n;
        // any other mismatch is an SQLite error.
        if (ra != rb) {
            if (ra == SQLITE_ROW && rb == SQLITE_DONE)
                return table + ": row " + std::to_string(n) + " is missing in the second";
            if (ra == SQLITE_DONE && rb == SQLITE_ROW)
                return table + ": row " + std::to_string(n) + " is missing in the first";
            return table + ": " + sqlite3_errmsg(db);
        }
        // Both statements finished on the same step, so the table matches.
        if (ra == SQLITE_DONE) return {};
        if (ra != SQLITE_ROW) return table + ": " + sqlite3_errmsg(db);
        for (int i = 0; i < static_cast<int>(cols.size()); ++i)
            if (!sameValue(a.get(), b.get(), i)) {
                std::string where;
                for (int k = 0; k < static_cast<int>(cols.size()); ++k)
                    if (cols[static_cast<size_t>(k)] == "tv_row") where = " (tv_row " + shown(a.get(), k) + ")";
                const std::string& col = cols[static_cast<size_t>(i)];
                // The compared value is the version's rank, not the stored number, so the message
                // names it that way.
                const std::string what = col == "tv_version" ? "the row version's place in the table" : col;
                return table + ", row " + std::to_string(n) + where + ": " + what + " is " + shown(a.get(), i) +
                       " in the first, " + shown(b.get(), i) + " in the second";
            }
    }
}

}  // namespace

std::string StoredRowsDiffer(const std::filesystem::path& a, const std::filesystem::path& b) {
    sqlite3* raw = nullptr;
    // Opened read-write without the create flag, so a missing first file fails instead of making
    // an empty database.
    const int rc = sqlite3_open_v2(a.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // Wrapped before rc is checked, because a failed open can still return a handle that must be
    // closed.
    Db db(raw);
    if (rc != SQLITE_OK) return a.string() + ": " + sqlite3_errstr(rc);
    storage::registerCollation(db.get());
    std::string error;
    {
        // Scoped so the ATTACH statement is finalized before any table is read.
        Statement attach = prepare(db.get(), "ATTACH DATABASE ?1 AS other", error);
        if (!attach) return error;
        sqlite3_bind_text(attach.get(), 1, b.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(attach.get()) != SQLITE_DONE) return b.string() + ": " + sqlite3_errmsg(db.get());
    }
    const std::string tables =
        "SELECT name FROM %s.sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%' ORDER BY name";
    auto tablesOf = [&](const char* schema) {
        std::string sql = tables;
        sql.replace(sql.find("%s"), 2, schema);
        return firstColumn(db.get(), sql, {}, error);
    };
    const std::vector<std::string> names = tablesOf("main");
    // Both files must list the same table names in the same sorted order.
    if (names != tablesOf("other")) return error.empty() ? std::string("the two files have other tables") : error;
    if (names.empty()) return "no tables to compare";
    for (const std::string& t : names)
        if (std::string d = tableDiffers(db.get(), t); !d.empty()) return d;
    return {};
}

}  // namespace tv::bench
