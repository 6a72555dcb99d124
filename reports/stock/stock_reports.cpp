// ImpresionExistencias, ImpresionExistenciasMarca and
// ImpresionExistenciasCategoria: the current stock of the chosen articles,
// by article number, grouped by brand or grouped by category.
#include "reports/stock/stock.h"
#include "reports/template/article_reports.h"
#include "reports/template/page_header.h"

namespace tv::reports {

using report::Align;

namespace {

// Builds one layout per grouping; the brand and category layouts differ only in their group
// heading.
report::ReportLayout stockLayout(ArticleGrouping g) {
    report::ReportLayout l = StandardReportLayout(
        "Articulo Report", StandardPageHeader("Existencia en almacén", {{"No Art", 50, 708, Align::Right},
                                                                        {"Descripción", 854},
                                                                        {"UM", kUnitX},
                                                                        {"Entradas", 5656},
                                                                        {"Salidas", 6625},
                                                                        {"Existencia", 7417}}));
    // No total: the groups have a heading only.
    if (g != ArticleGrouping::None) l.groups.push_back(ArticleGroupHeading(g));
    // The third amount, LOC:EXISTENCIAS, is an overlay filled by computeStock for each record.
    l.detail = ArticleAmountsDetail("ART:Entradas", "ART:Salidas", "LOC:EXISTENCIAS");
    return l;
}

// Stock on hand as StockOnHand works it out: previous stock 100, entries 30 and exits 45 give 85.
void computeStock(const report::RecordValues& r, report::OverlayValues& out) {
    out.set("LOC:EXISTENCIAS", Value(StockOnHand(r)));
}

// true makes the brand and category reports also set addedOrder. The layout lambda captures g by
// value, so each definition rebuilds its own layout when asked.
ReportDefinition stockReport(const char* name, ArticleGrouping g) {
    ReportDefinition d;
    d.procedure = name;
    SetArticleView(d, g, true);
    d.layout = [g] { return stockLayout(g); };
    d.compute = computeStock;
    return d;
}

}  // namespace

// Static locals are initialised as control passes them, so the first call builds all three. Order
// 2 gives the brand report, 3 the category one, and any other value, 1 or not, the report by
// article number.
const ReportDefinition& StockReport(int orden) {
    static const ReportDefinition byNumber = stockReport("ImpresionExistencias", ArticleGrouping::None);
    static const ReportDefinition byBrand = stockReport("ImpresionExistenciasMarca", ArticleGrouping::Brand);
    static const ReportDefinition byCategory = stockReport("ImpresionExistenciasCategoria", ArticleGrouping::Category);
    return orden == 2 ? byBrand : orden == 3 ? byCategory : byNumber;
}

// Each entry point fixes its order; the filter window's order choice decides which one is called.
void ImpresionExistencias(std::string_view filter) { RunReport(StockReport(1), filter); }
void ImpresionExistenciasMarca(std::string_view filter) { RunReport(StockReport(2), filter); }
void ImpresionExistenciasCategoria(std::string_view filter) { RunReport(StockReport(3), filter); }

}  // namespace tv::reports
