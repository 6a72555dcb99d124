// The station's liveness session on a server: an OS thread with its own
// libpq connection that holds the lock and writes the sign of life, and
// comes back at once when the session goes.
#include "platform/storage/detail/station_keeper.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/storage/detail/pgpass.h"
#include "platform/storage/owners.h"
#include "platform/storage/server/detail/pg_connection.h"
#include "platform/threads/logical_thread.h"

namespace tv::storage {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// Long enough for any reconnect after a restart or a dropped session, short
// enough that a station that really ended is released at a start soon after.
std::atomic<int64_t> graceMs{120000};

// A connection attempt gives up after this (the next one follows).
constexpr milliseconds kConnectLimit{10000};
// Pauses between attempts while the server does not let the keeper in:
// short at first (a restart takes a moment), never long.
constexpr milliseconds kFirstRetry{100}, kLongestRetry{2000};

std::string trimmed(const char* s) {
    std::string t = s ? s : "";
    while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
    return t;
}

}  // namespace

void setOwnersGrace(milliseconds grace) { graceMs = std::max<int64_t>(0, grace.count()); }
milliseconds ownersGrace() { return milliseconds(graceMs.load()); }

milliseconds heartbeatFor(milliseconds grace) {
    // With no grace a missing lock alone decides: the sign only keeps the row.
    if (grace.count() == 0) return milliseconds(10000);
    return std::clamp(grace / 4, milliseconds(250), milliseconds(10000));
}

struct StationKeeper::State {
    std::string conninfo, id;
    int32_t key1 = 0, key2 = 0;
    pid_t pid = 0;
    int stopPipe[2] = {-1, -1};   // written at the end of the process
    int firstPipe[2] = {-1, -1};  // written once the first attempt has ended
    std::atomic<bool> stopping{false}, first{false}, held{false};
    // The last exchange at the end of the process: the stop is not heard,
    // and nothing waits past this.
    std::optional<Clock::time_point> closing;
    std::mutex m;
    std::string problem;     // under m
    PGconn* conn = nullptr;  // the thread's alone
    std::thread thread;

    void run();
    bool connectAndHold(std::string& why);
    void serve();
    bool heartbeat();
    enum class Wait { Ready, Stop, Lost };
    Wait waitFor(short events, std::optional<Clock::time_point> until);
    bool send(const std::string& sql, const std::vector<std::string>& params);
    // The answer to what was sent: the last result's status and SQLSTATE;
    // false when the session went (or the process ends).
    bool answer(ExecStatusType& status, std::string& sqlstate);
    bool exchange(const std::string& sql, const std::vector<std::string>& params, std::string* sqlstate = nullptr);
    void drop();
    void say(const std::string& why);
    bool pause(milliseconds d) { return waitFor(0, Clock::now() + d) != Wait::Stop; }
};

namespace {

std::mutex keepersLock;
// Never destroyed: the end of the process still reads it.
std::vector<StationKeeper::State*>& keepers() {
    static auto* all = new std::vector<StationKeeper::State*>;
    return *all;
}

// At the end of the process each keeper of this process ends its session
// (the lock goes at once) and its thread; a forked child's copies of its
// parent's keepers are not its own and stay untouched.
void stopKeepers() {
    std::vector<StationKeeper::State*> mine;
    {
        std::lock_guard<std::mutex> g(keepersLock);
        for (StationKeeper::State* s : keepers())
            if (s->pid == ::getpid()) mine.push_back(s);
    }
    for (StationKeeper::State* s : mine) {
        s->stopping = true;
        const char b = 1;
        if (::write(s->stopPipe[1], &b, 1) < 0) {
            // The thread ends anyway with the process.
        }
    }
    for (StationKeeper::State* s : mine)
        if (s->thread.joinable()) s->thread.join();
}

}  // namespace

