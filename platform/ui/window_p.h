#pragma once
// What the window's parts (window.cpp, control.cpp, window_controls.cpp,
// window_input.cpp) share among themselves; nothing outside platform/ui
// includes it.
#include <functional>
#include <map>
#include <set>
#include <vector>

#include <QLineEdit>
#include <QWidget>

#include "platform/ui/window.h"

class QMdiArea;
class QMdiSubWindow;

namespace tv::ui::detail {

// Widget properties: the window a surface belongs to, a widget's control number.
inline constexpr const char* kWindowProp = "tvWindow";
inline constexpr const char* kControlProp = "tvControl";

// Windows alive, so a stale pointer kept in a widget property is never used.
std::set<Window*>& liveWindows();

// Per logical thread, its open windows and dialogs in the order they came;
// nullptr stands for a dialog. Only the last one takes input.
std::map<threads::ThreadNo, std::vector<Window*>>& stacks();

// The window a widget (or any object under it) belongs to; nullptr past a
// top-level widget that is not ours.
Window* windowOfWidget(const QObject* o);

// Puts the input gate on the application, once per application object.
void installGate();

// A child opened over a maximised one is maximised by the frame at once;
// the place it takes when the user restores it is kept inside too.
void keepPlaceInside(const QMdiArea& area, QMdiSubWindow& sub);

// A window's (or a tab's) own background: fills its colour and paints the
// window's drawings that fall on it, below every child control.
class Surface : public QWidget {
public:
    Surface(Window* w, QWidget* parent, bool root) : QWidget(parent), window_(w), root_(root) {}
    int32_t fill = kNoColor;
    // A window wants its designed size: the frame's window area gives a
    // child that size as it adds it, so the child is never shown (and
    // painted) at the area's default size first. Painted so, the lists a
    // logical thread fills before the child grows are clipped to nothing,
    // and the growth repaints only what is not covered by their opaque
    // viewports: they stay undrawn.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;

private:
    Window* window_;
    bool root_;
};

// An entry. Qt reports leaving it only when its text changed since it was
// last reported; one whose text was refused is reported again the next
// time the user leaves it, changed or not, so it is read (and refused)
// again instead of being passed by as it stands.
class EntryEdit : public QLineEdit {
public:
    EntryEdit(const QString& text, QWidget* parent, std::function<void()> left);
    void askAgain() { askAgain_ = true; }

protected:
    void focusOutEvent(QFocusEvent* e) override;

private:
    void report();
    std::function<void()> left_;
    bool askAgain_ = false;
    bool reported_ = false;
};

}  // namespace tv::ui::detail
