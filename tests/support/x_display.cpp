#include "tests/support/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include <xcb/xcb.h>

namespace tv::test {
namespace {

const XDisplay*& current() {
    static const XDisplay* d = nullptr;
    return d;
}

}  // namespace

const XDisplay* xDisplay() { return current(); }
void setXDisplay(const XDisplay* d) { current() = d; }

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

// The window manager names a window of its own on the root window once it
// manages the screen.
bool managed(xcb_connection_t* c) {
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t check = atom != nullptr ? atom->atom : XCB_ATOM_NONE;
    std::free(atom);
    if (check == XCB_ATOM_NONE) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool named = r != nullptr && r->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(r) >= 4;
    std::free(r);
    return named;
}

bool ended(pid_t pid, int* status) { return waitpid(pid, status, WNOHANG) == pid; }

void stop(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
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
        reason_ = WIFEXITED(status) && WEXITSTATUS(status) == 127
                      ? "Xvfb is not installed (Debian package xvfb)"
                      : "Xvfb did not start a display";
        return;
    }
    pid_ = pid;
    name_ = ":" + number;
    setenv("DISPLAY", name_.c_str(), 1);
    if (manager == Manager::Openbox) startManager();
}

void XDisplay::startManager() {
    const std::string config = std::string(TALVOR_SOURCE_DIR) + "/scripts/openbox.xml";
    const char* const argv[] = {"openbox", "--sm-disable", "--config-file", config.c_str(), nullptr};
    manager_ = spawn(argv);
    xcb_connection_t* c = xcb_connect(name_.c_str(), nullptr);
    // Told of every change of the root window's properties, the one the
    // window manager sets among them.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (!xcb_connection_has_error(c))
        xcb_change_window_attributes(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, XCB_CW_EVENT_MASK, &mask);
    bool ready = false;
    int status = 0;
    bool gone = false;
    // Openbox takes well under a second; a minute is for a machine under load.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!xcb_connection_has_error(c) && std::chrono::steady_clock::now() < end) {
        if ((ready = managed(c))) break;
        if ((gone = ended(manager_, &status))) break;
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&p, 1, 500);
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
    }
    xcb_disconnect(c);
    if (ready) return;
    if (!gone) stop(manager_);
    manager_ = 0;
    reason_ = gone && WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "openbox is not installed (Debian package openbox)"
                                                                        : "openbox did not manage the display";
    stop(pid_);
    pid_ = 0;
}

XDisplay::~XDisplay() {
    if (manager_ > 0) stop(manager_);
    if (pid_ > 0) stop(pid_);
}

}  // namespace tv::test
