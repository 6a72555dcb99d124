#pragma once
// One connection to a PostgreSQL server through libpq, for the tables kept
// on a server instead of in talvor.db.
//
// Everything goes through libpq's non-blocking calls: a statement is sent,
// and while its answer is awaited the logical thread gives the turn away
// (it is woken when the socket has something to read), so a window whose
// statement waits for a lock held by another station leaves the other
// windows working. On the main stack, or while the wait policy says the
// thread must keep the turn (it holds the write lock), the wait blocks on
// the socket instead: nothing here ever runs an event loop of its own.
//
// Statements take their values as bound parameters, always in text form
// (exact for NUMERIC). Statements used again are prepared once per
// connection (prepare()); a lost connection forgets them, and the next
// use prepares them again on the new connection.
//
// A unit of work (beginUnit/commit/rollback) is a transaction that first
// takes the schema's write lock: a transaction-level advisory lock keyed
// by the schema, so units of all stations on the same tables run one at a
// time, as with SQLite's write lock, and stations working on other schemas
// of the same database never wait for each other. The wait for it is
// bounded by the server's lock_timeout; beyond it the result is
// kLockTimeout and nothing was done.
//
// What the program's SQL needs is set on every session it opens, whatever
// the server, the database or the role say otherwise: read committed
// (a unit that waited for another station's lock reads what that station
// committed), standard conforming strings, a lock wait of 5 s outside a
// unit, and an end to a session that stays idle inside its transaction
// (kUnitIdleLimit): no unit waits on the user, so such a session belongs
// to a station that stopped (hung, suspended, cut off), and the server
// undoes its unit and lets the lock go for the others.
//
// A session the server ended while the station was idle (a restart, an
// administrator, idle_session_timeout) is opened again before the next
// statement, without a word; a read outside a unit whose session is lost
// on the way is run once more on a new one. A unit whose COMMIT's answer
// is lost asks the server on a new session what became of it: stored, not
// stored, or, when the server cannot be asked, kOutcomeUnknown. Where the
// tables are set up (markUnits), each unit's COMMIT carries the
// connection's note of the unit (a row of kUnitsTable), so the answer is
// the note itself: a transaction id alone is no proof after a crash of the
// server, which hands out again an id it had given to a unit it never
// logged.
#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/storage/server/pg_session.h"
#include "platform/storage/server/pg_values.h"
#include "platform/storage/storage.h"

namespace tv::storage::server {

// How long the server lets a unit's session sit idle inside its
// transaction before it ends the session (and so the unit).
inline constexpr std::chrono::seconds kUnitIdleLimit{5};
// How long a unit whose COMMIT's answer was lost keeps asking the server
// what became of it (a restart takes a few seconds).
inline constexpr std::chrono::seconds kOutcomeWait{10};

class PgConnection {
public:
    // Nothing is opened yet: open() connects. `conninfo` is a libpq
    // connection string ("host=server dbname=talvor user=talvor") or URI;
    // `origin` where it came from, as messages name it ("el ajuste [Datos]
    // Servidor de ..."): a password it carries that the server refuses is
    // blamed on it, not on ~/.pgpass.
    explicit PgConnection(std::string conninfo, std::string origin = {});
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Connects (yielding while the server answers). A server that cannot
    // be reached gives kFileSystemError with a Spanish text naming the
    // server; never kAccessDenied, which means "opened read-only".
    Status open();
    bool isOpen() const;
    // The connection broke (the server stopped or restarted, the network
    // went): the open unit is lost; the next open() or unit connects again.
    bool lost() const { return lost_; }
    // No session, and none could be had for want of the server (not
    // running, restarting, out of reach): it may be back in a moment. A
    // server that answered and refused (no password, too old, no working
    // schema) is not gone.
    bool serverGone() const { return !isOpen() && !refused_; }
    void close();

    // The server as the messages name it: "host:port/database" (the
    // socket's folder for a local socket); never the password.
    std::string serverLabel() const;
    const std::string& conninfo() const { return conninfo_; }

    // Runs one statement with its parameters; `out` gets the rows.
    Status exec(const std::string& sql, const PgParams& params = {}, PgResult* out = nullptr);
    // Runs SQL text without parameters, several statements at once
    // (definitions, scripts). Identifiers only, never user data.
    Status execScript(const std::string& sql);

    // A statement prepared once on this connection, run many times.
    using Statement = PgStatement;
    Status prepare(const std::string& sql, int paramCount, Statement& st);
    Status run(Statement& st, const PgParams& params, PgResult* out = nullptr);
    // The same inside the open unit, so that its failure leaves the unit
    // usable: the savepoint, the statement and its release go out in one
    // exchange (a pipeline), and a failed statement is undone alone, a
    // read as a write.
    Status runGuarded(Statement& st, const PgParams& params, PgResult* out = nullptr);
    // SQL text without parameters, inside the open unit, guarded alike.
    Status execScriptGuarded(const std::string& sql);

