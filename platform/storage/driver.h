#pragma once
// The store under the table layer. Connection, Table and ViewCursor write
// their SQL once, through their store's Dialect (dialect.h: the few texts
// that differ between a database file and a database server), with ?N
// placeholders, and run it through a Driver's Statements; they never call a
// store's own API.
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

#include "platform/storage/dialect.h"
#include "platform/storage/storage.h"

namespace tv::storage {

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
