#pragma once
// Finds the layout faults a user would see on an open window: a prompt, a
// check box or an option cut short by its own width, or lying over another
// control of the same tab or group, a number a display, a read-only entry or
// a disabled combo shows cut short, or
// a list's column that does not show whole (past the list's edge, its
// heading or a row's text cut short).
// Tests run it on every window they open.
#include <QString>
#include <functional>

class QLineEdit;
#include <vector>

namespace tv::ui {

class Window;

std::vector<QString> layoutFaults(const Window& w);
// Of those, the numbers the window's displays, read-only entries and combos
// that take no typing (disabled, as in a form's view) show cut short.
std::vector<QString> numberDisplayFaults(const Window& w);
// Pixels an entry has for its text, inside its frame and margins.
int entryTextRoom(const QLineEdit& e);

// Called with every window as it opens and as it closes, laid out as the
// user last saw it (tests install the audit here); gives back the observer
// it replaces.
std::function<void(Window&)> setLayoutObserver(std::function<void(Window&)> observer);
void notifyLaidOut(Window& w);

}  // namespace tv::ui
