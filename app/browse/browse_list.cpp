// The list's set-up: its view, columns and orders, the table and its thumb
// on the window, the cells of the page as shown, the sort orders and the
// column-header sort; select mode's hand-over when the window closes.
#include "app/browse/browse_list.h"

#include <algorithm>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QWheelEvent>

#include "app/browse/column_fit.h"
#include "app/browse/message_box.h"
#include "data/thread_table_set.h"
#include "platform/ui/colors.h"
#include "platform/ui/list_columns.h"

namespace tv::app {

using ui::EventKind;
using ui::WindowEvent;

namespace {

// List format widths are in the layout's units; these many pixels each.
constexpr double kPixelsPerUnit = 1.5;
// Each indent unit of a column becomes two pixels, both in the cell's size hint and in the shift
// of its painted text; an indent of 3 takes 6 pixels.
constexpr int kPixelsPerIndent = 2;

// Where a cell keeps its selected colours (the list's own when absent).
constexpr int kSelectedForegroundRole = Qt::UserRole + 1;
constexpr int kSelectedBackgroundRole = Qt::UserRole + 2;

// Rounds to the nearest pixel: 10 units give 15.0 + 0.5, so 15 pixels; 7 units give 10.5 + 0.5 =
// 11.0, so 11.
int px(int units) { return static_cast<int>(units * kPixelsPerUnit + 0.5); }

// Decimal shares the right alignment. Left, and any value not listed, ends at the left, and every
// result is vertically centred.
Qt::Alignment alignmentOf(list::Align a) {
    switch (a) {
    case list::Align::Right:
    case list::Align::Decimal: return Qt::AlignRight | Qt::AlignVCenter;
    case list::Align::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
    case list::Align::Left: break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// Draws a column's indent and its right border; the rest is Qt's.
class ColumnDelegate : public QStyledItemDelegate {
public:
    // Keeps a reference, not a copy, and reads the columns at each hint and paint, so the
    // referenced format must outlive this delegate.
    ColumnDelegate(const list::ListFormat& f, QObject* parent) : QStyledItemDelegate(parent), format_(f) {}
    // A cell needs its indent beside its text.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // A column beyond the format's count gets Qt's plain hint and, in paint, Qt's plain
        // drawing.
        if (index.column() < format_.columnCount())
            s.rwidth() += format_.columns()[static_cast<std::size_t>(index.column())].indent * kPixelsPerIndent;
        return s;
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.column() >= format_.columnCount()) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        const list::ListColumn& c = format_.columns()[static_cast<std::size_t>(index.column())];
        QStyleOptionViewItem o = option;
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        // A selected cell takes its background from the selected-background role, any other cell
        // from Qt::BackgroundRole. It is filled over the whole cell before Qt draws, so the indent
        // gap is coloured too.
        const QVariant bg = index.data(selected ? kSelectedBackgroundRole : Qt::BackgroundRole);
        if (bg.isValid()) p->fillRect(option.rect, bg.value<QBrush>());
        if (selected) {
            // Setting Highlight and HighlightedText makes Qt's own selected drawing use the cell's
            // colours; without them the style's selection colours show.
            if (bg.isValid()) o.palette.setBrush(QPalette::Highlight, bg.value<QBrush>());
            const QVariant fg = index.data(kSelectedForegroundRole);
            if (fg.isValid()) o.palette.setBrush(QPalette::HighlightedText, fg.value<QBrush>());
        }
        // The indent shrinks the text rectangle on the aligned side only: right and decimal lose
        // it on the right, left on the left, centred cells not at all. An indent of 2 moves the
        // text 4 pixels.
        const int indent = c.indent * kPixelsPerIndent;
        if (c.align == list::Align::Right || c.align == list::Align::Decimal)
            o.rect.setRight(o.rect.right() - indent);
        else if (c.align == list::Align::Left)
            o.rect.setLeft(o.rect.left() + indent);
        QStyledItemDelegate::paint(p, o, index);
        // The border is drawn on the unshrunk option.rect, so it sits on the cell's true right
        // edge. save/restore keeps this pen from reaching later painting.
        if (c.rightBorder) {
            p->save();
            p->setPen(QColor(0x80, 0x80, 0x80));
            p->drawLine(option.rect.topRight(), option.rect.bottomRight());
            p->restore();
        }
    }

private:
    const list::ListFormat& format_;
};

// These six keys are taken from the table by ListInput and posted to the list as ListKey events.
bool isMovingKey(int key) {
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: return true;
    default: return false;
    }
}

// The list's own input: the moving keys reach the list's thread instead of
// moving inside the page, and the thumb follows the table's size.
class ListInput : public QObject {
public:
    // Parented to the table, so it goes with it. The bar it places is the list's own thumb, not
    // the table's scroll bar.
    ListInput(ui::Window& w, int control, QTableWidget* table, QScrollBar* bar)
        : QObject(table), window_(w), control_(control), table_(table), bar_(bar) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        // On the viewport only the wheel is handled, and every wheel event is consumed, even one
        // with no vertical delta, so the table never scrolls its page itself. Each event posts a
        // single step: a negative delta posts Down, a positive one Up.
        if (o == table_->viewport()) {
            if (e->type() != QEvent::Wheel) return false;
            // The page holds only what is shown: the wheel moves through the view.
            const int dy = static_cast<QWheelEvent*>(e)->angleDelta().y();
            if (dy != 0)
                window_.post(
                    WindowEvent{EventKind::ListKey, control_, ui::keyCode(dy < 0 ? Qt::Key_Down : Qt::Key_Up)});
            return true;
        }
        // Events of any other watched object pass untouched.
        if (o != table_) return false;
        if (e->type() == QEvent::KeyPress) {
            auto* ke = static_cast<QKeyEvent*>(e);
            // Keys other than the moving ones reach the table as usual.
            if (!isMovingKey(ke->key())) return false;
            window_.post(WindowEvent{EventKind::ListKey, control_, ui::keyCode(ke->key(), ke->modifiers())});
            return true;
        }
        // The release of a moving key is swallowed like its press; other releases pass.
        if (e->type() == QEvent::KeyRelease) return isMovingKey(static_cast<QKeyEvent*>(e)->key());
        // The bar is placed again on each of these, and false is still returned, so the table
        // handles its own resize, show and layout.
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show || e->type() == QEvent::LayoutRequest) {
            placeBar();
            if (e->type() == QEvent::Resize) {
                // The table places its own scroll bar after this event: the
                // thumb follows once it has.
                QTimer::singleShot(0, this, [this] { placeBar(); });
                // A resize also posts a kTagResized User event to the list's own control, so the
                // list can react once the event loop runs.
                WindowEvent ev{EventKind::User, control_};
                ev.key = BrowseList::kTagResized;
                window_.post(ev);
            }
        }
        return false;
    }
    // Puts the thumb exactly over the widget holding the table's vertical scroll bar. When that
    // holder is the table itself or has no valid geometry yet, it takes the style's scroll bar
    // width inside the frame instead. For example, width 400, frame 1 and extent 16 give x 383, y
    // 1, width 16 and height minus 2. raise keeps the thumb above the table's bar.
    void placeBar() {
        QWidget* holder = table_->verticalScrollBar()->parentWidget();
        QRect r = holder != nullptr && holder != table_ ? holder->geometry() : QRect();
        if (!r.isValid()) {
            const int w = table_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
            const int f = table_->frameWidth();
            r = QRect(table_->width() - f - w, f, w, table_->height() - 2 * f);
        }
        bar_->setGeometry(r);
        bar_->raise();
    }

