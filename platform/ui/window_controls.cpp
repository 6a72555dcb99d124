// Building a window's controls from their declarations, their order and
// finding them by number, name or widget.
#include "platform/ui/window.h"

#include "platform/ui/window_p.h"

#include <algorithm>
#include <stdexcept>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>

namespace tv::ui {

namespace detail {

// The callback is stored and run through report(), both when Qt's editingFinished fires and, in
// the cases focusOutEvent picks, when the user leaves the entry.
EntryEdit::EntryEdit(const QString& text, QWidget* parent, std::function<void()> left)
    : QLineEdit(text, parent), left_(std::move(left)) {
    QObject::connect(this, &QLineEdit::editingFinished, this, [this] { report(); });
}

void EntryEdit::focusOutEvent(QFocusEvent* e) {
    reported_ = false;
    QLineEdit::focusOutEvent(e);
    // Left by the user for another control of its window: not for a
    // message box or another window (the entry gets the keys back), nor
    // for the window's own frame (a click to maximise it), nor by the
    // program moving the focus.
    const Qt::FocusReason r = e->reason();
    const bool byUser = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::MouseFocusReason ||
                        r == Qt::ShortcutFocusReason;
    const QWidget* to = QApplication::focusWidget();
    // Focus going to a sub-window frame counts as a click on the window's own frame, so it is
    // excluded, as is focus in another window or nowhere.
    const bool toControl = to != nullptr && to != this && qobject_cast<const QMdiSubWindow*>(to) == nullptr &&
                           windowOfWidget(to) == windowOfWidget(this);
    // askAgain_ is cleared by report(), so this extra report happens at most once each time
    // askAgain_ is set. It covers an exit where the base handler reported nothing.
    if (askAgain_ && !reported_ && byUser && toControl) report();
}

void EntryEdit::report() {
    // Clearing askAgain_ here means later focus changes rely on editingFinished alone until
    // askAgain_ is set again.
    askAgain_ = false;
    reported_ = true;
    left_();
}

}  // namespace detail

using namespace detail;

// Parent 0 stands for the window's surface. An unknown number throws out_of_range from at(). A
// control with no widget, such as a menu item that holds only an action, throws invalid_argument.
QWidget* Window::containerFor(int parent) {
    if (parent == 0) return surface_;
    Control& c = at(parent);
    if (c.widget() == nullptr) throw std::invalid_argument("control has no container: " + c.name());
    return c.widget();
}

Control& Window::add(const ControlDecl& decl) {
    // Number 0 is kept for the window itself. That is why numberOf can return 0 as "not found".
    if (decl.number == 0 || controls_.count(decl.number) != 0)
        throw std::invalid_argument("control number missing or repeated: " + decl.name);
    auto c = std::unique_ptr<Control>(new Control());
    c->window_ = this;
    c->number_ = decl.number;
    c->name_ = decl.name;
    c->kind_ = decl.kind;
    c->parent_ = decl.parent;
    c->declared_ = decl.rect;
    const int num = decl.number;
    QWidget* parent = nullptr;
    if (decl.kind != ControlKind::Tab && decl.kind != ControlKind::MenuItem &&
        decl.kind != ControlKind::ToolbarButton && decl.kind != ControlKind::Menu)
        parent = containerFor(decl.parent);
    QWidget* w = nullptr;
    // Each control's handlers capture its number by value, so the events they post name the
    // control even after its widget moves.
    auto accepted = [this, num] { post({EventKind::Accepted, num}); };
    auto newSelection = [this, num] { post({EventKind::NewSelection, num}); };

    switch (decl.kind) {
    case ControlKind::Entry: {
        w = new EntryEdit(decl.text, parent, accepted);
        break;
    }
    case ControlKind::Prompt:
    case ControlKind::FixedText:
    case ControlKind::DisplayString: {
        auto* l = new QLabel(decl.text, parent);
        w = l;
        c->transparent_ = true;
        break;
    }
    case ControlKind::Sheet: {
        auto* t = new QTabWidget(parent);
        QObject::connect(t, &QTabWidget::currentChanged, t, newSelection);
        w = t;
        break;
    }
    case ControlKind::Tab: {
        // The tab's parent must be a Sheet control. Its page is a new Surface that later controls
        // can name as their container.
        Control& sheet = at(decl.parent);
        auto* tw = sheet.as<QTabWidget>();
        if (tw == nullptr) throw std::invalid_argument("a tab needs a sheet: " + decl.name);
        auto* page = new Surface(this, nullptr, false);
        tw->addTab(page, decl.text);
        surfaces_.push_back(page);
        w = page;
        break;
    }
    case ControlKind::List: {
        auto* t = new QTableWidget(parent);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->verticalHeader()->hide();
        // Tab (and Enter, which a form turns into Tab) leaves a list for
        // the next control, as it leaves any other; the arrow keys move
        // in it, and a cell being edited takes Tab itself.
        t->setTabKeyNavigation(false);
        QObject::connect(t, &QTableWidget::currentCellChanged, t, [this, num](int row, int, int prev, int) {
            // currentCellChanged also fires on a move to another column. For example, moving from
            // cell (2,0) to (2,1) posts nothing, while moving from row 2 to row 3 posts
            // NewSelection.
            if (row != prev) post({EventKind::NewSelection, num});
        });
        w = t;
        break;
    }
    case ControlKind::Combo:
    case ControlKind::DropCombo:
    case ControlKind::DropList: {
        auto* cb = new QComboBox(parent);
        cb->setEditable(decl.kind != ControlKind::DropList);
        if (cb->isEditable()) {
            cb->setInsertPolicy(QComboBox::NoInsert);
            // What is typed is reported as an entry's text is: when the user
            // leaves it changed, and again after it was refused.
            cb->setLineEdit(new EntryEdit(QString(), cb, accepted));
        }
        // Items are given as one string split on "|". For example, "Red|Green" gives two items,
        // and empty text gives none.
        if (!decl.text.isEmpty()) cb->addItems(decl.text.split('|'));
        c->dropRows_ = decl.kind == ControlKind::Combo ? 0 : 10;
        QObject::connect(cb, &QComboBox::activated, cb, accepted);
        // activated comes only from the user, while currentIndexChanged also fires on program
        // changes. A single user pick can therefore post both Accepted and NewSelection.
        QObject::connect(cb, &QComboBox::currentIndexChanged, cb, newSelection);
        w = cb;
        break;
    }
    case ControlKind::SpinBox: {
        auto* sb = new QDoubleSpinBox(parent);
        sb->setDecimals(0);
        // A double spin box with no decimals holds whole numbers beyond the range of int, up to
        // plus or minus 1e12.
        sb->setRange(-1e12, 1e12);
        QObject::connect(sb, &QDoubleSpinBox::editingFinished, sb, accepted);
        QObject::connect(sb, &QDoubleSpinBox::valueChanged, sb, newSelection);
        w = sb;
        break;
    }
    case ControlKind::MultiLineText: {
        auto* t = new QPlainTextEdit(decl.text, parent);
        // Tab moves the focus instead of typing a tab, so the edit keeps the window's tab order.
        t->setTabChangesFocus(true);
        w = t;
        break;
    }
    case ControlKind::CheckBox: {
        auto* b = new QCheckBox(decl.text, parent);
        QObject::connect(b, &QCheckBox::clicked, b, accepted);
        w = b;
        break;
    }
    case ControlKind::RadioButton: {
        auto* b = new QRadioButton(decl.text, parent);
        QObject::connect(b, &QRadioButton::clicked, b, accepted);
        w = b;
        break;
    }
    case ControlKind::OptionGroup:
    case ControlKind::GroupBox: {
        auto* g = new QGroupBox(decl.text, parent);
        w = g;
        break;
    }
    case ControlKind::Button: {
        auto* b = new QPushButton(decl.text, parent);
        // Without this, a focused push button in a dialog would become the default one and take
        // Enter.
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, b, accepted);
        w = b;
        break;
    }
    case ControlKind::ProgressBar: {
        auto* p = new QProgressBar(parent);
        p->setRange(0, 100);
        p->setValue(0);
        w = p;
        break;
    }
    case ControlKind::Picture: {
        auto* l = new QLabel(parent);
        l->setScaledContents(true);
        w = l;
        break;
    }
    case ControlKind::Region: {
        w = new QWidget(parent);
        break;
    }
    case ControlKind::MenuBar:
    case ControlKind::Toolbar: {
        // The frame places these itself; here they are plain holders.
        if (decl.kind == ControlKind::Toolbar) {
            auto* tb = new QToolBar(decl.text, parent);
            // Without a main window, the toolbar stays a child of its container and nothing docks
            // it.
            if (main_ != nullptr) main_->addToolBar(tb);
            w = tb;
        } else if (main_ != nullptr) {
            w = main_->menuBar();
        } else {
            w = new QWidget(parent);
        }
        break;
    }
    case ControlKind::Menu: {
        QMenu* m = nullptr;
        if (decl.parent != 0) {
            // A submenu's parent must be a Menu control. Other parents throw, including one with
            // no widget.
            auto* up = qobject_cast<QMenu*>(at(decl.parent).widget());
            if (up == nullptr) throw std::invalid_argument("a submenu needs a menu: " + decl.name);
            m = up->addMenu(decl.text);
        } else if (main_ != nullptr) {
            m = main_->menuBar()->addMenu(decl.text);
        } else {
            m = new QMenu(decl.text, surface_);
        }
        // The menu's own action is kept so the menu entry can be found through the control like
        // any other action.
        c->action_ = m->menuAction();
        w = m;
        break;
    }
    case ControlKind::MenuItem:
    case ControlKind::ToolbarButton: {
        QObject* owner = surface_;
        if (decl.parent != 0) {
            Control& p = at(decl.parent);
            // A parent without a widget, or parent 0, leaves the action owned by the surface and
            // added to no menu or toolbar.
            if (p.widget() != nullptr) owner = p.widget();
        }
        auto* a = new QAction(decl.text, owner);
        if (auto* m = qobject_cast<QMenu*>(owner))
            m->addAction(a);
        else if (auto* tb = qobject_cast<QToolBar*>(owner))
            tb->addAction(a);
        QObject::connect(a, &QAction::triggered, a, accepted);
        c->action_ = a;
        // w stays null, so this control has no widget and is skipped by the widget steps below and
        // by the tab order.
        break;
    }
    }
    if (w != nullptr) {
        // This property lets controlOf map a widget back to its control number.
        w->setProperty(kControlProp, num);
        // A null rect keeps Qt's own geometry. Frame-placed kinds and tab pages are never given a
        // rect.
        if (decl.kind != ControlKind::Tab && decl.kind != ControlKind::Menu && decl.kind != ControlKind::MenuBar &&
            decl.kind != ControlKind::Toolbar && !decl.rect.isNull())
            w->setGeometry(decl.rect);
        if (decl.kind == ControlKind::Prompt || decl.kind == ControlKind::FixedText ||
            decl.kind == ControlKind::DisplayString || decl.kind == ControlKind::Picture ||
            decl.kind == ControlKind::GroupBox || decl.kind == ControlKind::OptionGroup ||
            decl.kind == ControlKind::ProgressBar || decl.kind == ControlKind::Region)
            w->setFocusPolicy(Qt::NoFocus);
        // Qt does not show children added to a parent that is already visible, so controls added
        // after the window opens must be shown here.
        if (parent != nullptr && surface_ != nullptr && surface_->isVisible()) w->show();
    }
    if (decl.dropRows >= 0) c->dropRows_ = decl.dropRows;
    // A prompt names the control declared right after it: its "&" key
    // moves the focus there. A prompt before a display (a code shown, not
    // typed) names it too, so its "&" is drawn as the key's underline and
    // never as a literal "&".
    if (w != nullptr && !order_.empty() && order_.back()->kind() == ControlKind::Prompt) {
        // Only the control just before this one in order_ is checked. A prompt that already has a
        // buddy keeps it.
        if (auto* label = order_.back()->as<QLabel>(); label != nullptr && label->buddy() == nullptr)
            label->setBuddy(w);
    }
    c->widget_ = w;
    Control* raw = c.get();
    // controls_ owns each control, while order_ holds raw pointers to the same objects.
    controls_[num] = std::move(c);
    order_.push_back(raw);
    return *raw;
}

