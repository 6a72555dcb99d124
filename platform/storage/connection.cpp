// Connections, transactions and stream mode.
#include <algorithm>
#include <cctype>
#include <random>

#include "platform/storage/detail/sql_util.h"
#include "platform/storage/detail/store.h"
#include "platform/storage/driver.h"
#include "platform/storage/owners.h"
#include "platform/storage/storage.h"
#include "platform/storage/testing/sqlite_handle.h"
#include "platform/threads/logical_thread.h"

namespace tv::storage {

using namespace detail;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kNotOpen = "el archivo de datos no está abierto";
// Between two tries for a store that is out of reach.
constexpr std::chrono::milliseconds kServerRetry{200};

}  // namespace

Connection::Connection(fs::path path) : path_(std::move(path)) {
    noteConnectionOpened(this);
    store_ = fileStore(path_, false);
    openStore();
}

Connection::Connection(ReadOnlyFile file) : path_(std::move(file.path)) {
    noteConnectionOpened(this);
    store_ = fileStore(path_, true);
    openStore();
}

Connection::Connection(Server server) : conninfo_(std::move(server.conninfo)) {
    noteConnectionOpened(this);
    store_ = serverStore(conninfo_, server.origin);
    const auto start = Clock::now();
    openStore();
    if (!driver_) openFailed_ = OpenFailure{start, Clock::now()};
}

Connection::~Connection() {
    closeHandle(false);
    noteConnectionClosed(this);
}

// Lets go of the store. Handles of tables that outlive it stop using the
// connection, or, with `keepTables`, start afresh on the file opened next.
void Connection::closeHandle(bool keepTables) {
    forgetConnectionStatements(this);
    if (keepTables) {
        for (Table* t : tables_) t->forgetFile();
    } else {
        for (Table* t : std::vector<Table*>(tables_)) t->detach();
        tables_.clear();
        cursors_.clear();
    }
    numbers_.clear();
    numberPut_.reset();
    // Buffered stream writes are kept; an unfinished unit of work is not.
    if (driver_)
        driver_->release(depth_ == 0 && !streamOpen_ && !implicitOpen_, streamOpen_ && depth_ == 0 && !implicitOpen_);
    driver_.reset();
    depth_ = 0;
    doomed_ = false;
    streamOpen_ = false;
    implicitOpen_ = false;
    ready_.clear();
}

// The store's open with its fall-backs (a file's in sqlite_file.cpp). A
// logical thread's waits for it give the turn away unless it holds the
// write lock.
void Connection::openStore(bool mayCreate) {
    closeHandle(true);
    bool readOnly = false;
    openStatus_ = {};
    driver_ = store_->open(
        mayCreate, lockTimeout_, [this] { return !holdsWriteLock(); }, openStatus_, readOnly);
    if (readOnly && !readOnly_) ++readOnlyTurns_;
    readOnly_ = readOnly;
    if (driver_) prepareHandle();
}

bool Connection::readOnly() const {
    if (driver_)
        if (const std::optional<bool> now = driver_->onlyReads()) followReadOnly(*now);
    return readOnly_;
}

// A server checks at every connect whether its session may write; the
// connection takes the last answer as it took the first at its open.
void Connection::followReadOnly(bool readOnly) const {
    if (readOnly == readOnly_) return;
    readOnly_ = readOnly;
    if (readOnly) ++readOnlyTurns_;
    if (openStatus_.ok() || openStatus_.code == kAccessDenied)
        openStatus_ = readOnly ? Status::make(kAccessDenied) : Status{};
}

bool Connection::serverGone() const { return store_->gone(driver_.get()); }

Status Connection::serverGoneStatus(Status st) const { return store_->goneStatus(std::move(st), driver_.get()); }

