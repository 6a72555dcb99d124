// The window itself: its surface, opening and closing it inside the frame
// or on its own, the per-thread stacks that say which window takes input,
// its event queue and timer, and what is drawn behind its controls.
#include "platform/ui/window.h"

#include "platform/ui/dialogs.h"
#include "platform/ui/layout_audit.h"
#include "platform/ui/window_p.h"

#include <algorithm>
#include <functional>
#include <set>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tv::ui {

namespace {

QPointer<QMdiArea>& frameAreaSlot() {
    static QPointer<QMdiArea> area;
    return area;
}

// The frame's own placement puts a child beside the others even where that
// runs past the frame's edge; a window whose buttons lie outside the frame
// cannot be used, so it is moved back in (top-left first when too big).
void keepInside(const QMdiArea& area, QMdiSubWindow& sub) {
    const QRect room = area.viewport()->rect();
    QRect g = sub.geometry();
    if (g.right() > room.right()) g.moveRight(room.right());
    if (g.bottom() > room.bottom()) g.moveBottom(room.bottom());
    if (g.left() < room.left()) g.moveLeft(room.left());
    if (g.top() < room.top()) g.moveTop(room.top());
    if (g.topLeft() != sub.pos()) sub.move(g.topLeft());
}

// The dialog `thread` waits on comes forward and takes the keys. Queued:
// asked while another window is being activated, at once it would be
// undone by that activation.
void bringDialogForward(threads::ThreadNo thread) {
    QWidget* d = dialogWaitedOnBy(thread);
    if (d == nullptr) return;
    QTimer::singleShot(0, d, [p = QPointer<QWidget>(d)] {
        if (p == nullptr || !p->isVisible()) return;
        p->raise();
        if (!p->isActiveWindow()) p->activateWindow();
    });
}

// A child opened over a maximised one is maximised by the frame at once;

}  // namespace

namespace detail {

// Windows alive, so a stale pointer kept in a widget property is never used.
std::set<Window*>& liveWindows() {
    static std::set<Window*> s;
    return s;
}

// Per logical thread, its open windows and dialogs in the order they came;
// nullptr stands for a dialog. Only the last one takes input.
std::map<threads::ThreadNo, std::vector<Window*>>& stacks() {
    static std::map<threads::ThreadNo, std::vector<Window*>> s;
    return s;
}

// the place it takes when the user restores it is kept inside too.
void keepPlaceInside(const QMdiArea& area, QMdiSubWindow& sub) {
    if (!sub.isMaximized()) {
        keepInside(area, sub);
        return;
    }
    // Restoring and maximising again moves the focus: it is put back.
    QPointer<QWidget> focus = QApplication::focusWidget();
    sub.showNormal();
    keepInside(area, sub);
    sub.showMaximized();
    if (focus != nullptr && focus != QApplication::focusWidget()) focus->setFocus();
}

Window* windowOfWidget(const QObject* o) {
    for (const QObject* p = o; p != nullptr; p = p->parent()) {
        QVariant v = p->property(kWindowProp);
        if (v.isValid()) {
            auto* w = reinterpret_cast<Window*>(v.value<quintptr>());
            return liveWindows().count(w) != 0 ? w : nullptr;
        }
        if (p->isWidgetType() && static_cast<const QWidget*>(p)->isWindow() &&
            qobject_cast<const QMdiSubWindow*>(p) == nullptr && p->property(kWindowProp).isNull()) {
            // A top-level widget that is not ours (a dialog): stop here.
            return nullptr;
        }
    }
    return nullptr;
}

QSize Surface::sizeHint() const {
    if (root_ && liveWindows().count(window_) != 0 && window_->placement() == Window::Placement::FrameChild)
        return window_->designedSize();
    return QWidget::sizeHint();
}

void Surface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (fill != kNoColor) p.fillRect(rect(), fromBgr(fill));
    if (liveWindows().count(window_) != 0) window_->paintDrawings(this, p);
}

void Surface::closeEvent(QCloseEvent* e) {
    if (!root_ || liveWindows().count(window_) == 0 || window_->closingForGood()) {
        e->accept();
        return;
    }
    e->ignore();
    window_->onCloseRequested();
}

void Surface::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (root_ && liveWindows().count(window_) != 0) window_->onSurfaceResized();
}

bool Surface::event(QEvent* e) {
    if (root_ && e->type() == QEvent::WindowActivate && liveWindows().count(window_) != 0 && isWindow())
        window_->onActivated();
    return QWidget::event(e);
}

}  // namespace detail

using namespace detail;

// ---------------------------------------------------------------- Window

