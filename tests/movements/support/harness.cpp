/*
 * Test harnesses that stop a posting at a named step, either in-process or in a forked child. Each
 * posting step passes its name and number to the probe set with SetPostingProbe, and the probe's
 * result decides whether the step goes on. InjectedFailure fails one step in place, while
 * RunAndKillAt parks a child there and kills it. Parent and children talk over pipes: a byte on
 * "reached" says a child stopped, and a byte on "go" lets it continue.
 */
#include "tests/movements/support/harness.h"

#include <algorithm>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/threads/logical_thread.h"
#include "tests/support/child_process.h"

namespace tv::movements::test {

using tv::test::exitCode;
using tv::test::spawn;

// The counter is shared so that hits() reads the same int the installed probe increments. Only a
// step matching both name and number returns false; every other step passes.
InjectedFailure::InjectedFailure(StepPoint at) : hits_(std::make_shared<int>(0)) {
    SetPostingProbe([at, hits = hits_](std::string_view step, long long n) {
        if (step != at.step || n != at.n) return true;
        ++*hits;
        return false;
    });
}

InjectedFailure::~InjectedFailure() { SetPostingProbe({}); }

Crash RunAndKillAt(const StepPoint& at, const std::function<int()>& body) {
    int reached[2];
    if (pipe(reached) != 0) return Crash::ChildFailed;
    const pid_t pid = spawn([&] {
        close(reached[0]);
        int hits = 0;
        SetPostingProbe([&](std::string_view step, long long n) {
            // Matches before at.hit pass through: with hit 2, the first time "line" 1 is reached
            // goes on and the second stops.
            if (step == at.step && n == at.n && ++hits == at.hit) {
                const char c = 'k';
                if (write(reached[1], &c, 1) != 1) _exit(5);
                // The child blocks here, so the kill lands exactly at this step rather than after
                // later work.
                for (;;) pause();
            }
            return true;
        });
        return body();
    });
    // With the parent's write end closed, read sees end-of-file when the child exits without
    // reaching the step, instead of blocking.
    close(reached[1]);
    char c = 0;
    const bool stopped = read(reached[0], &c, 1) == 1;
    close(reached[0]);
    if (stopped) tv::test::killChild(pid);
    const int code = exitCode(pid);
    if (stopped) return code == 100 + SIGKILL ? Crash::KilledAtStep : Crash::ChildFailed;
    return code == 0 ? Crash::FinishedFirst : Crash::ChildFailed;
}

PausedStation::PausedStation(const std::function<int(const Pause& pause)>& body) {
    int reached[2], go[2];
    if (pipe(reached) != 0) return;
    if (pipe(go) != 0) {
        close(reached[0]);
        close(reached[1]);
        return;
    }
    pid_ = spawn([&] {
        close(reached[0]);
        close(go[1]);
        return body(Pause([&](const std::function<void()>& meanwhile) {
            const char c = 'p';
            if (write(reached[1], &c, 1) != 1) _exit(5);
            // Polls "go" every 50 ms and runs meanwhile between polls until the byte is readable
            // or poll fails for a reason other than EINTR; the read below then takes the byte.
            if (meanwhile) {
                pollfd p{go[0], POLLIN, 0};
                for (;;) {
                    const int n = poll(&p, 1, 50);
                    if (n > 0 || (n < 0 && errno != EINTR)) break;
                    meanwhile();
                }
            }
            char g = 0;
            if (read(go[0], &g, 1) != 1) _exit(6);
        }));
    });
    close(reached[1]);
    close(go[0]);
    go_ = go[1];
    char c = 0;
    paused_ = read(reached[0], &c, 1) == 1;
    close(reached[0]);
}

PausedStation::~PausedStation() {
    if (pid_ > 0 && code_ < 0) {
        tv::test::killChild(pid_);
        exitCode(pid_);
    }
    if (go_ >= 0) close(go_);
}

int PausedStation::Finish() {
    if (pid_ <= 0) return -1;
    if (code_ >= 0) return code_;
    const char g = 'g';
    // A child that cannot be released is killed, so exitCode reports the signal.
    if (write(go_, &g, 1) != 1) tv::test::killChild(pid_);
    code_ = exitCode(pid_);
    return code_;
}

std::vector<int> RunInProcesses(int count, const std::function<int(int)>& body) {
    int go[2];
    std::vector<int> codes;
    if (pipe(go) != 0) return codes;
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i) {
        pids.push_back(spawn([&, i] {
            close(go[1]);
            char c = 0;
            if (read(go[0], &c, 1) != 1) return 6;  // released together
            return body(i);
        }));
    }
    close(go[0]);
    const std::string release(static_cast<std::size_t>(count), 'g');
    // Each child reads one 'g'. On a short write every code becomes 7, because unreleased children
    // read end-of-file and return 6.
    const bool released = write(go[1], release.data(), release.size()) == static_cast<ssize_t>(release.size());
    close(go[1]);
    for (pid_t p : pids) codes.push_back(exitCode(p));
    if (!released) codes.assign(codes.size(), 7);
    return codes;
}

bool RunOnThreads(const std::vector<std::function<void()>>& bodies) {
    std::vector<threads::ThreadNo> started;
    for (const auto& b : bodies) started.push_back(threads::start(b, 512 * 1024));
    // Until each thread has ended whole: what its end does (its tables and
    // connection let go, a reservation given back) may still wait for the
    // server after its body has returned.
    auto ended = [&] {
        return std::none_of(started.begin(), started.end(), [](threads::ThreadNo t) { return threads::isAlive(t); });
    };
    return threads::runUntil(ended, std::chrono::seconds(120));
}

}  // namespace tv::movements::test