private:
    ui::Window& window_;
    int control_;
    QTableWidget* table_;
    QScrollBar* bar_;
};

}  // namespace

// setup_ is declared before search_, so it has already been moved in when search_ reads
// findColumns.
BrowseList::BrowseList(WindowController& controller, BrowseListSetup setup)
    : controller_(controller), setup_(std::move(setup)), search_(setup_.findColumns) {}

BrowseList::~BrowseList() = default;

// These reach tables_, which only SetUpView sets; they need it to have run.
data::TableGateway& BrowseList::Gateway() const { return tables_->gateway(setup_.primary); }
data::TableRelations& BrowseList::Relations() const { return tables_->relations(setup_.primary); }
Record& BrowseList::Primary() const { return tables_->buffer(setup_.primary); }

// ---------------------------------------------------------------- set-up

bool BrowseList::SetUpView(data::ThreadTableSet& tables) {
    tables_ = &tables;
    // The view reads through the table set's connection, and tsv_ ties that view to the set's
    // tables. Joins are added only after the primary table is accepted.
    view_ = std::make_unique<view::ViewCursor>(tables.connection());
    tsv_ = std::make_unique<data::TableSetView>(*view_, tables);
    if (!tsv_->setPrimary(setup_.primary)) return false;
    for (const BrowseJoin& j : setup_.joins) tsv_->join(j.table, j.key, j.links, j.kind);

    list::ListFormatError fe;
    // A format that does not parse is reported, and set-up goes on with format_ as it was.
    if (auto f = list::ListFormat::parse(setup_.format, &fe)) {
        format_ = std::move(*f);
    } else {
        ShowMessage("Error", fe.describe(), MessageIcon::None);
    }
    std::vector<list::SortColumn> sortColumns;
    // -1 in both vectors marks a column whose value is not a stored field: it is computed, or its
    // field was not found in the view.
    columnTable_.assign(setup_.columns.size(), -1);
    columnField_.assign(setup_.columns.size(), -1);
    for (std::size_t i = 0; i < setup_.columns.size(); ++i) {
        const BrowseColumn& c = setup_.columns[i];
        list::SortColumn sc{c.field, false, false};
        const int column = static_cast<int>(i);
        // A computed column is added to the view; it is widened only when a widest value was
        // given, and it stays unsortable in the header sort.
        if (c.compute) {
            view_->addComputed(c.field, c.compute);
            if (c.widest) format_.widenToShow(column, *c.widest);
        } else if (int t = -1, f = -1; view_->findField(c.field, t, f)) {
            columnTable_[i] = t;
            columnField_[i] = f;
            const FieldSpec& held = view_->buffer(t).layout().field(f);
            sc.sortable = true;
            sc.noCase = held.type == FieldType::String;
            // A number shows whole whatever its field holds (a quantity, a
            // cost, an article number, a folio, a code), however narrow the
            // picture it was designed with.
            format_.widenToShow(column, largestHeld(held));
        }
        // One sort column per setup column, in order, so header-sort column numbers match the
        // list's columns. A field found neither way stays unsortable.
        sortColumns.push_back(sc);
    }
    headerSort_ = list::ColumnHeaderSort(std::move(sortColumns));
    // A filter the view refuses is reported, and set-up continues.
    if (!setup_.filter.empty()) {
        expr::ExprError err;
        if (!view_->setFilter(setup_.filter, &err)) ShowMessage("Error", err.message, MessageIcon::None);
    }

    const data::TableDecl& d = data::decl(setup_.primary);
    for (const BrowseOrderSetup& os : setup_.orders) {
        // Each order starts as record order with no free field and a text step; the setup's key
        // and field then replace these.
        Order o{os, view::ViewCursor::kRecordOrder, -1, false, list::TextScrollStep(), {}, {}, false};
        if (!os.key.empty()) o.key = d.keyIndex(os.key);
        // A blank key, or one keyIndex does not find (a negative index), falls back to record
        // order.
        if (o.key < 0) o.key = view::ViewCursor::kRecordOrder;
        o.freeField = d.fieldIndex(os.locatorField);
        // Numeric only when the free field exists and is neither String nor Memo; this choice sets
        // up both locators.
        o.numeric = o.freeField >= 0 && d.layout->field(o.freeField).type != FieldType::String &&
                    d.layout->field(o.freeField).type != FieldType::Memo;
        switch (os.step) {
        case ScrollStepKind::Text: o.step = list::TextScrollStep(os.descending, true); break;
        case ScrollStepKind::Integer: o.step = list::IntegerScrollStep(os.descending); break;
        case ScrollStepKind::Float: {
            // A float step takes the free field's decimal places, or 2 when the order has no free
            // field.
            const int places = o.freeField >= 0 ? d.layout->field(o.freeField).places : 2;
            o.step = list::FloatScrollStep(places, os.descending);
            break;
        }
        }
        // Both locators are set up alike; the order's LocatorKind decides which one typing uses.
        const list::LocatorField lf{o.numeric, os.descending, true};
        o.stepLocator.setUp(lf);
        o.entryLocator.setUp(lf);
        orders_.push_back(std::move(o));
    }
    // With no declared order, a single record-order order keeps order numbers 1..size valid for
    // SelectSortOrder.
    if (orders_.empty()) {
        Order o{BrowseOrderSetup{}, view::ViewCursor::kRecordOrder, -1, false, list::TextScrollStep(), {}, {}, false};
        orders_.push_back(std::move(o));
    }

    // The list's controls (insert, change and delete only outside view mode).
    const bool viewOnly = controller_.REQUEST == kView;
    // In view mode the insert, change and delete controls keep their prior values (0 unless set
    // elsewhere), so those buttons are not bound.
    if (!viewOnly) {
        INSERTCONTROL = setup_.buttons.insert;
        CHANGECONTROL = setup_.buttons.change;
        DELETECONTROL = setup_.buttons.del;
    }
    VIEWCONTROL = setup_.buttons.view;
    SELECTCONTROL = setup_.buttons.select;
    PRINTCONTROL = setup_.buttons.print;
    QUERYCONTROL = setup_.buttons.query;
    PRINTPROCEDURE = setup_.printProcedure;
    HIDESELECT = setup_.buttons.hideSelect ? 1 : 0;

    // In select mode the caller's primary buffer is saved before the list moves through records;
    // FinishPick restores it or hands over the choice.
    if (picking()) pick_.save(Primary());
    return true;
}

