// ViewCursor's SQL: the order's expressions (a joined column through the
// lookup that joins it), filters pushed down to SQL, the conditions of the
// key, ranges and filters, and the phased keyset seeks.
#include "platform/view/view_cursor_p.h"

#include <algorithm>

#include "platform/types/text.h"

namespace tv::view {

namespace {

std::string param(std::vector<SqlValue>& params, SqlValue v) {
    params.push_back(std::move(v));
    return "?" + std::to_string(params.size());
}

// The "?" of a pushed filter, renumbered after the parameters already used.
std::string renumber(const std::string& where, size_t first) {
    std::string out;
    size_t n = first;
    char quote = 0;
    for (char c : where) {
        if (quote) {
            if (c == quote) quote = 0;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += "?" + std::to_string(++n);
        } else {
            out += c;
        }
    }
    return out;
}

// An expression tree written back as text the parser reads the same way
// (every operation in parentheses), so one conjunct of a filter can be
// translated on its own.
std::string printNode(const expr::Node& n) {
    using expr::Node;
    using expr::Op;
    switch (n.kind) {
    case Node::Kind::Number: {
        std::string t = n.number.toFixed(Decimal::kFracDigits);
        if (t.find('.') != std::string::npos) {
            while (t.back() == '0') t.pop_back();
            if (t.back() == '.') t.pop_back();
        }
        return "(" + t + ")";
    }
    case Node::Kind::Text: {
        std::string t = "'";
        for (char c : n.text) {
            if (c == '\'') t += '\'';
            t += c;
        }
        return t + "'";
    }
    case Node::Kind::Name: return n.text;
    case Node::Kind::Unary: return std::string(n.op == Op::Neg ? "(-" : "(NOT ") + printNode(*n.args[0]) + ")";
    case Node::Kind::Binary: {
        const char* op = "";
        switch (n.op) {
        case Op::Add: op = "+"; break;
        case Op::Sub: op = "-"; break;
        case Op::Mul: op = "*"; break;
        case Op::Div: op = "/"; break;
        case Op::Mod: op = "%"; break;
        case Op::Concat: op = "&"; break;
        case Op::Eq: op = "="; break;
        case Op::Ne: op = "<>"; break;
        case Op::Lt: op = "<"; break;
        case Op::Le: op = "<="; break;
        case Op::Gt: op = ">"; break;
        case Op::Ge: op = ">="; break;
        case Op::And: op = "AND"; break;
        case Op::Or: op = "OR"; break;
        default: break;
        }
        return "(" + printNode(*n.args[0]) + " " + op + " " + printNode(*n.args[1]) + ")";
    }
    case Node::Kind::Call: {
        std::string t = n.text + "(";
        for (size_t i = 0; i < n.args.size(); ++i) t += (i ? ", " : "") + printNode(*n.args[i]);
        return t + ")";
    }
    }
    return {};
}

void conjuncts(const expr::Node& n, std::vector<const expr::Node*>& out) {
    if (n.kind == expr::Node::Kind::Binary && n.op == expr::Op::And) {
        conjuncts(*n.args[0], out);
        conjuncts(*n.args[1], out);
    } else {
        out.push_back(&n);
    }
}

}  // namespace

void ViewCursor::rebuildOrder() {
    order_.clear();
    if (tables_.empty()) return;
    appendOrderText(startOrder_, nullptr);
    const Table& p = *tables_[0];
    if (key_ >= 0 && key_ < static_cast<int>(p.def->keys.size())) {
        const storage::KeyDef& kd = p.def->keys[static_cast<size_t>(key_)];
        for (int f : kd.fields) {
            OrderItem o;
            o.field = f;
            o.coll = collationOf(p.kinds[static_cast<size_t>(f)], kd.noCase);
            order_.push_back(std::move(o));
        }
    }
    appendOrderText(addedOrder_, nullptr);
    // SQL of each item in the main query: a primary column as is; a joined
    // table's column through the lookup that joins it (first record in key
    // order, blank or 0 when missing).
    // A joined column is NULL when its record (or one it is joined from) is
    // missing, as the buffers are cleared then.
    const storage::Dialect& d = conn_.dialect();
    std::function<std::string(int, int)> rawSql = [&](int t, int f) -> std::string {
        const Table& tb = *tables_[static_cast<size_t>(t)];
        if (t == 0) return tables_[0]->tableQ + "." + tb.cols[static_cast<size_t>(f)];
        std::string q = tb.alias + ".";
        std::string sql =
            "(SELECT " + q + tb.cols[static_cast<size_t>(f)] + " FROM " + tb.tableQ + " AS " + tb.alias + " WHERE ";
        const storage::KeyDef& kd = tb.def->keys[static_cast<size_t>(tb.key)];
        for (size_t j = 0; j < tb.sources.size() && j < kd.fields.size(); ++j) {
            int kf = kd.fields[j];
            const Source& src = tb.sources[j];
            const Collation coll = collationOf(tb.kinds[static_cast<size_t>(kf)], kd.noCase);
            sql += d.collate(q + tb.cols[static_cast<size_t>(kf)], coll) + "=" +
                   d.collateValue(rawSql(src.table, src.field), coll) + " AND ";
        }
        std::string cond = tb.keyCond(tb.key, q);
        sql += cond.empty() ? d.truth(true) : cond;
        sql += " ORDER BY " + tb.keyExprs(tb.key, q) + "," + q + "tv_row LIMIT 1)";
        return sql;
    };
    auto colSql = [&](int t, int f) -> std::string {
        const Table& tb = *tables_[static_cast<size_t>(t)];
        if (t == 0) return tb.cols[static_cast<size_t>(f)];
        return "COALESCE(" + rawSql(t, f) + (tb.kinds[static_cast<size_t>(f)] == Kind::Text ? ",'')" : ",0)");
    };
    for (OrderItem& o : order_) o.expr = colSql(o.table, o.field);
}

bool ViewCursor::compileFilter(Filter& f, expr::ExprError* error) {
    f.program.reset();
    f.sql.reset();
    f.complete = false;
    if (trim(f.text).empty()) return true;
    auto e = expr::parseExpression(f.text, error);
    if (!e) return false;
    auto prog = expr::Program::compile(*e, *names_, error);
    if (!prog) return false;
    f.program = std::move(prog);
    if (pushDown_ && !tables_.empty()) {
        const Table& p = *tables_[0];
        const Record* primary = p.buf;
        auto lookup = [&](std::string_view name) -> std::optional<expr::SqlColumn> {
            std::optional<expr::Binding> b = names_->resolve(name);
            if (!b || b->kind() != expr::Binding::Kind::Field || b->record() != primary) return std::nullopt;
            int i = b->index();
            const FieldSpec& fs = primary->layout().field(i);
            expr::SqlColumn c;
            c.sql = p.cols[static_cast<size_t>(i)];
            switch (p.kinds[static_cast<size_t>(i)]) {
            case Kind::Text:
                c.kind = expr::SqlColumn::Kind::Text;
                c.trimmed = true;
                break;
            case Kind::Int:
                c.kind = expr::SqlColumn::Kind::Number;
                c.places = 0;
                switch (fs.type) {
                case FieldType::Decimal: c.digits = fs.size; break;
                case FieldType::Short: c.digits = 5; break;
                case FieldType::Byte: c.digits = 3; break;
                default: c.digits = 10; break;
                }
                break;
            case Kind::Real:
                c.kind = expr::SqlColumn::Kind::Number;
                c.places = fs.places;
                c.digits = fs.size;
                // The scaled integer, exactly as the buffer holds it.
                c.sql = conn_.dialect().scaledDecimal(c.sql, static_cast<int64_t>(p.scale[static_cast<size_t>(i)]));
                break;
            }
            return c;
        };
        // The filter is written in the store's own words.
        const storage::Dialect& d = conn_.dialect();
        const std::string binary = d.collate("", storage::Collation::Binary);
        const expr::SqlWords words{d.truth(false), d.truth(true), binary.c_str(), d.caseSensitiveLike()};
        f.sql = expr::toSqlWhere(*e, lookup, words);
        f.complete = f.sql.has_value();
        if (!f.sql) {
            // The conjuncts SQL can take narrow the rows; the whole filter is
            // still evaluated on each of them.
            std::vector<const expr::Node*> parts;
            conjuncts(e->root(), parts);
            expr::SqlFilter acc;
            for (const expr::Node* part : parts) {
                if (parts.size() < 2) break;
                auto pe = expr::parseExpression(printNode(*part));
                if (!pe) continue;
                auto ps = expr::toSqlWhere(*pe, lookup, words);
                if (!ps) continue;
                acc.where += (acc.where.empty() ? "(" : " AND (") + ps->where + ")";
                acc.params.insert(acc.params.end(), ps->params.begin(), ps->params.end());
                acc.usesFunctions = acc.usesFunctions || ps->usesFunctions;
            }
            if (!acc.where.empty()) f.sql = std::move(acc);
        }
    }
    return true;
}

std::string ViewCursor::selectList() const {
    const Table& p = *tables_[0];
    std::string s;
    for (const std::string& c : p.cols) s += c + ",";
    s += "tv_row,tv_version";
    for (const OrderItem& o : order_) s += "," + o.expr;
    return s;
}

SqlValue ViewCursor::toSqlValue(const Table& t, int field, const Value& v) const {
    // Stored as the field would hold it: cut to its width, rounded to its places.
    t.scratch->set(field, v);
    return t.stored(*t.scratch, field);
}

SqlValue ViewCursor::fieldValue(int table, int field) const {
    const Table& t = *tables_[static_cast<size_t>(table)];
    return t.stored(*t.buf, field);
}

// Key condition, ranges and pushed filters.
std::string ViewCursor::whereBase(std::vector<SqlValue>& params) {
    const Table& p = *tables_[0];
    std::vector<std::string> conds;
    if (key_ >= 0) {
        std::string c = p.keyCond(key_, "");
        if (!c.empty()) conds.push_back(c);
    }
    const storage::Dialect& d = conn_.dialect();
    for (const Range& r : ranges_) {
        // A range compares as its column was made: no-case when a no-case
        // key has it, byte by byte else.
        const Collation coll = p.columnCollation(r.field);
        const std::string col = d.indexColumn(p.cols[static_cast<size_t>(r.field)], coll);
        auto value = [&](const Value& v) { return d.declaredValue(param(params, toSqlValue(p, r.field, v)), coll); };
        switch (r.type) {
        case Range::Type::Value: conds.push_back(col + "=" + value(r.low)); break;
        case Range::Type::Between:
            conds.push_back(col + ">=" + value(r.low));
            conds.push_back(col + "<=" + value(r.high));
            break;
        case Range::Type::Relation: conds.push_back(col + "=" + value(r.other->get(r.otherField))); break;
        }
    }
    for (const auto& f : filters_) {
        if (!f->sql) continue;
        conds.push_back("(" + renumber(f->sql->where, params.size()) + ")");
        for (const expr::SqlParam& sp : f->sql->params) {
            SqlValue v;
            if (const long long* i = std::get_if<long long>(&sp)) {
                v.kind = SqlValue::Kind::Int;
                v.i = *i;
            } else {
                v.kind = SqlValue::Kind::Text;
                v.s = std::get<std::string>(sp);
            }
            params.push_back(std::move(v));
        }
    }
    std::string w;
    for (const std::string& c : conds) w += (w.empty() ? "" : " AND ") + c;
    return w;
}

// Opens the statements that read forward (dir > 0) or backward from the
// anchor. A seek past the values (v0, v1, ..., row) runs in phases, each an
// index range with an equality prefix: first the rest of the anchor's group
// (e0 = v0 AND e1 = v1 AND row > r), then the following groups (e0 = v0 AND
// e1 > v1), then (e0 > v0). A single row-value comparison would make SQLite
// seek on the first column only and walk every duplicate of it.
Status ViewCursor::seek(int dir) {
    release();
    Status st = ensureReady();
    if (!st.ok()) return st;
    if (primaryAbsent()) return Status::make(storage::kRecordNotAvailable);
    phaseParams_.clear();
    phaseSql_.clear();
    phase_ = 0;
    std::string where = whereBase(phaseParams_);

    std::vector<std::string> seeks;
    if (anchor_ != Anchor::None) {
        struct Item {
            std::string e;
            bool desc;
            Collation coll;
        };
        const storage::Dialect& d = conn_.dialect();
        std::vector<Item> items;
        size_t nv = std::min(anchorVals_.size(), order_.size());
        for (size_t i = 0; i < nv; ++i)
            items.push_back({d.collate(order_[i].expr, order_[i].coll), order_[i].desc, order_[i].coll});
        bool withRow = anchorRowGiven_ && nv == order_.size();
        if (withRow) items.push_back({"tv_row", false, Collation::None});
        std::vector<std::string> ph;
        for (size_t i = 0; i < nv; ++i)
            ph.push_back(d.collateValue(param(phaseParams_, anchorVals_[i]), items[i].coll));
        if (withRow) ph.push_back(param(phaseParams_, SqlValue{SqlValue::Kind::Int, anchorRow_, 0, {}}));
        bool inclusive = anchor_ == Anchor::At;
        for (size_t p = items.size(); p-- > 0;) {
            std::string cond;
            for (size_t j = 0; j < p; ++j) cond += items[j].e + "=" + ph[j] + " AND ";
            bool up = (dir > 0) != items[p].desc;
            cond += items[p].e + (up ? ">" : "<") + (inclusive && p + 1 == items.size() ? "=" : "") + ph[p];
            seeks.push_back(cond);
        }
    }
    if (seeks.empty()) seeks.emplace_back();

    std::string head = "SELECT " + selectList() + " FROM " + tables_[0]->tableQ;
    std::string tail = " ORDER BY ";
    for (const OrderItem& o : order_)
        tail += conn_.dialect().collate(o.expr, o.coll) + (((dir > 0) != o.desc) ? "," : " DESC,");
    tail += dir > 0 ? "tv_row" : "tv_row DESC";
    for (const std::string& c : seeks) {
        std::string w = where;
        if (!c.empty()) w += (w.empty() ? "" : " AND ") + c;
        phaseSql_.push_back(head + (w.empty() ? "" : " WHERE " + w) + tail + batch_.limit());
    }
    liveDir_ = dir;
    liveGen_ = conn_.writeGeneration();
    return openPhase();
}

Status ViewCursor::openPhase() {
    Status st;
    Statement* s = prepareCached(phaseSql_[phase_], st);
    if (!s) return st;
    int n = s->parameterCount();
    for (size_t i = 0; i < phaseParams_.size() && static_cast<int>(i) < n; ++i)
        bindValue(*s, static_cast<int>(i) + 1, phaseParams_[i]);
    live_ = s;
    batch_.start();
    return {};
}

}  // namespace tv::view
