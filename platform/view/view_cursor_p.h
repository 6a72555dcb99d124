#pragma once
// What a ViewCursor keeps of its tables, order, ranges, filters and computed
// values, shared by the files that implement it: view_cursor.cpp (setting it
// up), view_cursor_sql.cpp (its SQL), view_cursor_read.cpp (reading rows and
// pages) and view_cursor_position.cpp (positions). Private to the view.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expr/sql_filter.h"
#include "platform/storage/driver.h"
#include "platform/storage/sql_names.h"
#include "platform/types/text.h"
#include "platform/view/view_cursor.h"

namespace tv::view {
namespace cursor_detail {

using storage::Collation;
using storage::collationOf;
using storage::Kind;
using storage::Statement;
using storage::Status;

inline bool sameName(std::string_view a, std::string_view b) {
    return expr::normalizeName(a) == expr::normalizeName(b);
}

inline void bindValue(Statement& s, int idx, const SqlValue& v) {
    switch (v.kind) {
    case SqlValue::Kind::Int: s.bindInt(idx, v.i); break;
    case SqlValue::Kind::Real: s.bindReal(idx, v.d); break;
    case SqlValue::Kind::Text: s.bindTextCopy(idx, v.s); break;
    }
}

inline SqlValue columnValue(Statement& s, int col) {
    SqlValue v;
    switch (s.columnType(col)) {
    case Statement::Type::Int:
        v.kind = SqlValue::Kind::Int;
        v.i = s.columnInt(col);
        break;
    case Statement::Type::Real:
        v.kind = SqlValue::Kind::Real;
        v.d = s.columnReal(col);
        break;
    case Statement::Type::Null: v.kind = SqlValue::Kind::Int; break;
    case Statement::Type::Text:
        v.kind = SqlValue::Kind::Text;
        v.s.assign(s.columnText(col));
        break;
    }
    return v;
}

}  // namespace cursor_detail

using namespace cursor_detail;

struct ViewCursor::Stmt {
    std::unique_ptr<Statement> s;
};

struct ViewCursor::Table {
    std::shared_ptr<const storage::TableDef> def;
    Record* buf = nullptr;
    std::unique_ptr<Record> scratch;  // converts values to the field's store
    storage::Table* watch = nullptr;
    std::unique_ptr<storage::Table> own;  // opens (creates) the table
    std::string tableQ;
    std::vector<std::string> cols;  // quoted column names
    std::vector<Kind> kinds;
    std::vector<double> scale;
    std::vector<int> places;
    const storage::Dialect* dialect = nullptr;
    // Joined tables.
    int key = -1;
    std::vector<Source> sources;
    JoinKind kind = JoinKind::Outer;
    std::string alias;  // "j1", "j2", ... in subqueries
    Stmt lookup;
    bool found = true;

    int nf() const { return static_cast<int>(cols.size()); }

    // How the file's column compares: no-case when a no-case key has it.
    Collation columnCollation(int f) const {
        if (kinds[static_cast<size_t>(f)] != Kind::Text) return Collation::None;
        for (const storage::KeyDef& k : def->keys)
            for (int kf : k.fields)
                if (kf == f && k.noCase) return Collation::NoCase;
        return Collation::Binary;
    }

    // The partial-index condition of a key, as the storage declares it
    // (unique keys leave out pending reservations, optional keys blank values).
    std::string keyCond(int k, const std::string& q) const {
        const storage::KeyDef& kd = def->keys[static_cast<size_t>(k)];
        std::string cond;
        if (kd.unique && !kd.autoNumber) cond = q + "tv_pending=0";
        if (kd.optional) {
            std::string opt;
            for (size_t j = 0; j < kd.fields.size(); ++j) {
                int f = kd.fields[j];
                if (j) opt += " OR ";
                opt +=
                    q + cols[static_cast<size_t>(f)] + (kinds[static_cast<size_t>(f)] == Kind::Text ? "<>''" : "<>0");
            }
            cond += std::string(cond.empty() ? "" : " AND ") + "(" + opt + ")";
        }
        return cond;
    }
    std::string keyExprs(int k, const std::string& q) const {
        const storage::KeyDef& kd = def->keys[static_cast<size_t>(k)];
        std::string e;
        for (size_t j = 0; j < kd.fields.size(); ++j) {
            int f = kd.fields[j];
            if (j) e += ",";
            e += dialect->collate(q + cols[static_cast<size_t>(f)],
                                  collationOf(kinds[static_cast<size_t>(f)], kd.noCase));
        }
        return e;
    }

    // Field `field` of `rec` as SQL stores it.
    SqlValue stored(const Record& rec, int field) const {
        const auto f = static_cast<size_t>(field);
        SqlValue r;
        switch (kinds[f]) {
        case Kind::Text:
            r.kind = SqlValue::Kind::Text;
            r.s = std::string(rtrim(rec.text(field)));
            break;
        case Kind::Int:
            r.kind = SqlValue::Kind::Int;
            r.i = rec.raw(field);
            break;
        case Kind::Real:
            r.kind = SqlValue::Kind::Real;
            r.d = static_cast<double>(rec.raw(field)) / scale[f];
            break;
        }
        return r;
    }

    void decode(Statement& s, int first) { s.readFields(first, *buf, kinds.data(), places.data(), nf()); }
};

struct ViewCursor::OrderItem {
    int table = 0;
    int field = -1;
    bool desc = false;
    Collation coll = Collation::None;
    std::string expr;  // SQL in the main query
};

struct ViewCursor::Range {
    enum class Type { Value, Between, Relation } type = Type::Value;
    int field = -1;
    Value low, high;
    const Record* other = nullptr;
    int otherField = -1;
};

struct ViewCursor::Filter {
    std::string name;  // "" for the standard filter
    std::string text;
    std::optional<expr::Program> program;
    std::optional<expr::SqlFilter> sql;  // what SQL selects for it
    bool complete = false;               // sql is the whole filter
};

struct ViewCursor::Computed {
    std::string name;
    std::function<Value()> fn;
    Value value;
};

class ViewCursor::Names : public expr::NameResolver {
public:
    explicit Names(const ViewCursor& v) : v_(v) {}
    std::optional<expr::Binding> resolve(std::string_view name) const override {
        int t = 0, f = -1;
        if (v_.findField(name, t, f)) return expr::Binding::field(*v_.tables_[static_cast<size_t>(t)]->buf, f);
        for (const auto& c : v_.computed_)
            if (sameName(c->name, name)) {
                const Computed* p = c.get();
                return expr::Binding::getter([p] { return p->value; });
            }
        if (v_.fallback_) return v_.fallback_->resolve(name);
        return std::nullopt;
    }

private:
    const ViewCursor& v_;
};

}  // namespace tv::view
