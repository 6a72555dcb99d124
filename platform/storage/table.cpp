// Table handles: construction and reading (by key, by row, scans in key
// order with a stepping cursor). Writing is in table_write.cpp, the
// table's making and mending in table_schema.cpp.
#include <cctype>

#include "platform/storage/detail/table_impl.h"

namespace tv::storage {

namespace {

// Binds one key value to parameter `idx` by its kind; a Real goes in as its scaled integer plus
// its number of decimal places.
void bindVal(Statement& s, int idx, const Val& v) {
    switch (v.kind) {
    case Kind::Text: s.bindText(idx, v.s); break;
    case Kind::Int: s.bindInt(idx, v.i); break;
    case Kind::Real: s.bindDecimal(idx, v.i, v.places); break;
    }
}

}  // namespace

// Builds, once per table handle, the SQL pieces that reads and scans reuse. The select list puts
// field i in column i, followed by the three bookkeeping columns. Each key also gets its collated
// component list for ORDER BY and a filter. For example, an optional non-unique key over a text
// field `name` and an int field `id` gets the filter `(name<>'' OR id<>0)`. A unique key that is
// not auto-numbered also gets `tv_pending=0` in front of that filter. The handle registers with
// the connection, and the destructor unregisters it unless it was detached.
Table::Table(Connection& c, std::shared_ptr<const TableDef> def) : c_(c), def_(std::move(def)), impl_(new Impl) {
    Impl& m = *impl_;
    const RecordLayout& lay = *def_->layout;
    m.nf = lay.fieldCount();
    m.tableQ = quoteId(def_->table);
    ColumnMap map = columnMap(*def_);
    m.cols = std::move(map.cols);
    m.kinds = std::move(map.kinds);
    m.scale = std::move(map.scale);
    m.places = std::move(map.places);
    for (const std::string& col : m.cols) m.selectList += col + ",";
    m.selectList += "tv_row,tv_version,tv_pending";
    const Dialect& d = c_.dialect();
    for (const KeyDef& k : def_->keys) {
        std::string e, opt;
        for (size_t j = 0; j < k.fields.size(); ++j) {
            int f = k.fields[j];
            if (j) e += ",";
            bool text = m.kinds[static_cast<size_t>(f)] == Kind::Text;
            e += d.collate(m.cols[static_cast<size_t>(f)], collationOf(m.kinds[static_cast<size_t>(f)], k.noCase));
            if (j) opt += " OR ";
            opt += m.cols[static_cast<size_t>(f)] + (text ? "<>''" : "<>0");
        }
        // Pending rows are hidden from unique keys that do not auto-number, so a row not yet
        // committed is not found through such a key.
        bool exclPending = k.unique && !k.autoNumber;
        std::string cond;
        if (exclPending) cond = "tv_pending=0";
        if (k.optional) cond += std::string(cond.empty() ? "" : " AND ") + "(" + opt + ")";
        m.exprs.push_back(e);
        m.cond.push_back(cond);
        m.excludesPending.push_back(exclPending);
    }
    // For the auto-number key, the table name and the key's first column are lowercased. The
    // column name comes from the quoted column with its first and last characters stripped. The
    // two names, joined by a separator character, form the key into the number cache.
    if (int ak = def_->autoNumberKey(); ak >= 0) {
        auto lower = [](std::string x) {
            for (char& ch : x) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            return x;
        };
        const std::string& q = m.cols[static_cast<size_t>(def_->keys[static_cast<size_t>(ak)].fields.at(0))];
        m.numTbl = lower(def_->table);
        m.numCol = lower(q.substr(1, q.size() - 2));
        m.numCacheKey = m.numTbl + '\x1f' + m.numCol;
    }
    // The statement caches are indexed by key. Scans hold 8 statement kinds per order, plus one
    // extra block of 8 at index 0 for record order, because startScan uses (order_ + 1) * 8 +
    // kind.
    m.byKey.resize(def_->keys.size());
    m.dupCheck.resize(def_->keys.size());
    m.delByKey.resize(def_->keys.size());
    m.seek.resize((def_->keys.size() + 1) * 8);
    m.batch = ScanBatch(d);
    c_.registerTable(this);
}

// A detached handle has already dropped its statements and must not touch the connection again, so
// only an attached handle closes its cursor and unregisters.
Table::~Table() {
    if (!impl_->detached) {
        resetCursor();
        c_.unregisterTable(this);
    }
}

// Drops all file state and marks the handle so the destructor skips the connection.
void Table::detach() {
    forgetFile();
    impl_->detached = true;
}

// Finalizes the cached statements so each is prepared again lazily on next use, and forgets the
// partial-read cache and the position. The current, reserved and partial row numbers go back to 0.
void Table::forgetFile() {
    resetCursor();
    Impl& m = *impl_;
    for (Stmt* s : {&m.insert, &m.update, &m.del, &m.byRow, &m.count, &m.numPut, &m.numMax}) s->finalize();
    for (auto* v : {&m.byKey, &m.dupCheck, &m.seek})
        for (Stmt& s : *v) s.finalize();
    m.partialUpdates.clear();
    m.partReads.clear();
    m.anchor = Impl::Anchor::None;
    opened_ = ownMissing_ = false;
    currentRow_ = currentVersion_ = reservedRow_ = partialRow_ = 0;
    currentPending_ = false;
}

// Does nothing without an open cursor. Otherwise it resets the statement and tells the connection,
// which pairs with the open notice given in startScan.
void Table::resetCursor() {
    if (impl_->cur) {
        impl_->cur->reset();
        impl_->cur = nullptr;
        impl_->curDir = 0;
        c_.noteCursorClosed(this);
    }
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// Reads all nf fields from column 0 on, in field order.
void readRow(const Table::Impl& m, Statement& s, Record& rec) {
    s.readFields(0, rec, m.kinds.data(), m.places.data(), m.nf);
}

// A row read in part: the selected columns from the statement, the others
// blank, as their NULLs would read.
void readRowRuns(const Table::Impl& m, Statement& s, Record& rec, const std::vector<std::pair<int, int>>& runs) {
    // `next` is the first field not yet filled; runs are ascending and do not overlap, as
    // readByKey builds them.
    int next = 0;
    auto blankTo = [&](int end) {
        for (; next < end; ++next)
            if (m.kinds[static_cast<size_t>(next)] == Kind::Text)
                rec.setText(next, {});
            else
                rec.setRaw(next, 0);
    };
    // For example, with runs {(0,2),(5,1)} and nf = 7, fields 0 to 1 are read, 2 to 4 are blanked,
    // 5 is read and 6 is blanked.
    for (const auto& [first, count] : runs) {
        blankTo(first);
        s.readFields(first, rec, m.kinds.data() + first, m.places.data() + first, count, first);
        next = first + count;
    }
    blankTo(m.nf);
}

}  // namespace

// Saves the position of the row under `s` in the current order.
static void saveFrom(Table::Impl& m, const TableDef& def, int order, Statement& s) {
    // An anchor of Last makes the next step resume just past this row, and the row number is
    // always known here.
    m.anchor = Table::Impl::Anchor::Last;
    m.row = s.columnInt(m.colRow());
    m.rowGiven = true;
    // In record order the row number alone places the record, so no key values are kept.
    if (order < 0) return;
    const KeyDef& k = def.keys[static_cast<size_t>(order)];
    m.vals.resize(k.fields.size());
    for (size_t j = 0; j < k.fields.size(); ++j) {
        int f = k.fields[j];
        Val& v = m.vals[j];
        v.kind = m.kinds[static_cast<size_t>(f)];
        v.places = m.places[static_cast<size_t>(f)];
        switch (v.kind) {
        case Kind::Text: v.s.assign(s.columnText(f)); break;
        case Kind::Int: v.i = s.columnInt(f); break;
        case Kind::Real: v.i = s.columnDecimal(f, v.places); break;
        }
    }
}

// Only an optional key can be blank, and only when every component is empty. Rows with a blank
// optional key fail that key's filter, so such a lookup could never match.
bool Table::keyBlank(int key, const Record& rec) const {
    const KeyDef& k = def_->keys[static_cast<size_t>(key)];
    if (!k.optional) return false;
    for (int f : k.fields)
        if (!fieldEmpty(rec, f, impl_->kinds[static_cast<size_t>(f)])) return false;
    return true;
}

// Key values bind to ?1..?n. A non-unique key returns its first match in key order, with ties
// broken by tv_row.
std::string Table::byKeySql(int key, const std::string& selectList) const {
    const Impl& m = *impl_;
    std::string sql = "SELECT " + selectList + " FROM " + m.tableQ + " WHERE " + keyEquals(key, 1);
    if (!m.cond[static_cast<size_t>(key)].empty()) sql += " AND " + m.cond[static_cast<size_t>(key)];
    // A unique key matches one record at most: ordering it would only
    // make SQLite sort (a temporary B-tree per read).
    if (!def_->keys[static_cast<size_t>(key)].unique)
        sql += " ORDER BY " + m.exprs[static_cast<size_t>(key)] + ",tv_row";
    return sql + " LIMIT 1";
}

// The statement for each key is prepared on first use and cached. The key's components are bound
// from `rec`, and the found row overwrites `rec`.
Status Table::readByKey(int key, Record& rec) {
    TV_ENSURE_OPEN_OR(Status::make(kRecordNotAvailable));
    Impl& m = *impl_;
    if (key < 0 || key >= static_cast<int>(def_->keys.size())) return Status::make(kUnsupported);
    if (keyBlank(key, rec)) return Status::make(kRecordNotAvailable);
    Stmt& st = m.byKey[static_cast<size_t>(key)];
    if (!st.s) {
        if (Status ps = prepare(c_, byKeySql(key, m.selectList), st); !ps.ok()) return ps;
    }
    const KeyDef& k = def_->keys[static_cast<size_t>(key)];
    for (size_t j = 0; j < k.fields.size(); ++j) {
        int f = k.fields[j];
        bindField(*st.s, static_cast<int>(j) + 1, rec, f, m.kinds[static_cast<size_t>(f)],
                  m.places[static_cast<size_t>(f)]);
    }
    return readOne(st, rec);
}

// Partial-read statements are cached per key, current order and exact field list, so the same
// fields in a different sequence get their own entry. The selected columns are the requested
// fields, the key's fields, and the current order's fields; saveFrom needs the last of these to
// store the position. For example, with nf = 6, fields {4}, key fields {0,1} and record order,
// fields 0, 1 and 4 are read as runs (0,2) and (4,1).
Status Table::readByKey(int key, Record& rec, const std::vector<int>& fields) {
    TV_ENSURE_OPEN_OR(Status::make(kRecordNotAvailable));
    Impl& m = *impl_;
    for (int f : fields)
        if (f < 0 || f >= m.nf) return Status::make(kUnsupported);
    // A record read whole also needs no second read before the commit.
    if (c_.dialect().readsWhole()) return readByKey(key, rec);
    if (key < 0 || key >= static_cast<int>(def_->keys.size())) return Status::make(kUnsupported);
    if (keyBlank(key, rec)) return Status::make(kRecordNotAvailable);
    const KeyDef& k = def_->keys[static_cast<size_t>(key)];
    Impl::PartRead* part = nullptr;
    for (Impl::PartRead& r : m.partReads)
        if (r.key == key && r.order == order_ && r.fields == fields) part = &r;
    if (part == nullptr) {
        // Unread columns are selected as NULL, so column i is still field i
        // and SQLite copies nothing of them; only the runs of read columns
        // are asked for.
        std::vector<char> wanted(static_cast<size_t>(m.nf), 0);
        for (int f : fields) wanted[static_cast<size_t>(f)] = 1;
        for (int f : k.fields) wanted[static_cast<size_t>(f)] = 1;
        if (order_ >= 0)
            for (int f : def_->keys[static_cast<size_t>(order_)].fields) wanted[static_cast<size_t>(f)] = 1;
        std::string list;
        for (size_t i = 0; i < wanted.size(); ++i) list += (wanted[i] ? m.cols[i] : std::string("NULL")) + ",";
        list += "tv_row,tv_version,tv_pending";
        Stmt st;
        if (Status ps = prepare(c_, byKeySql(key, list), st); !ps.ok()) return ps;
        std::vector<std::pair<int, int>> runs;
        for (int i = 0; i < m.nf; ++i)
            if (wanted[static_cast<size_t>(i)]) {
                if (!runs.empty() && runs.back().first + runs.back().second == i)
                    ++runs.back().second;
                else
                    runs.emplace_back(i, 1);
            }
        m.partReads.push_back({key, order_, fields, std::move(st), std::move(runs)});
        part = &m.partReads.back();
    }
    for (size_t j = 0; j < k.fields.size(); ++j) {
        int f = k.fields[j];
        bindField(*part->st.s, static_cast<int>(j) + 1, rec, f, m.kinds[static_cast<size_t>(f)],
                  m.places[static_cast<size_t>(f)]);
    }
    Status st = readOne(part->st, rec, &part->runs);
    // readOne clears partialRow_, so it is set afterwards to mark the current row as read only in
    // part.
    if (st.ok()) partialRow_ = currentRow_;
    return st;
}

// "c1 = ?n AND c2 = ?n+1 ...": key `key`'s components equal to values, each
// compared as the key compares it.
std::string Table::keyEquals(int key, int firstParam) const {
    // For example, a two-component key with firstParam 3 gives `c1=?3 AND c2=?4`, each side
    // wrapped in the collation the key uses (case-insensitive text when the key is noCase).
    const Impl& m = *impl_;
    const Dialect& d = c_.dialect();
    const KeyDef& k = def_->keys[static_cast<size_t>(key)];
    std::string sql;
    for (size_t j = 0; j < k.fields.size(); ++j) {
        auto f = static_cast<size_t>(k.fields[j]);
        const Collation coll = collationOf(m.kinds[f], k.noCase);
        if (j) sql += " AND ";
        sql += d.collate(m.cols[f], coll) + "=" +
               d.collateValue("?" + std::to_string(firstParam + static_cast<int>(j)), coll);
    }
    return sql;
}

// Steps a statement that reads at most one record; found, it becomes the
// current record and the position.
Status Table::readOne(Stmt& st, Record& rec, const std::vector<std::pair<int, int>>* runs) {
    // A found row becomes the current record, and any open scan is closed. The position is then
    // saved in the current order, so next and previous continue from this record. The statement is
    // reset in every case so it can be bound again.
    Impl& m = *impl_;
    Status result;
    switch (st.s->step()) {
    case Statement::Step::Row:
        if (runs != nullptr)
            readRowRuns(m, *st.s, rec, *runs);
        else
            readRow(m, *st.s, rec);
        partialRow_ = 0;
        currentRow_ = st.s->columnInt(m.colRow());
        currentVersion_ = st.s->columnInt(m.colVersion());
        currentPending_ = st.s->columnInt(m.colPending()) != 0;
        resetCursor();
        saveFrom(m, *def_, order_, *st.s);
        break;
    case Statement::Step::Done: result = Status::make(kRecordNotAvailable); break;
    case Statement::Step::Failed: result = c_.failed(*st.s); break;
    }
    st.reset();
    return result;
}

// The lookup ignores the current order, but the position it saves still follows that order.
Status Table::readByRow(int64_t row, Record& rec) {
    TV_ENSURE_OPEN_OR(Status::make(kRecordNotAvailable));
    Impl& m = *impl_;
    if (!m.byRow.s) {
        Status ps = prepare(c_, "SELECT " + m.selectList + " FROM " + m.tableQ + " WHERE tv_row=?1", m.byRow);
        if (!ps.ok()) return ps;
    }
    m.byRow.s->bindInt(1, row);
    return readOne(m.byRow, rec);
}

// An out-of-range key, negative ones included, selects record order. Clearing the anchor makes the
// next step scan from the first or last record.
void Table::setOrder(int key) {
    resetCursor();
    order_ = (key >= 0 && key < static_cast<int>(def_->keys.size())) ? key : kRecordOrder;
    impl_->anchor = Impl::Anchor::None;
}

// Text values are right-trimmed, and Int and Real values are kept raw. Without a row, the scan
// starts at the first record whose key is >= these values (kind 2). With a row, it starts inside
// the run of equal values at that row (kind 4), counting the row itself.
void Table::setPosition(int key, const Record& rec, std::optional<int64_t> row) {
    setOrder(key);
    Impl& m = *impl_;
    m.anchor = Impl::Anchor::At;
    m.rowGiven = row.has_value();
    m.row = row.value_or(0);
    m.vals.clear();
    if (order_ < 0) return;
    for (int f : def_->keys[static_cast<size_t>(order_)].fields) {
        Val v;
        v.kind = m.kinds[static_cast<size_t>(f)];
        v.places = m.places[static_cast<size_t>(f)];
        switch (v.kind) {
        case Kind::Text: v.s = std::string(rtrim(rec.text(f))); break;
        case Kind::Int:
        case Kind::Real: v.i = rec.raw(f); break;
        }
        m.vals.push_back(std::move(v));
    }
}

// In record order, the row number is the whole position, and the scan starts at that row.
void Table::setPositionRow(int64_t row) {
    setOrder(kRecordOrder);
    impl_->anchor = Impl::Anchor::At;
    impl_->rowGiven = true;
    impl_->row = row;
}

// The statements of a scan. Forward kinds (backward = kind + 1 mirrors them):
//   0 all in order;  2 (k) >= values;  4 k = values AND tv_row >= r, by tv_row;
//   6 (k) > values.
// A position inside a run of equal key values is resumed in two steps (4,
// then 6), each a range on the index: SQLite does not take tv_row into a
// row-value range, and a scan from the start of a long run of equals would
// make every resumption cost the length of the run.
static std::string seekSql(const Table::Impl& m, const TableDef& def, const Dialect& d, int key, int kind) {
    // An odd kind is the descending mirror of the even one, so comparisons and ORDER BY flip
    // together.
    const bool desc = kind & 1;
    const int base = kind & ~1;
    std::string lhs, rhs, eq, order;
    int n = 0;
    if (key >= 0) {
        const KeyDef& k = def.keys[static_cast<size_t>(key)];
        for (size_t j = 0; j < k.fields.size(); ++j) {
            size_t f = static_cast<size_t>(k.fields[j]);
            const Collation coll = collationOf(m.kinds[f], k.noCase);
            const std::string p = "?" + std::to_string(++n);
            if (j) {
                lhs += ",";
                rhs += ",";
                eq += " AND ";
            }
            lhs += d.indexColumn(m.cols[f], coll);
            rhs += d.keyValue(p, coll);
            eq += d.collate(m.cols[f], coll) + "=" + d.collateValue(p, coll);
            order += d.collate(m.cols[f], coll) + (desc ? " DESC," : ",");
        }
        // Several components compare as a row value such as `(a,b)>=(?1,?2)`, while a lone
        // component compares as a plain value.
        if (k.fields.size() > 1) {
            lhs = "(" + lhs + ")";
            rhs = "(" + rhs + ")";
        }
    }
    std::string where;
    switch (base) {
    case 2: where = lhs + (desc ? "<=" : ">=") + rhs; break;
    // Kind 4's row parameter follows the n key parameters, and startScan binds it at the same
    // index. In record order, eq is empty and this is just `tv_row>=?1`.
    case 4:
        where =
            (eq.empty() ? "" : eq + " AND ") + std::string("tv_row") + (desc ? "<=?" : ">=?") + std::to_string(n + 1);
        break;
    case 6: where = lhs + (desc ? "<" : ">") + rhs; break;
    default: break;
    }
    // The key's filter applies to every scan kind, so pending or blank-key rows are skipped by
    // scans exactly as by readByKey.
    std::string cond = key < 0 ? std::string() : m.cond[static_cast<size_t>(key)];
    if (!cond.empty()) where += std::string(where.empty() ? "" : " AND ") + cond;
    std::string sql = "SELECT " + m.selectList + " FROM " + m.tableQ;
    if (!where.empty()) sql += " WHERE " + where;
    sql += " ORDER BY ";
    if (base != 4) sql += order;
    sql += desc ? "tv_row DESC" : "tv_row";
    return sql + m.batch.limit();
}

Status Table::startScan(int kind) {
    Impl& m = *impl_;
    // Each statement is prepared once per order and kind, then reused with new bindings.
    Stmt& st = m.seek[static_cast<size_t>((order_ + 1) * 8 + kind)];
    if (!st.s) {
        if (Status ps = prepare(c_, seekSql(m, *def_, c_.dialect(), order_, kind), st); !ps.ok()) return ps;
    }
    int idx = 1;
    // Bound without copying, so from values that do not change while it runs.
    m.seekVals = m.vals;
    // Kinds 0 and 1, and every scan in record order, bind no key values.
    if (kind >= 2 && order_ >= 0)
        for (const Val& v : m.seekVals) bindVal(*st.s, idx++, v);
    if ((kind & ~1) == 4) st.s->bindInt(idx, m.scanRow);
    // Only a cursor that was closed is reported as opened, which keeps the connection's open and
    // close notices paired.
    if (!m.cur) c_.noteCursorOpen(this);
    m.cur = st.s.get();
    m.curKind = kind;
    m.batch.start();
    return {};
}

// An open cursor is reused only when stepping in the same direction within kScanFresh of the last
// step; otherwise the scan restarts from the saved position. For example, after reading row 42
// forward with anchor Last, the restart binds 43 with kind 4. That reads the rest of 42's run of
// equal keys, and kind 6 then continues with greater keys.
Status Table::step(int dir, Record& rec) {
    TV_ENSURE_OPEN_OR(Status::make(kRecordNotAvailable));
    Impl& m = *impl_;
    auto now = Clock::now();
    if (m.cur && (m.curDir != dir || now - m.lastStep > kScanFresh)) resetCursor();
    const int back = dir > 0 ? 0 : 1;
    if (!m.cur) {
        Status st;
        if (m.anchor == Impl::Anchor::None) {
            st = startScan(0 + back);
        } else if (m.anchor == Impl::Anchor::At && !m.rowGiven) {
            // Without a row in record order, a set position amounts to a full scan from the start
            // or the end.
            st = startScan(order_ < 0 ? 0 + back : 2 + back);
        } else {
            m.scanRow = m.row;
            if (m.anchor == Impl::Anchor::Last) m.scanRow += dir;  // past the record last read
            st = startScan(4 + back);
        }
        if (!st.ok()) return st;
        m.curDir = dir;
    }
    Status reseek;
    // Called by the batch when it runs out of rows. m.row, updated by saveFrom, holds the last row
    // read, so the next batch starts one row past it.
    auto nextBatch = [&]() -> Statement* {
        // The next batch starts past the last record read.
        resetCursor();
        m.scanRow = m.row + dir;
        reseek = startScan(4 + back);
        if (!reseek.ok()) return nullptr;
        m.curDir = dir;
        return m.cur;
    };
    Statement::Step r = m.batch.step(m.cur, nextBatch);
    if (!reseek.ok()) return reseek;
    if (r == Statement::Step::Done && (m.curKind & ~1) == 4 && order_ >= 0) {
        // The run of equal values is done: on to the greater (lesser) ones.
        m.cur->reset();
        Status st = startScan(6 + back);
        if (!st.ok()) {
            m.cur = nullptr;
            c_.noteCursorClosed(this);
            return st;
        }
        r = m.batch.step(m.cur, nextBatch);
        if (!reseek.ok()) return reseek;
    }
    m.lastStep = now;
    if (r == Statement::Step::Row) {
        readRow(m, *m.cur, rec);
        partialRow_ = 0;
        currentRow_ = m.cur->columnInt(m.colRow());
        currentVersion_ = m.cur->columnInt(m.colVersion());
        currentPending_ = m.cur->columnInt(m.colPending()) != 0;
        saveFrom(m, *def_, order_, *m.cur);
        return {};
    }
    // An exhausted or failed scan is closed, but the anchor keeps the last record read, so a later
    // step starts again from there.
    Status failure = r == Statement::Step::Failed ? c_.failed(*m.cur) : Status::make(kRecordNotAvailable);
    resetCursor();
    return failure;
}

Status Table::next(Record& rec) { return step(+1, rec); }
Status Table::previous(Record& rec) { return step(-1, rec); }

// Counts every row in the table with no key filter, pending rows included. A handle that is not
// open reports 0 without error.
Status Table::count(int64_t& n) {
    TV_ENSURE_OPEN_OR((n = 0, Status{}));
    Impl& m = *impl_;
    if (!m.count.s) {
        if (Status ps = prepare(c_, "SELECT count(*) FROM " + m.tableQ, m.count); !ps.ok()) return ps;
    }
    Status result;
    if (m.count.s->step() == Statement::Step::Row)
        n = m.count.s->columnInt(0);
    else
        result = c_.failed(*m.count.s);
    m.count.reset();
    return result;
}

}  // namespace tv::storage
