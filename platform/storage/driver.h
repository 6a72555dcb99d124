#pragma once
// The store under the table layer. Connection, Table and ViewCursor write
// their SQL once, through a Dialect (the few texts that differ between a
// database file and a database server), with ?N placeholders, and run it
// through a Driver's Statements; they never call a store's own API.
//
// A Statement is stepped one row at a time. Text bound with bindText() is
// kept by reference until the statement is reset (bindTextCopy() copies);
// a column's text stays valid until the next step or reset.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/storage.h"

namespace tv::storage {

// How a text expression compares.
enum class Collation : uint8_t {
    None,    // numbers: as they are
    NoCase,  // through toUpper with the accented pairs, trailing blanks ignored
    Binary,  // byte by byte
};

// What callers ask of the store: SQL texts for an operation and what it can
// do, never which store it is.
struct Dialect {
    enum class Store : uint8_t { File, Server };
    constexpr Dialect() = default;
    constexpr explicit Dialect(Store store) : store_(store) {}

    // Rows a scan asks for per statement, seeking again past the last one
    // for the next batch (scan_batch.h); 0 where a statement is stepped row
    // by row to its end. The server answers a statement whole.
    int scanBatch() const { return server() ? 64 : 0; }
    // A record read costs the same whatever columns it asks for (one
    // exchange with the server): a read of some fields reads it whole.
    bool readsWhole() const { return server(); }
    // LIKE tells case apart (GLOB's work); a case-blind match is ILIKE.
    bool caseSensitiveLike() const { return server(); }
    // A count of other connections' commits (it changes when another one
    // commits), or none: what was found in the catalogue then holds until
    // it changes.
    const char* dataVersionSql() const { return server() ? nullptr : "PRAGMA data_version"; }
    // A stored decimal column as the scaled integer a buffer holds (`scale`
    // 10^places): the file keeps a real, the server an exact numeric.
    std::string scaledDecimal(std::string_view col, int64_t scale) const {
        const std::string s = std::to_string(scale);
        if (server()) return "(" + std::string(col) + "*" + s + ")::bigint";
        return "CAST(round(" + std::string(col) + "*" + s + ") AS INTEGER)";
    }

