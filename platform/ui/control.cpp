// A control of a window: its text, colours, state, picture, font, place
// and focus, whatever widget (or action) stands for it.
#include "platform/ui/window.h"

#include "platform/ui/layout_audit.h"
#include "platform/ui/list_columns.h"
#include "platform/ui/window_p.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace tv::ui {

using namespace detail;

namespace {

// The control's own font, kept while a number is shown shrunk into it.
const char* const kFontProp = "tvFontBeforeFit";

// A number too wide for the display (or the read-only entry) that shows it
// shrinks into it, down to half its size, as the reports print it: a number
// cut short reads wrong. Any other text, or a number that fits, is shown in
// the control's own font. `room`: the pixels its text has.
void fitNumber(QWidget& w, const QString& text, int room) {
    // The first shrink saves the control's own font. Every later fit starts from that saved font,
    // not from the shrunk one on the widget.
    const QVariant before = w.property(kFontProp);
    const QFont own = before.isValid() ? before.value<QFont>() : w.font();
    QFont shown = own;
    if (own.pointSizeF() > 0 && isNumberText(text)) {
        // Steps down half a point while the text is wider than the room, but never below half the
        // own size. A 10 pt font tries 9.5, 9.0 and so on, down to 5.0 at most. Fonts sized in
        // pixels report no point size and are never shrunk.
        for (qreal size = own.pointSizeF();
             QFontMetrics(shown).horizontalAdvance(text.trimmed()) > room && size - 0.5 >= own.pointSizeF() / 2;) {
            size -= 0.5;
            shown.setPointSizeF(size);
        }
    }
    // Only the first change saves the own font. A number that fits again gets the own font back.
    if (shown == w.font()) return;
    if (!before.isValid()) w.setProperty(kFontProp, own);
    w.setFont(shown);
}

void fitNumber(QLabel& l) {
    // The room is the contents width less the margin on both sides and any positive indent.
    fitNumber(l, l.text(), l.contentsRect().width() - 2 * l.margin() - std::max(l.indent(), 0));
}

// A read-only entry shows a value it was given: a number shrinks into it,
// and what does not fit even so shows its first digits, never only its last.
void fitNumber(QLineEdit& e) {
    if (e.isReadOnly())
        fitNumber(e, e.text(), entryTextRoom(e));
    else
        fitNumber(e, QString(), 0);
    // Puts the cursor at the start, so a text too long for the entry shows its first characters.
    e.setCursorPosition(0);
}

}  // namespace

// ---------------------------------------------------------------- Control

QString Control::text() const {
    // An action stands in for the control in place of a widget and is checked first.
    if (action_ != nullptr) return action_->text();
    QWidget* w = widget_;
    if (w == nullptr) return {};
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* t = qobject_cast<QPlainTextEdit*>(w)) return t->toPlainText();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* s = qobject_cast<QDoubleSpinBox*>(w)) return s->cleanText();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    // A tab page's caption lives in the tab widget of its parent control, at the page's index.
    if (kind_ == ControlKind::Tab) {
        if (Control* sheet = window_->control(parent_)) {
            auto* tw = sheet->as<QTabWidget>();
            int i = tw != nullptr ? tw->indexOf(w) : -1;
            if (i >= 0) return tw->tabText(i);
        }
    }
    // Any other widget reports its window title.
    return w->windowTitle();
}

void Control::setText(const QString& t) {
    if (action_ != nullptr) {
        action_->setText(t);
        return;
    }
    QWidget* w = widget_;
    if (w == nullptr) return;
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(t);
        fitNumber(*e);
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        p->setPlainText(t);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->isEditable()) {
            c->setEditText(t);
        } else {
            int i = c->findText(t);
            // A non-editable combo selects the item with exactly this text. No match gives -1,
            // which clears the selection.
            c->setCurrentIndex(i);
        }
    } else if (auto* s = qobject_cast<QDoubleSpinBox*>(w)) {
        // Text that does not parse sets 0, which the spin box then clamps to its range.
        s->setValue(t.toDouble());
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(t);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(t);
        // Only display strings shrink numbers to fit; other labels keep their font.
        if (kind_ == ControlKind::DisplayString) fitNumber(*l);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(t);
    } else if (kind_ == ControlKind::Tab) {
        if (Control* sheet = window_->control(parent_)) {
            if (auto* tw = sheet->as<QTabWidget>()) tw->setTabText(tw->indexOf(w), t);
        }
    } else {
        w->setWindowTitle(t);
    }
}

