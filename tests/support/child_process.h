#pragma once
// Forked child processes for tests that need another station: the body runs
// in the child, whose exit code the parent reads back. Close the parent's
// database connections before forking; a child opens its own.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tv::test {

// Runs `body` in a child process, which ends with its result (2 when it
// threw). -1 when no child could be made (a loaded machine's fork may fail).
template <class F>
pid_t spawn(F body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        int rc = 1;
        try {
            rc = body();
        } catch (...) {
            rc = 2;
        }
        _exit(rc);
    }
    return pid;
}

// Kills a child of the test with SIGKILL. Only a real child: kill(-1) would
// end every process the test may signal, kill(0) its whole group.
inline void killChild(pid_t pid) {
    if (pid > 0) ::kill(pid, SIGKILL);
}

// Waits for the child: its exit code, or 100 + the signal that ended it; -1
// for no child (spawn failed, or it was waited for already).
inline int exitCode(pid_t pid) {
    if (pid <= 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace tv::test
