// The list's page: reading the rows of the visible page from the view
// around an anchor, and where a read fails for another reason than the end
// of the records, saying so with the table layer's message; moving through
// the view by row, page, thumb and locator; the selected row read again.
#include "app/browse/browse_list.h"

#include <algorithm>

#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

#include "data/thread_table_set.h"

namespace tv::app {

using list::ListMove;

// Only the first failing status is held; later ones are dropped until ReportReadError hands it on,
// so one report stands for all the reads of a move even when several of them fail.
void BrowseList::NoteReadError(const storage::Status& st) {
    // The end of the records is no error; anything else (a damaged page,
    // an I/O error) is, and the list must not look as if it held no more.
    if (st.ok() || st.code == storage::kRecordNotAvailable || readError_) return;
    readError_ = st;
}

// The held error is cleared before it is reported, so the next move starts with none held.
void BrowseList::ReportReadError() {
    if (!readError_) return;
    const storage::Status st = *readError_;
    readError_.reset();
    Gateway().report(data::kMsgRead, st);
}

// Only whole rows count, and the row height is kept at 1 or more so the division cannot be by
// zero: a viewport of 205 px with rows of 20 px gives 10, and a viewport lower than one row still
// gives 1.
int BrowseList::pageSize() const {
    if (table_ == nullptr) return 1;
    const int rowHeight = std::max(1, table_->verticalHeader()->defaultSectionSize());
    const int h = table_->viewport()->height();
    return std::max(1, h / rowHeight);
}

// Returns -1 only when there is no table or no line; a current row outside the lines, such as -1
// when the table has none current, falls back to 0, so a non-empty list always has a selected
// line.
int BrowseList::selectedRow() const {
    if (table_ == nullptr || lines_.empty()) return -1;
    const int r = table_->currentRow();
    return r >= 0 && r < static_cast<int>(lines_.size()) ? r : 0;
}

// The pointer is into lines_ and holds only until lines_ is next changed.
const ListLine* BrowseList::selectedLine() const {
    const int r = selectedRow();
    return r < 0 ? nullptr : &lines_[static_cast<std::size_t>(r)];
}

// Builds one screen line from the view's current record: a column mapped to a table buffer takes
// that field, otherwise a computed column asks the view, otherwise a bound field is looked up; a
// value none of these yields stays default.
ListLine BrowseList::FillListLine() {
    ListLine l;
    const std::size_t n = setup_.columns.size();
    l.values.resize(n);
    l.colours.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const BrowseColumn& c = setup_.columns[i];
        if (columnTable_[i] >= 0) {
            l.values[i] = view_->buffer(columnTable_[i]).get(columnField_[i]);
        } else if (c.compute) {
            if (auto v = view_->computed(c.field)) l.values[i] = *v;
        } else if (auto v = tables_->lookupBoundField(c.field)) {
            l.values[i] = *v;
        }
    }
    // The position lets a page be read again around this line, and the row lets Move and
    // ReloadDependents tell one record from another.
    l.position = view_->position();
    l.row = view_->currentRow();
    return l;
}

// Only columns whose format asks for cell colours get the stripe, and only while stripes are on;
// every other cell's colours are cleared.
void BrowseList::RefillList() {
    // The stripes belong to the screen rows, not to the records.
    for (std::size_t p = 0; p < lines_.size(); ++p) {
        list::CellColours stripe = list::stripeColours(static_cast<int>(p) + 1);
        // Where the stripe pattern colours a row at all, its background is the list's own stripe
        // colour.
        if (stripe.background != ui::kNoColor) stripe.background = setup_.stripeColour;
        for (std::size_t c = 0; c < lines_[p].colours.size(); ++c) {
            const bool own = c < format_.columns().size() && format_.columns()[c].cellColours;
            lines_[p].colours[c] = own && setup_.stripes ? stripe : list::CellColours{};
        }
    }
}

// Returns up to n records read from pos in one direction, nearest first, so a backward read comes
// out bottom-up and callers reverse it; with n of 0 or less the view is not moved.
std::vector<ListLine> BrowseList::ReadLines(const std::string& pos, int n, bool forward) {
    std::vector<ListLine> out;
    if (n <= 0) return out;
    view::ViewCursor& v = *view_;
    v.setPosition(pos);
    // The first read returns the record at the position itself.
    storage::Status st = forward ? v.next() : v.previous();
    // The page is read only when that first step succeeds; st is passed to readPage to take its
    // status, so a failure in either step reaches NoteReadError.
    if (st.ok())
        v.readPage(
            n, forward, [&] { out.push_back(FillListLine()); }, &st);
    NoteReadError(st);
    return out;
}

