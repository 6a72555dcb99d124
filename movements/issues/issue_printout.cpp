// ImpresionSALIDA: the printed issue, on the document printout template.
#include "movements/common/document_lines_view.h"
#include "movements/common/document_printout.h"
#include "movements/issues/issue_posting.h"
#include "movements/issues/issues.h"

namespace tv::movements::issues {

using data::TableId;
using report::Align;
using report::Item;

namespace {

report::ReportLayout IssueLayout() {
    report::ReportLayout l = DocumentLayout("DetSalidas Report", 1500, 1750);
    l.pageHeader.items = DocumentPageHeader(
        "Salida de almacén", "Descripción", 1292,
        {Item::fixed("Tipo:", 52, 625), Item::value("TSA:Descripcion", "s30", 1100, 625, 2800),
         Item::fixed("Departamento:", 52, 844), Item::value("DEP:Nombre", "s30", 1100, 844, 2800),
         Item::fixed("Folio:", 6833, 625), Item::value("SAL:Folio", "n_10", 7292, 625, 700, Align::Right),
         Item::fixed("Fecha:", 6833, 844), Item::value("SAL:Fecha", "d6", 7250, 844, 742, Align::Right)});
    l.detail = LineDetailBand(kIssue);
    // Everything but the two titles in 8 points, as the columns are set out for.
    SetPlainFontSize(l, 8);
    return l;
}

}  // namespace

void ImpresionSALIDA() {
    // In this order: each join reads fields of the ones before it.
    app::RunDocumentPrintout(
        DocumentPrintout(kIssue, "ImpresionSALIDA", IssueLayout(), app::PrintoutRange::LineBufferValue,
                         {ArticleJoin(kIssue), UnitJoin(), HeaderJoin(kIssue),
                          DocumentJoin{TableId::Deptos, "DEP:KeyId", "DEP:Id", "SAL:RECIBE"},
                          DocumentJoin{TableId::TipSalidas, "TSA:KeyCodigo", "TSA:Codigo", "SAL:TIPO"}}));
}

}  // namespace tv::movements::issues