// A restart of the server takes a few seconds; a station that reached it
// before waits that long before it troubles the user. Its first
// connection does not: the start says at once that the server is out of
// reach (one try more at each use, never a wait).
Status Connection::reach() {
    if (!store_->mayBeGone()) return driver_ ? Status{} : openStatus_;
    if (driver_ && (holdsWriteLock() || !store_->gone(driver_.get()))) return {};
    // The connect made with the connection, when it failed moments ago, is
    // this use's first try: the wait counts from it.
    const auto now = Clock::now();
    auto from = now;
    bool tryNow = true;
    if (openFailed_ && now - openFailed_->ended < serverWait()) {
        from = openFailed_->began;
        tryNow = now - openFailed_->ended >= kServerRetry;
    }
    openFailed_.reset();
    const auto deadline = store_->reachedBefore() ? from + serverWait() : from;
    for (;;) {
        Status st = openStatus_;
        if (tryNow && driver_) {
            st = store_->reconnect(*driver_);
        } else if (tryNow) {
            openStore();
            st = driver_ ? Status{} : openStatus_;
        }
        if (tryNow && st.ok()) return {};
        tryNow = true;
        if (!serverGone() || Clock::now() >= deadline || !threads::pauseGivingTurnAway(kServerRetry))
            return serverGoneStatus(st);
    }
}

bool Connection::usable() {
    if (!driver_ && store_->mayBeGone()) reach();
    return driver_ != nullptr;
}

std::string Connection::storeName() const { return store_->name(driver_.get()); }

// Versions this connection writes start at a random place, so that two
// connections never write the same version of a row.
void Connection::prepareHandle() {
    std::random_device rd;
    versionSeed_ = (static_cast<int64_t>(rd()) << 32 | rd()) & 0x3fffffffffffffffLL;
}

const Status& Connection::setUpAgainIfBusy() {
    if (driver_ != nullptr && !readOnly() && openStatus_.code == kLockTimeout) {
        Status st;
        if (driver_->setUpAgain(st, true)) openStatus_ = st;
    }
    return openStatus_;
}

namespace {
struct Holder {
    std::unique_ptr<Connection> c;
};

// A logical thread that gives the turn away (waits for the user, yields in a
// long loop) lets go of its open read statements: an idle statement keeps a
// snapshot, and no checkpoint can pass it, so the log would grow for as long
// as the thread waits. Its tables find their place again at the next read.
void releaseReadsBeforeSwitch() {
    Holder& h = threads::perThread<Holder>();
    if (h.c) h.c->quiesceUnlessBusy();
}

// A long loop inside a unit of work (or an unflushed stream) keeps the turn:
// the others could only wait for the write lock meanwhile.
bool mayYieldNow() {
    Holder& h = threads::perThread<Holder>();
    return !(h.c && h.c->holdsWriteLock());
}
}  // namespace

void Connection::quiesceUnlessBusy() {
    // A wait for the lock yields from inside a running statement: that one
    // must not be reset under SQLite's feet.
    if (!driver_ || !driver_->waitingForLock()) quiesce();
}

Connection& Connection::current() {
    static const bool hooked = [] {
        threads::setBeforeSwitchHook(&releaseReadsBeforeSwitch);
        threads::setMayYieldCheck(&mayYieldNow);
        return true;
    }();
    (void)hooked;
    Holder& h = threads::perThread<Holder>();
    const std::string server = databaseServer();
    const fs::path file = databasePath();
    if (!h.c || !h.c->store_->isStore(server, file))
        h.c = server.empty() ? std::make_unique<Connection>(file)
                             : std::make_unique<Connection>(Server{server, databaseServerOrigin()});
    return *h.c;
}

std::unique_ptr<Connection> Connection::open(const fs::path& file) {
    const std::string server = databaseServer();
    if (!server.empty()) return std::make_unique<Connection>(Server{server, databaseServerOrigin()});
    return std::make_unique<Connection>(file);
}

const Dialect& Connection::dialect() const { return store_->dialect(); }

Status Connection::prepare(const std::string& sql, std::unique_ptr<Statement>& out) {
    if (!usable()) return openStatus_.ok() ? Status::make(kFileSystemError, kNotOpen) : openStatus_;
    Status st;
    out = driver_->prepare(sql, st);
    return out ? Status{} : noteFailure(st);
}

