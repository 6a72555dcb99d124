// ViewCursor's reading: statements prepared once per connection, rows
// stepped (in batches where the store answers a statement whole) and decoded
// into the record buffers with their joins, computed values and filters;
// pages, counts and sequential reading.
#include "platform/view/view_cursor_p.h"

#include <algorithm>
#include <chrono>

namespace tv::view {

// Drops every cached and per-table statement when the driver pointer or file generation differs
// from the last seen, then opens each table's storage object not yet open. Filters are compiled
// and the order rebuilt once. An access-denied open keeps the table object rather than failing.
Status ViewCursor::ensureReady() {
    if (tables_.empty()) return Status::make(storage::kUnsupported, "la vista no tiene tabla principal");
    const storage::Driver* driver = conn_.isOpen() ? &conn_.driver() : nullptr;
    if (driver_ != driver || file_ != conn_.fileGeneration()) {
        // The connection was opened again (a repair, a file put in place of
        // its own): statements of the old handle go.
        release();
        cache_.clear();
        for (auto& t : tables_) {
            t->lookup.s.reset();
            t->own.reset();
        }
        driver_ = driver;
        file_ = conn_.fileGeneration();
    }
    for (auto& t : tables_) {
        if (!t->own) {
            t->own = std::make_unique<storage::Table>(conn_, t->def);
            Status st = t->own->open();
            if (!st.ok() && st.code != storage::kAccessDenied) {
                t->own.reset();
                return st;
            }
        }
    }
    // This is checked after the tables are opened: with the connection closed, driver is null and
    // nothing can be prepared.
    if (!driver_) return Status::make(storage::kFileSystemError, "el archivo de datos no está abierto");
    if (!compiled_) {
        compiled_ = true;
        for (auto& f : filters_) {
            expr::ExprError e;
            if (!compileFilter(*f, &e)) {
                // A name that went away: the filter can no longer be applied.
                return Status::make(storage::kUnsupported, e.describe());
            }
        }
        rebuildOrder();
    }
    return {};
}

// A missing primary table reads as empty: seek returns kRecordNotAvailable, count leaves 0, and
// rowToBuffers finds nothing.
bool ViewCursor::primaryAbsent() const { return !tables_.empty() && tables_[0]->own && tables_[0]->own->absent(); }

// Statements are keyed by their exact SQL text and owned by cache_, so the raw pointer stays valid
// until the cache is cleared. A reused one is reset and unbound so the caller binds afresh.
Statement* ViewCursor::prepareCached(const std::string& sql, Status& st) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) {
        it->second->s->reset();
        it->second->s->clearBindings();
        return it->second->s.get();
    }
    // live_ points into the cache, so it is released before the cache is emptied.
    if (cache_.size() > 48) {
        release();
        cache_.clear();
    }
    auto s = std::make_unique<Stmt>();
    st = conn_.prepare(sql, s->s);
    if (!st.ok()) return nullptr;
    Statement* raw = s->s.get();
    cache_.emplace(sql, std::move(s));
    return raw;
}

void ViewCursor::release() {
    if (live_) {
        live_->reset();
        live_ = nullptr;
        liveDir_ = 0;
    }
}

