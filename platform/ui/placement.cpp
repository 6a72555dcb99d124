#include "platform/ui/placement.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMdiArea>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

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
    const QPoint at = centredPlace(w.size(), over != nullptr ? globalRect(*over) : QRect(), screen->availableGeometry());
    if (at != w.pos()) w.move(at);
}

// A window's surface is shown first (a message box takes its size there),
// then its window on the screen: that is when it is placed, before the
// window system shows it anywhere.
class Placer : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Show || !o->isWindowType()) return false;
        if (!static_cast<QWindow*>(o)->isTopLevel()) return false;
        if (QWidget* w = topLevelOf(o); w != nullptr && wantsPlacing(*w)) place(*w);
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

int captionWidth(const QString& caption) {
    return captionWidth(caption, QApplication::font("QMdiSubWindowTitleBar"));
}

}  // namespace tv::ui