void BrowseList::SetUpControl() {
    ui::Control& c = Win().at(setup_.listControl);
    table_ = c.as<QTableWidget>();
    // A control that is not a table gets no columns, thumb, input filter or first page. table_
    // stays null, which later code checks.
    if (table_ == nullptr) return;
    c.setReportsKeys(true);
    const auto& cols = format_.columns();
    table_->setColumnCount(static_cast<int>(cols.size()));
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The delegate is parented to the table and refers to format_, which is not changed after this
    // point here.
    table_->setItemDelegate(new ColumnDelegate(format_, table_));
    QHeaderView* h = table_->horizontalHeader();
    h->setHighlightSections(false);
    h->setSectionsClickable(true);
    h->setMinimumSectionSize(4);
    std::vector<int> designed, indent;
    bool anyHeader = false;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const list::ListColumn& col = cols[i];
        std::string text = col.header;
        if (col.group >= 0) {
            const list::ListGroup& g = format_.groups()[static_cast<std::size_t>(col.group)];
            // The group's header stands over its columns' own, once: over
            // the first of them (the others keep the line, so their own
            // headers stay level).
            const bool first = i == 0 || cols[i - 1].group != col.group;
            // A group's header goes before a newline over its first column only; the following
            // columns get an empty line there. With group "Totals" over A and B, the headers are
            // "Totals\nA" and "\nB".
            text = (first ? g.header : std::string()) + "\n" + col.header;
            anyHeader = anyHeader || !g.header.empty();
        }
        // The header row shows only when some column or group header is not empty.
        anyHeader = anyHeader || !col.header.empty();
        auto* item = new QTableWidgetItem(QString::fromStdString(text));
        item->setTextAlignment(alignmentOf(col.headerAlign));
        // A number or a date shows whole, whatever its value.
        if (col.picture && (col.picture->kind() == Picture::Kind::Number || col.picture->kind() == Picture::Kind::Date))
            item->setData(ui::kEveryTextWholeRole, true);
        table_->setHorizontalHeaderItem(static_cast<int>(i), item);
        // Only resizable columns can be dragged wider or narrower; the others stay Fixed.
        h->setSectionResizeMode(static_cast<int>(i), col.resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
        // Designed widths in pixels through px: a width of 40 units gives 60 pixels.
        designed.push_back(px(col.width));
        indent.push_back(col.indent * kPixelsPerIndent);
    }
    h->setVisible(anyHeader);
    // The heading row is as tall as its tallest heading (a group's line over
    // a column's own), whatever size the header last guessed for itself.
    int headingHeight = 0;
    for (int i = 0; i < table_->columnCount(); ++i)
        headingHeight = std::max(headingHeight, ui::headingHeightNeed(*table_, i));
    h->setMinimumHeight(headingHeight);
    // The last column runs to the list's right edge, as the list control
    // draws it: its text is not cut off beside empty space.
    fit_ = new ColumnFit(*table_, format_, designed, indent);
    fit_->fit();
    ui::Window& w = Win();
    const int num = setup_.listControl;
    // The click is posted, not handled here, and comes back through TakeEvent with
    // kTagHeaderClick. Shift gives 1 and wins over Ctrl, Ctrl gives 2, none gives 0. The window is
    // captured by reference and the control number by value.
    QObject::connect(h, &QHeaderView::sectionClicked, table_, [&w, num](int section) {
        const Qt::KeyboardModifiers m = QApplication::keyboardModifiers();
        WindowEvent ev{EventKind::User, num};
        ev.key = kTagHeaderClick;
        ev.column = section;
        ev.value = (m & Qt::ShiftModifier) ? 1 : (m & Qt::ControlModifier) ? 2 : 0;
        w.post(ev);
    });

    // The thumb: the page holds only what is visible, so the bar is the
    // order's own (a thumb positioner), drawn over the table's.
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    bar_ = new QScrollBar(Qt::Vertical, table_);
    // The thumb has its own scale, 0..kThumbRange, not the table's rows; page step 10 and single
    // step 1 move it on that scale.
    bar_->setRange(0, list::kThumbRange);
    bar_->setPageStep(10);
    bar_->setSingleStep(1);
    QObject::connect(bar_, &QAbstractSlider::actionTriggered, table_, [this, &w, num](int action) {
        // Moves during a drag are not posted; the drag is posted once, at release, below. Each
        // other action (step, page) posts its action in row and the slider's position after that
        // action.
        if (action == QAbstractSlider::SliderMove) return;
        WindowEvent ev{EventKind::User, num};
        ev.key = kTagThumb;
        ev.row = action;
        ev.value = bar_->sliderPosition();
        w.post(ev);
    });
    QObject::connect(bar_, &QAbstractSlider::sliderReleased, table_, [this, &w, num] {
        WindowEvent ev{EventKind::User, num};
        ev.key = kTagThumb;
        ev.row = QAbstractSlider::SliderMove;
        ev.value = bar_->sliderPosition();
        w.post(ev);
    });
    // The same filter watches the table, for keys and geometry, and its viewport, for the wheel.
    // The first placeBar puts the thumb in place before it is shown.
    auto* input = new ListInput(w, num, table_, bar_);
    filter_ = input;
    table_->installEventFilter(input);
    table_->viewport()->installEventFilter(input);
    input->placeBar();
    bar_->show();

    // settingUp_ makes SelectSortOrder start from the first page and ShowLines skip
    // RefreshButtons; the buttons are then refreshed once, after the first page.
    settingUp_ = true;
    ResetOrder(true);
    settingUp_ = false;
    RefreshButtons();
}