void Control::applyPalette() {
    QWidget* w = widget_;
    if (w == nullptr) return;
    if (kind_ == ControlKind::Tab) {
        // A tab page is a Surface that paints its own fill, so only the background applies to it.
        static_cast<Surface*>(w)->fill = background_;
        w->update();
        return;
    }
    QPalette pal = w->palette();
    const QPalette def = QApplication::palette(w);
    // Entry-like widgets paint their background with the Base role, and all other widgets with
    // Window.
    const bool baseRole = qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                          qobject_cast<QAbstractItemView*>(w) || qobject_cast<QComboBox*>(w) ||
                          qobject_cast<QAbstractSpinBox*>(w);
    const QPalette::ColorRole role = baseRole ? QPalette::Base : QPalette::Window;
    // kNoColor puts each role back to the application's default for this widget, which undoes an
    // earlier colour.
    pal.setColor(role, background_ == kNoColor ? def.color(role) : fromBgr(background_));
    pal.setColor(QPalette::Text, foreground_ == kNoColor ? def.color(QPalette::Text) : fromBgr(foreground_));
    pal.setColor(QPalette::WindowText,
                 foreground_ == kNoColor ? def.color(QPalette::WindowText) : fromBgr(foreground_));
    pal.setColor(QPalette::ButtonText,
                 foreground_ == kNoColor ? def.color(QPalette::ButtonText) : fromBgr(foreground_));
    w->setPalette(pal);
    // A Window-role widget fills its background only when it has a colour and is not transparent;
    // otherwise its parent shows through.
    if (!baseRole) w->setAutoFillBackground(!transparent_ && background_ != kNoColor);
    // The inner line edit of an editable combo or a spin box holds a palette of its own, so it is
    // given the same colours.
    if (auto* c = qobject_cast<QComboBox*>(w); c != nullptr && c->lineEdit() != nullptr) c->lineEdit()->setPalette(pal);
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) {
        if (auto* le = s->findChild<QLineEdit*>()) le->setPalette(pal);
    }
}

void Control::setBackground(int32_t bgr) {
    background_ = bgr;
    // A real colour ends transparency; setTransparent in turn clears the colour.
    if (bgr != kNoColor) transparent_ = false;
    applyPalette();
}

void Control::setForeground(int32_t bgr) {
    foreground_ = bgr;
    applyPalette();
}

void Control::setTransparent() {
    transparent_ = true;
    background_ = kNoColor;
    applyPalette();
}

bool Control::hidden() const {
    if (action_ != nullptr) return !action_->isVisible();
    // Once the window is open, a control counts as hidden if any parent up to the window hides it.
    // A control on a tab page that is not showing is an example.
    return widget_ == nullptr || widget_->isHidden() || (window_->isOpen() && !widget_->isVisibleTo(window_->widget()));
}

void Control::setHidden(bool h) {
    if (action_ != nullptr)
        action_->setVisible(!h);
    else if (widget_ != nullptr)
        widget_->setHidden(h);
}

bool Control::disabled() const {
    if (action_ != nullptr) return !action_->isEnabled();
    // A control with no widget counts as disabled.
    return widget_ == nullptr || !widget_->isEnabled();
}

void Control::setDisabled(bool d) {
    if (action_ != nullptr)
        action_->setEnabled(!d);
    else if (widget_ != nullptr)
        widget_->setEnabled(!d);
}

void Control::setReadOnly(bool r) {
    // The flag is kept even for a widget that has no read-only state.
    readOnly_ = r;
    QWidget* w = widget_;
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setReadOnly(r);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->setReadOnly(r);
    else if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
        s->setReadOnly(r);
    else if (auto* c = qobject_cast<QComboBox*>(w); c != nullptr && c->lineEdit() != nullptr)
        c->lineEdit()->setReadOnly(r);
}

void Control::askAgainOnLeaving() {
    QWidget* w = widget_.data();
    // An editable combo asks its line edit.
    if (auto* c = qobject_cast<QComboBox*>(w)) w = c->lineEdit();
    // Only EntryEdit entries can be asked again; for any other widget this does nothing.
    if (auto* e = dynamic_cast<EntryEdit*>(w)) e->askAgain();
}

