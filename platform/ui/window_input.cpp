// Input to the windows: the gate every event of the application passes,
// which keeps input from a window whose thread is busy elsewhere, raises
// alert keys, gives a window's own "&" keys before the frame's menus and
// reports a list's keys and clicks; and keys pressed into a window.
#include "platform/ui/window.h"

#include "platform/ui/cell_editor.h"
#include "platform/ui/mnemonics.h"
#include "platform/ui/placement.h"
#include "platform/ui/window_p.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTableWidget>

namespace tv::ui {

using namespace detail;

namespace {

bool isInputEvent(QEvent::Type t) {
    switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Shortcut: return true;
    default: return false;
    }
}

// Sees every event of the application: keeps input from windows whose thread
// is busy elsewhere, raises alert keys and reports list input.
class InputGate : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        const QEvent::Type t = e->type();
        if (!o->isWidgetType() || (!isInputEvent(t) && t != QEvent::Close)) return false;
        Window* w = windowOfWidget(o);
        if (w == nullptr) return false;
        return w->filterInput(o, e);
    }
};

bool isMovingKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta: return true;
    default: return false;
    }
}

// The keys that leave a cell being edited in place.
bool leavesCell(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Escape: return true;
    default: return false;
    }
}

}  // namespace

namespace detail {

void installGate() {
    static QPointer<QCoreApplication> installedOn;
    if (QCoreApplication::instance() == nullptr || installedOn == QCoreApplication::instance()) return;
    installedOn = QCoreApplication::instance();
    placeWindowsAsTheyOpen();
    auto* gate = new InputGate();
    gate->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(gate);
    QObject::connect(qApp, &QApplication::focusChanged, gate, [](QWidget*, QWidget* now) {
        if (now == nullptr) return;
        if (Window* w = windowOfWidget(now)) w->onFocusIn(now);
    });
}

}  // namespace detail

void Window::alertKey(int key, int control) {
    if (std::find(alerts_.begin(), alerts_.end(), std::make_pair(key, control)) == alerts_.end())
        alerts_.emplace_back(key, control);
}

bool Window::isAlertKey(int key, int control) const {
    for (const auto& [k, c] : alerts_)
        if (k == key && (c == 0 || c == control)) return true;
    return false;
}

void Window::pressKeys(const std::vector<int>& keys) {
    for (int k : keys) pressKey(k);
}

void Window::pressKey(int key) {
    const QKeyCombination combo = QKeyCombination::fromCombined(key);
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr || (target != surface_ && !surface_->isAncestorOf(target))) {
        target = surface_->focusWidget() != nullptr ? surface_->focusWidget() : surface_.data();
    }
    const QString text = combo.key() == Qt::Key_Return ? QStringLiteral("\r")
                         : combo.key() == Qt::Key_Tab  ? QStringLiteral("\t")
                                                       : QString();
    QPointer<QWidget> t = target;
    // Queued, so the key is handled by the main loop exactly as a typed one.
    QCoreApplication::postEvent(t, new QKeyEvent(QEvent::KeyPress, combo.key(), combo.keyboardModifiers(), text));
    QCoreApplication::postEvent(t, new QKeyEvent(QEvent::KeyRelease, combo.key(), combo.keyboardModifiers(), text));
}

bool Window::filterInput(QObject* receiver, QEvent* e) {
    if (!takesInput()) {
        if (e->type() == QEvent::Close) e->ignore();
        return true;
    }
    auto* w = static_cast<QWidget*>(receiver);
    Control* c = controlOf(w);
    // Inside the frame the window's own "&" keys come before the frame's
    // menus, which would take Alt and a letter both underline.
    if ((e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) &&
        placement_ == Placement::FrameChild && w->window()->windowType() != Qt::Popup && CellEditor::listOf(w) == 0) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (!isAlertKey(keyCode(ke->key(), ke->modifiers()), c != nullptr ? c->number() : 0)) {
            const std::vector<MnemonicTarget> targets = mnemonicTargets(*this, ke->keyCombination());
            if (!targets.empty()) {
                if (e->type() == QEvent::ShortcutOverride)
                    e->accept();
                else
                    activateMnemonic(targets, w);
                return true;
            }
        }
    }
    // Alt and a letter or digit that no control and no menu took is a key
    // nobody has: an entry would type the letter as if Alt were not held.
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        const Qt::KeyboardModifiers mods = ke->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        const bool letterOrDigit =
            (ke->key() >= Qt::Key_A && ke->key() <= Qt::Key_Z) || (ke->key() >= Qt::Key_0 && ke->key() <= Qt::Key_9);
        if (mods == Qt::AltModifier && letterOrDigit &&
            !isAlertKey(keyCode(ke->key(), ke->modifiers()), c != nullptr ? c->number() : 0) &&
            w->testAttribute(Qt::WA_InputMethodEnabled))
            return true;
    }
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        auto* ke = static_cast<QKeyEvent*>(e);
        const int code = keyCode(ke->key(), ke->modifiers());
        const int cnum = c != nullptr ? c->number() : 0;
        // A list's cell editor: the keys that leave the cell go to the
        // list's thread, every other key to the editor.
        if (const int list = CellEditor::listOf(w); list != 0) {
            if (!leavesCell(ke->key())) return false;
            if (e->type() == QEvent::KeyPress) post({EventKind::CellLeft, list, code});
            return true;
        }
        if (isAlertKey(code, cnum)) {
            if (e->type() == QEvent::KeyPress) post({EventKind::AlertKey, cnum, code});
            return true;
        }
        // Esc closes the window as its close box does, unless the window
        // alerts it. Not the frame (that would end the program), and not a
        // popup of a control (a combo's list closes on its own).
        if (code == keyCode(Qt::Key_Escape) && placement_ != Placement::Frame &&
            w->window()->windowType() != Qt::Popup) {
            if (e->type() == QEvent::KeyPress) onCloseRequested();
            return true;
        }
        if (c != nullptr && c->kind() == ControlKind::List && c->reportsKeys() && !isMovingKey(ke->key())) {
            if (e->type() == QEvent::KeyPress) post({EventKind::ListKey, cnum, code});
            return true;
        }
        return false;
    }
    // A click on a region (an area over other controls) accepts it.
    if (e->type() == QEvent::MouseButtonPress && c != nullptr && c->kind() == ControlKind::Region &&
        receiver == c->widget() && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && !c->disabled()) {
        post({EventKind::Accepted, c->number()});
        return false;
    }
    if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) && c != nullptr &&
        c->kind() == ControlKind::List) {
        auto* table = c->as<QTableWidget>();
        if (table != nullptr && receiver == table->viewport()) {
            auto* me = static_cast<QMouseEvent*>(e);
            const QModelIndex idx = table->indexAt(me->position().toPoint());
            WindowEvent ev{EventKind::ListMouse, c->number()};
            ev.row = idx.isValid() ? idx.row() : -1;
            ev.column = idx.isValid() ? idx.column() : -1;
            ev.button = me->button();
            ev.clicks = e->type() == QEvent::MouseButtonDblClick ? 2 : 1;
            post(ev);
        }
    }
    return false;
}

void Window::onFocusIn(QWidget* w) {
    Control* c = controlOf(w);
    if (c == nullptr) return;
    post({EventKind::Selected, c->number()});
}

}  // namespace tv::ui