void BrowseList::FinishPick(int response) {
    // A list whose start was refused (its window open elsewhere) was never
    // set up: it has nothing to hand over and no tables to touch.
    if (tables_ == nullptr) return;
    // pick_ decides from the response whether the choice is handed over, the caller's buffer is
    // put back, or nothing happens.
    switch (pick_.finish(Primary(), response)) {
    case list::SelectModeBuffer::Finish::RereadChosen: {
        // The caller gets the whole chosen record, read again by its key.
        if (const ListLine* l = selectedLine()) view_->reget(l->position);
        const data::TableDecl& d = data::decl(setup_.primary);
        // The primary key is tried first, then the first unique key. With neither, the buffer
        // stays as reget left it.
        int key = d.primaryKey();
        if (key < 0)
            for (std::size_t k = 0; k < d.keys.size(); ++k)
                if (d.keys[k].unique) {
                    key = static_cast<int>(k);
                    break;
                }
        if (key >= 0) Gateway().ReadByKey(key);
        break;
    }
    case list::SelectModeBuffer::Finish::Restored:
    case list::SelectModeBuffer::Finish::Nothing: break;
    }
}

// ---------------------------------------------------------------- pages

void BrowseList::ShowLines(int selected) {
    // RefillList fills lines_; the table then mirrors it row by row, reusing existing items.
    RefillList();
    if (table_ != nullptr) {
        // Table signals are blocked while cells and the current cell change, so filling raises no
        // selection events.
        QSignalBlocker quiet(table_);
        const auto& cols = format_.columns();
        const int rows = static_cast<int>(lines_.size());
        // The row count follows the lines, so rows left over from a longer page are dropped.
        table_->setRowCount(rows);
        for (int r = 0; r < rows; ++r) {
            const ListLine& l = lines_[static_cast<std::size_t>(r)];
            // Only as many cells as both the line's values and the format's columns allow are
            // written.
            for (std::size_t c = 0; c < l.values.size() && c < cols.size(); ++c) {
                QTableWidgetItem* item = table_->item(r, static_cast<int>(c));
                if (item == nullptr) {
                    item = new QTableWidgetItem();
                    table_->setItem(r, static_cast<int>(c), item);
                }
                item->setText(QString::fromStdString(list::formatCell(cols[c], l.values[c])));
                item->setTextAlignment(alignmentOf(cols[c].align));
                const list::CellColours& k = l.colours[c];
                // kNoColor gives a default brush or an invalid variant, so a reused item loses the
                // previous line's colours and the delegate falls back to the list's own.
                item->setBackground(k.background != ui::kNoColor ? QBrush(ui::fromBgr(k.background)) : QBrush());
                item->setForeground(k.foreground != ui::kNoColor ? QBrush(ui::fromBgr(k.foreground)) : QBrush());
                item->setData(kSelectedForegroundRole, k.selectedForeground != ui::kNoColor
                                                           ? QVariant(QBrush(ui::fromBgr(k.selectedForeground)))
                                                           : QVariant());
                item->setData(kSelectedBackgroundRole, k.selectedBackground != ui::kNoColor
                                                           ? QVariant(QBrush(ui::fromBgr(k.selectedBackground)))
                                                           : QVariant());
            }
        }
        // A unit's name, a 13-digit bar code or a code is read whole,
        // whatever its designed width, while the list has room for it.
        fit_->fit();
        // The requested row is clamped to the page: 25 on a 20-row page selects row 19, and a
        // negative row selects 0. An empty page sets no current cell.
        if (rows > 0) table_->setCurrentCell(std::clamp(selected, 0, rows - 1), 0);
        table_->viewport()->update();
    }
    // After the cells, the selected record is read, the thumb, dependents and buttons follow, and
    // a kept read error is shown last.
    ReadSelected();
    UpdateThumb();
    ReloadDependents();
    if (!settingUp_) RefreshButtons();
    ReportReadError();
}

