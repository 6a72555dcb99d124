/*
 * Sets up a view cursor over the thread's declared tables, reading each table into the thread's
 * own record buffer and opening it through its gateway. setPrimary must come first: join refuses
 * an empty view, and setOrder and both addRange forms look names up in the primary table's
 * declaration.
 */
#include "data/table_set_view.h"

namespace tv::data {

using view::JoinKind;
using view::ViewCursor;

TableSetView::TableSetView(ViewCursor& view, ThreadTableSet& set) : view_(view), set_(set), names_(set) {}

namespace {
// The gateway's handle, opened; null when the table cannot be used.
storage::Table* openHandle(ThreadTableSet& set, TableId t) {
    TableGateway& g = set.gateway(t);
    // Any UseOnDemand result other than kDone makes the table unusable here.
    if (g.UseOnDemand(kUseAccess) != kDone) return nullptr;
    return g.file();
}
}  // namespace

bool TableSetView::setPrimary(TableId t) {
    storage::Table* h = openHandle(set_, t);
    if (!h) return false;
    primary_ = t;
    view_.setPrimary(storageDef(t), set_.buffer(t), h);
    view_.setFallbackNames(&names_);
    return true;
}

int TableSetView::join(TableId t, std::string_view keyName,
                       const std::vector<std::pair<std::string, std::string>>& links, JoinKind kind) {
    const TableDecl& d = decl(t);
    int key = d.keyIndex(keyName);
    // An unknown key, or a view that holds no table yet, gives -1 before anything reaches the
    // view.
    if (key < 0 || view_.tableCount() == 0) return -1;
    const std::vector<int>& comps = d.keys[static_cast<size_t>(key)].components;
    // There is one source per link, placed at its field's position among the key components. A
    // field outside the key, a position at or past the link count, or an unknown source field
    // gives -1, so two links must cover components 0 and 1.
    std::vector<ViewCursor::Source> sources(links.size());
    for (const auto& [own, from] : links) {
        int f = d.fieldIndex(own);
        auto pos = std::find(comps.begin(), comps.end(), f);
        if (f < 0 || pos == comps.end()) return -1;
        size_t slot = static_cast<size_t>(pos - comps.begin());
        if (slot >= sources.size()) return -1;
        ViewCursor::Source s;
        if (!view_.findField(from, s.table, s.field)) return -1;
        sources[slot] = s;
    }
    storage::Table* h = openHandle(set_, t);
    return view_.addJoin(storageDef(t), set_.buffer(t), key, std::move(sources), kind, h);
}

bool TableSetView::setOrder(std::string_view keyName, std::string_view addedOrder, expr::ExprError* error) {
    int key = ViewCursor::kRecordOrder;
    if (!keyName.empty()) {
        key = decl(primary_).keyIndex(keyName);
        if (key < 0) {
            if (error) error->message = "Clave desconocida: " + std::string(keyName);
            return false;
        }
    }
    return view_.setOrder(key, addedOrder, error);
}

bool TableSetView::addRangeByRelation(TableId header) {
    for (const RelationDecl& r : decl(header).relations) {
        // Takes the first linked relation from header to the primary table and ranges the
        // primary's related field on each link's own field in header's buffer.
        if (r.related != primary_ || !r.linked || r.links.empty()) continue;
        for (const LinkDecl& l : r.links) view_.addRangeByRelation(l.relatedField, set_.buffer(header), l.ownField);
        return true;
    }
    return false;
}

bool TableSetView::addRange(std::string_view field, const Value& value) {
    int f = decl(primary_).fieldIndex(field);
    if (f < 0) return false;
    view_.addRange(f, value);
    return true;
}

bool TableSetView::addRange(std::string_view field, const Value& low, const Value& high) {
    int f = decl(primary_).fieldIndex(field);
    if (f < 0) return false;
    view_.addRange(f, low, high);
    return true;
}

}  // namespace tv::data