Window::Window(const QString& caption, QSize designedSize, Placement placement)
    : owner_(threads::current()), placement_(placement), designed_(designedSize) {
    installGate();
    liveWindows().insert(this);
    auto* s = new Surface(this, nullptr, true);
    surface_ = s;
    surfaces_.push_back(surface_);
    s->setProperty(kWindowProp, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
    s->setWindowTitle(caption);
    s->resize(designedSize);
    s->setAttribute(Qt::WA_DeleteOnClose, false);
    if (placement == Placement::Frame) {
        // The main window sits inside the surface, so closing, activation and
        // input all pass through the surface as for any other window.
        auto* layout = new QVBoxLayout(s);
        layout->setContentsMargins(0, 0, 0, 0);
        main_ = new QMainWindow(s);
        main_->setWindowFlags(Qt::Widget);
        mdi_ = new QMdiArea(main_);
        // A child that closes hands the front to the one used before it
        // (a form over its list), not to the oldest child.
        mdi_->setActivationOrder(QMdiArea::ActivationHistoryOrder);
        main_->setCentralWidget(mdi_);
        main_->statusBar();
        layout->addWidget(main_);
        setFrameArea(mdi_);
    }
}

Window::~Window() {
    close();
    if (mdi_ != nullptr && frameArea() == mdi_) setFrameArea(nullptr);
    liveWindows().erase(this);
    controls_.clear();
    if (sub_ != nullptr) {
        sub_->setWidget(nullptr);
        delete sub_.data();
    }
    delete surface_.data();
}

QWidget* Window::widget() const { return surface_; }
QWidget* Window::topWidget() const { return sub_ != nullptr ? static_cast<QWidget*>(sub_.data()) : surface_.data(); }

QString Window::caption() const { return surface_ != nullptr ? surface_->windowTitle() : QString(); }

void Window::setCaption(const QString& c) {
    if (surface_ != nullptr) surface_->setWindowTitle(c);
    if (sub_ != nullptr) sub_->setWindowTitle(c);
}

void Window::setBackground(int32_t bgr) {
    background_ = bgr;
    if (surface_ != nullptr) {
        static_cast<Surface*>(surface_.data())->fill = bgr;
        surface_->update();
    }
}

void Window::setIcon(const QIcon& icon) {
    if (surface_ != nullptr) surface_->setWindowIcon(icon);
    if (sub_ != nullptr) sub_->setWindowIcon(icon);
}

void Window::setMinimumSize(QSize s) {
    if (surface_ != nullptr) surface_->setMinimumSize(s);
    if (sub_ != nullptr) {
        sub_->setMinimumSize(sub_->sizeHint().expandedTo(s));
        // Grown to its designed size where the frame placed it small.
        if (QMdiArea* a = frameArea()) keepPlaceInside(*a, *sub_);
    }
}

void Window::setFrameArea(QMdiArea* area) {
    frameAreaSlot() = area;
    if (area == nullptr) return;
    QObject::connect(area, &QMdiArea::subWindowActivated, area, [](QMdiSubWindow* sw) {
        if (sw == nullptr) return;
        if (Window* w = windowOfWidget(sw)) w->onActivated();
    });
}

QMdiArea* Window::frameArea() { return frameAreaSlot(); }

void Window::open(int firstControl) {
    if (open_ || surface_ == nullptr) return;
    QMdiArea* area = frameArea();
    if (placement_ == Placement::FrameChild && area != nullptr) {
        sub_ = area->addSubWindow(surface_);
        sub_->setProperty(kWindowProp, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
        sub_->setAttribute(Qt::WA_DeleteOnClose, false);
        sub_->setWindowTitle(caption());
        sub_->setWindowIcon(surface_->windowIcon());
        sub_->show();
        area->setActiveSubWindow(sub_);
        keepPlaceInside(*area, *sub_);
        // A child opened from a window of its own (the user list from the
        // administrator login) takes the keys: the frame comes forward.
        if (QWidget* frame = sub_->window(); frame != nullptr && frame != sub_ && !frame->isActiveWindow()) {
            frame->raise();
            frame->activateWindow();
        }
    } else {
        surface_->setWindowFlag(Qt::Window, true);
        surface_->show();
        surface_->raise();
        surface_->activateWindow();
    }
    open_ = true;
    stacks()[owner_].push_back(this);
    if (Control* c = control(firstControl)) c->focus();
    post({EventKind::OpenWindow, 0});
    notifyLaidOut(*this);
}

void Window::close() {
    if (!open_) return;
    notifyLaidOut(*this);  // as last laid out (grown, maximised)
    open_ = false;
    closing_ = true;
    if (timer_ != nullptr) timer_->stop();
    auto& st = stacks()[owner_];
    st.erase(std::remove(st.begin(), st.end(), this), st.end());
    if (st.empty()) stacks().erase(owner_);
    // The frame hands the maximised state on only from a child still shown;
    // this one is hidden first, so the child that comes forward is maximised
    // here (else the list under a maximised form comes back small).
    const bool wasMaximized = sub_ != nullptr && sub_->isMaximized();
    if (sub_ != nullptr) {
        sub_->hide();
        if (QMdiArea* a = frameArea()) a->removeSubWindow(sub_);
    }
    if (surface_ != nullptr) surface_->hide();
    // The frame activates some other child when one closes: this thread's
    // windows come back over it in their own order (a list under its form
    // under the line form), and the one below this takes input again.
    if (auto it = stacks().find(owner_); it != stacks().end())
        for (Window* w : it->second)
            if (w != nullptr && w->sub_ != nullptr) w->sub_->raise();
    if (Window* below = topOf(owner_)) below->restoreAndActivate();
    if (QMdiArea* a = frameArea(); wasMaximized && a != nullptr)
        if (QMdiSubWindow* next = a->activeSubWindow(); next != nullptr && !next->isMaximized()) next->showMaximized();
}

bool Window::isMinimized() const {
    if (sub_ != nullptr) return sub_->isMinimized();
    return surface_ != nullptr && surface_->isMinimized();
}

bool Window::isActive() const {
    if (sub_ != nullptr) {
        QMdiArea* a = frameArea();
        return a != nullptr && a->activeSubWindow() == sub_;
    }
    return surface_ != nullptr && surface_->isActiveWindow();
}

void Window::restoreAndActivate() {
    if (!open_) return;
    // A thread waiting on a dialog (a message, a question, the printer)
    // takes no input: the dialog comes forward over its windows instead and
    // takes the keys, as one over a window under a modal one would.
    const bool waitsOnDialog = dialogWaitedOnBy(owner_) != nullptr;
    if (sub_ != nullptr) {
        if (sub_->isMinimized()) sub_->showNormal();
        if (QMdiArea* a = frameArea(); a != nullptr && a->activeSubWindow() != sub_) a->setActiveSubWindow(sub_);
        sub_->raise();
        // The frame itself too: sent here from a window of its own (a login
        // under this child), the keys must reach the frame.
        // Queued: asked while another window is being activated, at once it
        // would be undone by that activation.
        if (waitsOnDialog) {
            bringDialogForward(owner_);
        } else if (QWidget* frame = sub_->window(); frame != nullptr && !frame->isActiveWindow()) {
            QTimer::singleShot(0, frame, [f = QPointer<QWidget>(frame)] {
                if (f == nullptr || f->isActiveWindow()) return;
                f->raise();
                f->activateWindow();
            });
        }
        return;
    }
    // The frame comes forward only from an icon: it gets the focus because
    // it is in front already, and raised again later it would cover a
    // window of the program's own shown meanwhile (a print preview opened
    // as the printer dialog closed). Without a window manager nothing hands
    // it the keys back when a window of its own closes (the login): it
    // takes them when no window of the program has them.
    if (placement_ == Placement::Frame && !surface_->isMinimized()) {
        const QWidget* active = QApplication::activeWindow();
        if (waitsOnDialog)
            bringDialogForward(owner_);
        else if (active == nullptr || !active->isVisible())
            surface_->activateWindow();
        return;
    }
    if (surface_->isMinimized()) surface_->showNormal();
    surface_->raise();
    if (waitsOnDialog)
        bringDialogForward(owner_);
    else if (!surface_->isActiveWindow())
        surface_->activateWindow();
}

bool Window::takesInput() const {
    if (!open_) return false;
    auto it = stacks().find(owner_);
    return it != stacks().end() && !it->second.empty() && it->second.back() == this;
}

void Window::post(const WindowEvent& e) {
    queue_.push_back(e);
    if (owner_ != 0) threads::wake(owner_);
}

WindowEvent Window::nextEvent() {
    waitUntil([this] { return !queue_.empty(); });
    WindowEvent e = queue_.front();
    queue_.pop_front();
    return e;
}

void Window::setTimer(int ms) {
    if (ms <= 0) {
        if (timer_ != nullptr) timer_->stop();
        return;
    }
    if (timer_ == nullptr) {
        timer_ = new QTimer(surface_);
        QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
            // One pending tick is enough: a busy thread does not pile them up.
            for (const auto& q : queue_)
                if (q.kind == EventKind::Timer) return;
            post({EventKind::Timer, 0});
        });
    }
    timer_->start(ms);
}