    // --- units of work ---
    // BEGIN, then the schema's write lock, waiting at most `lockTimeout`
    // (kLockTimeout when another station holds it longer). A lost
    // connection is opened again first.
    Status beginUnit(std::chrono::milliseconds lockTimeout);
    // A transaction that takes no write lock: writes to the connection's
    // own (temporary) tables; a caller that wants one snapshot for its
    // reads sets its isolation first thing. It may make such a table also
    // where the database only lets the station read (its default says
    // read-only); a standby makes none.
    Status beginReadUnit();
    // The server is a standby (in recovery): it only lets sessions read,
    // and makes no temporary table either.
    bool inRecovery() const { return inRecovery_; }
    // The session may only read the program's tables, as its connect found
    // (a standby; a database or role whose sessions are read-only by
    // default; a role that may not write the tables): asked again at every
    // connect, so a reconnect tells what the server is now.
    bool onlyReads() const { return onlyReads_; }
    // Outside a unit: a session the server ended while this one was idle
    // is replaced now, so that onlyReads() tells what the server is now.
    Status renewIfEnded() { return inUnit_ ? Status{} : ready(); }
    // Definitions run again in every new session after this one (the
    // session's temporary tables, which go with it), read-write whatever
    // the database's default, never on a standby (which makes none).
    void keepForNewSessions(const std::vector<std::string>& definitions);
    // Ok also when the answer was lost but the server, asked again,
    // committed; kOutcomeUnknown when it could not be asked.
    Status commit();
    // A write whose outcome matters only to the commit (the unit fails
    // whole if it does): it goes out with the COMMIT, in one exchange.
    // Rolled back or lost with the unit.
    void runAtCommit(Statement& st, PgParams params);
    void rollback();
    bool inUnit() const { return inUnit_; }
    // From now on each unit under the write lock notes itself in
    // kUnitsTable with its COMMIT (the table must exist).
    void markUnits(bool on) { markUnits_ = on; }
    // A statement of the unit failed: the server refuses the rest of it
    // until it is rolled back.
    bool unitFailed() const;

    // Whether a wait on the server may give the turn away. Default: on any
    // logical thread. The table layer says no while the thread holds the
    // write lock, as it does for SQLite.
    void setMayYield(std::function<bool()> check) { mayYield_ = std::move(check); }
    // How often waits gave the turn away (tests).
    uint64_t yieldCount() const { return yields_; }

    PGconn* raw() const { return conn_; }

private:
    enum class Want { Read, Write };
    Status connectNow();
    Status ready();
    Status roundTrip(const std::function<int(PGconn*)>& sendFn, PgResult* out);
    Status send(const std::function<int(PGconn*)>& sendFn);
    // Waits, giving the turn away, until libpq holds a whole answer.
    Status awaitAnswer();
    Status collect(PgResult* out);
    Status collectPipeline(int wanted, PgResult* out);
    Status pipelineGuarded(Statement& st, const PgParams& params, PgResult* out);
    Status prepareGuarded(const std::string& name, const std::string& sql, int paramCount);
    Status inPipeline(const std::function<int(PGconn*)>& sendFn, int wanted, PgResult* out);
    Status undoGuarded();
    Status waitSocket(Want want, std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
    Status ensureOpen();
    // Reads what the server said on an idle socket: a session it ended
    // is found lost before a statement is sent on it.
    void noticeEndedSession();
    Status lostStatus(const char* why);
    Status outcomeOfLostCommit(const Status& lost);
    // Waits `d`, giving the turn away where a wait for the server would.
    void pause(std::chrono::milliseconds d);
    bool mayGiveTurnAway() const;
    Status resultStatus(PGresult* r);
    void forgetStatements();

    std::string conninfo_;
    std::string origin_;
    PGconn* conn_ = nullptr;
    bool inRecovery_ = false;
    bool onlyReads_ = false;
    std::vector<std::string> sessionDefinitions_;  // keepForNewSessions
    bool lost_ = false;
    bool refused_ = false;  // the last connect was answered with a refusal
    bool busy_ = false;
    bool inUnit_ = false;
    bool waitingForLock_ = false;  // beginUnit's wait for the schema's lock
    uint64_t generation_ = 0;
    uint64_t nextName_ = 0;
    uint64_t yields_ = 0;
    int64_t lockKey_ = 0;       // the schema's write lock
    int backendPid_ = 0;        // the server's process of this session
    std::string backendStart_;  // and when it began (with the pid, the session)
    int64_t markId_ = 0;        // this connection's row in kUnitsTable
    int64_t unitNo_ = 0;        // the number of its last unit noted there
    bool markUnits_ = false;
    bool unitMarked_ = false;  // the open unit's COMMIT carries its note
    Statement marker_;
    std::string unitXid_;       // the open unit's transaction id
    std::string endedBy_;       // SQLSTATE of the server's last FATAL words
    std::string lastSqlState_;  // of the last failed statement
    std::function<bool()> mayYield_;
    std::unordered_map<std::string, std::string> prepared_;  // sql -> name, this generation
    Statement savepoint_, release_;                          // around a guarded write
    struct AtCommit {
        Statement* st;
        PgParams params;
    };
    std::vector<AtCommit> atCommit_;  // sent with the COMMIT
    Status commitWithWrites();
};

}  // namespace tv::storage::server