// Joined tables are visited in index order. Each is looked up only when every table it takes
// values from has found set at that point; otherwise its buffer is cleared. The lookup is prepared
// once per table and returns the first match in key order.
Status ViewCursor::readJoins(bool& innerMissing) {
    innerMissing = false;
    for (size_t j = 1; j < tables_.size(); ++j) {
        Table& t = *tables_[j];
        bool parentsFound = true;
        for (const Source& s : t.sources)
            if (!tables_[static_cast<size_t>(s.table)]->found) parentsFound = false;
        t.found = false;
        if (parentsFound) {
            if (!t.lookup.s) {
                const storage::Dialect& d = conn_.dialect();
                const storage::KeyDef& kd = t.def->keys[static_cast<size_t>(t.key)];
                std::string sql = "SELECT ";
                for (const std::string& c : t.cols) sql += c + ",";
                sql += "tv_row,tv_version FROM " + t.tableQ + " WHERE ";
                // Only as many key fields as there are sources are compared. Two sources against a
                // three-field key match on the first two, and the ORDER BY picks the lowest third.
                for (size_t i = 0; i < t.sources.size() && i < kd.fields.size(); ++i) {
                    int f = kd.fields[i];
                    const Collation coll = collationOf(t.kinds[static_cast<size_t>(f)], kd.noCase);
                    sql += d.collate(t.cols[static_cast<size_t>(f)], coll) + "=" +
                           d.collateValue("?" + std::to_string(i + 1), coll) + " AND ";
                }
                std::string cond = t.keyCond(t.key, "");
                sql += cond.empty() ? d.truth(true) : cond;
                sql += " ORDER BY " + t.keyExprs(t.key, "") + ",tv_row LIMIT 1";
                if (Status ps = conn_.prepare(sql, t.lookup.s); !ps.ok()) return ps;
            }
            const storage::KeyDef& kd = t.def->keys[static_cast<size_t>(t.key)];
            for (size_t i = 0; i < t.sources.size() && i < kd.fields.size(); ++i) {
                const Source& s = t.sources[i];
                // The source's value stored as the key component would hold it.
                SqlValue v = toSqlValue(t, kd.fields[i], tables_[static_cast<size_t>(s.table)]->buf->get(s.field));
                bindValue(*t.lookup.s, static_cast<int>(i) + 1, v);
            }
            Statement& look = *t.lookup.s;
            const Statement::Step r = look.step();
            if (r == Statement::Step::Row) {
                t.decode(look, 0);
                t.found = true;
                // Columns nf and nf + 1 of the lookup are tv_row and tv_version, after the table's
                // fields.
                if (t.watch) t.watch->setCurrent(look.columnInt(t.nf()), look.columnInt(t.nf() + 1));
            }
            Status failure = r == Statement::Step::Failed ? conn_.failed(look) : Status{};
            look.reset();
            if (!failure.ok()) return failure;
        }
        if (!t.found) {
            t.buf->clear();
            if (t.kind == JoinKind::Inner) innerMissing = true;
        }
    }
    return {};
}

// A rejected row leaves its values in the buffers, and step re-reads the last accepted record for
// that. An accepted row becomes the last record and a Last anchor, so the next seek starts
// strictly past it.
Status ViewCursor::acceptRow(Statement& s, bool applyFilters, bool& accepted) {
    accepted = false;
    Table& p = *tables_[0];
    p.decode(s, 0);
    p.found = true;
    bool innerMissing = false;
    Status st = readJoins(innerMissing);
    if (!st.ok()) return st;
    if (applyFilters && innerMissing) return {};
    for (auto& c : computed_) {
        try {
            c->value = c->fn ? c->fn() : Value();
        } catch (...) {
            c->value = Value();
        }
    }
    if (applyFilters) {
        for (const auto& f : filters_) {
            if (!f->program) continue;
            // A complete filter was already applied in the SQL and is tested again only when
            // verifyPushed_ is set.
            if (f->complete && !verifyPushed_) continue;
            if (!f->program->test()) return {};
        }
    }
    accepted = true;
    int nf = p.nf();
    lastRow_ = s.columnInt(nf);
    if (p.watch) p.watch->setCurrent(lastRow_, s.columnInt(nf + 1));
    lastVals_.clear();
    for (size_t i = 0; i < order_.size(); ++i) lastVals_.push_back(columnValue(s, nf + 2 + static_cast<int>(i)));
    hasLast_ = true;
    anchor_ = Anchor::Last;
    anchorVals_ = lastVals_;
    anchorRow_ = lastRow_;
    anchorRowGiven_ = true;
    return {};
}