    // `e` (a column or an expression of one) compared under `c`.
    std::string collate(std::string_view e, Collation c) const {
        switch (c) {
        case Collation::None: return std::string(e);
        case Collation::NoCase:
            return server() ? "tv_nocase(" + std::string(e) + ")" : std::string(e) + " COLLATE TVNOCASE";
        case Collation::Binary: return std::string(e) + (server() ? " COLLATE \"C\"" : " COLLATE BINARY");
        }
        return std::string(e);
    }
    // A value compared with a collated column: the file's SQL takes the
    // column's collation for both sides; the server's no-case is a function
    // of each side.
    std::string collateValue(std::string_view v, Collation c) const {
        return server() && c == Collation::NoCase ? "tv_nocase(" + std::string(v) + ")" : std::string(v);
    }
    // A column compared on its index, `c` the collation it was made with:
    // the file's column stands bare (its declaration carries the collation,
    // and SQLite takes a row value to an index only on bare columns); the
    // server's columns compare byte by byte, so its no-case is written out.
    std::string indexColumn(std::string_view e, Collation c) const { return server() ? collate(e, c) : std::string(e); }
    // A value compared with indexColumn(e, c) under the column's own
    // collation, and under a key's collation `c` (which may not be the
    // column's own: the file's value then names it).
    std::string declaredValue(std::string_view v, Collation c) const {
        return server() ? collateValue(v, c) : std::string(v);
    }
    std::string keyValue(std::string_view v, Collation c) const {
        return server() ? collateValue(v, c) : collate(v, c);
    }
    // Column types (every column NOT NULL with a default, except tv_owner).
    std::string textType(bool noCase) const {
        if (server()) return "text COLLATE \"C\" NOT NULL DEFAULT ''";
        return std::string("TEXT NOT NULL DEFAULT ''") + (noCase ? " COLLATE TVNOCASE" : "");
    }
    std::string intType() const { return server() ? "bigint NOT NULL DEFAULT 0" : "INTEGER NOT NULL DEFAULT 0"; }
    // A decimal with places: the file keeps a REAL (exact up to 15 digits,
    // rounded to the places on read); the server an exact numeric.
    std::string decimalType(int digits, int places) const {
        if (!server()) return "REAL NOT NULL DEFAULT 0";
        return "numeric(" + std::to_string(digits) + "," + std::to_string(places) + ") NOT NULL DEFAULT 0";
    }
    // The row number: never given again once its record is deleted (a
    // station that still shows a deleted record must not take the next one
    // added for it). SQLite gives a deleted last row's number again without
    // AUTOINCREMENT; the server's identity never does.
    std::string rowIdColumn() const {
        return server() ? "tv_row bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"
                        : "tv_row INTEGER PRIMARY KEY AUTOINCREMENT";
    }
    // A table's own SQL (?1 the table), to tell one whose row numbers are
    // given again (made before they were kept). None on the server.
    const char* tableDefinitionSql() const {
        return server() ? nullptr : "SELECT sql FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE";
    }
    std::string ownerType() const { return server() ? "text COLLATE \"C\"" : "TEXT"; }
    const char* createPrivateTable() const { return server() ? "CREATE TEMPORARY TABLE" : "CREATE TEMP TABLE"; }
    // The statements that make a table's rule (a trigger refusing the write).
    std::vector<std::string> ruleSql(const std::string& tableQ, const TableRule& r) const {
        std::string text;
        for (char c : r.refusal) text += c == '\'' ? std::string("''") : std::string(1, c);
        const std::string name = "\"" + r.name + "\"";
        if (!server())
            return {"CREATE TRIGGER IF NOT EXISTS " + name + " BEFORE " + r.event + " ON " + tableQ + " WHEN " +
                    r.when + " BEGIN SELECT RAISE(ABORT,'" + text + "'); END"};
        const std::string fn = "\"" + r.name + "_fn\"";
        return {"CREATE OR REPLACE FUNCTION " + fn + "() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN IF " + r.when +
                    " THEN RAISE EXCEPTION '%', '" + text +
                    "'; END IF; IF TG_OP = 'DELETE' THEN RETURN "
                    "OLD; END IF; RETURN NEW; END $f$",
                "DROP TRIGGER IF EXISTS " + name + " ON " + tableQ,
                "CREATE TRIGGER " + name + " BEFORE " + r.event + " ON " + tableQ + " FOR EACH ROW EXECUTE FUNCTION " +
                    fn + "()"};
    }
    // The catalogue: a table's columns (?1 the table, ?2 "main" or "temp"),
    // whether an index (?1) or a trigger (?1, on table ?2) exists.
    const char* columnsSql() const {
        return server() ? "SELECT attname FROM pg_attribute WHERE attrelid = to_regclass(quote_ident(?1)) AND "
                          "attnum > 0 AND NOT attisdropped"
                        : "SELECT name FROM pragma_table_info(?1, ?2)";
    }
    // The exact decimal columns of a table (?1) as stored: name, digits,
    // places. None on the file, whose REAL has no width.
    const char* decimalColumnsSql() const {
        return server() ? "SELECT attname, ((atttypmod - 4) >> 16) & 65535, (atttypmod - 4) & 65535 FROM pg_attribute "
                          "WHERE attrelid = to_regclass(quote_ident(?1)) AND attnum > 0 AND NOT attisdropped AND "
                          "atttypid = 'numeric'::regtype AND atttypmod >= 4"
                        : nullptr;
    }
    // Widens a stored decimal column to `digits` and `places`, keeping its
    // values (a server rewrites the table in the unit).
    std::string widenDecimalSql(const std::string& tableQ, const std::string& colQ, int digits, int places) const {
        return "ALTER TABLE " + tableQ + " ALTER COLUMN " + colQ + " TYPE numeric(" + std::to_string(digits) + "," +
               std::to_string(places) + ")";
    }
    const char* indexExistsSql(bool connectionPrivate) const {
        if (server()) return "SELECT count(*) FROM pg_class WHERE oid = to_regclass(quote_ident(?1))";
        return connectionPrivate ? "SELECT count(*) FROM sqlite_temp_master WHERE type='index' AND name=?1"
                                 : "SELECT count(*) FROM sqlite_master WHERE type='index' AND name=?1";
    }
    const char* triggerExistsSql() const {
        return server() ? "SELECT count(*) FROM pg_trigger WHERE tgname = ?1 AND tgrelid = to_regclass(quote_ident(?2))"
                        : "SELECT count(*) FROM sqlite_master WHERE type='trigger' AND name=?1";
    }
    // Whether a table exists (?1).
    const char* tableExistsSql() const {
        return server() ? "SELECT 1 FROM pg_class WHERE oid = to_regclass(quote_ident(?1)) AND relkind = 'r'"
                        : "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1";
    }
    // The table of the folios forms hold (owners.h).
    const char* claimTableSql() const {
        return server() ? "CREATE TABLE IF NOT EXISTS tv_claim(tbl text COLLATE \"C\" NOT NULL, val bigint NOT NULL, "
                          "owner text COLLATE \"C\" NOT NULL, PRIMARY KEY(tbl, val))"
                        : "CREATE TABLE IF NOT EXISTS tv_claim(tbl TEXT NOT NULL, val INTEGER NOT NULL, owner TEXT NOT "
                          "NULL, PRIMARY KEY(tbl, val)) WITHOUT ROWID";
    }
    // Whether stored texts may be other than UTF-8: a file written before
    // such texts were refused may hold some; the server never took one.
    bool mayHoldTextNotUtf8() const { return !server(); }
    // What an INSERT adds to give back the new row's number.
    const char* insertedRowSuffix() const { return server() ? " RETURNING tv_row" : ""; }
    // Index names of a connection's own table (SQLite names its schema).
    const char* privateIndexPrefix() const { return server() ? "" : "temp."; }
    // Conditions that are always true or false.
    const char* truth(bool b) const {
        if (server()) return b ? "TRUE" : "FALSE";
        return b ? "1" : "0";
    }

private:
    bool server() const { return store_ == Store::Server; }
    Store store_ = Store::File;
};

// How a field is stored: texts, DECIMAL with places (Real: the store's
// decimal, read back as the scaled integer), every other number as an integer.
enum class Kind : uint8_t { Text, Int, Real };

// How a field of kind `k` compares in a key that is no-case or not.
inline Collation collationOf(Kind k, bool noCase) {
    if (k != Kind::Text) return Collation::None;
    return noCase ? Collation::NoCase : Collation::Binary;
}

class Statement {
public:
    enum class Step : uint8_t { Row, Done, Failed };
    enum class Type : uint8_t { Int, Real, Text, Null };

