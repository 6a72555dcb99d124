/*
 * Checks an open Window for text a user would see cut short or covered, and returns each fault as
 * a sentence. layoutFaults measures every prompt, check box and option button against its own
 * geometry and tests it for overlap with its siblings. It then adds numberDisplayFaults and the
 * columnFaults of each visible table. One process-wide observer, swapped by setLayoutObserver and
 * called by notifyLaidOut, lets a caller run the audit as windows are laid out.
 */
#include "platform/ui/layout_audit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTableView>
#include <utility>

#include "platform/ui/list_columns.h"
#include "platform/ui/window.h"

namespace tv::ui {
namespace {

// A function-local static, built on first use; it stays empty until setLayoutObserver stores one,
// and notifyLaidOut then does nothing.
std::function<void(Window&)>& observer() {
    static std::function<void(Window&)> o;
    return o;
}

// Controls whose text the user reads beside an entry.
bool carriesText(ControlKind k) {
    return k == ControlKind::Prompt || k == ControlKind::CheckBox || k == ControlKind::RadioButton;
}

// Controls that hold others: lying inside one is not lying over it.
bool holdsOthers(ControlKind k) {
    switch (k) {
    case ControlKind::Sheet:
    case ControlKind::Tab:
    case ControlKind::GroupBox:
    case ControlKind::OptionGroup:
    case ControlKind::Region:
    case ControlKind::MenuBar:
    case ControlKind::Menu:
    case ControlKind::MenuItem:
    case ControlKind::Toolbar:
    case ControlKind::ToolbarButton: return true;
    default: return false;
    }
}

// Hidden on purpose (not merely on a tab that is not showing).
bool hiddenItself(const Control& c) { return c.widget() == nullptr || c.widget()->isHidden(); }

// The width the content needs is the control's width, minus the room it leaves for text, plus the
// trimmed text's advance. Example: a 100-pixel entry with 88 pixels of room and text 95 wide needs
// 100-88+95 = 107, so it is reported. Any other kind of control needs 0 and never reports.
int neededWidth(const Control& c) {
    if (auto* e = c.as<QLineEdit>())
        return e->width() - entryTextRoom(*e) + e->fontMetrics().horizontalAdvance(e->text().trimmed());
    if (auto* b = c.as<QComboBox>()) {
        const int shown = b->fontMetrics().horizontalAdvance(b->currentText().trimmed());
        if (const QLineEdit* e = b->lineEdit()) return b->width() - entryTextRoom(*e) + shown;
        QStyleOptionComboBox o;
        o.initFrom(b);
        const QRect field = b->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, b);
        return b->width() - field.width() + shown;
    }
    if (auto* l = c.as<QLabel>()) return l->sizeHint().width();
    if (auto* b = c.as<QAbstractButton>()) return b->sizeHint().width();
    return 0;
}

QString shown(const Control& c) {
    return QString::fromStdString(c.name()) + QStringLiteral(" \"") + c.text() + QStringLiteral("\"");
}

}  // namespace

std::vector<QString> layoutFaults(const Window& w) {
    std::vector<QString> faults;
    const auto& all = w.controls();
    for (const Control* c : all) {
        if (!carriesText(c->kind()) || hiddenItself(*c) || c->text().isEmpty()) continue;
        const QRect r = c->widget()->geometry();
        if (const int need = neededWidth(*c); need > r.width())
            faults.push_back(shown(*c) + QStringLiteral(" needs %1 pixels and has %2").arg(need).arg(r.width()));
        for (const Control* o : all) {
            // Overlap is tested only between siblings of one parent, whose geometries share
            // coordinates, and container kinds are skipped. Two overlapping prompts each report
            // the other, which gives two faults.
            if (o == c || o->parent() != c->parent() || holdsOthers(o->kind()) || hiddenItself(*o)) continue;
            if (r.intersects(o->widget()->geometry()))
                faults.push_back(shown(*c) + QStringLiteral(" lies over ") + QString::fromStdString(o->name()));
        }
    }
    for (const QString& f : numberDisplayFaults(w)) faults.push_back(f);
    // A list's columns, each whole inside the list with its heading and
    // the texts of its rows.
    for (const Control* c : all) {
        const auto* t = c->as<QTableView>();
        if (t == nullptr || !t->isVisible()) continue;
        for (const QString& f : columnFaults(*t))
            faults.push_back(QString::fromStdString(c->name()) + QStringLiteral(": ") + f);
    }
    return faults;
}

std::vector<QString> numberDisplayFaults(const Window& w) {
    std::vector<QString> faults;
    for (const Control* c : w.controls()) {
        const auto* e = c->as<QLineEdit>();
        const auto* b = c->as<QComboBox>();
        // A combo shows what it holds once it takes no typing (a form's view).
        const bool shows = c->kind() == ControlKind::DisplayString || (e != nullptr && e->isReadOnly()) ||
                           (b != nullptr && !b->isEnabled());
        // Only numeric text counts here, so a word cut short in a display is not reported by this
        // check.
        if (!shows || hiddenItself(*c) || !isNumberText(c->text())) continue;
        const QRect r = c->widget()->geometry();
        if (const int need = neededWidth(*c); need > r.width())
            faults.push_back(shown(*c) + QStringLiteral(" needs %1 pixels and has %2").arg(need).arg(r.width()));
    }
    return faults;
}

int entryTextRoom(const QLineEdit& e) {
    QStyleOptionFrame panel;
    panel.initFrom(&e);
    // A frameless entry passes a line width of 0, so the contents rectangle keeps no border.
    panel.lineWidth = e.hasFrame() ? e.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, &e) : 0;
    const QRect r = e.style()->subElementRect(QStyle::SE_LineEditContents, &panel, &e);
    const QMargins m = e.textMargins();
    // The entry keeps a margin of two pixels on each side of its text.
    return r.width() - m.left() - m.right() - 4;
}

std::function<void(Window&)> setLayoutObserver(std::function<void(Window&)> o) {
    // Returns the previous observer so a caller can put it back afterwards; storing an empty
    // function turns notification off.
    return std::exchange(observer(), std::move(o));
}

void notifyLaidOut(Window& w) {
    if (observer()) observer()(w);
}

}  // namespace tv::ui