Status Connection::failed(const Statement& s) const { return noteFailure(s.failure()); }

Status Connection::noteFailure(Status st) const {
    if (!st.ok() && driver_ && lostBy_.ok() && (depth_ > 0 || streamOpen_) && !driver_->inTransaction()) lostBy_ = st;
    return st;
}

Status Connection::lostUnit() const {
    return lostBy_.ok() ? Status::make(kFileSystemError, "la transacción se deshizo; no se guardó nada") : lostBy_;
}

Status Connection::exec(const std::string& sql) {
    if (!usable()) return openStatus_.ok() ? Status::make(kFileSystemError, kNotOpen) : openStatus_;
    return noteFailure(driver_->exec(sql));
}

Status Connection::makingRefused(const Status& refusal) {
    if (driver_) return driver_->makingRefused(refusal);
    return Status::make(kFileNotFound, refusal.ok() ? std::string() : refusal.text);
}

Status Connection::integrityCheck() {
    if (!usable()) return openStatus_.ok() ? Status::make(kFileSystemError, kNotOpen) : openStatus_;
    quiesce();
    return driver_->integrityCheck();
}

Status Connection::rebuild() {
    if (!usable()) return openStatus_.ok() ? Status::make(kFileSystemError, kNotOpen) : openStatus_;
    if (readOnly()) return Status::make(kAccessDenied);
    quiesce();
    Status st = driver_->repair();
    if (!st.ok()) return st;
    // Sound again: finish the set-up the damage stopped. The handles on this
    // connection keep working; their tables are checked again at next use.
    Status setUp;
    if (!driver_->setUpAgain(setUp, false)) return {};
    openStatus_ = setUp.ok() ? (readOnly() ? Status::make(kAccessDenied) : Status{}) : noteFailure(setUp);
    ready_.clear();
    for (Table* t : tables_) t->markUnopened();
    return openStatus_.code == kAccessDenied ? Status{} : openStatus_;
}

// "Recover=N": lock time-out of N seconds. "QUICKSCAN=on/off": a small page
// cache for a scan read forward once, or the usual one.
Status Connection::setOption(std::string_view option) {
    auto eq = option.find('=');
    if (eq == std::string_view::npos) return Status::make(kUnsupported);
    std::string name(option.substr(0, eq)), value(option.substr(eq + 1));
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (char& ch : value) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (name == "RECOVER") {
        char* end = nullptr;
        long secs = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || secs < 0) return Status::make(kUnsupported);
        setLockTimeout(std::chrono::seconds(secs));
        return {};
    }
    if (name == "QUICKSCAN") {
        if (!driver_) return openStatus_;
        if (value == "on" || value == "off") {
            driver_->setScanMode(value == "on");
            return {};
        }
    }
    return Status::make(kUnsupported);
}

void Connection::setLockTimeout(std::chrono::milliseconds t) {
    lockTimeout_ = t;
    if (driver_) driver_->setLockTimeout(t);
}

void Connection::registerTable(Table* t) { tables_.push_back(t); }

void Connection::unregisterTable(Table* t) {
    tables_.erase(std::remove(tables_.begin(), tables_.end(), t), tables_.end());
}

void Connection::noteCursorOpen(Table* t) {
    if (std::find(cursors_.begin(), cursors_.end(), t) == cursors_.end()) cursors_.push_back(t);
}

void Connection::noteCursorClosed(Table* t) { std::erase(cursors_, t); }

// Only the tables with a running read statement: a write does not walk every
// table the thread ever opened.
void Connection::quiesce(const Table* except) {
    size_t i = 0;
    while (i < cursors_.size()) {
        Table* t = cursors_[i];
        if (t != except) t->resetCursor();  // takes it off the list
        if (i < cursors_.size() && cursors_[i] == t) ++i;
    }
}

