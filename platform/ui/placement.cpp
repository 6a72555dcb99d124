#include "platform/ui/placement.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMdiArea>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#include <QGuiApplication>
#endif

#include "platform/threads/logical_thread.h"
#include "platform/ui/window.h"

namespace tv::ui {

namespace {

const char* const kPlacedProp = "tvPlaced";

// Where `w` lies on the screen, the frame's child windows included.
QRect globalRect(const QWidget& w) { return QRect(w.mapToGlobal(QPoint(0, 0)), w.size()); }

bool shows(const QWidget* w) { return w != nullptr && w->isVisible() && !w->isMinimized(); }

QWidget* topLevelOf(const QObject* window) {
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->windowHandle() == window) return t;
    return nullptr;
}

bool wantsPlacing(const QWidget& w) {
    const Qt::WindowType type = w.windowType();
    if (type != Qt::Window && type != Qt::Dialog) return false;
    if (w.property(kPlacedProp).toBool() || w.testAttribute(Qt::WA_Moved)) return false;
    return !(w.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

void place(QWidget& w) {
    w.setProperty(kPlacedProp, true);
    const QWidget* over = w.parentWidget();
    if (!shows(over)) over = windowToStandOver(&w);
    QScreen* screen = over != nullptr ? over->screen() : w.screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QPoint at =
        centredPlace(w.size(), over != nullptr ? globalRect(*over) : QRect(), screen->availableGeometry());
    if (at != w.pos()) w.move(at);
}

bool ownOrDialog(const QWidget& w) {
    const Qt::WindowType type = w.windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

// Without a window manager a maximised window keeps the size it had: it is
// given the screen's free area (its normal place stays the one it had).
void fillScreen(QWidget& w) {
    QScreen* screen = w.screen() != nullptr ? w.screen() : QGuiApplication::primaryScreen();
    // Through its window: the widget's own setGeometry() would take it out
    // of the maximised state.
    if (screen != nullptr && w.windowHandle() != nullptr && w.geometry() != screen->availableGeometry())
        w.windowHandle()->setGeometry(screen->availableGeometry());
}

// The program's windows in the order they last took the keys or came up,
// the latest last: who gets the keys when the one that has them closes.
std::vector<QPointer<QWidget>>& keyOrder() {
    static std::vector<QPointer<QWidget>> order;
    return order;
}

void toFront(QWidget* w) {
    if (w == nullptr || !ownOrDialog(*w)) return;
    auto& order = keyOrder();
    order.erase(
        std::remove_if(order.begin(), order.end(), [w](const QPointer<QWidget>& p) { return p == w || p.isNull(); }),
        order.end());
    order.push_back(w);
}

bool canTakeKeys(const QWidget* w) { return shows(w) && ownOrDialog(*w); }

// Nothing hands the keys on when a window that had them closes: the X
// server gives them to the screen's background, where no window gets them
// until the user clicks one.
void handKeysOn(const QPointer<QWidget>& closed) {
    if (windowManagerRuns()) return;
    const QWidget* active = QApplication::activeWindow();
    if (active != nullptr && active != closed && active->isVisible()) return;  // taken meanwhile
    const auto& order = keyOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (*it == closed || !canTakeKeys(*it)) continue;
        (*it)->activateWindow();
        return;
    }
    if (QMdiArea* area = Window::frameArea(); area != nullptr && canTakeKeys(area->window()))
        area->window()->activateWindow();
}

// Without a window manager a window raised covers the dialogs and windows
// that stand over it (a message box over the window that asked it): they
// come up over it again, the latest last, as a window manager keeps them.
void raiseWhatStandsOver(const QWidget& raised) {
    if (windowManagerRuns()) return;
    std::vector<QPointer<QWidget>> over;
    for (const QPointer<QWidget>& w : keyOrder())
        if (w != nullptr && w != &raised && canTakeKeys(w) && w->parentWidget() != nullptr &&
            w->parentWidget()->window() == &raised)
            over.push_back(w);
    for (const QPointer<QWidget>& w : over)
        if (w != nullptr) w->raise();  // and what stands over it in turn
}

// A window's surface is shown first (a message box takes its size there),
// then its window on the screen: that is when it is placed, before the
// window system shows it anywhere.
class Placer : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        const QEvent::Type t = e->type();
        if (t == QEvent::ZOrderChange && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) {
            raiseWhatStandsOver(*static_cast<QWidget*>(o));
            return false;
        }
        if ((t != QEvent::Show && t != QEvent::Hide) || !o->isWindowType()) return false;
        if (!static_cast<QWindow*>(o)->isTopLevel()) return false;
        QWidget* w = topLevelOf(o);
        if (w == nullptr) return false;
        if (t == QEvent::Show) {
            if (wantsPlacing(*w))
                place(*w);
            else if ((w->windowState() & Qt::WindowMaximized) && !windowManagerRuns())
                fillScreen(*w);
            toFront(w);
        } else if (!keyOrder().empty() && keyOrder().back() == w) {
            // Asked once what closes it has run (the window under it may
            // be brought forward right after).
            QTimer::singleShot(0, this, [closed = QPointer<QWidget>(w)] { handKeysOn(closed); });
        }
        return false;
    }
};

}  // namespace

