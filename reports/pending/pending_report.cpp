// ImpresionPorSurtir: per article the quantity ordered, the quantity
// received and what is still to be received; and its filter window, which
// always asks for the articles with something still to be received.
#include "app/frame/procedures.h"
#include "reports/pending/pending.h"
#include "reports/template/article_reports.h"
#include "reports/template/filter_window.h"
#include "reports/template/page_header.h"

namespace tv::reports {

using report::Align;

namespace {

// The header's numeric columns start at 5260, 6146 and 7083, the same x positions and widths
// ArticleAmountsDetail gives its three amounts, so each heading stands over its figures.
report::ReportLayout pendingLayout() {
    report::ReportLayout l = StandardReportLayout(
        "Articulo Report", StandardPageHeader("Artículos por surtir", {{"No Art", 50, 708, Align::Right},
                                                                       {"Descripción", 854},
                                                                       {"UM", kUnitX},
                                                                       {"Pedido", 5260, 886, Align::Right},
                                                                       {"Recibido", 6146, 937, Align::Right},
                                                                       {"Por Recibir", 7083, 917, Align::Right}}));
    // LOC:PENDIENTE is not a table field: it is the overlay value that compute sets for each
    // record before the detail band is printed.
    l.detail = ArticleAmountsDetail("ART:Pedido", "ART:Recibido", "LOC:PENDIENTE");
    return l;
}

}  // namespace

const ReportDefinition& PendingReport() {
    // An immediately invoked lambda builds the definition once, on the first call; C++ makes that
    // static initialisation thread-safe, and later calls return the same object.
    static const ReportDefinition d = [] {
        ReportDefinition r;
        r.procedure = "ImpresionPorSurtir";
        // No grouping: sorted by ART:KeyNoArt, with only the Unidades lookup for UNI:UM. With no
        // grouping, false changes nothing, since addedOrder is set only for brand and category.
        SetArticleView(r, ArticleGrouping::None, false);
        r.layout = pendingLayout;
        // Ordered minus received, rounded to two places: Pedido 10.5 and Recibido 4.25 give 6.25.
        r.compute = [](const report::RecordValues& rec, report::OverlayValues& out) {
            out.set("LOC:PENDIENTE",
                    Value((rec.value("ART:Pedido").asNumber() - rec.value("ART:Recibido").asNumber()).rounded(2)));
        };
        return r;
    }();
    return d;
}

void ImpresionPorSurtir(std::string_view filter) { RunReport(PendingReport(), filter); }

void FiltroReportePorSurtir() {
    FilterWindowSetup s;
    s.procedure = "FiltroReportePorSurtir";
    s.caption = QString::fromUtf8("Artículos por surtir");
    s.zeroStockBox = false;
    s.orderChoice = false;
    // With the Pending closing clause, BuildFilterText always appends kPendingClause, with no
    // zero-stock box to turn it off.
    s.closing = ClosingClause::Pending;
    s.action = [](const FilterChoices&, const std::string& filter) { ImpresionPorSurtir(filter); };
    RunFilterWindow(s);
}

// Only the filter window is registered; ImpresionPorSurtir is reached through its action.
void RegisterPendingProcedures() { app::RegisterProcedure("FiltroReportePorSurtir", FiltroReportePorSurtir); }

}  // namespace tv::reports
