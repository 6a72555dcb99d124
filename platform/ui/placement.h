#pragma once
// Where a window of its own (the login, a process window, a help window, a
// report's progress) and a dialog (a message box, the calendar, a file or
// printer dialog) open: centred over the window that raised them, or over
// the frame when nothing of theirs is open, and whole on the screen; the
// frame itself centred on the screen. Without a window manager nothing else
// places them: they would open at the screen's top-left corner, over the
// frame's menu bar. A window manager may still place them its own way.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QFont;
class QWidget;

namespace tv::ui {

// The top-left corner of a window of `size` centred over `over` and moved
// back inside `screen`, its top-left corner first where it is bigger than
// the screen. An empty `over` centres it on the screen.
QPoint centredPlace(QSize size, const QRect& over, const QRect& screen);

// What a new window of the current logical thread stands over: the thread's
// topmost window, else the frame, else the active window (nullptr: none).
QWidget* windowToStandOver(const QWidget* newcomer = nullptr);

// From now on every window of its own and every dialog is placed as it is
// first shown, once its size is known (a message box sizes itself then):
// over its parent when it has one, else over windowToStandOver(). Left
// alone: a window the code placed itself (a preview where the user left
// it). A maximised one covers the screen's free area where no window
// manager does it. And where none hands the keys on, a window of its own
// or a dialog that closes with the keys gives them to the window that had
// them before it (or came up after it) and still shows, else to the frame;
// and a window raised brings the dialogs and windows standing over it (its
// children of their own) up over it again, as a window manager keeps them.
// Called by the window layer itself.
void placeWindowsAsTheyOpen();

// Whether a window manager places, maximises and focuses the windows:
// false only on an X server without one (other window systems do it
// themselves).
bool windowManagerRuns();

// The least width that shows `caption` whole in a window's title bar: the
// caption in the bold title font, and the room the bar's icon and buttons
// take. `titleFont`: the font the application draws titles with.
int captionWidth(const QString& caption, const QFont& titleFont);
// The same with the application's own title font.
int captionWidth(const QString& caption);

}  // namespace tv::ui
