// ImprimirEntrada: the printed receipt, on the document printout template.
#include "movements/common/document_lines_view.h"
#include "movements/common/document_printout.h"
#include "movements/receipts/receipt_posting.h"
#include "movements/receipts/receipts.h"

namespace tv::movements::receipts {

using data::TableId;
using report::Align;
using report::Item;

namespace {

// Builds the receipt's layout on the shared document template: each fixed label sits with the
// value it names, and folio, date and purchase order number are right-aligned.
report::ReportLayout ReceiptLayout() {
    report::ReportLayout l = DocumentLayout("Entrada de almacén", 1729, 2000);
    l.pageHeader.items = DocumentPageHeader(
        "Entrada de almacén", "Articulo", 1542,
        {Item::fixed("Proveedor:", 52, 625), Item::value("PVD:Nombre", "s40", 656, 625, 2500),
         Item::value("PVD:Nombre2", "s40", 656, 844, 2500), Item::fixed("Tipo:", 52, 1083),
         Item::value("TEN:Descripcion", "s30", 656, 1083, 2500), Item::fixed("Referencia:", 52, 1292),
         Item::value("ENT:Referencia", "s20", 656, 1292, 2000), Item::fixed("Folio:", 6833, 625),
         Item::value("ENT:Folio", "n_10", 7292, 625, 700, Align::Right), Item::fixed("Fecha:", 6833, 844),
         Item::value("ENT:Fecha", "d6", 7250, 844, 742, Align::Right), Item::fixed("O.C:", 6833, 1083),
         Item::value("ENT:OrdenCompra", "n_10", 7292, 1083, 700, Align::Right)});
    // The lines band is the shared one for kReceipt rather than one built here.
    l.detail = LineDetailBand(kReceipt);
    // Everything but the two titles in 8 points, as the columns are set out for.
    SetPlainFontSize(l, 8);
    return l;
}

}  // namespace

// Prints the receipt with the layout above. The TipEntradas join copies ENT:TIPO into TEN:Codigo
// and reads by TEN:KeyCodigo, which is what supplies TEN:Descripcion under "Tipo:". The other
// joins bring in the header, the supplier, and the article and unit each line refers to.
void ImprimirEntrada() {
    app::RunDocumentPrintout(DocumentPrintout(
        kReceipt, "ImprimirEntrada", ReceiptLayout(), app::PrintoutRange::LineBufferValue,
        {HeaderJoin(kReceipt), DocumentJoin{TableId::TipEntradas, "TEN:KeyCodigo", "TEN:Codigo", "ENT:TIPO"},
         SupplierJoin(kReceipt), ArticleJoin(kReceipt), UnitJoin()}));
}

}  // namespace tv::movements::receipts