Status ViewCursor::step(int dir) {
    // The statement is kept across calls only in sequential mode or while readPage runs; otherwise
    // each read seeks afresh from the anchor.
    bool keep = sequential_ || inPage_;
    // A statement left idle is opened again, so a report that waits between
    // batches neither holds an old snapshot nor misses what others wrote.
    auto now = std::chrono::steady_clock::now();
    // Besides idleness, a change of direction or any write on the connection since the seek forces
    // a new seek.
    if (live_ &&
        (liveDir_ != dir || liveGen_ != conn_.writeGeneration() || !keep || now - lastStep_ > storage::kScanFresh))
        release();
    lastStep_ = now;
    if (!live_) {
        Status st = seek(dir);
        if (!st.ok()) return st;
    }
    bool decoded = false;
    Status result;
    // These are anchor copies: a batched re-seek moves the anchor to the last row seen, and these
    // put it back when no record has been taken.
    const Anchor anchorWas = anchor_;
    const std::vector<SqlValue> anchorValsWere = anchorVals_;
    const int64_t anchorRowWas = anchorRow_;
    const bool anchorRowGivenWas = anchorRowGiven_;
    const bool batches = batch_.batched();
    Status reseek;
    auto nextBatch = [&]() -> Statement* {
        // The next batch starts past the last row read, taken or not.
        anchor_ = Anchor::Last;
        anchorVals_ = seenVals_;
        anchorRow_ = seenRow_;
        anchorRowGiven_ = true;
        reseek = seek(dir);
        return reseek.ok() ? live_ : nullptr;
    };
    for (;;) {
        const Statement::Step r = batch_.step(live_, nextBatch);
        // reseek is set only by nextBatch; when that re-seek failed, its status is the result.
        if (!reseek.ok()) {
            result = reseek;
            break;
        }
        // In batched mode the order values of every row read, taken or not, are kept. The next
        // batch then starts past it, and rejected rows are not read twice.
        if (r == Statement::Step::Row && batches) {
            const int nf = tables_[0]->nf();
            seenRow_ = live_->columnInt(nf);
            seenVals_.clear();
            for (size_t i = 0; i < order_.size(); ++i)
                seenVals_.push_back(columnValue(*live_, nf + 2 + static_cast<int>(i)));
        }
        if (r == Statement::Step::Row) {
            decoded = true;
            bool accepted = false;
            Status st = acceptRow(*live_, true, accepted);
            if (!st.ok()) {
                result = st;
                break;
            }
            if (accepted) {
                // Idle time counts from here: a seek that had to sort a large
                // table must not make the very next read seek (and sort) again.
                lastStep_ = std::chrono::steady_clock::now();
                if (!keep) release();
                return {};
            }
            continue;
        }
        // Done on one phase ends only that index range. The next phase's statement is opened with
        // the same parameters, and only Done on the last phase ends the view.
        if (r == Statement::Step::Done && phase_ + 1 < phaseSql_.size()) {
            live_->reset();
            ++phase_;
            Status st = openPhase();
            if (!st.ok()) {
                live_ = nullptr;
                result = st;
                break;
            }
            continue;
        }
        // Done after the last phase gives kRecordNotAvailable; a failed step gives the
        // connection's error.
        result = r == Statement::Step::Done ? Status::make(storage::kRecordNotAvailable) : conn_.failed(*live_);
        break;
    }
    release();
    if (batches && !hasLast_) {
        // Nothing taken: the position stays where it was.
        anchor_ = anchorWas;
        anchorVals_ = anchorValsWere;
        anchorRow_ = anchorRowWas;
        anchorRowGiven_ = anchorRowGivenWas;
    }
    // Rows read and left out overwrote the buffers: the current record goes back.
    if (decoded && hasLast_) {
        bool found = false;
        rowToBuffers(lastRow_, found);
    }
    return result;
}

Status ViewCursor::next() { return step(+1); }
Status ViewCursor::previous() { return step(-1); }

// inPage_ keeps the statement open between calls of next or previous. Reaching the end after at
// least one record is not an error: n = 20 with 7 left returns 7 and an ok status. With none read,
// the end status is passed on.
int ViewCursor::readPage(int n, bool forward, const std::function<void()>& onRecord, Status* st) {
    int got = 0;
    inPage_ = true;
    Status last;
    while (got < n) {
        last = forward ? next() : previous();
        if (!last.ok()) break;
        ++got;
        if (onRecord) onRecord();
    }
    inPage_ = false;
    release();
    if (st) *st = (last.code == storage::kRecordNotAvailable && got > 0) ? Status{} : last;
    return got;
}

// The record of `row` into the buffers with its joins and computed values;
// it becomes the current record and the anchor (the next read follows it).
Status ViewCursor::rowToBuffers(int64_t row, bool& found) {
    // With filters off, any row read is accepted unless its joins fail. So found is true whenever
    // the row exists, and a missing row leaves found false with an ok status.
    found = false;
    Status st = ensureReady();
    if (!st.ok() || primaryAbsent()) return st;
    std::string sql = "SELECT " + selectList() + " FROM " + tables_[0]->tableQ + " WHERE tv_row=?1";
    Statement* s = prepareCached(sql, st);
    if (!s) return st;
    s->bindInt(1, row);
    const Statement::Step r = s->step();
    if (r == Statement::Step::Row) {
        bool accepted = false;
        st = acceptRow(*s, false, accepted);
        found = accepted;
    } else if (r == Statement::Step::Failed) {
        st = conn_.failed(*s);
    }
    s->reset();
    return st;
}

