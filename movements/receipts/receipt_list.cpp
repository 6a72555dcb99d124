// BrowseEntradas: the receipts, and below them the lines of the selected
// one; under them the selected receipt's supplier, whose names show it
// when clicked.
#include "movements/common/document_list.h"
#include "movements/receipts/receipt_controls.h"
#include "movements/receipts/receipt_posting.h"
#include "movements/receipts/receipts.h"
#include "platform/ui/window.h"

namespace tv::movements::receipts {

using data::TableId;
using namespace list_ui;

// Builds the document list's controls and the supplier name area. It then joins the header list to
// the supplier and the receipt type, and hands both lists to RunDocumentList, with UpdateEntradas
// as the form and ImprimirEntrada as the printout.
void BrowseEntradas() {
    ui::Window w(QString::fromUtf8("Entradas de Almacén"), QSize(868, 480), ui::Window::Placement::FrameChild);
    AddDocumentListControls(w, {.headerTip = "Entradas registradas",
                                .linesTip = "Articulos de la entrada",
                                .viewTip = "Consultar entrada",
                                .printTip = "Imprimir entrada",
                                .buttonsY = 392});
    AddSupplierNames(w, 432, 300, 20);

    DocumentList c("BrowseEntradas", w, true);
    // The bracketed "Tipo" group shows the type code and its description under one heading, so the
    // seven fields fill six headed columns.
    app::BrowseListSetup headers = DocumentHeaderList(
        kReceipt,
        {SupplierJoin(kReceipt), DocumentJoin{TableId::TipEntradas, "TEN:KeyCodigo", "TEN:Codigo", "ENT:TIPO"}},
        {"46R(2)|M*~Id~@n_10@50R(2)|M*~Folio~@n_10@[23R(2)|M*@n_3@120L(2)|M*@s30@]|M~Tipo~49R(2)|M*~Fecha~@d6@"
         "51R(2)|M*~Orden Compra~@n_10@80L(2)|M*~Referencia~@s20@",
         {{"ENT:Id"},
          {"ENT:Folio"},
          {"ENT:TIPO"},
          {"TEN:Descripcion"},
          {"ENT:Fecha"},
          {"ENT:OrdenCompra"},
          {"ENT:Referencia"}},
         "Id|@n_10|ENT:Id|Folio|@n_10|ENT:Folio|Fecha|@d6|ENT:Fecha|Orden Compra|@n_10|ENT:OrdenCompra|Referencia|"
         "@s20|ENT:Referencia|"});
    // Here the unit column reads UNI:UM, while the receipt form's lines list shows ART:UM.
    app::BrowseListSetup lines = DocumentLinesList(
        kReceipt, kLinesList,
        {"51R(2)|M*~Codigo Articulo~@n_10@211L(2)|M*~Descripcion~@s70@61L(2)|M*~UM~@s40@44R(2)|M*~Cantidad~@n10.2@"
         "40R(2)|M*~Costo~@n10.2@56R(2)|M*~Importe~@n-14.2@",
         {{"DEN:CodigoArticulo"},
          {"ART:Descripcion"},
          {"UNI:UM"},
          {"DEN:Cantidad"},
          {"DEN:CostoUnitario"},
          LineAmountColumn("loc:importe", kReceipt)},
         "Codigo Articulo|@n_10|den:CodigoArticulo|Descripcion|@s70|ART:Descripcion|UM|@s40|UNI:UM|Cantidad|@n10.2|"
         "den:Cantidad|Costo|@n10.2|den:CostoUnitario|Importe|@n-14.2|loc:importe|"});
    // The lines list does not re-sort on header clicks, and it carries the print button.
    lines.headerSort = false;
    lines.buttons.print = kPrint;
    RunDocumentList(c, std::move(headers), std::move(lines), UpdateEntradas, ImprimirEntrada);
}

}  // namespace tv::movements::receipts
