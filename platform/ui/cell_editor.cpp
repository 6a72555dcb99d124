/*
 * Opens one in-place editor over a cell of a table list control. Number cells get a spin box and
 * other cells get a line edit. The widget is kept and reused while its kind fits the next cell.
 * open builds or reuses the widget, loads the cell's shape and text, lays it over the cell and
 * gives it focus. close hides it and hands focus back to the list if the editor held it. row_ of
 * -1 marks the editor closed. A focus watcher on the widget posts CellLeft to the window when
 * focus leaves an open cell.
 */
#include "platform/ui/cell_editor.h"

#include <algorithm>

#include <QDoubleSpinBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTableWidget>

#include "platform/ui/window.h"

namespace tv::ui {

namespace {

// The list control a cell editor belongs to, kept on the editor widget.
const char* const kCellEditorProp = "tvCellEditorOf";
// A widget with this property stands for a control of its own, and listOf stops climbing there.
const char* const kControlProp = "tvControl";

// A click elsewhere (or any move of the focus that no key of the editor
// made) leaves the cell. Another window coming forward (a message box) or
// a popup of the editor's own does not.
class FocusWatcher : public QObject {
public:
    FocusWatcher(CellEditor& editor, Window& window, int list, QObject* parent)
        : QObject(parent), editor_(editor), window_(window), list_(list) {}
    bool eventFilter(QObject*, QEvent* e) override {
        // Only focus lost while a cell is open counts. The filter never swallows the event, so the
        // editor still handles its own focus loss.
        if (e->type() != QEvent::FocusOut || !editor_.isOpen()) return false;
        const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
        if (why == Qt::ActiveWindowFocusReason || why == Qt::PopupFocusReason) return false;
        // The event names the list this editor belongs to, so the window can tell which list's
        // cell was left.
        window_.post(WindowEvent{EventKind::CellLeft, list_, 0});
        return false;
    }

private:
    CellEditor& editor_;
    Window& window_;
    int list_;
};

}  // namespace

CellEditor::CellEditor(Window& window, int listControl) : window_(window), list_(listControl) {}

CellEditor::~CellEditor() {
    // The widget is a child of the table's viewport; deleteLater removes it once control is back
    // in the event loop.
    if (editor_) editor_->deleteLater();
}

// Climbs from w through its parents. A focused spin box's inner line edit finds its list through
// the spin box that carries the editor property. A widget marked as a control ends the search with
// 0, as does reaching the top.
int CellEditor::listOf(const QWidget* w) {
    for (const QWidget* p = w; p != nullptr; p = p->parentWidget()) {
        const QVariant v = p->property(kCellEditorProp);
        if (v.isValid()) return v.toInt();
        if (p->property(kControlProp).isValid()) return 0;
    }
    return 0;
}

void CellEditor::open(int row, int column, const CellEditorShape& shape, const QString& text) {
    // Nothing opens if the list control is not a QTableWidget.
    auto* table = window_.at(list_).as<QTableWidget>();
    if (table == nullptr) return;
    const bool spin = shape.kind == CellEditorShape::Kind::SpinBox;
    const bool fits = editor_ && (spin ? qobject_cast<QDoubleSpinBox*>(editor_.data()) != nullptr
                                       : qobject_cast<QLineEdit*>(editor_.data()) != nullptr);
    if (!fits) {
        if (editor_) {
            // Marks the editor closed before hiding, so the focus loss that hiding causes posts no
            // CellLeft while the widget is swapped.
            row_ = -1;
            editor_->hide();
            editor_->deleteLater();
        }
        QWidget* w = nullptr;
        if (spin) {
            auto* sb = new QDoubleSpinBox(table->viewport());
            // Numbers are read through the list's pictures: a point, no separators.
            sb->setLocale(QLocale::c());
            sb->setGroupSeparatorShown(false);
            // The value is taken only on Enter or on leaving, not on each keystroke.
            sb->setKeyboardTracking(false);
            w = sb;
        } else {
            w = new QLineEdit(table->viewport());
        }
        w->setProperty(kCellEditorProp, list_);
        // The watcher is a child of the widget, so it goes with it; each new widget gets its own.
        watcher_ = new FocusWatcher(*this, window_, list_, w);
        w->installEventFilter(watcher_);
        editor_ = w;
    }
    // Set before place, which reads them to find the cell's rectangle.
    row_ = row;
    column_ = column;
    if (auto* sb = qobject_cast<QDoubleSpinBox*>(editor_.data())) {
        sb->setDecimals(shape.decimals);
        sb->setRange(shape.minimum, shape.maximum);
        sb->setSingleStep(shape.step);
        sb->setAlignment(shape.alignment);
        // Read in the C locale after trimming, so " 12.5 " gives 12.5. Text that does not parse
        // gives 0, which the range just set then clamps.
        sb->setValue(QLocale::c().toDouble(text.trimmed()));
        sb->selectAll();
    } else if (auto* e = qobject_cast<QLineEdit*>(editor_.data())) {
        e->setAlignment(shape.alignment);
        e->setText(text);
        e->selectAll();
    }
    place();
    editor_->show();
    editor_->raise();
    editor_->setFocus(Qt::OtherFocusReason);
}

void CellEditor::place() {
    auto* table = window_.at(list_).as<QTableWidget>();
    if (table == nullptr || !editor_) return;
    // The rectangle is in viewport coordinates, the same as the editor's parent.
    QRect r = table->visualRect(table->model()->index(row_, column_));
    // Tall enough for its text, whatever the list's row height.
    r.setHeight(std::max(r.height(), editor_->sizeHint().height()));
    editor_->setGeometry(r);
}

void CellEditor::close() {
    // Closing an editor that is already closed does nothing.
    if (row_ < 0) return;
    row_ = -1;
    column_ = -1;
    // Read before hiding, since hiding takes the focus away.
    const bool hadFocus = editor_ && editor_->hasFocus();
    if (editor_) editor_->hide();
    if (hadFocus) window_.at(list_).focus();
}

bool CellEditor::isOpen() const { return row_ >= 0 && editor_ != nullptr; }

bool CellEditor::hasFocus() const { return isOpen() && editor_->hasFocus(); }

QString CellEditor::text() const {
    // cleanText leaves out any prefix or suffix.
    if (auto* sb = qobject_cast<QDoubleSpinBox*>(editor_.data())) return sb->cleanText().trimmed();
    if (auto* e = qobject_cast<QLineEdit*>(editor_.data())) return e->text();
    return {};
}

QWidget* CellEditor::widget() const { return editor_; }

void CellEditor::focus() {
    if (!isOpen()) return;
    editor_->setFocus(Qt::OtherFocusReason);
    if (auto* sb = qobject_cast<QDoubleSpinBox*>(editor_.data()))
        sb->selectAll();
    else if (auto* e = qobject_cast<QLineEdit*>(editor_.data()))
        e->selectAll();
}

}  // namespace tv::ui
