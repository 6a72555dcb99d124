/*
 * Measures a benchmarked stretch: the station process's processor time, and the run time and
 * context switches of the server's client sessions. The sessions are those found when the
 * constructor runs and whose /proc entries can be read, so sessions started later are not seen.
 * Resume takes a reading and Pause adds the difference since then to the totals; Pause without a
 * Resume does nothing. When TALVOR_BENCH_STATEMENTS names a file and pg_stat_statements is
 * installed, statement call counts are diffed the same way. The destructor appends them per unit,
 * using the count Report last set.
 */
#include "bench/server/server_meter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace tv::bench {

namespace {

// Nanoseconds a process has run (the scheduler's own count, exact where
// the clock ticks of /proc/PID/stat are 10 ms); -1 when it cannot be read.
long long ranNs(int pid) {
    // The first field of schedstat is the time on the processor in nanoseconds; a process that is
    // gone or not readable yields -1.
    std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    return f >> ns ? ns : -1;
}

// Times a process was switched out: asleep waiting for the station's next
// words once an exchange (counted voluntary or not, as the kernel sees the
// wake-up), plus any time it was preempted.
long long switches(int pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    long long n = 0;
    // Sums the voluntary and involuntary counts; Report divides this sum by units as the exchanges
    // per unit.
    for (std::string line; std::getline(f, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            n += std::atoll(line.c_str() + line.find(':') + 1);
    return n;
}

}  // namespace

ServerMeter::ServerMeter(const std::string& conninfo, std::string title) : title_(std::move(title)) {
    c_ = PQconnectdb(conninfo.c_str());
    if (PQstatus(c_) != CONNECTION_OK) return;
    PGresult* r = PQexec(c_,
                         "SELECT pid FROM pg_stat_activity WHERE backend_type = 'client backend' AND "
                         "pid <> pg_backend_pid()");
    // Only sessions whose /proc entry can be read are kept. With the server on another machine the
    // list stays empty and Report gives station time only.
    for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i) {
        const int pid = std::atoi(PQgetvalue(r, i, 0));
        if (ranNs(pid) >= 0) sessions_.push_back(pid);
    }
    PQclear(r);
    if (const char* f = std::getenv("TALVOR_BENCH_STATEMENTS"); f != nullptr && *f != '\0') {
        // The view lives in the schema its extension was made in.
        r = PQexec(c_,
                   "SELECT quote_ident(extnamespace::regnamespace::text) || '.pg_stat_statements' FROM "
                   "pg_extension WHERE extname = 'pg_stat_statements'");
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) view_ = PQgetvalue(r, 0, 0);
        PQclear(r);
        // Statement counting is on only when both the file and the view exist.
        if (!view_.empty()) file_ = f;
    }
}

ServerMeter::~ServerMeter() {
    writeStatements();
    PQfinish(c_);
}

void ServerMeter::writeStatements() const {
    if (file_.empty() || statementRuns_.empty()) return;
    FILE* out = std::fopen(file_.c_str(), "a");
    if (out == nullptr) return;
    // Guards against a division by zero when Report was never called or got zero units.
    const double per = static_cast<double>(std::max(1LL, units_));
    std::vector<std::pair<std::string, long long>> rows(statementRuns_.begin(), statementRuns_.end());
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::fprintf(out, "== %s: statements the server ran per unit (%lld units)\n%10s  %s\n", title_.c_str(), units_,
                 "runs/unit", "statement");
    for (const auto& [sql, runs] : rows) {
        // Long statements are cut to 160 characters, 157 kept plus "...", and put on one line.
        std::string shown = sql.size() > 160 ? sql.substr(0, 157) + "..." : sql;
        std::replace(shown.begin(), shown.end(), '\n', ' ');
        std::fprintf(out, "%10.2f  %s\n", static_cast<double>(runs) / per, shown.c_str());
    }
    std::fputc('\n', out);
    std::fclose(out);
}

long long ServerMeter::stationNs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void ServerMeter::readServer(Reading& r) const {
    for (int pid : sessions_) {
        // A session that has ended reads -1 and adds nothing.
        r.serverNs += std::max(0LL, ranNs(pid));
        r.serverWaits += switches(pid);
    }
}

std::map<std::string, long long> ServerMeter::statements() {
    std::map<std::string, long long> runs;
    const std::string sql = "SELECT query, sum(calls)::bigint FROM " + view_ +
                            " WHERE query NOT LIKE '%pg_stat_statements%' GROUP BY query";
    PGresult* r = PQexec(c_, sql.c_str());
    for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i)
        runs[PQgetvalue(r, i, 0)] = std::atoll(PQgetvalue(r, i, 1));
    PQclear(r);
    return runs;
}

void ServerMeter::Resume() {
    // The statement counts are taken before the other readings, so that this query's own processor
    // time falls outside the stretch.
    if (!file_.empty()) statementsAt_ = statements();
    running_ = true;
    at_ = Reading();
    readServer(at_);
    // Last, so that the readings' own work is not the station's.
    at_.stationNs = stationNs();
}

void ServerMeter::Pause() {
    if (!running_) return;
    running_ = false;
    Reading now;
    now.stationNs = stationNs();
    readServer(now);
    total_.stationNs += now.stationNs - at_.stationNs;
    total_.serverNs += now.serverNs - at_.serverNs;
    total_.serverWaits += now.serverWaits - at_.serverWaits;
    // Only positive increases are kept; a statement first seen after Resume counts all its calls.
    if (file_.empty()) return;
    for (const auto& [sql, n] : statements()) {
        const auto before = statementsAt_.find(sql);
        const long long ran = n - (before == statementsAt_.end() ? 0 : before->second);
        if (ran > 0) statementRuns_[sql] += ran;
    }
}

void ServerMeter::Report(benchmark::State& state, long long units) {
    units_ = units;
    // Units of zero or less divide by 1.
    const double per = units > 0 ? static_cast<double>(units) : 1.0;
    state.counters["station_ms"] = static_cast<double>(total_.stationNs) / 1e6;
    // Without server sessions only the station's time is reported.
    if (sessions_.empty()) return;
    state.counters["server_ms"] = static_cast<double>(total_.serverNs) / 1e6;
    state.counters["exchanges_per_unit"] = static_cast<double>(total_.serverWaits) / per;
}

}  // namespace tv::bench