Status ViewCursor::count(int64_t& n) {
    n = 0;
    release();
    Status st = ensureReady();
    if (!st.ok() || primaryAbsent()) return st;
    // count(*) answers only when every compiled filter is fully pushed to SQL and no inner join
    // can drop rows; otherwise the view is walked.
    bool sqlOnly = std::all_of(filters_.begin(), filters_.end(),
                               [](const std::unique_ptr<Filter>& f) { return !f->program || f->complete; });
    for (size_t j = 1; j < tables_.size(); ++j)
        if (tables_[j]->kind == JoinKind::Inner) sqlOnly = false;
    if (sqlOnly) {
        std::vector<SqlValue> params;
        std::string where = whereBase(params);
        std::string sql = "SELECT count(*) FROM " + tables_[0]->tableQ + (where.empty() ? "" : " WHERE " + where);
        Statement* s = prepareCached(sql, st);
        if (!s) return st;
        for (size_t i = 0; i < params.size(); ++i) bindValue(*s, static_cast<int>(i) + 1, params[i]);
        if (s->step() == Statement::Step::Row)
            n = s->columnInt(0);
        else
            st = conn_.failed(*s);
        s->reset();
        return st;
    }
    // Walk the view, then put the buffers, computed values and position back.
    std::vector<Record> saved;
    for (const auto& t : tables_) saved.push_back(*t->buf);
    // Found flags and each watch's row and version are saved too, as acceptRow and readJoins set
    // them.
    std::vector<bool> foundSaved;
    for (const auto& t : tables_) foundSaved.push_back(t->found);
    std::vector<Value> compSaved;
    for (const auto& c : computed_) compSaved.push_back(c->value);
    auto sAnchor = anchor_;
    auto sVals = anchorVals_;
    auto sRow = anchorRow_;
    auto sRowGiven = anchorRowGiven_;
    auto sHas = hasLast_;
    auto sLastVals = lastVals_;
    auto sLastRow = lastRow_;
    std::vector<std::pair<int64_t, int64_t>> watchSaved;
    for (const auto& t : tables_)
        watchSaved.emplace_back(t->watch ? t->watch->currentRow() : 0, t->watch ? t->watch->currentVersion() : 0);

    // With no anchor the walk starts at the first record. sequential_ is set directly, so step
    // keeps the statement open without sending QUICKSCAN to the connection.
    anchor_ = Anchor::None;
    bool keepSeq = sequential_;
    sequential_ = true;
    for (;;) {
        Status r = step(+1);
        if (r.ok()) {
            ++n;
            continue;
        }
        // Any error other than the end stops the walk and is returned with n as counted so far.
        if (r.code != storage::kRecordNotAvailable) st = r;
        break;
    }
    sequential_ = keepSeq;
    release();
    for (size_t i = 0; i < tables_.size(); ++i) {
        *tables_[i]->buf = saved[i];
        tables_[i]->found = foundSaved[i];
        if (tables_[i]->watch) tables_[i]->watch->setCurrent(watchSaved[i].first, watchSaved[i].second);
    }
    for (size_t i = 0; i < computed_.size(); ++i) computed_[i]->value = compSaved[i];
    anchor_ = sAnchor;
    anchorVals_ = sVals;
    anchorRow_ = sRow;
    anchorRowGiven_ = sRowGiven;
    hasLast_ = sHas;
    lastVals_ = sLastVals;
    lastRow_ = sLastRow;
    return st;
}

// The connection option is sent only when the value changes and the connection is open. Switching
// off also drops the kept statement.
void ViewCursor::setSequential(bool on) {
    if (on == sequential_) return;
    sequential_ = on;
    if (conn_.isOpen()) conn_.setOption(on ? "QUICKSCAN=on" : "QUICKSCAN=off");
    if (!on) release();
}

}  // namespace tv::view