void Window::drawBox(const QRect& r, int32_t outline, int32_t fill) {
    Drawing d;
    d.kind = Drawing::Kind::Box;
    d.rect = r;
    d.outline = outline;
    d.fill = fill;
    drawings_.push_back(d);
    repaintSurfaces();
}

void Window::drawText(QPoint at, const QString& text, int32_t color) {
    Drawing d;
    d.kind = Drawing::Kind::Text;
    d.rect = QRect(at, QSize(1, 1));
    d.text = text;
    d.color = color;
    drawings_.push_back(d);
    repaintSurfaces();
}

void Window::erase(const QRect& r) {
    const auto before = drawings_.size();
    drawings_.erase(std::remove_if(drawings_.begin(), drawings_.end(),
                                   [&](const Drawing& d) { return r.contains(d.rect.topLeft()); }),
                    drawings_.end());
    if (drawings_.size() != before) repaintSurfaces();
}

void Window::repaintSurfaces() {
    for (auto& s : surfaces_)
        if (s != nullptr) s->update();
}

void Window::paintDrawings(QWidget* surface, QPainter& p) const {
    if (drawings_.empty() || surface_ == nullptr) return;
    const QPoint offset = surface == surface_ ? QPoint(0, 0) : surface->mapTo(surface_, QPoint(0, 0));
    p.save();
    p.translate(-offset);
    for (const Drawing& d : drawings_) {
        if (d.kind == Drawing::Kind::Box) {
            // Outline on the box's edge, fill inside it: the rectangle covers
            // exactly x..x+w-1, y..y+h-1.
            if (d.fill != kNoColor) p.fillRect(d.rect, fromBgr(d.fill));
            p.setPen(QPen(fromBgr(d.outline), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(d.rect.adjusted(0, 0, -1, -1));
        } else {
            p.setPen(fromBgr(d.color));
            QFontMetrics fm(p.font());
            p.drawText(d.rect.topLeft() + QPoint(0, fm.ascent()), d.text);
        }
    }
    p.restore();
}

QImage Window::render() const {
    if (surface_ == nullptr) return {};
    QImage img(surface_->size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    surface_->render(&img);
    return img;
}

void Window::onSurfaceResized() {
    if (!open_) return;
    if (!queue_.empty() && queue_.back().kind == EventKind::Resized) return;
    post({EventKind::Resized, 0});
}

void Window::onActivated() {
    if (!open_) return;
    if (!takesInput()) {
        // Like a window under a modal one: the window on top of it comes
        // forward, and the dialog its thread waits on over that.
        if (Window* top = topOf(owner_); top != nullptr && (top != this || dialogWaitedOnBy(owner_) != nullptr))
            top->restoreAndActivate();
        return;
    }
    for (const auto& q : queue_)
        if (q.kind == EventKind::GainFocus) return;
    post({EventKind::GainFocus, 0});
}

void Window::onCloseRequested() {
    if (!open_) return;
    post({EventKind::CloseWindow, 0});
}

Window* Window::topOf(threads::ThreadNo t) {
    auto it = stacks().find(t);
    if (it == stacks().end()) return nullptr;
    for (auto r = it->second.rbegin(); r != it->second.rend(); ++r)
        if (*r != nullptr) return *r;
    return nullptr;
}

bool Window::postTo(threads::ThreadNo t, const WindowEvent& e) {
    Window* w = topOf(t);
    if (w == nullptr) return false;
    w->post(e);
    return true;
}

Window* Window::of(const QWidget* w) { return windowOfWidget(w); }

std::vector<Window*> Window::openWindows() {
    std::vector<Window*> out;
    for (auto& [t, st] : stacks())
        for (Window* w : st)
            if (w != nullptr) out.push_back(w);
    return out;
}

// ---------------------------------------------------------------- waiting

DialogScope::DialogScope() : thread_(threads::current()) { stacks()[thread_].push_back(nullptr); }

DialogScope::~DialogScope() {
    auto& st = stacks()[thread_];
    auto it = std::find(st.rbegin(), st.rend(), nullptr);
    if (it != st.rend()) st.erase(std::next(it).base());
    if (st.empty()) stacks().erase(thread_);
}

void waitUntil(const std::function<bool()>& done) {
    if (threads::current() == 0) {
        threads::runUntil(done);
        return;
    }
    while (!done()) threads::suspend();
}

void repaintWhileBusy(const std::function<void()>& update) {
    threads::runOnMainStack([&] {
        if (update) update();
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

}  // namespace tv::ui
