// Table handles: making a table from its declaration, adding what a
// changed declaration needs, mending what older versions made.
#include "platform/storage/detail/table_impl.h"

namespace tv::storage {

// ---------------------------------------------------------------------------
// Schema

Status Table::open() { return openSchema(true, nullptr); }

Status Table::checkSchema(bool& missing) {
    missing = false;
    return openSchema(false, &missing);
}

// A server that is gone when the table is opened (restarting, a network
// cut) is waited for as Connection::reach() says: before the open, and once
// more when the loss shows only on the way (the session the server ended
// while the station was idle). Still gone: a passing fault, said so.
Status Table::openSchema(bool create, bool* missingOut) {
    if (impl_->detached) return Status::make(kFileSystemError, "la conexión con el archivo de datos se cerró");
    Status st = c_.reach();
    if (!st.ok()) return st;
    st = openSchemaOnce(create, missingOut);
    if (!st.ok() && c_.serverGone() && !c_.holdsWriteLock()) {
        st = c_.reach();
        if (st.ok()) st = openSchemaOnce(create, missingOut);
    }
    return c_.serverGoneStatus(st);
}

// Reads which columns, keys and rules of the declaration the database has;
// with `create`, adds what is missing (in a unit of work, joined to the
// caller's when one is open); without, only says so in `*missing`.
Status Table::openSchemaOnce(bool create, bool* missingOut) {
    Impl& m = *impl_;
    if (!c_.isOpen()) return c_.openStatus();
    const Status& cs = c_.setUpAgainIfBusy();
    if (!cs.ok() && cs.code != kAccessDenied) return cs;
    if (!c_.tableReady(def_->table)) {
        const Dialect& d = c_.dialect();
        const bool own = def_->connectionPrivate;
        const char* schema = own ? "temp" : "main";
        // Which columns and keys exist?
        std::vector<std::string> have;
        {
            Stmt st;
            if (Status ps = prepare(c_, d.columnsSql(), st); !ps.ok()) return ps;
            st.s->bindText(1, def_->table);
            st.s->bindText(2, schema);
            Statement::Step r;
            while ((r = st.s->step()) == Statement::Step::Row) have.emplace_back(st.s->columnText(0));
            if (r == Statement::Step::Failed) return c_.failed(*st.s);
        }
        auto hasCol = [&](const std::string& quoted) {
            std::string plain = quoted.substr(1, quoted.size() - 2);
            for (const auto& h : have)
                if (sameNameNoCase(h, plain)) return true;
            return false;
        };
        auto typeOf = [&](int i) {
            std::string t;
            const FieldSpec& fs = def_->layout->field(i);
            switch (m.kinds[static_cast<size_t>(i)]) {
            case Kind::Text: {
                bool noCase = false;
                for (const KeyDef& k : def_->keys)
                    for (int kf : k.fields)
                        if (kf == i && k.noCase) noCase = true;
                t = d.textType(noCase);
                break;
            }
            case Kind::Int: t = d.intType(); break;
            case Kind::Real: t = d.decimalType(fs.size, fs.places); break;
            }
            return t;
        };
        // The table as the declaration makes it, under `name`; `extra`:
        // columns a declaration no longer has, kept as they are.
        auto createSql = [&](const std::string& name, const std::string& extra) {
            std::string sql = std::string(own ? d.createPrivateTable() : "CREATE TABLE") + " IF NOT EXISTS " + name +
                              "(" + d.rowIdColumn();
            for (int i = 0; i < m.nf; ++i) sql += "," + m.cols[static_cast<size_t>(i)] + " " + typeOf(i);
            sql += extra + ",tv_version " + d.intType() + ",tv_pending " + d.intType() + ",tv_owner " + d.ownerType() +
                   ")";
            return sql;
        };
        std::vector<std::string> ddl;
        if (have.empty()) {
            ddl.push_back(createSql(m.tableQ, {}));
        } else {
            if (!hasCol("\"tv_row\"") || !hasCol("\"tv_version\"") || !hasCol("\"tv_pending\""))
                return Status::make(kFileSystemError, "la tabla " + def_->table + " no fue creada por este programa");
            bool reused = false;
            if (Status rs = rowNumbersReused(reused); !rs.ok()) return rs;
            if (reused) {
                // Made again whole under another name, its rows copied with
                // their numbers, then put in its place; its keys and rules
                // are made below.
                const std::string mended = quoteId("tv_mend_" + def_->table);
                std::string extra, copied = "tv_row,tv_version,tv_pending";
                if (hasCol("\"tv_owner\"")) copied += ",tv_owner";
                for (const std::string& col : m.cols)
                    if (hasCol(col)) copied += "," + col;
                for (const std::string& h : have) {
                    bool known = false;
                    for (const char* hidden : {"tv_row", "tv_version", "tv_pending", "tv_owner"})
                        known = known || sameNameNoCase(h, hidden);
                    for (const std::string& col : m.cols)
                        known = known || sameNameNoCase(h, col.substr(1, col.size() - 2));
                    if (!known) {
                        extra += "," + quoteId(h);
                        copied += "," + quoteId(h);
                    }
                }
                ddl.push_back(createSql(mended, extra));
                ddl.push_back("INSERT INTO " + mended + "(" + copied + ") SELECT " + copied + " FROM " + m.tableQ);
                ddl.push_back("DROP TABLE " + m.tableQ);
                ddl.push_back("ALTER TABLE " + mended + " RENAME TO " + m.tableQ);
            } else {
                // Reservations of older databases have no owner: leftovers.
                if (!hasCol("\"tv_owner\""))
                    ddl.push_back("ALTER TABLE " + m.tableQ + " ADD COLUMN tv_owner " + d.ownerType());
                for (int i = 0; i < m.nf; ++i)
                    if (!hasCol(m.cols[static_cast<size_t>(i)]))
                        ddl.push_back("ALTER TABLE " + m.tableQ + " ADD COLUMN " + m.cols[static_cast<size_t>(i)] +
                                      " " + typeOf(i));
                if (Status ws = widenDecimals(ddl); !ws.ok()) return ws;
            }
        }
        for (size_t k = 0; k < def_->keys.size(); ++k) {
            const KeyDef& kd = def_->keys[k];
            std::string sql = std::string("CREATE ") + (kd.unique ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " +
                              (own ? d.privateIndexPrefix() : "") +
                              quoteId("tv_" + def_->table + "_" + std::to_string(k)) + " ON " + m.tableQ + "(" +
                              m.exprs[k] + (kd.unique ? "" : ",tv_row") + ")";
            if (!m.cond[k].empty()) sql += " WHERE " + m.cond[k];
            ddl.push_back(sql);
        }
        // The owners of reservations, found without reading the table.
        const std::string ownerIndex = "tv_" + def_->table + "_owner";
        ddl.push_back("CREATE INDEX IF NOT EXISTS " + std::string(own ? d.privateIndexPrefix() : "") +
                      quoteId(ownerIndex) + " ON " + m.tableQ + "(tv_owner) WHERE tv_pending<>0");
        // Indexes that already exist are skipped by IF NOT EXISTS; only write
        // when something is missing.
        bool missing = have.empty() || ddl.size() > def_->keys.size() + 1;
        if (!missing) {
            Stmt st;
            Status ps = prepare(c_, d.indexExistsSql(own), st);
            if (!ps.ok()) return ps;
            for (size_t k = 0; k <= def_->keys.size() && !missing; ++k) {
                std::string name = k < def_->keys.size() ? "tv_" + def_->table + "_" + std::to_string(k) : ownerIndex;
                st.s->bindTextCopy(1, name);
                if (st.s->step() != Statement::Step::Row) return c_.failed(*st.s);
                if (st.s->columnInt(0) == 0) missing = true;
                st.s->reset();
            }
        }
        if (!missing && !own) {
            Stmt st;
            Status ps = prepare(c_, d.triggerExistsSql(), st);
            if (!ps.ok()) return ps;
            for (size_t r = 0; r < def_->rules.size() && !missing; ++r) {
                st.s->bindTextCopy(1, def_->rules[r].name);
                st.s->bindText(2, def_->table);
                if (st.s->step() != Statement::Step::Row) return c_.failed(*st.s);
                if (st.s->columnInt(0) == 0) missing = true;
                st.s->reset();
            }
        }
        if (!own)
            for (const TableRule& r : def_->rules)
                for (std::string& sql : d.ruleSql(m.tableQ, r)) ddl.push_back(std::move(sql));
        if (missing && !create) {
            *missingOut = true;
            return {};
        }
        if (missing && c_.readOnly() && !own) {
            // What exists is read as it is; the rest waits for a station
            // that may write.
            if (have.empty()) return c_.makingRefused({});
        } else if (missing) {
            const bool inUnit = c_.transactionDepth() > 0;
            Transaction tx(c_, std::nullopt, own);
            if (!tx.ok()) return tx.status();
            if (!inUnit && !own) {
                // What was read before the lock was held may have been made
                // (or mended) by another station since: read again under it.
                Status st = openSchemaOnce(true, nullptr);
                if (st.ok()) st = tx.commit();
                if (!st.ok()) c_.forgetReadyTables();
                return st;
            }
            for (const auto& sql : ddl) {
                Status st = c_.exec(sql);
                if (st.ok()) continue;
                // Busy or a full disk is no failure to create the table.
                if (st.code == kLockTimeout || st.code == kDiskFull || !have.empty()) return st;
                // The connection's own table where the store makes none (a
                // standby, which only lets the station read): the station
                // goes without it, as with a table it may only read.
                if (own && st.code == kAccessDenied) {
                    opened_ = ownMissing_ = true;
                    return st;
                }
                tx.rollback();
                return c_.makingRefused(st);
            }
            Status st = tx.commit();
            if (!st.ok()) return st;
            // A server's temporary table goes with its session: a new
            // session (a reconnect) makes it again, empty.
            if (own) c_.driver().keepForNewSessions(ddl);
        }
        // A cheap probe that meets a damaged table at once.
        Status st = c_.exec("SELECT max(tv_row) FROM " + m.tableQ);
        if (!st.ok()) return st;
        c_.markTableReady(def_->table);
    }
    opened_ = true;
    return c_.readOnly() ? Status::make(kAccessDenied) : Status{};
}

// Whether the table gives a deleted last record's row number to the next
// record added: one made before the numbers were kept (a plain INTEGER
// PRIMARY KEY on the file).
Status Table::rowNumbersReused(bool& reused) {
    reused = false;
    const char* sql = c_.dialect().tableDefinitionSql();
    if (sql == nullptr || def_->connectionPrivate) return {};
    Stmt st;
    if (Status ps = prepare(c_, sql, st); !ps.ok()) return ps;
    st.s->bindText(1, def_->table);
    const Statement::Step r = st.s->step();
    if (r == Statement::Step::Failed) return c_.failed(*st.s);
    if (r == Statement::Step::Row) reused = toUpper(st.s->columnText(0)).find("AUTOINCREMENT") == std::string::npos;
    return {};
}

// A decimal column an older declaration stored with fewer digits or
// places than the field has now is widened, so every value of the field
// fits; one stored wider keeps what it has (nothing is cut or rounded).
Status Table::widenDecimals(std::vector<std::string>& ddl) {
    const Dialect& d = c_.dialect();
    const char* sql = d.decimalColumnsSql();
    if (sql == nullptr) return {};
    Impl& m = *impl_;
    Stmt st;
    if (Status ps = prepare(c_, sql, st); !ps.ok()) return ps;
    st.s->bindText(1, def_->table);
    Statement::Step r;
    while ((r = st.s->step()) == Statement::Step::Row) {
        const std::string name(st.s->columnText(0));
        const int digits = static_cast<int>(st.s->columnInt(1)), places = static_cast<int>(st.s->columnInt(2));
        for (int i = 0; i < m.nf; ++i) {
            const std::string& q = m.cols[static_cast<size_t>(i)];
            if (m.kinds[static_cast<size_t>(i)] != Kind::Real || !sameNameNoCase(name, q.substr(1, q.size() - 2)))
                continue;
            const FieldSpec& fs = def_->layout->field(i);
            const int wantPlaces = std::max(places, fs.places);
            const int wantDigits = std::max(digits - places, fs.size - fs.places) + wantPlaces;
            if (wantDigits != digits || wantPlaces != places)
                ddl.push_back(d.widenDecimalSql(m.tableQ, q, wantDigits, wantPlaces));
        }
    }
    if (r == Statement::Step::Failed) return c_.failed(*st.s);
    return {};
}

Status createTables(Connection& c, const std::vector<std::shared_ptr<const TableDef>>& defs) {
    std::vector<std::unique_ptr<Table>> tables;
    bool anyMissing = false;
    for (const auto& def : defs) {
        tables.push_back(std::make_unique<Table>(c, def));
        bool missing = false;
        Status st = tables.back()->checkSchema(missing);
        if (!st.ok() && st.code != kAccessDenied) return st;
        anyMissing = anyMissing || missing;
    }
    if (!anyMissing) return {};
    if (c.readOnly()) return Status::make(kAccessDenied);
    Status st;
    {
        Transaction tx(c);
        if (!tx.ok()) return tx.status();
        for (auto& t : tables) {
            st = t->open();
            if (!st.ok()) break;
        }
        if (st.ok()) st = tx.commit();
    }
    // Tables made in a unit that was rolled back are not there after all.
    if (!st.ok()) c.forgetReadyTables();
    return st;
}

}  // namespace tv::storage