StationKeeper* StationKeeper::start(const std::string& conninfo, const std::string& id, int32_t key1, int32_t key2) {
    auto* s = new State;  // lives as long as the process: the thread uses it to the end
    s->conninfo = conninfo;
    s->id = id;
    s->key1 = key1;
    s->key2 = key2;
    s->pid = ::getpid();
    if (::pipe2(s->stopPipe, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(s->firstPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        s->problem = std::string("no se pudo preparar la señal de vida: ") + std::strerror(errno);
        s->first = true;
        return new StationKeeper(s);
    }
    {
        std::lock_guard<std::mutex> g(keepersLock);
        static const bool registered = [] { return std::atexit(stopKeepers) == 0; }();
        (void)registered;
        keepers().push_back(s);
    }
    s->thread = std::thread([s] { s->run(); });
    return new StationKeeper(s);
}

bool StationKeeper::holding() const { return s_->held; }

std::string StationKeeper::awaitFirst(milliseconds limit) {
    const auto until = Clock::now() + limit;
    const int fd = s_->firstPipe[0];
    auto ready = [&](int ms) {
        if (s_->first) return true;
        if (fd < 0) return false;
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0 || s_->first;
    };
    const threads::ThreadNo me = threads::current();
    const bool yield = me != 0 && QCoreApplication::instance() != nullptr && !threads::keepsTurn();
    while (!ready(yield ? 0 : 50) && Clock::now() < until) {
        if (!yield || fd < 0) continue;
        // Woken by the keeper's word, or by the clock to look again.
        QSocketNotifier onWord(static_cast<qintptr>(fd), QSocketNotifier::Read);
        QObject::connect(&onWord, &QSocketNotifier::activated, [me] { threads::wake(me); });
        QTimer clock;
        QObject::connect(&clock, &QTimer::timeout, [me] { threads::wake(me); });
        clock.start(50);
        threads::AwaitingAnswer answer;
        threads::suspend();
    }
    std::lock_guard<std::mutex> g(s_->m);
    if (!s_->first) return "el servidor no dejó tomar la señal de vida a tiempo";
    return s_->held ? std::string() : s_->problem;
}

// --- the thread

void StationKeeper::State::say(const std::string& why) {
    std::lock_guard<std::mutex> g(m);
    problem = why;
}

void StationKeeper::State::drop() {
    if (conn != nullptr) PQfinish(conn);
    conn = nullptr;
    held = false;
}

void StationKeeper::State::run() {
    milliseconds retry{0};
    while (!stopping) {
        if (retry.count() > 0 && !pause(retry)) break;
        std::string why;
        const bool ok = connectAndHold(why);
        if (ok)
            say("");
        else if (!stopping)
            say(why);
        if (!first) {
            first = true;
            const char b = 1;
            if (::write(firstPipe[1], &b, 1) < 0) {
                // The waiting side looks at `first` too.
            }
        }
        if (!ok) {
            drop();
            retry = retry.count() == 0 ? kFirstRetry : std::min(retry * 2, kLongestRetry);
            continue;
        }
        retry = milliseconds(0);
        serve();  // until the session goes or the process ends
        if (!stopping) drop();
    }
    if (conn != nullptr && held) {
        // A normal end: nothing of this station needs keeping. Its last
        // word may wait a moment for the server, never long.
        closing = Clock::now() + milliseconds(1000);
        exchange("DELETE FROM " + std::string(kStationsTable) + " WHERE id = $1", {id});
    }
    drop();
}

StationKeeper::State::Wait StationKeeper::State::waitFor(short events, std::optional<Clock::time_point> until) {
    if (closing && (!until || *closing < *until)) until = closing;
    for (;;) {
        // The stop first (not heard in the last words), then the socket.
        pollfd p[2] = {{closing ? -1 : stopPipe[0], POLLIN, 0}, {conn != nullptr ? PQsocket(conn) : -1, events, 0}};
        int ms = -1;
        if (until) {
            const auto left = std::chrono::duration_cast<milliseconds>(*until - Clock::now()).count();
            ms = static_cast<int>(std::max<int64_t>(0, left));
        }
        const int n = ::poll(p, events != 0 && p[1].fd >= 0 ? 2 : 1, ms);
        if (!closing && (stopping || (n > 0 && (p[0].revents & POLLIN) != 0))) return Wait::Stop;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Wait::Lost;
        if (n > 0) return Wait::Ready;  // the socket (or its error) has something
        if (closing && Clock::now() >= *closing) return Wait::Lost;
        if (until && Clock::now() >= *until) return Wait::Ready;
    }
}

bool StationKeeper::State::connectAndHold(std::string& why) {
    drop();
    const std::string app = "talvor " + id;
    // The connection string first, then what this session needs whatever it
    // says: keep-alives and a bound on unanswered data find a network that
    // went; the name lets an administrator see whose session it is.
    const char* keys[] = {"dbname",
                          "keepalives",
                          "keepalives_idle",
                          "keepalives_interval",
                          "keepalives_count",
                          "tcp_user_timeout",
                          "application_name",
                          "client_encoding",
                          nullptr};
    const char* vals[] = {conninfo.c_str(), "1", "10", "5", "3", "20000", app.c_str(), "UTF8", nullptr};
    conn = PQconnectStartParams(keys, vals, 1);
    if (conn == nullptr) {
        why = "sin memoria";
        return false;
    }
    const auto until = Clock::now() + kConnectLimit;
    PostgresPollingStatusType ps = PGRES_POLLING_WRITING;
    while (PQstatus(conn) != CONNECTION_BAD && ps != PGRES_POLLING_OK && ps != PGRES_POLLING_FAILED) {
        const Wait w = waitFor(ps == PGRES_POLLING_READING ? POLLIN : POLLOUT, until);
        if (w == Wait::Stop) return false;
        if (Clock::now() >= until) {
            why = "el servidor no contestó a tiempo";
            return false;
        }
        ps = PQconnectPoll(conn);
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        why = trimmed(PQerrorMessage(conn));
        if (const std::string hint = passwordHint(conn); !hint.empty()) why += ". " + hint;
        return false;
    }
    PQsetnonblocking(conn, 1);
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    // Never held up for long by a lock, and never ended for being idle (an
    // administrator's idle_session_timeout is for others; older servers
    // know no such setting).
    if (!exchange("SET statement_timeout = '10s'", {}) || !exchange("SET lock_timeout = '5s'", {})) {
        why = trimmed(PQerrorMessage(conn));
        return false;
    }
    std::string state;
    if (!exchange("SET idle_session_timeout = 0", {}, &state) && state != "42704") {
        why = trimmed(PQerrorMessage(conn));
        return false;
    }
    if (!exchange("SELECT pg_advisory_lock_shared($1::int4, $2::int4)", {std::to_string(key1), std::to_string(key2)})) {
        why = trimmed(PQerrorMessage(conn));
        return false;
    }
    held = true;
    // Rows of stations gone for a day are of no use to anyone's judgement,
    // nor notes of units a day old to anyone asking what became of one.
    if (heartbeat()) {
        exchange("DELETE FROM " + std::string(kStationsTable) + " WHERE seen < now() - interval '1 day'", {});
        exchange("DELETE FROM " + std::string(server::kUnitsTable) + " WHERE at < now() - interval '1 day'", {});
    }
    return conn != nullptr && PQstatus(conn) == CONNECTION_OK;
}

bool StationKeeper::State::heartbeat() {
    const std::string table = kStationsTable;
    const std::string upsert = "INSERT INTO " + table +
                               "(id, seen) VALUES($1, now()) ON CONFLICT (id) DO UPDATE SET "
                               "seen = excluded.seen";
    std::string state;
    if (exchange(upsert, {id}, &state)) return true;
    // Refused (a role that may only read): the station goes without a row,
    // its lock alone speaks for it.
    if (state != "42P01") return !state.empty();
    // The first station on these tables makes it (two at once: one wins).
    exchange("CREATE TABLE IF NOT EXISTS " + table + "(id text COLLATE \"C\" PRIMARY KEY, seen timestamptz NOT NULL)",
             {});
    return exchange(upsert, {id}) || PQstatus(conn) == CONNECTION_OK;
}

void StationKeeper::State::serve() {
    auto next = Clock::now() + heartbeatFor(ownersGrace());
    while (!stopping) {
        const Wait w = waitFor(POLLIN, next);
        if (w == Wait::Stop) return;
        if (w == Wait::Lost) return;
        // Anything from an idle session is its end (an administrator's or
        // a stopping server's last word) or a notice: look.
        if (!PQconsumeInput(conn) || PQstatus(conn) == CONNECTION_BAD) return;
        while (!PQisBusy(conn)) {
            PGresult* r = PQgetResult(conn);
            if (r == nullptr) break;
            PQclear(r);
        }
        while (PGnotify* n = PQnotifies(conn)) PQfreemem(n);
        if (Clock::now() >= next) {
            if (!heartbeat() && PQstatus(conn) != CONNECTION_OK) return;
            next = Clock::now() + heartbeatFor(ownersGrace());
        }
    }
}

bool StationKeeper::State::send(const std::string& sql, const std::vector<std::string>& params) {
    std::vector<const char*> v;
    for (const std::string& p : params) v.push_back(p.c_str());
    if (!PQsendQueryParams(conn, sql.c_str(), static_cast<int>(v.size()), nullptr, v.data(), nullptr, nullptr, 0))
        return false;
    for (;;) {
        const int f = PQflush(conn);
        if (f == 0) return true;
        if (f < 0 || waitFor(POLLIN | POLLOUT, std::nullopt) != Wait::Ready || !PQconsumeInput(conn)) return false;
    }
}

bool StationKeeper::State::answer(ExecStatusType& status, std::string& sqlstate) {
    status = PGRES_COMMAND_OK;
    for (;;) {
        while (PQisBusy(conn)) {
            // No time limit of its own: the session's keep-alives and the
            // server's statement time-out end every wait.
            if (waitFor(POLLIN, std::nullopt) != Wait::Ready || !PQconsumeInput(conn)) return false;
        }
        PGresult* r = PQgetResult(conn);
        if (r == nullptr) return PQstatus(conn) == CONNECTION_OK;
        const ExecStatusType s = PQresultStatus(r);
        if (s == PGRES_FATAL_ERROR || status != PGRES_FATAL_ERROR) {
            status = s;
            const char* st = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            if (s == PGRES_FATAL_ERROR) sqlstate = st ? st : "";
        }
        PQclear(r);
    }
}

bool StationKeeper::State::exchange(const std::string& sql, const std::vector<std::string>& params,
                                    std::string* sqlstate) {
    if (conn == nullptr) return false;
    std::string state;
    ExecStatusType status = PGRES_FATAL_ERROR;
    const bool answered = send(sql, params) && answer(status, state);
    if (sqlstate != nullptr) *sqlstate = state;
    return answered && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
}

}  // namespace tv::storage