    virtual ~Statement() = default;
    virtual int parameterCount() const = 0;
    virtual void bindInt(int i, int64_t v) = 0;
    virtual void bindText(int i, std::string_view v) = 0;
    virtual void bindTextCopy(int i, std::string_view v) = 0;
    virtual void bindReal(int i, double v) = 0;
    // `scaled` / 10^places, exactly where the store keeps exact decimals.
    virtual void bindDecimal(int i, int64_t scaled, int places) = 0;
    virtual void bindNull(int i) = 0;

    virtual Step step() = 0;
    // A write inside a unit whose failure fails the unit's commit anyway:
    // a store that answers over a network may keep it to send with the
    // commit (Done at once, nothing counted; a failure is the commit's).
    virtual Step stepAtCommit() { return step(); }
    // Why the last step failed (the store's words kept as the detail).
    virtual Status failure() const = 0;

    virtual Type columnType(int c) = 0;
    virtual int64_t columnInt(int c) = 0;
    virtual double columnReal(int c) = 0;
    virtual std::string_view columnText(int c) = 0;
    // A decimal column with `places` as its scaled integer.
    virtual int64_t columnDecimal(int c, int places) = 0;

    // Reads columns first..first+n-1 into fields into..into+n-1 of `rec`,
    // each as `kinds` says (a Real with `places`; both counted from
    // `into`): what column by column reads give, which a store may do at
    // once.
    virtual void readFields(int first, Record& rec, const Kind* kinds, const int* places, int n, int into = 0) {
        for (int i = 0; i < n; ++i) {
            switch (kinds[i]) {
            case Kind::Text: rec.setText(into + i, columnText(first + i)); break;
            case Kind::Int: rec.setRaw(into + i, columnInt(first + i)); break;
            case Kind::Real: rec.setRaw(into + i, columnDecimal(first + i, places[i])); break;
            }
        }
    }