QPoint centredPlace(QSize size, const QRect& over, const QRect& screen) {
    const QPoint centre = over.isEmpty() ? screen.center() : over.center();
    QRect r(QPoint(0, 0), size);
    r.moveCenter(centre);
    if (r.right() > screen.right()) r.moveRight(screen.right());
    if (r.bottom() > screen.bottom()) r.moveBottom(screen.bottom());
    if (r.left() < screen.left()) r.moveLeft(screen.left());
    if (r.top() < screen.top()) r.moveTop(screen.top());
    return r.topLeft();
}

QWidget* windowToStandOver(const QWidget* newcomer) {
    auto usable = [newcomer](QWidget* w) { return shows(w) && w != newcomer ? w : nullptr; };
    if (Window* top = Window::topOf(threads::current()))
        if (QWidget* w = usable(top->topWidget())) return w;
    if (QMdiArea* area = Window::frameArea())
        if (QWidget* w = usable(area->window())) return w;
    return usable(QApplication::activeWindow());
}

void placeWindowsAsTheyOpen() {
    static QPointer<QCoreApplication> installedOn;
    if (QCoreApplication::instance() == nullptr || installedOn == QCoreApplication::instance()) return;
    installedOn = QCoreApplication::instance();
    auto* placer = new Placer();
    placer->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(placer);
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, placer, [](QWindow* now) {
        if (now != nullptr && now->isTopLevel()) toFront(topLevelOf(now));
    });
}

bool windowManagerRuns() {
#if QT_CONFIG(xcb)
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
    if (c == nullptr) return true;
    // A window manager names a window of its own on the root window, which
    // names itself again (a name left by one that ended names nothing).
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t check = XCB_ATOM_NONE;
    if (atom != nullptr) check = atom->atom;
    std::free(atom);
    if (check == XCB_ATOM_NONE) return false;
    auto named = [c, check](xcb_window_t on) -> xcb_window_t {
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, on, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t w = XCB_WINDOW_NONE;
        if (r != nullptr && r->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(r) >= 4)
            std::memcpy(&w, xcb_get_property_value(r), sizeof w);
        std::free(r);
        return w;
    };
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen == nullptr) return true;
    const xcb_window_t wm = named(screen->root);
    return wm != XCB_WINDOW_NONE && named(wm) == wm;
#else
    return true;
#endif
}

int captionWidth(const QString& caption, const QFont& titleFont) {
    // Window managers draw titles bold, and put an icon and three buttons
    // (minimise, maximise, close) beside them, each about as wide as the
    // bar is high, with a margin at each end.
    QFont bold = titleFont;
    bold.setBold(true);
    const QFontMetrics fm(bold);
    const int bar = fm.height() + 8;
    return fm.horizontalAdvance(caption) + 5 * bar;
}

int captionWidth(const QString& caption) { return captionWidth(caption, QApplication::font("QMdiSubWindowTitleBar")); }

}  // namespace tv::ui
