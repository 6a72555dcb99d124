// BrowseOrdenes: the purchase orders, and below them the lines of the
// selected one with what has been received of each.
#include "app/form/form_buttons.h"
#include "app/frame/procedures.h"
#include "app/globals.h"
#include "app/list/find.h"
#include "movements/common/document_list.h"
#include "movements/common/document_window.h"
#include "movements/orders/order_controls.h"
#include "movements/orders/order_posting.h"
#include "movements/orders/orders.h"
#include "platform/threads/thread_state.h"
#include "platform/types/text.h"
#include "platform/ui/window.h"

namespace tv::movements::orders {

using data::TableId;
using ui::ControlKind;
using namespace list_ui;

namespace {

// The name RunWizard looks up through app::FindProcedure; the wizard is reached only by this name.
constexpr const char* kWizardProcedure = "Asistente";
// Wide enough for every column of both lists ("% Surtido" and "Importe" as
// wide as the most their fields hold and lines can take).
constexpr int kWidth = 870;

// The list window: it also shows the selected order's supplier, whose names
// open the supplier in view mode when clicked, prints with the supplier's
// city line, and runs the order wizard.
class OrderList : public DocumentList {
public:
    explicit OrderList(ui::Window& w) : DocumentList("BrowseOrdenes", w, true) {}

    // Only accepted events on an open window are looked at. The wizard button is handled here
    // alone and returns 0 without reaching DocumentList. The print button first sets the
    // supplier's city and then still goes on to the base dispatch, so the global holds the new
    // value before the base class sees the event.
    int DispatchEvent(const ui::WindowEvent& e) override {
        if (e.kind == ui::EventKind::Accepted && !Closed()) {
            switch (e.control) {
            case kWizard: RunWizard(); return 0;
            case kPrint:
                // The printout shows the city of the selected order's supplier.
                if (List(0).selectedLine() != nullptr && List(0).ReadSelected()) SetSupplierCity();
                break;
            default: break;
            }
        }
        return DocumentList::DispatchEvent(e);
    }

private:
    // City, state and country come from SupplierText, are joined by SupplierCityLine (cut to 40)
    // and fitted to the global's width: "MONTERREY  ", "NL" and "MEXICO" give "MONTERREY NL
    // MEXICO".
    void SetSupplierCity() {
        app::globals().CIUDADPROVEEDOR =
            fitText(SupplierCityLine(SupplierText("PVD:Ciudad"), SupplierText("PVD:Estado"), SupplierText("PVD:Pais")),
                    app::Globals::kCiudadProveedorWidth);
    }

