#pragma once
// What a benchmark's timed stretches cost besides the wall clock, which
// other work on the machine bends: the station process's processor time,
// its sessions' processes' processor time on the server, and the exchanges
// between them (a session's process is switched out once an exchange,
// waiting for the station's next words: its context switches, which
// preemption on a busy machine adds a few to).
//
// The server's figures come from /proc, so only for a server on this
// machine, and they count every client session open on it when the meter
// is made: run the benchmark on a server of its own (scripts/test_server.sh). With TALVOR_BENCH_STATEMENTS
// naming a file and pg_stat_statements loaded on the server
// (shared_preload_libraries), the statements the server ran in the timed
// stretches are appended there, per unit, under the benchmark's title (the
// savepoints, run as prepared statements, are not among them); the
// snapshots cost time: read no timings from such a run.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <map>
#include <string>
#include <vector>

namespace tv::bench {

class ServerMeter {
public:
    ServerMeter(const std::string& conninfo, std::string title);
    ~ServerMeter();  // writes the statements' table, when asked for
    ServerMeter(const ServerMeter&) = delete;
    ServerMeter& operator=(const ServerMeter&) = delete;

    // Around each timed stretch (Pause without a Resume before does nothing).
    void Resume();
    void Pause();
    // The counters per unit of work (a receipt).
    void Report(benchmark::State& state, long long units);

private:
    struct Reading {
        long long stationNs = 0, serverNs = 0, serverWaits = 0;
    };
    static long long stationNs();
    void readServer(Reading& r) const;
    std::map<std::string, long long> statements();
    void writeStatements() const;

    PGconn* c_ = nullptr;
    std::string title_, file_, view_;
    std::vector<int> sessions_;  // the server's processes of the client sessions
    bool running_ = false;
    long long units_ = 0;
    Reading at_, total_;
    std::map<std::string, long long> statementsAt_, statementRuns_;
};

}  // namespace tv::bench