    // Ends the run (a snapshot, a batch); the bindings stay.
    virtual void reset() = 0;
    virtual void clearBindings() = 0;
    // Rows the last run wrote; the row number of the row it inserted.
    virtual int64_t changes() const = 0;
    virtual int64_t insertedRow() const = 0;
};

class Driver {
public:
    virtual ~Driver() = default;
    virtual const Dialect& dialect() const = 0;
    // Ok, or why the SQL was refused (`failure`).
    virtual std::unique_ptr<Statement> prepare(const std::string& sql, Status& failure) = 0;
    // SQL without parameters (identifiers only; never user data).
    virtual Status exec(const std::string& sql) = 0;
    // A unit of work: `write` takes the write lock (waiting at most
    // `timeout`, other logical threads running meanwhile); otherwise one
    // that writes the connection's own tables only.
    virtual Status begin(bool write, std::chrono::milliseconds timeout) = 0;
    virtual Status commit() = 0;
    virtual void rollback() = 0;
    // A unit is open (false also when the store rolled it back by itself).
    virtual bool inTransaction() const = 0;
    // Inside a wait for the lock: statements in flight must not be reset.
    virtual bool waitingForLock() const = 0;
    // Full check of the stored tables and indexes; then a rebuild of the indexes.
    virtual Status integrityCheck() = 0;
    virtual Status reindex() = 0;
    // A long scan read forward once (small cache) or back to the usual.
    virtual void setScanMode(bool on) = 0;

    // --- what a store keeps up by itself around the connection's units
    // (a database file's identity and log); by default nothing ---
    // With the write lock held, as a unit begins and again before its
    // commit: ok, or why the unit may not go on.
    virtual Status checkUnderLock() { return {}; }
    // After such a unit is rolled back: true when the store is to be
    // opened again (another file was put in place of it).
    virtual bool reopenAfterRefusal() { return false; }
    // The connection lets go of the store: `idle` with no unit begun,
    // `keepStream` with a stream's buffered writes to be kept.
    virtual void release(bool idle, bool keepStream) {
        (void)idle;
        (void)keepStream;
        rollback();
    }
    virtual void setLockTimeout(std::chrono::milliseconds t) { (void)t; }
    // Definitions of the connection's own tables, made again, empty, in
    // every new session of a store whose own tables go with their session
    // (a server's temporary tables, after a reconnect).
    virtual void keepForNewSessions(const std::vector<std::string>& definitions) { (void)definitions; }
    // Whether the store lets this session only read, as its last connect
    // found: a server may turn read-only, or writable, between one session
    // and the next. Nullopt where only the open tells (a file).
    virtual std::optional<bool> onlyReads() const { return std::nullopt; }
    // A session the store ended while the connection was idle is replaced
    // now (what the new one finds, onlyReads() says).
    virtual void renewIfEnded() {}
    // A missing table this station may not make: its store only lets it
    // read (`refusal` ok), or refused the making (`refusal`). What the open
    // says: kFileNotFound, with why where the store can tell more.
    virtual Status makingRefused(const Status& refusal) {
        return Status::make(kFileNotFound, refusal.ok() ? std::string() : refusal.text);
    }
    // Repairs the indexes: ok when the store is sound afterwards.
    virtual Status repair() { return reindex(); }
    // The set-up the open could not finish (a busy or damaged file), once
    // more: false when the store has none; else `status` is its outcome
    // (kLockTimeout, with `mustWriteNow`, when a write cannot begin yet).
    virtual bool setUpAgain(Status& status, bool mustWriteNow) {
        (void)status;
        (void)mustWriteNow;
        return false;
    }
};

}  // namespace tv::storage