// Builds the page with the anchor record on screenRow, or from the start when the anchor is empty.
// Example with n=10 and screenRow=3: 3 lines are read back, 6 ahead; if only 2 follow,
// missing=10-1-3-2=4 more are read back, and the anchor ends on row 7. Returns false, showing the
// end, when the anchor cannot be read.
bool BrowseList::ReadPageFrom(const std::string& anchorPosition, int screenRow) {
    const int n = pageSize();
    if (anchorPosition.empty())
        view_->reset();
    else
        view_->setPosition(anchorPosition);
    if (const storage::Status st = view_->next(); !st.ok()) {
        NoteReadError(st);
        ResetFromEnd();
        return false;
    }
    ListLine anchor = FillListLine();
    // With n=1 the anchor always goes to row 0.
    screenRow = std::clamp(screenRow, 0, n - 1);
    std::vector<ListLine> before = ReadLines(anchor.position, screenRow, false);
    // Fewer lines found before (near the start) leave more room after, so the anchor rises toward
    // the top.
    std::vector<ListLine> after = ReadLines(anchor.position, n - 1 - static_cast<int>(before.size()), true);
    // Near the end, the page is filled up from before.
    const int missing = n - 1 - static_cast<int>(before.size()) - static_cast<int>(after.size());
    if (missing > 0) {
        // Reading goes on from the farthest line already read back, so no record is read twice.
        const std::string& from = before.empty() ? anchor.position : before.back().position;
        std::vector<ListLine> more = ReadLines(from, missing, false);
        before.insert(before.end(), more.begin(), more.end());
    }
    lines_.clear();
    // before is nearest-first; reversing it puts the screen in top-down order.
    for (auto it = before.rbegin(); it != before.rend(); ++it) lines_.push_back(std::move(*it));
    const int selected = static_cast<int>(lines_.size());
    lines_.push_back(std::move(anchor));
    for (ListLine& l : after) lines_.push_back(std::move(l));
    ShowLines(selected);
    return true;
}

// The first page forward with its top line selected; a read error is only noted here.
void BrowseList::ResetFromStart() {
    view_->reset();
    lines_.clear();
    storage::Status st;
    view_->readPage(
        pageSize(), true, [this] { lines_.push_back(FillListLine()); }, &st);
    NoteReadError(st);
    ShowLines(0);
}

void BrowseList::ResetFromEnd() {
    view_->reset();
    std::vector<ListLine> back;
    storage::Status st;
    view_->readPage(
        pageSize(), false, [&] { back.push_back(FillListLine()); }, &st);
    NoteReadError(st);
    // The backward read is bottom-up; reversing it leaves the last record at the bottom, where it
    // is selected.
    lines_.assign(std::make_move_iterator(back.rbegin()), std::make_move_iterator(back.rend()));
    ShowLines(static_cast<int>(lines_.size()) - 1);
}

// Reads the page again after the records may have changed; a new read is started when there are no
// lines.
void BrowseList::ReloadInPlace() {
    if (lines_.empty()) {
        ResetFromStart();
        return;
    }
    const int sel = std::max(0, selectedRow());
    const std::string first = lines_.front().position;
    const std::string chosen = lines_[static_cast<std::size_t>(sel)].position;
    // The selected record keeps its screen row when it is still there.
    view_->setPosition(chosen);
    const storage::Status st = view_->next();
    NoteReadError(st);
    // A record at another position means the chosen one is no longer there, so the page is rebuilt
    // from the old top line with the selection on the same screen row, cut to the lines found.
    if (st.ok() && view_->position() == chosen) {
        ReadPageFrom(chosen, sel);
        return;
    }
    ReadPageFrom(first, 0);
    if (!lines_.empty()) SelectRow(std::min(sel, static_cast<int>(lines_.size()) - 1));
}

// An empty position means the view stands on no record, so the list starts over from the top.
void BrowseList::LocateCurrentRecord() {
    const std::string pos = view_->position();
    if (pos.empty()) {
        ResetFromStart();
        return;
    }
    ReadPageFrom(pos, std::max(0, selectedRow()));
}

// Returns false when the position is empty or the record there cannot be read.
bool BrowseList::LocatePosition(const std::string& position) {
    if (position.empty()) {
        ResetFromStart();
        return false;
    }
    return ReadPageFrom(position, std::max(0, selectedRow()));
}

bool BrowseList::LocateRow(int64_t row) {
    // Row 0 is refused, and a record read back with another row leaves the page as it was and
    // returns false.
    if (row == 0 || !view_->setPositionRow(row)) return false;
    if (!view_->next().ok() || view_->currentRow() != row) return false;
    LocateCurrentRecord();
    return true;
}

