#include "tests/support/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace tv::test {
namespace {

const XDisplay*& current() {
    static const XDisplay* d = nullptr;
    return d;
}

}  // namespace

const XDisplay* xDisplay() { return current(); }
void setXDisplay(const XDisplay* d) { current() = d; }

XDisplay::XDisplay() {
    int ready[2];
    if (pipe(ready) != 0) {
        reason_ = "no pipe to hear from Xvfb";
        return;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        close(ready[0]);
        close(ready[1]);
        reason_ = "cannot start a process for Xvfb";
        return;
    }
    if (pid == 0) {
        // Xvfb goes with the test program, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(ready[0]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // It picks a free display itself and writes its number once it
        // takes connections.
        const std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    pollfd p{ready[0], POLLIN, 0};
    for (;;) {
        // Xvfb takes well under a second; a minute is for a machine under load.
        const int n = poll(&p, 1, 60000);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        char c = 0;
        const ssize_t got = read(ready[0], &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || c == '\n') break;
        number += c;
    }
    close(ready[0]);
    if (number.empty()) {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        reason_ = WIFEXITED(status) && WEXITSTATUS(status) == 127
                      ? "Xvfb is not installed (Debian package xvfb)"
                      : "Xvfb did not start a display";
        return;
    }
    pid_ = pid;
    name_ = ":" + number;
    setenv("DISPLAY", name_.c_str(), 1);
}

XDisplay::~XDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace tv::test
