/*
 * Builds, once per process, the plan of what a copy moves: one TablePlan per declared table,
 * skipping aliases and thread-private tables, each with its columns' names and kinds. The helpers
 * around it place a record in a message, check texts and decimals against what the stores can
 * hold, and wrap failures with what was being done.
 */
#include "app/copy/copy_plan.h"

#include "data/tables.h"
#include "data/thread_table_set.h"
#include "platform/storage/sql_names.h"
#include "platform/types/text.h"

namespace tv::copy::detail {

namespace {

std::vector<TablePlan> buildPlans() {
    std::vector<TablePlan> plans;
    for (const data::TableDecl& d : data::tableDecls()) {
        if (d.aliasOf || d.threadPrivate) continue;
        TablePlan p;
        p.def = data::storageDef(d.id);
        p.table = p.def->table;
        const RecordLayout& lay = *p.def->layout;
        for (int i = 0; i < lay.fieldCount(); ++i) {
            const FieldSpec& f = lay.field(i);
            const auto idx = static_cast<size_t>(i);
            PlanColumn c;
            // Uses the definition's column name when it has one at this index, and otherwise the
            // name derived from the field.
            c.name = idx < p.def->columns.size() ? p.def->columns[idx] : storage::columnOf(f);
            if (f.type == FieldType::String || f.type == FieldType::Memo) {
                // Strings and memos are Text, and a decimal with places is Decimal. Every other
                // field, including a decimal without places, stays Int.
                c.kind = ColKind::Text;
            } else if (f.type == FieldType::Decimal && f.places > 0) {
                c.kind = ColKind::Decimal;
                // Size 10 with places 2 gives digits 10; size 1 with places 3 gives 3.
                c.places = f.places;
                // As the server's numeric(size, places) takes it.
                c.digits = std::max(f.size, f.places);
            }
            p.cols.push_back(std::move(c));
        }
        plans.push_back(std::move(p));
    }
    return plans;
}

}  // namespace

const std::vector<TablePlan>& tablePlans() {
    // A function-local static: built on the first call and shared by every later one.
    static const std::vector<TablePlan> plans = buildPlans();
    return plans;
}

std::vector<std::shared_ptr<const storage::TableDef>> storedDefs() {
    std::vector<std::shared_ptr<const storage::TableDef>> defs;
    for (const TablePlan& p : tablePlans()) defs.push_back(p.def);
    return defs;
}

std::vector<std::string> programTableNames() {
    std::vector<std::string> names;
    for (const TablePlan& p : tablePlans()) names.push_back(p.table);
    names.insert(names.end(), {"tv_autonumber", "tv_claim"});
    return names;
}

std::string where(const TablePlan& t, int64_t tvRow, const PlanColumn& c, std::string_view what) {
    return "tabla " + t.table + ", registro " + std::to_string(tvRow) + ", columna " + c.name + ": " +
           std::string(what);
}

bool storableText(std::string_view t) { return t.find('\0') == std::string_view::npos && validUtf8(t); }

bool fitsDigits(int64_t scaled, int digits) {
    // Any int64_t has at most 19 digits, and 10^19 would overflow the loop, so 19 or more digits
    // always fits.
    if (digits >= 19) return true;
    int64_t limit = 1;
    for (int i = 0; i < digits; ++i) limit *= 10;
    // With 5 digits the limit is 100000: 99999 (999.99 at places 2) fits, 100000 does not.
    return scaled < limit && scaled > -limit;
}

storage::Status failure(std::string text) { return storage::Status::make(storage::kFileSystemError, std::move(text)); }

storage::Status during(std::string_view what, storage::Status st) {
    // An empty text is filled from the code's standard text before the prefix is added, so the
    // message always names the failure.
    if (st.text.empty()) st.text = std::string(storage::errorText(st.code));
    st.text = std::string(what) + ": " + st.text;
    return st;
}

}  // namespace tv::copy::detail
