#pragma once
// A virtual X display of the test's own (Xvfb, without a window manager
// unless asked for the one the program is served under), for the UI tests
// that must see what a real X server shows: what the windows flushed to the
// screen, where they lie and which has the keys.
#include <string>

#include <sys/types.h>

namespace tv::test {

class XDisplay {
public:
    enum class Manager {
        None,
        Openbox,  // as scripts/start.sh runs it, with scripts/openbox.xml
    };
    // Starts Xvfb on a free display (and the window manager on it, once it
    // manages the screen) and points DISPLAY at it; when it cannot run (not
    // installed, no display free) `reason()` says why.
    explicit XDisplay(Manager manager = Manager::None);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& name() const { return name_; }  // ":N"
    const std::string& reason() const { return reason_; }

private:
    void startManager();

    pid_t pid_ = 0;
    pid_t manager_ = 0;
    std::string name_;
    std::string reason_;
};

// The display the test program started, or nullptr when it started none
// (the test runs offscreen); set by the program's main.
const XDisplay* xDisplay();
void setXDisplay(const XDisplay* d);
// Why a test that needs that display cannot run (it skips saying so);
// empty when the display runs.
std::string withoutXDisplay();

}  // namespace tv::test
