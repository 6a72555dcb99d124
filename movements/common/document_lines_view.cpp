/*
 * Builds the pieces that a document's lines list shares with its form: joins to the article, unit,
 * header and supplier, the order that limits the lines to one document, the list setup, and a
 * computed amount column. DocumentLinesList puts ArticleJoin and, optionally, UnitJoin into the
 * setup, and uses DocumentLinesOrder as its only order. LineAmountColumn resolves its field
 * indexes once, then reads the lines buffer each time a row is shown.
 */
#include "movements/common/document_lines_view.h"

#include <utility>

#include "data/thread_table_set.h"
#include "movements/common/stock.h"

namespace tv::movements {

using data::TableId;

DocumentJoin ArticleJoin(const DocumentKind& k) {
    return {TableId::Articulo, "ART:KeyNoArt", "ART:NoArt", k.LineRules().articleField};
}

DocumentJoin UnitJoin() { return {TableId::Unidades, "UNI:KeyCodigo", "UNI:Codigo", "ART:UM"}; }

DocumentJoin HeaderJoin(const DocumentKind& k) {
    return {k.Header(), k.folio.folioKey, k.folio.folioField, k.LineRules().linkField};
}

DocumentJoin SupplierJoin(const DocumentKind& k) {
    return {TableId::Proveedores, "PVD:KeyCodigo", "PVD:Codigo", k.supplier};
}

app::BrowseOrderSetup DocumentLinesOrder(const DocumentKind& k) {
    // Integer scroll step over the kind's link key, with an empty locator field, so this order has
    // no locator.
    app::BrowseOrderSetup byDocument(k.LineRules().linkKey, app::ScrollStepKind::Integer, "");
    // Setting rangeHeader limits the order to the lines of the document in that header table's
    // buffer.
    byDocument.rangeHeader = k.Header();
    return byDocument;
}

app::BrowseListSetup DocumentLinesList(const DocumentKind& k, int control, ListColumns c, bool withUnit) {
    app::BrowseListSetup s;
    s.listControl = control;
    s.primary = k.Lines();
    s.joins = {ArticleJoin(k)};
    // Pushed after the article join because it matches on ART:UM, a field of the article record
    // that join reads.
    if (withUnit) s.joins.push_back(UnitJoin());
    s.format = std::move(c.format);
    s.columns = std::move(c.columns);
    s.orders = {DocumentLinesOrder(k)};
    s.findColumns = std::move(c.find);
    return s;
}

app::BrowseColumn LineAmountColumn(const char* name, TableId lines, const char* quantity, const char* cost) {
    const data::TableDecl& d = data::decl(lines);
    // Field indexes are looked up once here and captured by value, so each row only reads two
    // values from the current lines buffer.
    const int qty = d.fieldIndex(quantity), price = d.fieldIndex(cost);
    return {name,
            [lines, qty, price] {
                const Record& line = data::tables().buffer(lines);
                return Value(LineAmount(line.get(qty), line.get(price)));
            },
            WidestAmount(lines, quantity, cost)};
}

app::BrowseColumn LineAmountColumn(const char* name, const DocumentKind& k) {
    return LineAmountColumn(name, k.Lines(), k.quantity, k.cost);
}

}  // namespace tv::movements
