/*
 * Lists the articles with more ordered than received, for the pending items query. A view over
 * Articulo joined to Unidades runs in ART:KeyNoArt order under kPendingFilter. The view fills the
 * thread's Articulo and Unidades buffers row by row, so PendingItems copies each row out and
 * restores both buffers afterwards.
 */
#include "movements/orders/pending_items.h"

#include "data/table_set_view.h"
#include "platform/types/text.h"
#include "platform/view/view_cursor.h"

namespace tv::movements::orders {

using data::TableId;

Decimal PendingQuantity(const Record& a) {
    const data::TableDecl& d = data::decl(TableId::Articulo);
    // With 10.5 ordered and 4.25 received, 6.25 is pending.
    return (a.number(d.fieldIndex("ART:Pedido")) - a.number(d.fieldIndex("ART:Recibido"))).rounded(2);
}

Decimal WidestPending() {
    const data::TableDecl& d = data::decl(TableId::Articulo);
    // The two largest values are added, not subtracted: this gives a size that no difference of
    // the two fields can exceed.
    return largestHeld(d.layout->field(d.fieldIndex("ART:Pedido"))) +
           largestHeld(d.layout->field(d.fieldIndex("ART:Recibido")));
}

std::vector<PendingItem> PendingItems(data::ThreadTableSet& tables) {
    std::vector<PendingItem> out;
    // The view reads into the thread's buffers: they are given back as they were.
    const Record savedArticle = tables.buffer(TableId::Articulo), savedUnit = tables.buffer(TableId::Unidades);
    view::ViewCursor cursor(tables.connection());
    data::TableSetView v(cursor, tables);
    // When the view cannot be set up, an empty list comes back.
    if (!v.setPrimary(TableId::Articulo)) return out;
    // Each article's ART:UM is matched against UNI:Codigo to bring in its unit name.
    v.join(TableId::Unidades, "UNI:KeyCodigo", {{"UNI:Codigo", "ART:UM"}});
    if (!v.setOrder("ART:KeyNoArt") || !cursor.setFilter(kPendingFilter)) return out;
    const data::TableDecl& art = data::decl(TableId::Articulo);
    const Record& a = tables.buffer(TableId::Articulo);
    const Record& u = tables.buffer(TableId::Unidades);
    const int unit = data::decl(TableId::Unidades).fieldIndex("UNI:UM");
    while (cursor.next().ok()) {
        PendingItem i;
        i.noArt = a.number(art.fieldIndex("ART:NoArt")).toInt64();
        i.description = std::string(rtrim(a.get(art.fieldIndex("ART:Descripcion")).asText()));
        i.unit = std::string(rtrim(u.get(unit).asText()));
        i.ordered = a.number(art.fieldIndex("ART:Pedido"));
        i.received = a.number(art.fieldIndex("ART:Recibido"));
        i.pending = PendingQuantity(a);
        out.push_back(std::move(i));
    }
    // The cursor is released before the buffers are restored, so no later read from the view
    // overwrites them.
    cursor.release();
    tables.buffer(TableId::Articulo) = savedArticle;
    tables.buffer(TableId::Unidades) = savedUnit;
    return out;
}

}  // namespace tv::movements::orders