bool Connection::tableReady(const std::string& table) const {
    return std::any_of(ready_.begin(), ready_.end(), [&](const std::string& r) { return sameNameNoCase(r, table); });
}

void Connection::markTableReady(const std::string& table) {
    if (!tableReady(table)) ready_.push_back(table);
}

Connection::NumberCache& Connection::numberCache(const std::string& key) {
    for (auto& n : numbers_)
        if (n.key == key) return n;
    numbers_.push_back(NumberCache{key});
    return numbers_.back();
}

Status Connection::writeNumbers() {
    for (NumberCache& n : numbers_) {
        if (n.unwrittenTxn != txnId_ || n.unwritten <= 0) continue;
        if (!numberPut_) {
            Status ps = prepare(
                "INSERT INTO tv_autonumber(tbl,col,last) VALUES(?1,?2,?3) ON CONFLICT(tbl,col) "
                "DO UPDATE SET last=excluded.last WHERE excluded.last>tv_autonumber.last",
                numberPut_);
            if (!ps.ok()) return ps;
        }
        const size_t cut = n.key.find('\x1f');
        const std::string tbl = n.key.substr(0, cut), col = n.key.substr(cut + 1);
        numberPut_->bindText(1, tbl);
        numberPut_->bindText(2, col);
        numberPut_->bindInt(3, n.unwritten);
        // Its failure fails the commit: a server takes it with the COMMIT.
        Status failure = numberPut_->stepAtCommit() == Statement::Step::Failed ? failed(*numberPut_) : Status{};
        numberPut_->reset();
        numberPut_->clearBindings();
        if (!failure.ok()) return failure;
        n.unwritten = 0;
    }
    return {};
}

int64_t Connection::nextVersion() { return versionSeed_ + static_cast<int64_t>(++versionCounter_); }

Status Connection::beginImmediate(std::chrono::milliseconds timeout, bool ownTablesOnly) {
    if (!usable()) return openStatus_.ok() ? Status::make(kFileSystemError, kNotOpen) : openStatus_;
    if (!ownTablesOnly && readOnly()) {
        // A session the server ended meanwhile is replaced first: the new
        // one may write (a database let write again, a standby promoted).
        driver_->renewIfEnded();
        if (readOnly()) return Status::make(kAccessDenied);
    }
    quiesce();
    lostBy_ = {};
    Status st = driver_->begin(!ownTablesOnly, timeout);
    if (!st.ok() && serverGone()) {
        // The server went away while the unit began or waited for another
        // station's (a restart): nothing of the unit was done. It is waited
        // for as any other reconnect, and the unit begins on the new
        // session; still gone, said as such.
        st = reach();
        if (st.ok()) st = driver_->begin(!ownTablesOnly, timeout);
        st = serverGoneStatus(st);
    }
    ++txnId_;
    ownTablesOnly_ = ownTablesOnly;
    if (st.ok() && !ownTablesOnly && readOnly()) {
        // The unit began on a new session, which only lets the station read
        // (the database was frozen, or the server is a standby now).
        driver_->rollback();
        ++txnId_;
        return Status::make(kAccessDenied);
    }
    if (!st.ok() || ownTablesOnly) return st;
    // Holding the lock: is the store still the one this connection opened?
    Status file = driver_->checkUnderLock();
    if (file.ok()) return {};
    driver_->rollback();
    ++txnId_;
    leaveChangedFile();
    return file;
}

Status Connection::commitNow() {
    quiesce();
    if (!driver_->inTransaction()) {
        // The store rolled the unit back by itself (a full disk, an I/O
        // error, a server gone): nothing to commit, and the caller learns
        // why. The driver lets go of the unit, so the next one can begin.
        driver_->rollback();
        ++txnId_;
        return lostUnit();
    }
    if (Status numbers = writeNumbers(); !numbers.ok()) {
        if (driver_->inTransaction()) driver_->rollback();
        ++txnId_;
        return numbers;
    }
    // The last moment before it counts: nothing is committed to a file
    // that is no longer the one at the path.
    if (Status file = ownTablesOnly_ ? Status{} : driver_->checkUnderLock(); !file.ok()) {
        driver_->rollback();
        ++txnId_;
        leaveChangedFile();
        return file;
    }
    Status st = driver_->commit();
    ++txnId_;
    return st;
}