void BrowseList::SelectRow(int row) {
    if (table_ == nullptr || lines_.empty()) return;
    row = std::clamp(row, 0, static_cast<int>(lines_.size()) - 1);
    {
        // The table's signals stay quiet while the cell is set, so only the steps below follow the
        // new selection.
        QSignalBlocker quiet(table_);
        table_->setCurrentCell(row, 0);
    }
    // The record is read again first, so UpdateThumb takes the free field from the selected
    // record.
    ReadSelected();
    UpdateThumb();
    ReloadDependents();
}

bool BrowseList::ReadSelected() {
    const ListLine* l = selectedLine();
    if (l == nullptr) return false;
    // Reads the selected line's record again by its position; false without a selected line or
    // when that read fails.
    return view_->reget(l->position).ok();
}

void BrowseList::SelectedUnreadable(int request, const storage::Status& st) {
    // Gone (another station deleted it): refused as the table layer words a
    // record another station deleted; then the list shows what is stored.
    enum : int { kMsgChanged = 7, kMsgDelete = 13 };
    // Only a record that is gone gets the delete or change wording, chosen by the request; every
    // other status, and a gone record on any other request, uses the read message.
    const bool gone = st.code == storage::kRecordNotAvailable;
    const int message = !gone                             ? data::kMsgRead
                        : request == list::kRequestDelete ? kMsgDelete
                        : request == list::kRequestChange ? kMsgChanged
                                                          : data::kMsgRead;
    data::TableGateway& g = Gateway();
    g.recordError(message, st);
    g.ShowLastError();
    // Only a gone record reloads the page; on other errors the lines stay as they are.
    if (gone) ReloadInPlace();
}

// Returns whether the selected record's row changed, with 0 standing for no selection.
bool BrowseList::Move(ListMove move) {
    const int64_t before = selectedLine() != nullptr ? selectedLine()->row : 0;
    const int sel = selectedRow();
    const int n = pageSize();
    switch (move) {
    case ListMove::None: return false;
    case ListMove::First: ResetFromStart(); break;
    case ListMove::Last: ResetFromEnd(); break;
    case ListMove::NextRow: {
        if (lines_.empty()) return false;
        if (sel + 1 < static_cast<int>(lines_.size())) {
            SelectRow(sel + 1);
            break;
        }
        // On the bottom line one record past the last is read; finding none returns false before
        // ReportReadError, so a noted error stays held until a later move reports it.
        std::vector<ListLine> more = ReadLines(lines_.back().position, 1, true);
        if (more.empty()) return false;
        lines_.push_back(std::move(more.front()));
        // The top line is dropped so the page stays at n lines, and the new bottom line is
        // selected.
        if (static_cast<int>(lines_.size()) > n) lines_.erase(lines_.begin());
        ShowLines(static_cast<int>(lines_.size()) - 1);
        break;
    }
    case ListMove::PreviousRow: {
        if (lines_.empty()) return false;
        if (sel > 0) {
            SelectRow(sel - 1);
            break;
        }
        std::vector<ListLine> more = ReadLines(lines_.front().position, 1, false);
        if (more.empty()) return false;
        lines_.insert(lines_.begin(), std::move(more.front()));
        if (static_cast<int>(lines_.size()) > n) lines_.pop_back();
        ShowLines(0);
        break;
    }
    case ListMove::NextPage: {
        if (lines_.empty()) return false;
        std::vector<ListLine> more = ReadLines(lines_.back().position, n, true);
        if (more.empty()) {
            // With nothing further, the bottom line is selected instead.
            SelectRow(static_cast<int>(lines_.size()) - 1);
            break;
        }
        for (ListLine& l : more) lines_.push_back(std::move(l));
        if (static_cast<int>(lines_.size()) > n) lines_.erase(lines_.begin(), lines_.end() - n);
        ShowLines(sel);
        break;
    }
    case ListMove::PreviousPage: {
        if (lines_.empty()) return false;
        std::vector<ListLine> more = ReadLines(lines_.front().position, n, false);
        if (more.empty()) {
            SelectRow(0);
            break;
        }
        std::vector<ListLine> page;
        // The backward read is reversed to top-down and put above the current lines; only the top
        // n are kept.
        for (auto it = more.rbegin(); it != more.rend(); ++it) page.push_back(std::move(*it));
        for (ListLine& l : lines_) page.push_back(std::move(l));
        if (static_cast<int>(page.size()) > n) page.erase(page.begin() + n, page.end());
        lines_ = std::move(page);
        ShowLines(sel);
        break;
    }
    }
    // Each move that gets this far reports at most one read error.
    ReportReadError();
    const int64_t after = selectedLine() != nullptr ? selectedLine()->row : 0;
    return after != before;
}

