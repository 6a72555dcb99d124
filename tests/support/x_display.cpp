#include "tests/support/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

std::string withoutXDisplay() {
    const XDisplay* x = xDisplay();
    if (x != nullptr && x->running()) return {};
    return "this test needs an X display of its own: " +
           (x != nullptr ? x->reason() : std::string("the test program started none"));
}

namespace {

// A child process that goes with the test program, however that ends, its
// output dropped; it exits 127 when argv[0] is not installed.
pid_t spawn(const char* const* argv) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[0], const_cast<char* const*>(argv));
    _exit(127);
}

bool ended(pid_t pid, int* status) { return waitpid(pid, status, WNOHANG) == pid; }

void stop(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
}

}  // namespace

XDisplay::XDisplay(Manager manager) {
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
        reason_ = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "Xvfb is not installed (Debian package xvfb)"
                                                                  : "Xvfb did not start a display";
        return;
    }
    pid_ = pid;
    name_ = ":" + number;
    setenv("DISPLAY", name_.c_str(), 1);
    if (manager == Manager::Openbox) startManager();
}

void XDisplay::startManager() {
    // Openbox runs its start-up command once it manages the screen and
    // takes requests: a window mapped as soon as it has announced itself
    // on the root window may go unmanaged, never shown.
    char dir[] = "/tmp/tv-openbox.XXXXXX";
    std::string ready;
    int fd = -1;
    if (mkdtemp(dir) != nullptr) {
        ready = std::string(dir) + "/ready";
        if (mkfifo(ready.c_str(), 0600) == 0) fd = open(ready.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    bool up = false;
    int status = 0;
    bool gone = false;
    if (fd >= 0) {
        const std::string config = std::string(TALVOR_SOURCE_DIR) + "/scripts/openbox.xml";
        const std::string tell = "sh -c 'echo > " + ready + "'";
        const char* const argv[] = {"openbox",   "--sm-disable", "--config-file", config.c_str(),
                                    "--startup", tell.c_str(),   nullptr};
        manager_ = spawn(argv);
        // Openbox takes well under a second; a minute is for a machine under load.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!up && !gone && std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            char c = 0;
            if (poll(&p, 1, 200) > 0 && read(fd, &c, 1) == 1)
                up = true;
            else
                gone = ended(manager_, &status);
        }
    }
    if (fd >= 0) close(fd);
    if (!ready.empty()) unlink(ready.c_str());
    rmdir(dir);
    if (up) return;
    if (manager_ > 0 && !gone) stop(manager_);
    manager_ = 0;
    reason_ = gone && WIFEXITED(status) && WEXITSTATUS(status) == 127
                  ? "openbox is not installed (Debian package openbox)"
                  : "openbox did not manage the display";
    stop(pid_);
    pid_ = 0;
}

XDisplay::~XDisplay() {
    if (manager_ > 0) stop(manager_);
    if (pid_ > 0) stop(pid_);
}

}  // namespace tv::test