    // The wizard runs on this thread, over this window, until it closes;
    // then the list shows the order it left in the Ordenes buffer.
    void RunWizard() {
        UpdateComponents();
        // callRequest is cleared on both sides of the wizard call, so a request left before it, or
        // one the wizard leaves, is not acted on afterwards.
        threadState().callRequest = 0;
        app::FindProcedure(kWizardProcedure)();
        threadState().callRequest = 0;
        // If the window was closed while the wizard ran, nothing of it is touched any more.
        if (Closed()) return;
        app::BrowseList& orders = List(0);
        data::TableGateway& g = data::tables().gateway(TableId::Ordenes);
        const Record& o = g.BUFFER;
        bool located = false;
        // The order is searched for only when the Ordenes file opens and the folio is not 0. The
        // key read goes into a copy, so the buffer stays as the wizard left it. On success, the
        // file's current row is the row the list locates.
        if (g.UseOnDemand() == data::kDone && g.file() != nullptr) {
            Record probe = o;
            const long long folio = o.number(g.declaration().fieldIndex("ORD:Folio")).toInt64();
            if (folio != 0 && g.file()->readByKey(g.declaration().keyIndex("ORD:KeyFolio"), probe).ok())
                located = orders.LocateRow(g.file()->currentRow());
        }
        // When the folio is 0, the key read fails or the row is not in the list, the list is
        // reloaded where it stands.
        if (!located) orders.ReloadInPlace();
        // Signalling the new selection lets the lines list follow the selected header before the
        // selection is shown again and focus returns to the order list.
        orders.SignalNewSelection();
        ShowSelectedAgain();
        Win().at(kHeaderList).focus();
    }
};

}  // namespace

// The window is built first, then the list object, the setups of both lists and the run. The top
// buttons sit at y 194, the sheet spans y 228 to 490, and the bottom row sits at y 500 of the 540.
void BrowseOrdenes() {
    ui::Window w(QStringLiteral("Ordenes de compra"), QSize(kWidth, 540), ui::Window::Placement::FrameChild);
    TabControls top(w, 0);
    top.Add(ControlKind::List, kHeaderList, "?BROWSE:1", QRect(8, 8, kWidth - 16, 180),
            "Ordenes de compra registradas");
    top.Prompt(kLocatePrompt, "?LOCATE:Prompt", "&Localizar:", QRect(8, 198, 70, 20));
    top.Add(ControlKind::Entry, kLocate, "?LOCATE", QRect(80, 196, 100, 22), "Folio de la orden de compra a localizar");
    for (const ButtonDecl& b :
         {ButtonDecl{kView, "?VIEW:2", "&Ver", "Consultar orden de compra", "WAView.ico", QRect(312, 194, 84, 28)},
          ButtonDecl{kInsert, "?INSERT:3", "&Agregar", "Agregar orden de compra", "WAINSERT.ICO",
                     QRect(400, 194, 84, 28)},
          ButtonDecl{kChange, "?CHANGE:3", "&Cambiar", "Modificar registro", "WAChange.ICO", QRect(488, 194, 84, 28)},
          ButtonDecl{kDelete, "?DELETE:3", "&Borrar", "Borrar registro", "WADELETE.ICO", QRect(576, 194, 84, 28)}})
        AddButton(w, b);
    w.add({ControlKind::Sheet, kSheet, "?CURRENTTAB", {}, QRect(4, 228, kWidth - 8, 262)});
    w.add({ControlKind::Tab, kTab, "?TAB1", QStringLiteral("Por folio"), {}, kSheet});
    // The lines list and the supplier names are placed on the tab, so their rectangles count from
    // the tab, not from the window.
    TabControls(w, kTab).Add(ControlKind::List, kLinesList, "?BROWSE:2", QRect(6, 6, kWidth - 26, 176),
                             "Productos de la orden");
    AddSupplierNames(w, 192, 340, 18, kTab);
    const int y = 500;
    w.add(
        {ControlKind::FixedText, kHint, "?STRING1", QString::fromUtf8(list::findtext::kHint), QRect(8, y + 6, 80, 18)});
    top.Button(kPrint, "?PRINT", "Im&primir", QRect(96, y, 96, 28), "Imprimir la orden de compra", "WAPrint.ico");
    top.Button(kWizard, "?ASISTENTE", "Asistente para generar orden de compra", QRect(200, y, 300, 28),
               "Iniciar asistente para generar orden de compra");
    top.Button(kClose, "?CLOSE", "Cerrar", QRect(kWidth - 92, y, 84, 28), "Cierra la ventana", "WAClose.ico");

    OrderList c(w);
    // The column format, the field list and the last string describe the same nine columns in the
    // same order; a column added to one needs its place in the others.
    app::BrowseListSetup headers = DocumentHeaderList(
        kOrder, {SupplierJoin(kOrder)},
        {"44R(2)|M*~Folio~@n_10@56R(2)|M*~Fecha~@d6@30R(2)|M*~Plazo~@n-4.0@56R(2)|M*~Entrega~@d6@"
         "90L(2)|M*~Elabora~@s40@50L(2)|M*~Proveedor~@s15@60L(2)|M*~Referencia~@s20@36L(2)|M*~Prioridad~@s5@"
         "44R(2)|M*~% Surtido~@n-4.0@",
         {{"ORD:Folio"},
          {"ORD:Fecha"},
          {"ORD:Plazo"},
          {"ORD:Entrega"},
          {"ORD:Elabora"},
          {"ORD:Proveedor"},
          {"ORD:Referencia"},
          {"ORD:Prioridad"},
          {"ORD:PorcSurtido"}},
         "Folio|@n_10|ORD:Folio|Fecha|@d6|ORD:Fecha|Plazo|@n-4.0|ORD:Plazo|Entrega|@d6|ORD:Entrega|Elabora|@s40|"
         "ORD:Elabora|Proveedor|@s10|ORD:Proveedor|Referencia|@s20|ORD:Referencia|Prioridad|@s5|ORD:Prioridad|"
         "% Surtido|@n-4.0|ORD:PorcSurtido|"});
    // The folio is located by the entry over the buttons.
    headers.orders.front().locator = app::LocatorKind::Entry;
    // Typing a folio in kLocate, rather than in the list itself, locates the order.
    headers.orders.front().locatorEntry = kLocate;
    headers.headerSort = false;
    app::BrowseListSetup lines = DocumentLinesList(
        kOrder, kLinesList,
        {"44R(2)|M*~Articulo~@n_10@150L(2)|M*~Descripcion~@s40@64L(2)|M*~Unidad de Medida~@s40@"
         "50R(2)|M*~Cantidad~@n10.2@50R(2)|M*~Surtido~@n10.2@50R(2)|M*~Costo~@n10.2@60R(2)|M*~Importe~@n-14.2@",
         {{"DOR:Articulo"},
          {"ART:Descripcion"},
          {"UNI:UM"},
          {"DOR:Cantidad"},
          {"DOR:Recibido"},
          {"DOR:Costo"},
          LineAmountColumn("loc:importe", kOrder)},
         "Articulo|@n_10|dor:Articulo|Descripcion|@s40|ART:Descripcion|Unidad de Medida|@s40|UNI:UM|Cantidad|@n10.2|"
         "dor:Cantidad|Surtido|@n10.2|dor:Recibido|Costo|@n10.2|dor:Costo|Importe|@n-14.2|loc:importe|"});
    // The print button is registered with the lines setup too; DispatchEvent sets the city before
    // that handling.
    lines.buttons.print = kPrint;
    // UpdateOrdenes edits an order and ImprimirOrdenCompra prints the selected one.
    RunDocumentList(c, std::move(headers), std::move(lines), UpdateOrdenes, ImprimirOrdenCompra);
}

}  // namespace tv::movements::orders