// ---------------------------------------------------------------- orders

void BrowseList::ResetOrder(bool force) {
    const int count = static_cast<int>(orders_.size());
    int order = 1;
    // The tab index is 0-based and orderForTab receives it plus one. With no sheet, a control that
    // is not a tab widget, or a single order, the order is 1 or orderForTab's answer for tab 0.
    if (count > 1 && setup_.sheetControl != 0) {
        int tab = 0;
        if (ui::Control* sheet = Win().control(setup_.sheetControl))
            if (auto* tw = sheet->as<QTabWidget>()) tab = tw->currentIndex() + 1;
        order = list::orderForTab(tab, count);
    }
    // An unchanged order is selected again only when forced.
    if (force || order != order_) SelectSortOrder(order);
}

void BrowseList::ApplyRange(const Order& o) {
    // Ranges are cleared first so ranges of earlier orders do not pile up. A header relation takes
    // precedence over a field range.
    view_->clearRanges();
    if (o.setup.rangeHeader)
        tsv_->addRangeByRelation(*o.setup.rangeHeader);
    else if (!o.setup.rangeField.empty())
        tsv_->addRange(o.setup.rangeField, o.setup.rangeValue);
}

void BrowseList::SelectSortOrder(int order) {
    // Out-of-range orders are clamped: 0 gives 1, and one past the count gives the last.
    order = std::clamp(order, 1, static_cast<int>(orders_.size()));
    if (tracker_.select(order)) {
        // Another tab: the header sort is forgotten.
        headerSort_.clearColumnSort();
        view_->setStartOrder("");
        if (table_ != nullptr) table_->horizontalHeader()->setSortIndicatorShown(false);
    }
    // The selected record's position is taken before the order changes, so the same record stays
    // selected in the new order.
    const std::string keep = selectedLine() != nullptr ? selectedLine()->position : std::string();
    order_ = order;
    Order& o = orders_[static_cast<std::size_t>(order - 1)];
    view_->setOrder(o.key, o.setup.addedOrder);
    ApplyRange(o);
    // The entry locator starts empty, and so does its entry control's text.
    o.entryLocator.reset();
    if (o.setup.locatorEntry != 0)
        if (ui::Control* e = Win().control(o.setup.locatorEntry)) e->setText({});
    // The thumb's limits are set for the new order before any page is read from it.
    SetThumbLimits(o);
    if (settingUp_ || keep.empty())
        ResetFromStart();
    else
        LocatePosition(keep);
}

