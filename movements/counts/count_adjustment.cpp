/*
 * Applies one stored count to stock inside a single unit of work and reports what it did.
 * AdjustInventory hands ApplyCount to RunAsOneUnit. ApplyCount finds the count by id, reads all
 * its lines, and then takes them one at a time. For each line it reads the article and uses
 * AdjustmentFor to get the difference. It adds that difference to the article's receipts or issues
 * total, writes the article back and appends a ledger row. Both functions fill the one
 * AdjustmentResult that the caller passes in. MissingArticlesText turns that result's missing
 * articles into the notice the window shows.
 */
#include "movements/counts/count_adjustment.h"

#include <deque>
#include <set>

#include "movements/common/stock.h"
#include "platform/types/date.h"

namespace tv::movements::counts {

using data::TableId;

namespace {

// Field indexes looked up by table and name, so the loop below does no name lookups.
struct Fields {
    int fisId = Posting::Field(TableId::Fisico, "FIS:ID");
    int fisFecha = Posting::Field(TableId::Fisico, "FIS:Fecha");
    int dfiArticulo = Posting::Field(TableId::DetFisico, "DFI:CodigoArticulo");
    int dfiExistencia = Posting::Field(TableId::DetFisico, "DFI:Existencia");
    int artPromedio = Posting::Field(TableId::Articulo, "ART:COSTOPROMEDIO");
};

// Built once, on the first call, and shared by every later call.
const Fields& F() {
    static const Fields f;
    return f;
}

// What the adjustment needs of a line: the lines of a long count are not
// held whole.
struct CountLine {
    Decimal article;
    Decimal counted;
};

// How many articles the notice names before it only counts the rest.
constexpr std::size_t kNamedAtMost = 20;

}  // namespace

// For a date that ymdFromDate accepts, such as 45000, the result is "IF45000".
std::string AdjustmentReference(long date) {
    // A date that is not one gives day 0.
    return kAdjustmentReferencePrefix + std::to_string(ymdFromDate(date) ? date : 0);
}

// At most one side is set. Stock 10 and counted 7 give out 3. Stock 10 and counted 12 give in 2.
// Equal quantities leave both zero, so Changes() is false.
LineAdjustment AdjustmentFor(const Decimal& stock, const Decimal& counted) {
    LineAdjustment a;
    if (counted > stock)
        a.in = counted - stock;
    else if (counted < stock)
        a.out = stock - counted;
    return a;
}

// Returns false only when a step fails. A count that is not stored returns true and leaves
// countFound false, unless the lookup itself failed.
bool ApplyCount(Posting& p, long long countId, AdjustmentResult& result, const AdjustmentProgress& progress) {
    const Fields& f = F();
    Record& count = p.Buffer(TableId::Fisico);
    // The buffer is emptied before the key is set, so no field left over from an earlier record
    // takes part in the lookup.
    count.clear();
    count.set(f.fisId, Value(countId));
    if (!p.Find(TableId::Fisico, "FIS:KeyId")) return !p.Failed();  // no such count: nothing to apply
    result.countFound = true;
    const long date = static_cast<long>(count.number(f.fisFecha).toInt64());

    // A deque: a long count's lines are not moved again each time it grows.
    std::deque<CountLine> lines;
    // Every line is gathered before any article is touched, so result.lines holds the full total
    // before the first progress call.
    if (!ForEachLine(p, kCount.folio.lines, Value(countId), [&](const Record& line) {
            lines.push_back({line.number(f.dfiArticulo), line.number(f.dfiExistencia)});
        }))
        return false;
    result.lines = static_cast<long long>(lines.size());

    LedgerRow row;
    row.date = date;
    row.document = DocumentText("", countId);
    row.concepto = kAdjustmentConcept;
    row.reference = AdjustmentReference(date);
    std::set<Decimal> missing;
    const Record& a = p.Buffer(TableId::Articulo);
    // 1-based position of the line being applied, passed both to the progress callback and to
    // Step.
    long long n = 0;
    for (const CountLine& line : lines) {
        ++n;
        // The callback runs before the step, so its first call is (1, total) and its last is
        // (total, total).
        if (progress) progress(n, result.lines);
        if (!p.Step("line", n)) return false;
        if (!ReadArticle(p, line.article, ArticleNeeds::StockAndCost)) {
            if (p.Failed()) return false;
            // The article was deleted since the line was counted.
            if (missing.insert(line.article).second) result.missingArticles.push_back(line.article);
            continue;
        }
        // a is the Articulo buffer that ReadArticle has just filled, so the stock read here
        // already includes any earlier line for the same article.
        const LineAdjustment adj = AdjustmentFor(StockOnHand(a), line.counted);
        if (!adj.Changes()) continue;
        // A zero in means a nonzero out, since Changes() held. Stock 10 and counted 7 add 3 to
        // ART:Salidas.
        if (!(adj.in.isZero() ? AddToArticle(p, "ART:Salidas", adj.out) : AddToArticle(p, "ART:Entradas", adj.in)) ||
            !WriteArticle(p))
            return false;
        row.article = line.article;
        row.in = adj.in;
        row.out = adj.out;
        // The row's date, document, concept and reference were set once before the loop; only
        // these per-line fields change.
        row.stock = line.counted;
        // The ledger values the movement at the article's average cost.
        row.unitCost = row.averageCost = a.number(f.artPromedio);
        if (!AddLedgerRow(p, row)) return false;
        ++result.rows;
    }
    return true;
}

AdjustmentResult AdjustInventory(data::ThreadTableSet& tables, long long countId, const AdjustmentProgress& progress) {
    AdjustmentResult result;
    result.applied = RunAsOneUnit(tables, {.primary = TableId::Fisico, .again = "Aceptar"}, [&](Posting& p) {
        // Each run of the body starts from an empty result. applied is set afterwards from
        // RunAsOneUnit's return value.
        result = AdjustmentResult{};
        return ApplyCount(p, countId, result, progress);
    });
    if (!result.applied) {
        // Nothing of the run stands.
        result.rows = 0;
        result.missingArticles.clear();
    }
    return result;
}

bool AdjustCountInBuffer(data::ThreadTableSet& tables, const LineTracker*) {
    const Record& count = tables.buffer(TableId::Fisico);
    // The id comes from the buffer as it stands. The tracker is ignored and no progress is
    // reported.
    return AdjustInventory(tables, count.number(count.layout().indexOf("FIS:ID")).toInt64()).applied;
}

std::string MissingArticlesText(const std::vector<Decimal>& articles) {
    if (articles.empty()) return {};
    std::string names;
    for (std::size_t i = 0; i < articles.size() && i < kNamedAtMost; ++i)
        names += (i == 0 ? "" : ", ") + articles[i].toText();
    // With 23 articles, the first 20 are named and " y 3 más" follows.
    if (articles.size() > kNamedAtMost) names += " y " + std::to_string(articles.size() - kNamedAtMost) + " más";
    return "No se ajustaron las líneas de estos artículos, que ya no existen: " + names +
           ". Las demás líneas se aplicaron.";
}

}  // namespace tv::movements::counts