// Text of spaces only counts as blank.
bool Control::isBlank() const { return text().trimmed().isEmpty(); }

QString Control::tip() const {
    if (action_ != nullptr) return action_->toolTip();
    return widget_ != nullptr ? widget_->toolTip() : QString();
}

void Control::setTip(const QString& t) {
    if (action_ != nullptr)
        action_->setToolTip(t);
    else if (widget_ != nullptr)
        widget_->setToolTip(t);
}

QString Control::statusText() const {
    if (action_ != nullptr) return action_->statusTip();
    return widget_ != nullptr ? widget_->statusTip() : QString();
}

void Control::setStatusText(const QString& t) {
    if (action_ != nullptr)
        action_->setStatusTip(t);
    else if (widget_ != nullptr)
        widget_->setStatusTip(t);
}

void Control::setIcon(const QIcon& icon) {
    if (action_ != nullptr)
        action_->setIcon(icon);
    else if (auto* b = qobject_cast<QAbstractButton*>(widget_.data()))
        b->setIcon(icon);
    else if (auto* l = qobject_cast<QLabel*>(widget_.data()))
        l->setPixmap(icon.pixmap(l->size().isEmpty() ? QSize(32, 32) : l->size()));
}

void Control::setPicture(const QPixmap& p) {
    if (auto* l = qobject_cast<QLabel*>(widget_.data())) {
        // A label's picture is stretched to the label's size.
        l->setScaledContents(true);
        l->setPixmap(p);
    } else {
        setIcon(QIcon(p));
    }
}

void Control::setFont(const QFont& f) {
    if (action_ != nullptr)
        action_->setFont(f);
    else if (widget_ != nullptr) {
        // Drops any saved font, so the next fit takes f as the control's own font.
        widget_->setProperty(kFontProp, QVariant());
        widget_->setFont(f);
    }
}

QFont Control::font() const {
    if (action_ != nullptr) return action_->font();
    return widget_ != nullptr ? widget_->font() : QFont();
}

QRect Control::position() const {
    QWidget* w = widget_;
    if (w == nullptr) return {};
    QWidget* root = window_->widget();
    // With no parent or no window widget, the place is in the widget's own parent coordinates.
    if (w->parentWidget() == nullptr || root == nullptr) return w->geometry();
    // Otherwise the top-left corner is mapped through the parents into the window widget's
    // coordinates.
    const QPoint tl = w->parentWidget()->mapTo(root, w->geometry().topLeft());
    return QRect(tl, w->size());
}

void Control::setPosition(const QRect& r) {
    // The declared place is kept for every kind. A tab page's geometry is left to its tab widget.
    declared_ = r;
    if (widget_ != nullptr && kind_ != ControlKind::Tab) widget_->setGeometry(r);
}

void Control::focus() {
    if (widget_ == nullptr) return;
    if (widget_->focusPolicy() == Qt::NoFocus) {
        // A prompt (or any control that takes no focus) hands it on to the
        // next control that does, as its "&" key would: a window whose first
        // field is its first prompt opens ready for typing.
        const auto& order = window_->controls();
        auto it = std::find(order.begin(), order.end(), this);
        // Searches only the controls after this one in window order. A control missing from the
        // order finds none.
        for (it = it == order.end() ? it : std::next(it); it != order.end(); ++it) {
            QWidget* w = (*it)->widget_;
            // The next control must take Tab focus, be enabled and not be hidden. Because it takes
            // focus, its own focus() sets it directly.
            if (w != nullptr && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !(*it)->hidden()) {
                (*it)->focus();
                return;
            }
        }
        // If no later control qualifies, the focus stays where it was.
        return;
    }
    widget_->setFocus(Qt::OtherFocusReason);
    // As on a Tab into it: what is typed replaces the shown value, never
    // joins it ("0" and a typed 100 must not become 0100).
    if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->selectAll();
}

bool Control::hasFocus() const {
    QWidget* f = QApplication::focusWidget();
    // controlOf maps the focus widget, possibly an inner child, to its control.
    return f != nullptr && window_->controlOf(f) == this;
}

}  // namespace tv::ui