void BrowseList::HeaderClicked(int column, list::HeaderClick how) {
    // With the header sort turned off in the setup, clicks do nothing.
    if (!setup_.headerSort) return;
    std::optional<std::string> text = headerSort_.onHeaderClick(column, how);
    if (!text) return;
    // OnHeaderSorted.
    QHeaderView* h = table_ != nullptr ? table_->horizontalHeader() : nullptr;
    // This reaction drops the header sort entirely: start order cleared, indicator hidden, and the
    // tab's order applied again with force.
    if (list::reactToHeaderSort(*text) == list::HeaderSortReaction::RestoreLocatorAndResetOrder) {
        view_->setStartOrder("");
        if (h != nullptr) h->setSortIndicatorShown(false);
        ResetOrder(true);
        return;
    }
    expr::ExprError err;
    // A sort text the view refuses forgets the column sort, and the page stays as it is.
    if (!view_->setStartOrder(*text, &err)) {
        headerSort_.clearColumnSort();
        return;
    }
    if (h != nullptr) {
        // The indicator goes on the column of rank 0, ascending when its direction is unknown.
        // When no column has rank 0, the indicator keeps its previous state.
        for (int c = 0; c < format_.columnCount(); ++c)
            if (headerSort_.rank(c) == 0) {
                h->setSortIndicatorShown(true);
                h->setSortIndicator(
                    c, headerSort_.descending(c).value_or(false) ? Qt::DescendingOrder : Qt::AscendingOrder);
            }
    }
    // As in SelectSortOrder, the selected record is kept under the new sort when there is one.
    const std::string keep = selectedLine() != nullptr ? selectedLine()->position : std::string();
    if (keep.empty())
        ResetFromStart();
    else
        LocatePosition(keep);
}

}  // namespace tv::app