// Once a unit the store refused is rolled back: a file put in place of the
// one opened is opened instead (its handles start afresh).
void Connection::leaveChangedFile() {
    if (!driver_->reopenAfterRefusal()) return;
    openStore(false);
    ++fileGeneration_;
}

void Connection::rollbackNow() {
    quiesce();
    if (driver_) driver_->rollback();
    ++txnId_;
}

Status Connection::beginWrite(bool ownTableOnly) {
    if (!usable()) return openStatus_.ok() ? Status::make(kFileSystemError, kNotOpen) : openStatus_;
    if (readOnly() && !ownTableOnly) return Status::make(kAccessDenied);
    if (doomed_) return lostUnit();
    quiesce();
    if ((depth_ > 0 || streamOpen_) && !driver_->inTransaction()) {
        // SQLite rolled the whole unit back by itself (disk full, I/O
        // error): a write now would be committed on its own. The unit has
        // failed; its commit (or the stream's flush) says so.
        if (depth_ > 0) doomed_ = true;
        return lostUnit();
    }
    if (depth_ > 0) return {};
    if (stream_) {
        if (streamOpen_) return {};
        Status st = beginImmediate(lockTimeout_);
        if (st.ok()) streamOpen_ = true;
        return st;
    }
    Status st = beginImmediate(lockTimeout_, ownTableOnly);
    if (st.ok()) implicitOpen_ = true;
    return st;
}

Status Connection::endWrite(bool ok) {
    ++writeGen_;
    if (!implicitOpen_) return {};
    implicitOpen_ = false;
    if (ok) return commitNow();
    rollbackNow();
    return {};
}

Status Connection::beginStream() {
    stream_ = true;
    return {};
}

Status Connection::flush() {
    if (!streamOpen_) return {};
    streamOpen_ = false;
    return commitNow();
}

Status Connection::endStream() {
    Status st = flush();
    stream_ = false;
    return st;
}

// ---------------------------------------------------------------------------

Transaction::Transaction(Connection& c, std::optional<std::chrono::milliseconds> lockTimeout, bool ownTablesOnly)
    : c_(c) {
    if (c_.depth_ > 0) {
        if (c_.doomed_) {
            begin_ = c_.lostUnit();
            return;
        }
        ++c_.depth_;
        active_ = true;
        return;
    }
    if (c_.streamOpen_) {
        begin_ = c_.flush();
        if (!begin_.ok()) return;
    }
    begin_ = c_.beginImmediate(lockTimeout.value_or(c_.lockTimeout_), ownTablesOnly);
    if (!begin_.ok()) return;
    c_.depth_ = 1;
    active_ = true;
    outermost_ = true;
}

Transaction::~Transaction() { rollback(); }

Status Transaction::commit() {
    if (!active_) return begin_.ok() ? Status::make(kFileSystemError, "no hay una transacción abierta") : begin_;
    active_ = false;
    --c_.depth_;
    if (!outermost_) {
        if (c_.doomed_) return c_.lostUnit();
        return {};
    }
    if (c_.doomed_) {
        Status why = c_.lostUnit();
        c_.doomed_ = false;
        c_.rollbackNow();
        return why;
    }
    return c_.commitNow();
}

void Transaction::rollback() {
    if (!active_) return;
    active_ = false;
    --c_.depth_;
    if (!outermost_) {
        c_.doomed_ = true;  // the outermost rolls everything back
        return;
    }
    c_.doomed_ = false;
    c_.rollbackNow();
}

struct ConnectionHooks {
    static bool onServer(const Connection& c) { return !c.conninfo_.empty(); }
};

bool onServer(const Connection& c) { return ConnectionHooks::onServer(c); }

}  // namespace tv::storage
