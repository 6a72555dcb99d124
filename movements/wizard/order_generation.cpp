/*
 * Turns the wizard's picked lines into a stored purchase order inside one unit of work.
 * GenerateOrder runs PostGeneratedOrder through RunAsOneUnit. PostGeneratedOrder checks the
 * supplier, takes and checks the folio, reads the picked lines from Temporden and refuses them
 * through LinesRefused. Then, for each line whose article still exists, it raises ART:Pedido and
 * stores a DetOrdenes row, and it finally stores the Ordenes header and advances the folio
 * counter. StoreLine, StoreHeader and SupplierStored clear their table's buffer before filling it,
 * so no field of an earlier row is carried over.
 */
#include "movements/wizard/order_generation.h"

#include "movements/common/stock.h"
#include "platform/types/text.h"

namespace tv::movements::wizard {

using data::TableId;

namespace {

// Fills the DetOrdenes buffer for one line of order `folio`, with nothing received yet, and
// inserts it. The && chain stops at the first Store or Insert that fails and returns false,
// leaving the remaining fields unwritten.
bool StoreLine(Posting& p, long long folio, const PickedLine& line) {
    constexpr TableId t = TableId::DetOrdenes;
    p.Buffer(t).clear();
    return p.Store(t, "DOR:ORDEN", Value(Decimal(folio))) && p.Store(t, "DOR:Articulo", Value(line.article)) &&
           p.Store(t, "DOR:Cantidad", Value(line.quantity)) && p.Store(t, "DOR:Costo", Value(line.cost)) &&
           p.Store(t, "DOR:Recibido", Value(Decimal())) && p.Insert(t);
}

// Stores the Ordenes header with the wizard's values, TOTALARTICULO set to `quantity`, and
// TOTALSURTIDO and PorcSurtido at zero. Like StoreLine, it stops at the first failing Store or
// Insert.
bool StoreHeader(Posting& p, long long folio, const OrderHeader& h, const Decimal& quantity) {
    constexpr TableId t = TableId::Ordenes;
    p.Buffer(t).clear();
    return p.Store(t, "ORD:Folio", Value(Decimal(folio))) && p.Store(t, "ORD:Fecha", Value(h.fecha)) &&
           p.Store(t, "ORD:Plazo", Value(h.plazo)) && p.Store(t, "ORD:Entrega", Value(h.entrega)) &&
           p.Store(t, "ORD:Elabora", Value(h.elabora)) && p.Store(t, "ORD:Proveedor", Value(h.proveedor)) &&
           p.Store(t, "ORD:Referencia", Value(h.referencia)) && p.Store(t, "ORD:Prioridad", Value(h.prioridad)) &&
           p.Store(t, "ORD:TOTALARTICULO", Value(quantity)) && p.Store(t, "ORD:TOTALSURTIDO", Value(Decimal())) &&
           p.Store(t, "ORD:PorcSurtido", Value(Decimal())) && p.Insert(t);
}

// The order's supplier, when it names one, is a stored supplier.
bool SupplierStored(Posting& p, const OrderHeader& h) {
    // A code of blanks only is accepted without reading the supplier table.
    if (trim(h.proveedor).empty()) return true;
    constexpr TableId t = TableId::Proveedores;
    p.Buffer(t).clear();
    if (!p.Store(t, "PVD:Codigo", Value(h.proveedor))) return false;
    if (p.Find(t, "PVD:KeyCodigo")) return true;
    // A read that failed has its own message already.
    return p.RefuseWith(kSupplierRefusedCaption,
                        UnknownSupplierText(trim(h.proveedor)) + " No se generó la orden de compra.");
}

}  // namespace

std::string UnknownSupplierText(std::string_view code) {
    return "No hay ningún proveedor con el código " + std::string(code) +
           ": escriba el código de un proveedor registrado, elíjalo con el botón de búsqueda o deje el código en "
           "blanco.";
}

// Walks the lines once. It collects the articles with a quantity of zero or less and those with a
// negative cost, and sums every quantity, refused ones included, for OrderTotalExcess. An empty
// list gives a zero total and, when the excess text is empty, no refusal.
std::optional<std::string> LinesRefused(const std::vector<PickedLine>& lines) {
    std::vector<Decimal> noQuantity, negativeCost;
    Decimal total;
    for (const PickedLine& l : lines) {
        if (l.quantity.sign() <= 0) noQuantity.push_back(l.article);
        if (l.cost.sign() < 0) negativeCost.push_back(l.article);
        total += l.quantity;
    }
    const std::string excess = OrderTotalExcess(total);
    if (noQuantity.empty() && negativeCost.empty() && excess.empty()) return std::nullopt;
    std::string why;
    // Each group that is not empty adds one sentence, joined to the previous ones by a newline.
    // For example, article 9 with quantity 0 and article 7 with cost -1 give the quantity sentence
    // naming 9, then the cost sentence naming 7.
    if (!noQuantity.empty())
        why = (noQuantity.size() == 1 ? "El artículo " + ArticleList(noQuantity) + " no tiene cantidad"
                                      : "Los artículos " + ArticleList(noQuantity) + " no tienen cantidad") +
              ": escriba una cantidad mayor que cero o quítelo de la orden de compra.";
    if (!negativeCost.empty())
        why += std::string(why.empty() ? "" : "\n") +
               (negativeCost.size() == 1 ? "El costo del artículo " : "El costo de los artículos ") +
               ArticleList(negativeCost) + " no puede ser negativo.";
    if (!excess.empty())
        why += std::string(why.empty() ? "" : "\n") + "Con estos artículos " + excess +
               ": reduzca las cantidades o quite artículos.";
    return why;
}

// Picks the singular or plural wording by the number of skipped articles.
std::string SkippedText(const std::vector<Decimal>& skipped) {
    if (skipped.size() == 1)
        return "El artículo " + ArticleList(skipped) + " ya no existe: no se agregó a la orden de compra.";
    return "Los artículos " + ArticleList(skipped) + " ya no existen: no se agregaron a la orden de compra.";
}

bool PostGeneratedOrder(Posting& p, const OrderHeader& header, Generated& out) {
    // Reset so that the line count and quantity below accumulate from zero, even when the caller
    // passes a Generated that was used before.
    out = Generated{};
    if (!SupplierStored(p, header)) return false;
    // The counter's folio, passed over any a stored order or stored lines
    // (an order being written elsewhere) already have.
    const long long folio = FolioForNewDocument(p.Tables(), orders::kOrder.folio);
    if (!CheckFolio(p, orders::kOrder.folio, folio)) return false;
    std::vector<PickedLine> lines;
    // A failed read of the picked lines is recorded on the Temporden gateway as a file-system
    // error, so that TableFailed reports it like any other table failure.
    if (!ReadPicked(p.Tables(), lines)) {
        data::TableGateway& g = p.Gateway(TableId::Temporden);
        g.recordError(1,
                      storage::Status::make(storage::kFileSystemError, "no se pudieron leer los artículos elegidos"));
        return p.TableFailed(g);
    }
    // Checked again inside the unit, because these freshly read lines are the ones that will be
    // stored.
    if (std::optional<std::string> why = LinesRefused(lines))
        return p.RefuseWith("Orden de compra", *why + " No se generó la orden de compra.");
    long long n = 0;
    for (const PickedLine& line : lines) {
        // Each line is a numbered step (1, 2, …), followed by the steps "header" and "folio"; a
        // false from any Step ends the generation.
        if (!p.Step("line", ++n)) return false;
        // A false read either ends the unit (p.Failed()) or only skips the article. For example,
        // with three lines whose second article was deleted, two lines are stored, out.lines is 2
        // and skipped holds that article.
        if (!ReadArticle(p, line.article, ArticleNeeds::Ordered)) {
            if (p.Failed()) return false;
            out.skipped.push_back(line.article);  // gone since it was picked
            continue;
        }
        if (!RaiseArticleTotal(p, "ART:Pedido", line.quantity) || !StoreLine(p, folio, line)) return false;
        out.quantity += line.quantity;
        ++out.lines;
    }
    // The header is stored after the lines because its total counts only the lines actually
    // stored.
    if (!p.Step("header") || !StoreHeader(p, folio, header, out.quantity)) return false;
    if (!p.Step("folio") || !AdvanceFolio(p, orders::kOrder.folio, folio)) return false;
    // The folio is set only once everything, including the counter, has been written.
    out.folio = folio;
    return true;
}

Generated GenerateOrder(data::ThreadTableSet& tables, const OrderHeader& header) {
    Generated out;
    // The wizard closes after its generation, stored or not: it is opened
    // again from the order list's button.
    out.stored = RunAsOneUnit(tables, {.primary = TableId::Ordenes, .again = "Asistente para generar orden de compra"},
                              [&](Posting& p) { return PostGeneratedOrder(p, header, out); });
    // A rolled-back run would otherwise report a folio, counts and skipped articles that were
    // never stored.
    if (!out.stored) out = Generated{};
    return out;
}

}  // namespace tv::movements::wizard
