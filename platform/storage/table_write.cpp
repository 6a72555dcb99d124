// Table handles: writing under the watch, auto-numbers and reservations.
#include <climits>
#include <cmath>

#include "platform/storage/detail/table_impl.h"

namespace tv::storage {

namespace {

std::string refusedText(const TableDef& def, int f, bool zeroByte) {
    return "El texto de " + def.layout->field(f).name +
           (zeroByte ? " tiene un carácter nulo (código 0), que no se puede guardar"
                     : " tiene bytes que no son caracteres UTF-8 (texto de otra codificación o dañado), que no se "
                       "puede guardar");
}

// Largest number an auto-numbered field can hold.
int64_t numberLimit(const FieldSpec& f) {
    switch (f.type) {
    case FieldType::Decimal: {
        int d = f.size - f.places;
        if (d <= 0) return 0;
        if (d >= 18) return INT64_MAX;
        int64_t m = 1;
        for (int i = 0; i < d; ++i) m *= 10;
        return m - 1;
    }
    case FieldType::Long: return INT32_MAX;
    case FieldType::Short: return INT16_MAX;
    case FieldType::Byte: return UINT8_MAX;
    case FieldType::Date: return INT32_MAX;
    default: return 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Writing

// A text a store cannot keep as it is given is refused alike on either
// store, before anything is written: a zero byte (the server would keep
// what comes before it) and bytes that are not UTF-8 (the server refuses
// them, and a file that kept them could not be copied to a server). What
// one store keeps the other must keep too. A text of the second kind that a
// rewrite of `row` leaves as the file already holds it (stored before such
// texts were refused) stays: such a record can still be read and
// rewritten. `fields`: those written, or all.
Status Table::textRefusal(const Record& rec, const std::vector<int>* fields, int64_t row) {
    Impl& m = *impl_;
    std::vector<int> notUtf8;
    auto check = [&](int f) {
        if (f < 0 || f >= m.nf || m.kinds[static_cast<size_t>(f)] != Kind::Text) return true;
        const std::string_view t = rec.text(f);
        if (t.find('\0') != std::string_view::npos) return false;
        if (!validUtf8(t)) notUtf8.push_back(f);
        return true;
    };
    if (fields != nullptr) {
        for (int f : *fields)
            if (!check(f)) return Status::make(kFileSystemError, refusedText(*def_, f, true));
    } else {
        for (int f = 0; f < m.nf; ++f)
            if (!check(f)) return Status::make(kFileSystemError, refusedText(*def_, f, true));
    }
    if (notUtf8.empty()) return {};
    if (row > 0 && c_.dialect().mayHoldTextNotUtf8()) {
        std::string sql = "SELECT 1 FROM " + m.tableQ + " WHERE tv_row=?1";
        for (size_t i = 0; i < notUtf8.size(); ++i)
            sql += " AND rtrim(" + m.cols[static_cast<size_t>(notUtf8[i])] + ",' ')=?" + std::to_string(i + 2);
        std::unique_ptr<Statement> kept;
        if (c_.prepare(sql, kept).ok()) {
            kept->bindInt(1, row);
            for (size_t i = 0; i < notUtf8.size(); ++i)
                bindField(*kept, static_cast<int>(i) + 2, rec, notUtf8[i], Kind::Text, 0);
            if (kept->step() == Statement::Step::Row) return {};
        }
    }
    return Status::make(kFileSystemError, refusedText(*def_, notUtf8.front(), false));
}

// After a unique constraint failed: the first key, in declaration order,
// whose values another record already holds.
int Table::duplicatedKey(const Record& rec, int64_t selfRow, bool pending) {
    Impl& m = *impl_;
    for (size_t k = 0; k < def_->keys.size(); ++k) {
        const KeyDef& kd = def_->keys[k];
        if (!kd.unique) continue;
        if (pending && m.excludesPending[k]) continue;
        if (kd.optional) {
            bool empty = true;
            for (int f : kd.fields) empty = empty && fieldEmpty(rec, f, m.kinds[static_cast<size_t>(f)]);
            if (empty) continue;
        }
        Stmt& st = m.dupCheck[k];
        if (!st.s) {
            std::string sql = "SELECT 1 FROM " + m.tableQ + " WHERE " + keyEquals(static_cast<int>(k), 1) + " AND ";
            if (!m.cond[k].empty()) sql += m.cond[k] + " AND ";
            sql += "tv_row<>?" + std::to_string(kd.fields.size() + 1) + " LIMIT 1";
            if (!prepare(c_, sql, st).ok()) continue;
        }
        int idx = 1;
        for (int f : kd.fields)
            bindField(*st.s, idx++, rec, f, m.kinds[static_cast<size_t>(f)], m.places[static_cast<size_t>(f)]);
        st.s->bindInt(idx, selfRow);
        const bool found = st.s->step() == Statement::Step::Row;
        st.reset();
        if (found) return static_cast<int>(k);
    }
    return -1;
}

Status Table::failWrite(const Statement& s, const Record& rec, int64_t selfRow, bool pending) {
    Status st = c_.failed(s);
    if (st.code == kCreatesDuplicateKey) st.keyIndex = duplicatedKey(rec, selfRow, pending);
    c_.endWrite(false);
    return st;
}

// The next number of the auto-numbered key: one more than the highest ever
// given (kept in tv_autonumber) or now stored, whichever is higher. Runs
// inside the write transaction.
Status Table::nextNumber(int64_t& n) {
    Impl& m = *impl_;
    int key = def_->autoNumberKey();
    int f = def_->keys[static_cast<size_t>(key)].fields.at(0);
    Connection::NumberCache& cache = c_.numberCache(m.numCacheKey);
    if (cache.txn == c_.transactionId() && c_.transactionDepth() + (c_.streaming() ? 1 : 0) > 0) {
        n = cache.last + 1;
    } else {
        // A table of the connection alone numbers from its own rows: its
        // numbers mean nothing to anyone else (and it writes nothing shared).
        const bool shared = !def_->connectionPrivate;
        if (!m.numMax.s) {
            // The highest stored and the counter in one statement: one
            // exchange with a server, not two.
            std::string sql = "SELECT max(" + m.cols[static_cast<size_t>(f)] + ") FROM " + m.tableQ;
            if (!m.cond[static_cast<size_t>(key)].empty()) sql += " WHERE " + m.cond[static_cast<size_t>(key)];
            if (shared) sql = "SELECT (" + sql + "), (SELECT last FROM tv_autonumber WHERE tbl=?1 AND col=?2)";
            if (Status ps = prepare(c_, sql, m.numMax); !ps.ok()) return ps;
        }
        int64_t last = 0;
        if (shared) {
            m.numMax.s->bindText(1, m.numTbl);
            m.numMax.s->bindText(2, m.numCol);
        }
        const Statement::Step r = m.numMax.s->step();
        // The highest number stored: an auto-number with places counts in whole units.
        if (r == Statement::Step::Row) {
            last = m.numMax.s->columnDecimal(0, 0);
            if (shared) last = std::max(last, m.numMax.s->columnInt(1));
        }
        Status failure = r == Statement::Step::Failed ? c_.failed(*m.numMax.s) : Status{};
        m.numMax.reset();
        if (!failure.ok()) return failure;
        // A number this unit gave and has not written yet is still given.
        Connection::NumberCache& again = c_.numberCache(m.numCacheKey);
        if (again.unwrittenTxn == c_.transactionId() && again.unwritten > last) last = again.unwritten;
        n = last + 1;
    }
    if (n > numberLimit(def_->layout->field(f)))
        return Status::make(kFileSystemError, "el número automático no cabe en su campo");
    return {};
}

// Records `n` as given for the auto-numbered key (never lowers the counter).
Status Table::noteNumber(int64_t n) {
    Impl& m = *impl_;
    // A table of the connection alone keeps no shared record (see nextNumber).
    // Inside a unit of work the counter is written once, at its commit
    // (Connection::writeNumbers), however many records the unit adds.
    if (!def_->connectionPrivate && c_.transactionDepth() > 0) {
        Connection::NumberCache& cache = c_.numberCache(m.numCacheKey);
        if (cache.unwrittenTxn != c_.transactionId()) {
            cache.unwrittenTxn = c_.transactionId();
            cache.unwritten = n;
        } else if (n > cache.unwritten) {
            cache.unwritten = n;
        }
    } else if (!def_->connectionPrivate) {
        if (!m.numPut.s) {
            Status ps = prepare(c_,
                                "INSERT INTO tv_autonumber(tbl,col,last) VALUES(?1,?2,?3) ON CONFLICT(tbl,col) "
                                "DO UPDATE SET last=excluded.last WHERE excluded.last>tv_autonumber.last",
                                m.numPut);
            if (!ps.ok()) return ps;
        }
        m.numPut.s->bindText(1, m.numTbl);
        m.numPut.s->bindText(2, m.numCol);
        m.numPut.s->bindInt(3, n);
        Status failure = m.numPut.s->step() == Statement::Step::Failed ? c_.failed(*m.numPut.s) : Status{};
        m.numPut.reset();
        if (!failure.ok()) return failure;
    }
    Connection::NumberCache& cache = c_.numberCache(m.numCacheKey);
    if (cache.txn != c_.transactionId()) {
        cache.txn = c_.transactionId();
        cache.last = n;
    } else if (n > cache.last) {
        cache.last = n;
    }
    return {};
}

Status Table::add(Record& rec, Numbering numbering, bool pending) {
    TV_ENSURE_OPEN();
    Impl& m = *impl_;
    if (Status z = textRefusal(rec, nullptr, 0); !z.ok()) return z;
    Status st = c_.beginWrite(def_->connectionPrivate);
    if (!st.ok()) return st;
    int akey = def_->autoNumberKey();
    int af = akey >= 0 ? def_->keys[static_cast<size_t>(akey)].fields.at(0) : -1;
    if (akey >= 0 && numbering == Numbering::Assign) {
        int64_t n = 0;
        st = nextNumber(n);
        if (!st.ok()) {
            c_.endWrite(false);
            return st;
        }
        rec.setRaw(af, n);
    }
    if (!m.insert.s) {
        std::string sql = "INSERT INTO " + m.tableQ + "(";
        std::string vals;
        for (int i = 0; i < m.nf; ++i) {
            sql += m.cols[static_cast<size_t>(i)] + ",";
            vals += "?,";
        }
        sql += "tv_version,tv_pending,tv_owner) VALUES(" + vals + "?,?,?)" + c_.dialect().insertedRowSuffix();
        st = prepare(c_, sql, m.insert);
        if (!st.ok()) {
            c_.endWrite(false);
            return st;
        }
    }
    Statement& ins = *m.insert.s;
    for (int i = 0; i < m.nf; ++i)
        bindField(ins, i + 1, rec, i, m.kinds[static_cast<size_t>(i)], m.places[static_cast<size_t>(i)]);
    int64_t version = c_.nextVersion();
    ins.bindInt(m.nf + 1, version);
    ins.bindInt(m.nf + 2, pending ? 1 : 0);
    // A reservation says whose it is: if that owner ends without storing
    // or cancelling it, any station can tell it is left over.
    const std::string owner = pending ? c_.owner() : std::string();
    if (pending)
        ins.bindText(m.nf + 3, owner);
    else
        ins.bindNull(m.nf + 3);
    if (ins.step() == Statement::Step::Failed) {
        // Rows written past the layer may have taken the number: ask again.
        if (af >= 0) c_.numberCache(m.numCacheKey).txn = 0;
        Status failure = failWrite(ins, rec, 0, pending);
        m.insert.reset();
        return failure;
    }
    int64_t row = ins.insertedRow();
    m.insert.reset();
    if (af >= 0) {
        int64_t given = rec.raw(af);
        if (m.kinds[static_cast<size_t>(af)] == Kind::Real)
            given = std::llround(static_cast<double>(given) / m.scale[static_cast<size_t>(af)]);
        if (given > 0) {
            st = noteNumber(given);
            if (!st.ok()) {
                c_.endWrite(false);
                return st;
            }
        }
    }
    st = c_.endWrite(true);
    if (!st.ok()) return st;
    partialRow_ = 0;
    currentRow_ = row;
    currentVersion_ = version;
    currentPending_ = pending;
    if (pending) {
        reservedRow_ = row;
        m.reservedVersion = version;
        m.reservedNumber = rec.raw(af);
    }
    return {};
}

Status Table::insert(Record& rec, Numbering n) { return add(rec, n, false); }

Status Table::reserve(Record& rec) {
    if (def_->autoNumberKey() < 0) return Status::make(kUnsupported);
    if (reservedRow_)
        return Status::make(kFileSystemError, "ya hay un número reservado para un registro nuevo que no se guardó");
    return add(rec, Numbering::Assign, true);
}

// Rewrites `row` from `rec` (all fields, or only `fields`) when its version
// is still `version`.
Status Table::rewrite(Record& rec, int64_t row, int64_t version, int64_t& newVersion, bool& changed,
                      const std::vector<int>* fields) {
    TV_ENSURE_OPEN();
    Impl& m = *impl_;
    changed = false;
    if (Status z = textRefusal(rec, fields, row); !z.ok()) return z;
    Status st = c_.beginWrite(def_->connectionPrivate);
    if (!st.ok()) return st;
    Stmt* stmt = &m.update;
    if (fields != nullptr) {
        stmt = nullptr;
        for (auto& [list, prepared] : m.partialUpdates)
            if (list == *fields) stmt = &prepared;
        if (stmt == nullptr) {
            for (int f : *fields)
                if (f < 0 || f >= m.nf) {
                    c_.endWrite(false);
                    return Status::make(kUnsupported);
                }
            m.partialUpdates.emplace_back(*fields, Stmt());
            stmt = &m.partialUpdates.back().second;
        }
    }
    if (!stmt->s) {
        std::string sql = "UPDATE " + m.tableQ + " SET ";
        if (fields != nullptr)
            for (int f : *fields) sql += m.cols[static_cast<size_t>(f)] + "=?,";
        else
            for (int i = 0; i < m.nf; ++i) sql += m.cols[static_cast<size_t>(i)] + "=?,";
        // Only a whole record completes a reservation. A partial rewrite
        // leaves tv_pending alone: naming it would make SQLite rewrite every
        // index whose condition reads it, that is most of them.
        sql += fields != nullptr ? "tv_version=? WHERE tv_row=? AND tv_version=?"
                                 : "tv_version=?,tv_pending=0,tv_owner=NULL WHERE tv_row=? AND tv_version=?";
        st = prepare(c_, sql, *stmt);
        if (!st.ok()) {
            c_.endWrite(false);
            return st;
        }
    }
    Statement& up = *stmt->s;
    int idx = 0;
    auto bindOne = [&](int i) {
        bindField(up, ++idx, rec, i, m.kinds[static_cast<size_t>(i)], m.places[static_cast<size_t>(i)]);
    };
    if (fields != nullptr)
        for (int f : *fields) bindOne(f);
    else
        for (int i = 0; i < m.nf; ++i) bindOne(i);
    newVersion = c_.nextVersion();
    up.bindInt(idx + 1, newVersion);
    up.bindInt(idx + 2, row);
    up.bindInt(idx + 3, version);
    if (up.step() == Statement::Step::Failed) {
        Status failure = failWrite(up, rec, row, false);
        stmt->reset();
        return failure;
    }
    changed = up.changes() > 0;
    stmt->reset();
    return c_.endWrite(true);
}

Status Table::update(Record& rec) { return updateCurrent(rec, nullptr); }

Status Table::update(Record& rec, const std::vector<int>& fields) { return updateCurrent(rec, &fields); }

Status Table::updateCurrent(Record& rec, const std::vector<int>* fields) {
    if (!currentRow_) return Status::make(kRecordNotAvailable);
    if (fields == nullptr && currentPartial())
        return Status::make(kUnsupported, "a record read in part cannot be rewritten whole");
    int64_t nv = 0;
    bool changed = false;
    Status st = rewrite(rec, currentRow_, currentVersion_, nv, changed, fields);
    if (!st.ok()) return st;
    if (changed) {
        currentVersion_ = nv;
        if (fields == nullptr) {
            currentPending_ = false;
            if (currentRow_ == reservedRow_) reservedRow_ = 0;
        } else if (currentRow_ == reservedRow_) {
            impl_->reservedVersion = nv;  // still ours to complete
        }
        return {};
    }
    // Someone else changed (or deleted) it: show their version, watched anew.
    int64_t row = currentRow_;
    st = readByRow(row, rec);
    if (st.code == kRecordNotAvailable) {
        currentRow_ = 0;
        return st;
    }
    if (!st.ok()) return st;
    return Status::make(kRecordChanged);
}

Status Table::completeReservation(Record& rec) {
    if (!reservedRow_) return Status::make(kRecordNotAvailable);
    Impl& m = *impl_;
    int af = def_->keys[static_cast<size_t>(def_->autoNumberKey())].fields.at(0);
    rec.setRaw(af, m.reservedNumber);
    int64_t nv = 0;
    bool changed = false;
    Status st = rewrite(rec, reservedRow_, m.reservedVersion, nv, changed);
    if (!st.ok()) return st;
    if (!changed) {
        reservedRow_ = 0;
        return Status::make(kRecordNotAvailable);
    }
    currentRow_ = reservedRow_;
    currentVersion_ = nv;
    currentPending_ = false;
    reservedRow_ = partialRow_ = 0;
    return {};
}

Status Table::removeRow(int64_t row, bool onlyPending) {
    TV_ENSURE_OPEN();
    Impl& m = *impl_;
    Status st = c_.beginWrite(def_->connectionPrivate);
    if (!st.ok()) return st;
    if (!m.del.s) {
        st = prepare(c_, "DELETE FROM " + m.tableQ + " WHERE tv_row=?1 AND tv_pending>=?2", m.del);
        if (!st.ok()) {
            c_.endWrite(false);
            return st;
        }
    }
    m.del.s->bindInt(1, row);
    m.del.s->bindInt(2, onlyPending ? 1 : 0);
    const bool failedNow = m.del.s->step() == Statement::Step::Failed;
    st = failedNow ? c_.failed(*m.del.s) : Status{};
    const bool gone = !failedNow && m.del.s->changes() > 0;
    m.del.reset();
    if (failedNow) {
        c_.endWrite(false);
        return st;
    }
    st = c_.endWrite(true);
    if (!st.ok()) return st;
    return gone ? Status{} : Status::make(kRecordNotAvailable);
}

Status Table::deleteCurrent() {
    if (!currentRow_) return Status::make(kRecordNotAvailable);
    Status st = removeRow(currentRow_, false);
    if (st.ok() || st.code == kRecordNotAvailable) {
        if (currentRow_ == reservedRow_) reservedRow_ = 0;
        currentRow_ = 0;
    }
    return st;
}

Status Table::deleteAll(int64_t* deleted) {
    TV_ENSURE_OPEN();
    Status st = c_.beginWrite(def_->connectionPrivate);
    if (!st.ok()) return st;
    // Without a condition SQLite drops the table's pages at once instead of
    // deleting row by row.
    Stmt del;
    st = prepare(c_, "DELETE FROM " + impl_->tableQ, del);
    if (st.ok() && del.s->step() == Statement::Step::Failed) st = c_.failed(*del.s);
    if (!st.ok()) {
        c_.endWrite(false);
        return st;
    }
    if (deleted != nullptr) *deleted = del.s->changes();
    currentRow_ = 0;
    reservedRow_ = 0;
    impl_->anchor = Impl::Anchor::None;
    return c_.endWrite(true);
}

Status Table::deleteByKey(int key, const Record& rec, int64_t* deleted) {
    TV_ENSURE_OPEN();
    Impl& m = *impl_;
    if (key < 0 || key >= static_cast<int>(def_->keys.size())) return Status::make(kUnsupported);
    Status st = c_.beginWrite(def_->connectionPrivate);
    if (!st.ok()) return st;
    Stmt& del = m.delByKey[static_cast<size_t>(key)];
    if (!del.s) {
        // The key's own condition as well: its scan never reads the others.
        std::string sql = "DELETE FROM " + m.tableQ + " WHERE " + keyEquals(key, 1);
        if (!m.cond[static_cast<size_t>(key)].empty()) sql += " AND " + m.cond[static_cast<size_t>(key)];
        st = prepare(c_, sql, del);
        if (!st.ok()) {
            c_.endWrite(false);
            return st;
        }
    }
    const KeyDef& k = def_->keys[static_cast<size_t>(key)];
    for (size_t j = 0; j < k.fields.size(); ++j) {
        const auto f = static_cast<size_t>(k.fields[j]);
        bindField(*del.s, static_cast<int>(j) + 1, rec, k.fields[j], m.kinds[f], m.places[f]);
    }
    const bool failedNow = del.s->step() == Statement::Step::Failed;
    st = failedNow ? c_.failed(*del.s) : Status{};
    const int64_t gone = failedNow ? 0 : del.s->changes();
    del.reset();
    if (failedNow) {
        c_.endWrite(false);
        return st;
    }
    if (deleted != nullptr) *deleted = gone;
    if (gone > 0) {
        resetCursor();
        currentRow_ = 0;
    }
    return c_.endWrite(true);
}

Status Table::cancelReservation() {
    if (!reservedRow_) return {};
    Status st = removeRow(reservedRow_, true);
    if (st.ok() || st.code == kRecordNotAvailable) {
        if (currentRow_ == reservedRow_) currentRow_ = 0;
        reservedRow_ = 0;
        return {};
    }
    return st;
}

Table::HandleState Table::handleState() const {
    return {currentRow_,           currentVersion_, reservedRow_,       impl_->reservedVersion,
            impl_->reservedNumber, partialRow_,     c_.fileGeneration()};
}

void Table::restoreHandleState(const HandleState& s) {
    resetCursor();
    if (s.file != c_.fileGeneration()) {
        // Taken on a file the connection no longer has: its rows mean nothing here.
        currentRow_ = currentVersion_ = reservedRow_ = partialRow_ = 0;
        return;
    }
    partialRow_ = s.partialRow;
    currentRow_ = s.currentRow;
    currentVersion_ = s.currentVersion;
    reservedRow_ = s.reservedRow;
    impl_->reservedVersion = s.reservedVersion;
    impl_->reservedNumber = s.reservedNumber;
}

Status Table::peekNextNumber(int64_t& n) {
    TV_ENSURE_OPEN();
    if (def_->autoNumberKey() < 0) return Status::make(kUnsupported);
    c_.quiesce();
    return nextNumber(n);
}

}  // namespace tv::storage