void BrowseList::UpdateThumb() {
    // order_ counts orders from 1; 0 or less means no order and leaves the thumb as it is.
    if (bar_ == nullptr || order_ <= 0) return;
    Order& o = orders_[static_cast<std::size_t>(order_ - 1)];
    int t = 0;
    // An empty list or an order without a free field puts the thumb at 0.
    if (!lines_.empty() && o.freeField >= 0) {
        const Value v = Primary().get(o.freeField);
        if (auto* s = std::get_if<list::TextScrollStep>(&o.step)) {
            t = s->thumbFor(v.asText());
        } else if (auto* i = std::get_if<list::IntegerScrollStep>(&o.step)) {
            t = i->thumbFor(v.asNumber().toInt64());
        } else if (auto* f = std::get_if<list::FloatScrollStep>(&o.step)) {
            t = f->thumbFor(v.asNumber());
        }
    }
    // The bar's signals are blocked so that setting its value here raises none of them.
    QSignalBlocker quiet(bar_);
    bar_->setValue(t);
}

void BrowseList::SetThumbLimits(Order& o) {
    // Only number steps take limits: the first record (reset, next) gives the low value and the
    // last record (reset, previous) the high; a failed read leaves the limits unknown.
    if (o.freeField < 0 || std::holds_alternative<list::TextScrollStep>(o.step)) return;
    view_->reset();
    if (!view_->next().ok()) return;
    const Decimal low = Primary().number(o.freeField);
    view_->reset();
    if (!view_->previous().ok()) return;
    const Decimal high = Primary().number(o.freeField);
    if (auto* i = std::get_if<list::IntegerScrollStep>(&o.step))
        i->setLimits(low.toInt64(), high.toInt64());
    else if (auto* f = std::get_if<list::FloatScrollStep>(&o.step))
        f->setLimits(low, high);
    o.limitsKnown = true;
}

// The order's step turns the thumb position into a target: the first, the last, or a free-field
// value to page from.
void BrowseList::ThumbMoved(int position) {
    if (order_ <= 0) return;
    Order& o = orders_[static_cast<std::size_t>(order_ - 1)];
    list::ThumbTarget target;
    std::visit([&](auto& s) { target = s.valueAt(position); }, o.step);
    if (target.kind == list::ThumbTarget::Kind::First || o.freeField < 0) {
        ResetFromStart();
        return;
    }
    if (target.kind == list::ThumbTarget::Kind::Last) {
        ResetFromEnd();
        return;
    }
    PageFromFreeValue(o, target.value);
}

// ---------------------------------------------------------------- locators

void BrowseList::PageFromFreeValue(const Order& o, const Value& v) {
    // Puts the value into the free field and positions the view from the buffer; the next record
    // read from there tops the page, and when none follows the page shows the end.
    Primary().set(o.freeField, v);
    view_->setPositionFromBuffer();
    if (view_->next().ok())
        ReadPageFrom(view_->position(), 0);
    else
        ResetFromEnd();
}

// An entry locator passes the character to its entry control and focuses it; a step locator first
// moves one row, then decides from the new row's free value whether to page from a value.
void BrowseList::TypeCharacter(const std::string& ch) {
    if (order_ <= 0) return;
    Order& o = orders_[static_cast<std::size_t>(order_ - 1)];
    if (o.freeField < 0 || o.setup.locator == LocatorKind::None) return;
    if (o.setup.locator == LocatorKind::Entry) {
        if (!o.entryLocator.accepts(ch)) return;
        list::LocatorDecision d = o.entryLocator.onListChar(ch);
        if (ui::Control* e = Win().control(o.setup.locatorEntry)) {
            e->setText(QString::fromStdString(d.text));
            e->focus();
        }
        return;
    }
    if (!o.stepLocator.accepts(ch)) return;
    Move(ListMove::NextRow);
    Value rowValue;
    const Value* rv = nullptr;
    // Without a selected line the locator gets no row value.
    if (selectedLine() != nullptr) {
        rowValue = Primary().get(o.freeField);
        rv = &rowValue;
    }
    list::LocatorDecision d = o.stepLocator.onChar(ch, rv);
    if (d.kind != list::LocatorDecision::Kind::Reposition) return;
    PageFromFreeValue(o, d.value);
}

void BrowseList::ReloadDependents() {
    // The lines follow the selected header record; the same record keeps
    // its lines where they were.
    const int64_t row = selectedLine() != nullptr ? selectedLine()->row : 0;
    // dependentsRow_ holds the last header row shown; the dependent lists start over only when the
    // selected row differs, with 0 standing for none.
    if (row == dependentsRow_) return;
    dependentsRow_ = row;
    for (BrowseList* d : setup_.dependents)
        if (d != nullptr && d->table_ != nullptr) d->ResetFromStart();
}

}  // namespace tv::app
