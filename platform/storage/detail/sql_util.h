#pragma once
// Helpers of the storage's own sources (the names of sql_names.h and
// file_place.h are here too, as the layer's files call them).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/driver.h"
#include "platform/storage/file_place.h"
#include "platform/storage/sql_names.h"
#include "platform/storage/storage.h"
#include "platform/types/text.h"

struct sqlite3;

namespace tv::storage::detail {

using storage::ColumnMap;
using storage::columnMap;
using storage::columnOf;
using storage::Kind;
using storage::putInPlace;
using storage::quoteId;
using storage::sameNameNoCase;
using storage::systemWords;

// Binds field `i` of `rec` as its column stores it (texts without their
// trailing blanks; the record must outlive the statement's step).
inline void bindField(Statement& s, int idx, const Record& rec, int i, Kind k, int places) {
    switch (k) {
    case Kind::Text: s.bindText(idx, rtrim(rec.text(i))); break;
    case Kind::Int: s.bindInt(idx, rec.raw(i)); break;
    case Kind::Real: s.bindDecimal(idx, rec.raw(i), places); break;
    }
}

// Maps an SQLite result to a storage status; SQLite's message `msg` is
// kept as the status' detail (a rule's refusal, in its own words, is the text).
Status statusFor(int rc, const char* msg);
// What an SQLite result means, in Spanish.
std::string sqliteWords(int rc);

// The side table of the auto-numbers, made with every database.
inline constexpr const char* kNumbersTable =
    "CREATE TABLE IF NOT EXISTS tv_autonumber(tbl TEXT NOT NULL, col TEXT NOT NULL, "
    "last INTEGER NOT NULL, PRIMARY KEY(tbl, col)) WITHOUT ROWID";

// Makes a new database at `path` (where there is none): made whole under
// another name, readable and writable by its owner and the owner's group
// only, and put in place at once, so that nobody ever finds it empty. The
// journals of a database no longer there are removed first (a new database
// never takes an old one's log). 0 (also when another station was first),
// or errno.
int createDatabase(const std::filesystem::path& path);

// The collation of no-case keys (registerCollation()).
inline constexpr const char* kNoCaseCollation = "TVNOCASE";

// Owns a prepared statement.
struct Stmt {
    std::unique_ptr<Statement> s;
    void reset() {
        if (s) {
            s->reset();
            s->clearBindings();
        }
    }
    void finalize() { s.reset(); }
};

// Prepares `sql` on the connection into `st`.
inline Status prepare(Connection& c, const std::string& sql, Stmt& st) { return c.prepare(sql, st.s); }

}  // namespace tv::storage::detail
