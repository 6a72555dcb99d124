/*
 * Posts a new purchase order as one unit of work and holds the sums the order forms, list and
 * printout share. CompleteOrder runs PostOrder through RunAsOneUnit. PostOrder checks the folio
 * and collects its stored lines, sums their quantities, refuses an excess, raises each article's
 * ART:Pedido through RaiseOrdered, stores the total and the received percentage in the header,
 * advances the folio counter and inserts the header, stopping at the first step that fails. Every
 * function takes its field indexes from one Fields object built on first use.
 */
#include "movements/orders/order_posting.h"

#include "movements/common/stock.h"
#include "platform/types/date.h"
#include "platform/types/text.h"

namespace tv::movements::orders {

using data::TableId;

namespace {

struct Fields {
    int folio = Posting::Field(TableId::Ordenes, "ORD:Folio");
    int total = Posting::Field(TableId::Ordenes, "ORD:TOTALARTICULO");
    int supplied = Posting::Field(TableId::Ordenes, "ORD:TOTALSURTIDO");
    int percent = Posting::Field(TableId::Ordenes, "ORD:PorcSurtido");
    int article = Posting::Field(TableId::DetOrdenes, "DOR:Articulo");
    int quantity = Posting::Field(TableId::DetOrdenes, "DOR:Cantidad");
    int cost = Posting::Field(TableId::DetOrdenes, "DOR:Costo");
    int line = Posting::Field(TableId::DetOrdenes, "DOR:ID");
};

// Built once, on the first call, and shared by every function here, so the field names are
// resolved only once.
const Fields& F() {
    static const Fields f;
    return f;
}

}  // namespace

long DeliveryDate(long orderDate, const Decimal& termDays) {
    if (orderDate == 0) return 0;
    // The term is rounded to whole days before it is added: order day 45000 with a term of 7.4
    // gives 45007.
    const long long day = static_cast<long long>(orderDate) + termDays.rounded(0).toInt64();
    // A sum at or below zero, one past what a long holds, or one that is no calendar date gives
    // the blank date 0, as a blank order date does.
    if (day <= 0 || day > 0x7fffffffLL || !ymdFromDate(static_cast<long>(day))) return 0;
    return static_cast<long>(day);
}

std::string SupplierCityLine(std::string_view city, std::string_view state, std::string_view country) {
    std::string line = std::string(rtrim(city)) + " " + std::string(rtrim(state)) + " " + std::string(rtrim(country));
    return cutText(line, 40);
}

Decimal ReceivedPercent(const Decimal& ordered, const Decimal& received) {
    if (ordered.isZero()) return Decimal();
    // With 3 ordered and 2 received, 100 / 3 x 2 is about 66.67, stored as 67.
    return (Decimal(100) / ordered * received).rounded(0);
}

OrderTotals TotalsOf(const std::vector<Record>& lines) {
    OrderTotals t;
    for (const Record& l : lines) {
        t.quantity += l.number(F().quantity);
        t.amount += LineAmount(l.get(F().quantity), l.get(F().cost));
    }
    return t;
}

OrderTotals StoredTotals(data::ThreadTableSet& tables, long long folio) {
    if (folio == 0) return {};
    return TotalsOf(ReadLines(tables, kOrder.folio.lines, Value(folio)));
}

LineRefusal OrderTotalsRefusal(data::ThreadTableSet& tables, long long folio, long long line, const Decimal& quantity,
                               const std::string& article) {
    std::vector<Record> others;
    if (folio != 0) others = ReadLines(tables, kOrder.folio.lines, Value(folio));
    // The edited line is dropped by its DOR:ID, so its stored old quantity gives way to the typed
    // one; with folio 0 nothing is read and only the typed quantity counts.
    std::erase_if(others, [line](const Record& l) { return l.number(F().line).toInt64() == line; });
    return OrderLineRefusal(TotalsOf(others).quantity + quantity, article);
}

bool RaiseOrdered(Posting& p, const std::vector<Record>& lines) {
    long long n = 0;
    for (const Record& line : lines) {
        // Lines are numbered from 1 for Step, and a false Step ends the posting at once.
        if (!p.Step("line", ++n)) return false;
        const Decimal article = line.number(F().article);
        if (!CheckQuantityAndCost(p, article, line.number(F().quantity), line.number(F().cost))) return false;
        if (!ReadArticle(p, article, ArticleNeeds::Ordered))
            return p.Failed() ? false : p.RefuseWith(kMissingArticleCaption, MissingArticleText(article));
        if (!RaiseArticleTotal(p, "ART:Pedido", line.number(F().quantity))) return false;
    }
    return !p.Failed();
}

bool PostOrder(Posting& p, const LineTracker* own) {
    const Fields& f = F();
    Record& h = p.Buffer(TableId::Ordenes);
    const long long folio = h.number(f.folio).toInt64();
    std::vector<Record> lines;
    if (!CheckFolio(p, kOrder.folio, folio, own, &lines)) return false;
    // The totals are those of the lines stored now, whatever the form last
    // summed (only the quantities: the amount is not kept).
    Decimal total;
    // Only the stored lines count here: lines not yet stored add nothing to ART:TOTALARTICULO.
    for (const Record& l : lines) total += l.number(f.quantity);
    if (const std::string excess = OrderTotalExcess(total); !excess.empty())
        return p.RefuseWith("Cantidad no válida", "Con sus líneas " + excess + ". No se guardó nada.");
    if (!RaiseOrdered(p, lines)) return false;
    // The percentage uses the new total against the ORD:TOTALSURTIDO already in the header buffer.
    if (!p.Store(TableId::Ordenes, f.total, Value(total)) ||
        !p.Store(TableId::Ordenes, f.percent, Value(ReceivedPercent(total, h.number(f.supplied)))))
        return false;
    // The folio advances only after every line and both totals went through; the header is
    // inserted last of all.
    if (!p.Step("folio") || !AdvanceFolio(p, kOrder.folio, folio)) return false;
    return p.Step("header") && p.Insert(TableId::Ordenes);
}

bool CompleteOrder(data::ThreadTableSet& tables, const LineTracker* own) {
    return RunAsOneUnit(tables, {.primary = TableId::Ordenes, .again = "Aceptar"},
                        [own](Posting& p) { return PostOrder(p, own); });
}

}  // namespace tv::movements::orders