// The listed numbers come first, in the given order, with unknown numbers and repeats dropped.
// Every other control keeps its relative place after them. For example, order [1,2,3,4] with
// numbers [3,9,1,3] becomes [3,1,2,4].
void Window::setControlOrder(const std::vector<int>& numbers) {
    std::vector<Control*> front;
    for (int n : numbers)
        if (Control* c = control(n); c != nullptr && std::find(front.begin(), front.end(), c) == front.end())
            front.push_back(c);
    std::vector<Control*> rest;
    for (Control* c : order_)
        if (std::find(front.begin(), front.end(), c) == front.end()) rest.push_back(c);
    order_ = front;
    order_.insert(order_.end(), rest.begin(), rest.end());
    QWidget* prev = nullptr;
    for (Control* c : order_) {
        QWidget* w = c->widget();
        // Widgetless controls, controls that take no focus and tab pages are skipped, so Tab moves
        // only between controls that can hold the focus.
        if (w == nullptr || w->focusPolicy() == Qt::NoFocus || c->kind() == ControlKind::Tab) continue;
        if (prev != nullptr) QWidget::setTabOrder(prev, w);
        prev = w;
    }
}

Control* Window::control(int number) {
    auto it = controls_.find(number);
    return it == controls_.end() ? nullptr : it->second.get();
}

