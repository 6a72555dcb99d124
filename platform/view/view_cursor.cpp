// ViewCursor: its tables, names and computed values, its order, ranges and
// filters as set. The SQL they make is in view_cursor_sql.cpp, reading in
// view_cursor_read.cpp, positions in view_cursor_position.cpp.
#include "platform/view/view_cursor_p.h"

#include <algorithm>

#include "platform/expr/order.h"
#include "platform/types/text.h"

namespace tv::view {

using storage::quoteId;

// Slot 0 of filters_ is the standard filter from the start and is only ever replaced, never
// removed, so setFilter can write *filters_[0] and the named-filter search can begin one past it.
ViewCursor::ViewCursor(storage::Connection& connection)
    : conn_(connection), names_(new Names(*this)), batch_(connection.dialect()) {
    filters_.push_back(std::make_unique<Filter>());
}

ViewCursor::~ViewCursor() { release(); }

// at() throws std::out_of_range for an index that is not a table of the view.
Record& ViewCursor::buffer(int table) const { return *tables_.at(static_cast<size_t>(table))->buf; }

// Leaves dialect, key, sources and alias at their defaults; setPrimary and addJoin fill what they
// need right after. The scratch record shares the buffer's layout, so any field index of the
// buffer is valid in it.
std::unique_ptr<ViewCursor::Table> ViewCursor::makeTable(std::shared_ptr<const storage::TableDef> def, Record& buffer,
                                                         storage::Table* watch) {
    auto t = std::make_unique<Table>();
    t->def = std::move(def);
    t->buf = &buffer;
    t->scratch = std::make_unique<Record>(buffer.layoutPtr());
    t->watch = watch;
    t->tableQ = quoteId(t->def->table);
    storage::ColumnMap map = storage::columnMap(*t->def);
    t->cols = std::move(map.cols);
    t->kinds = std::move(map.kinds);
    t->scale = std::move(map.scale);
    t->places = std::move(map.places);
    return t;
}

// Starts the view over: joins, key, both order texts and ranges are dropped, while filters and
// computed values stay and are recompiled against the new tables. Always returns 0, the primary's
// index.
int ViewCursor::setPrimary(std::shared_ptr<const storage::TableDef> def, Record& buffer, storage::Table* watch) {
    release();
    tables_.clear();
    tables_.push_back(makeTable(std::move(def), buffer, watch));
    tables_.back()->dialect = &conn_.dialect();
    key_ = kRecordOrder;
    addedOrder_.clear();
    startOrder_.clear();
    ranges_.clear();
    structureChanged();
    rebuildOrder();
    reset();
    return 0;
}

int ViewCursor::addJoin(std::shared_ptr<const storage::TableDef> def, Record& buffer, int key,
                        std::vector<Source> sources, JoinKind kind, storage::Table* watch) {
    // Refused with -1 when there is no primary yet, the key is not one of the joined table's, or a
    // source names a table not yet in the view, so a join reads only from tables before it.
    if (tables_.empty() || key < 0 || key >= static_cast<int>(def->keys.size())) return -1;
    for (const Source& s : sources)
        if (s.table < 0 || s.table >= static_cast<int>(tables_.size())) return -1;
    std::unique_ptr<Table> t = makeTable(std::move(def), buffer, watch);
    t->dialect = &conn_.dialect();
    t->key = key;
    t->sources = std::move(sources);
    t->kind = kind;
    // The alias is the index the table is about to get: the first join is "j1", the second "j2".
    t->alias = "j" + std::to_string(tables_.size());
    tables_.push_back(std::move(t));
    structureChanged();
    rebuildOrder();
    return static_cast<int>(tables_.size()) - 1;
}

// Tables are searched in view order and the first match wins, so a field name held by both the
// primary and a join resolves to the primary.
bool ViewCursor::findField(std::string_view name, int& table, int& field) const {
    std::string want = expr::normalizeName(name);
    for (size_t t = 0; t < tables_.size(); ++t) {
        const RecordLayout& lay = tables_[t]->buf->layout();
        for (int i = 0; i < lay.fieldCount(); ++i)
            if (expr::normalizeName(lay.field(i).name) == want) {
                table = static_cast<int>(t);
                field = i;
                return true;
            }
    }
    return false;
}

void ViewCursor::addComputed(std::string_view name, std::function<Value()> compute) {
    for (auto& c : computed_)
        if (sameName(c->name, name)) {
            c->fn = std::move(compute);
            return;
        }
    auto c = std::make_unique<Computed>();
    c->name = std::string(name);
    c->fn = std::move(compute);
    computed_.push_back(std::move(c));
    structureChanged();
}

std::optional<Value> ViewCursor::computed(std::string_view name) const {
    for (const auto& c : computed_)
        if (sameName(c->name, name)) return c->value;
    return std::nullopt;
}

void ViewCursor::setFallbackNames(const expr::NameResolver* names) {
    fallback_ = names;
    structureChanged();
}

const expr::NameResolver& ViewCursor::names() const { return *names_; }

// Filters are compiled again against the changed names before the next read, and any open
// statement is closed since its SQL may no longer match.
void ViewCursor::structureChanged() {
    compiled_ = false;
    release();
}

// ---------------------------------------------------------------------------
// Order

bool ViewCursor::appendOrderText(std::string_view text, expr::ExprError* error) {
    // A blank text is valid and adds no items.
    if (trim(text).empty()) return true;
    auto items = expr::parseOrder(text, error);
    if (!items) return false;
    for (const expr::OrderItem& it : *items) {
        int t = 0, f = -1;
        if (!findField(it.name, t, f)) {
            if (error) {
                // The position is 0 because the parsed item carries none to report.
                error->position = 0;
                error->message = "Nombre desconocido: " + it.name;
            }
            return false;
        }
        OrderItem o;
        o.table = t;
        o.field = f;
        o.desc = it.descending;
        Kind k = tables_[static_cast<size_t>(t)]->kinds[static_cast<size_t>(f)];
        o.coll = collationOf(k, it.upper);
        // Callers clear order_ first and rebuild it afterwards from the saved texts, so these
        // items only prove the text resolves.
        order_.push_back(std::move(o));
    }
    return true;
}

bool ViewCursor::setOrder(int key, std::string_view addedOrder, expr::ExprError* error) {
    if (tables_.empty()) return false;
    int saveKey = key_;
    std::string saveAdded = addedOrder_;
    // An index outside the primary's keys, such as -1, falls back to record order instead of being
    // refused.
    key_ = (key >= 0 && key < static_cast<int>(tables_[0]->def->keys.size())) ? key : kRecordOrder;
    addedOrder_ = std::string(addedOrder);
    order_.clear();
    if (!appendOrderText(addedOrder_, error)) {
        key_ = saveKey;
        addedOrder_ = saveAdded;
        // Rebuilds the order from the restored key and text, so a refused order leaves the
        // previous one whole.
        rebuildOrder();
        return false;
    }
    rebuildOrder();
    release();
    // The old position held values of the old order, so the view starts again.
    reset();
    return true;
}

bool ViewCursor::setStartOrder(std::string_view text, expr::ExprError* error) {
    if (tables_.empty()) return false;
    order_.clear();
    if (!appendOrderText(text, error)) {
        rebuildOrder();
        return false;
    }
    // Saved only after it resolved; a failure keeps the previous start order.
    startOrder_ = std::string(text);
    rebuildOrder();
    release();
    reset();
    return true;
}

// ---------------------------------------------------------------------------
// Ranges

void ViewCursor::addRange(int field, const Value& value) {
    Range r;
    r.type = Range::Type::Value;
    r.field = field;
    r.low = value;
    ranges_.push_back(std::move(r));
    release();
    reset();
}

void ViewCursor::addRange(int field, const Value& low, const Value& high) {
    Range r;
    r.type = Range::Type::Between;
    r.field = field;
    r.low = low;
    r.high = high;
    ranges_.push_back(std::move(r));
    release();
    reset();
}

void ViewCursor::addRangeByRelation(int field, const Record& other, int otherField) {
    Range r;
    r.type = Range::Type::Relation;
    r.field = field;
    // Only the pointer is kept: the other record is read at each seek, so it must outlive the
    // range.
    r.other = &other;
    r.otherField = otherField;
    ranges_.push_back(std::move(r));
    release();
    reset();
}

void ViewCursor::clearRanges() {
    ranges_.clear();
    release();
    reset();
}

// ---------------------------------------------------------------------------
// Filters

bool ViewCursor::setFilter(std::string_view text, expr::ExprError* error) {
    // Compiled into a temporary so a refused text leaves the current filter as it was. Unlike
    // order and ranges, the position is kept.
    Filter f;
    f.text = std::string(text);
    if (!compileFilter(f, error)) return false;
    *filters_[0] = std::move(f);
    filterText_ = std::string(text);
    release();
    return true;
}

bool ViewCursor::setNamedFilter(std::string_view name, std::string_view text, expr::ExprError* error) {
    auto it = std::find_if(filters_.begin() + 1, filters_.end(),
                           [&](const std::unique_ptr<Filter>& f) { return sameName(f->name, name); });
    // A blank text for a name that has no filter is a no-op that still returns true.
    if (trim(text).empty()) {
        if (it != filters_.end()) filters_.erase(it);
        release();
        return true;
    }
    auto f = std::make_unique<Filter>();
    f->name = std::string(name);
    f->text = std::string(text);
    if (!compileFilter(*f, error)) return false;
    if (it != filters_.end())
        *it = std::move(f);
    else
        filters_.push_back(std::move(f));
    release();
    return true;
}

void ViewCursor::setPushDown(bool on) {
    pushDown_ = on;
    // Recompiles so each filter's SQL part is made or dropped to match.
    structureChanged();
}

int ViewCursor::pushedFilterCount() {
    // Filters are compiled here if needed; a filter counts when any part of it went to SQL.
    ensureReady();
    int n = 0;
    for (const auto& f : filters_)
        if (f->sql) ++n;
    return n;
}

}  // namespace tv::view