Control* Window::control(const std::string& name) {
    // This is a linear search, and the first control in the current order with that name wins.
    for (Control* c : order_)
        if (c->name() == name) return c;
    return nullptr;
}

Control& Window::at(int number) {
    Control* c = control(number);
    if (c == nullptr) throw std::out_of_range("no control " + std::to_string(number));
    return *c;
}

int Window::numberOf(const std::string& name) const {
    for (Control* c : order_)
        if (c->name() == name) return c->number();
    return 0;
}

Control* Window::controlOf(const QWidget* w) {
    // The search climbs from the widget through its parents, so an inner widget such as a combo's
    // line edit resolves to its combo. It stops at the surface so it never reaches another
    // window's controls.
    for (const QWidget* p = w; p != nullptr; p = p->parentWidget()) {
        QVariant v = p->property(kControlProp);
        if (v.isValid()) {
            Control* c = control(v.toInt());
            // The widget must be the control's own widget, not merely one that carries its number.
            if (c != nullptr && c->widget() == p) return c;
        }
        if (p == surface_) break;
    }
    return nullptr;
}

Control* Window::focusedControl() {
    QWidget* f = QApplication::focusWidget();
    if (f == nullptr || surface_ == nullptr) return nullptr;
    // Focus outside this window's surface gives no control, even if another window has it.
    if (f != surface_ && !surface_->isAncestorOf(f)) return nullptr;
    return controlOf(f);
}

}  // namespace tv::ui
