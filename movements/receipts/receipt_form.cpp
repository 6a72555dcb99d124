// UpdateEntradas: one goods receipt with its lines; "Aceptar" posts it.

#include "app/browse/message_box.h"
#include "app/form/form_buttons.h"
#include "app/form/lookup_drop_combo.h"
#include "movements/common/document_form.h"
#include "movements/common/document_lines_view.h"
#include "movements/common/document_window.h"
#include "movements/receipts/receipt_controls.h"
#include "movements/receipts/receipt_posting.h"
#include "movements/receipts/receipts.h"
#include "platform/threads/thread_state.h"
#include "platform/types/text.h"
#include "platform/ui/window.h"

namespace tv::movements::receipts {

using data::TableId;
using ui::ControlKind;
using namespace form_ui;

namespace {

// Procedure numbers passed to DocumentForm as .supplierList and .lineForm.
constexpr int kSupplierList = 1;
constexpr int kLineForm = 2;

// Resolves an Entradas field name to its index in the table declaration, looking it up again on
// every call.
int EntField(const char* name) { return data::decl(TableId::Entradas).fieldIndex(name); }

// DocumentForm set up with the receipt's control numbers. It adds handling for the supplier entry,
// the supplier lookup, the calendar and "Llamar datos", and hands every other accepted control to
// the base.
class ReceiptForm : public DocumentForm {
public:
    explicit ReceiptForm(ui::Window& w)
        : DocumentForm("UpdateEntradas", w, kReceipt,
                       {.linesControl = kLines,
                        .lineInsert = kLineInsert,
                        .lineChange = kLineChange,
                        .lineDelete = kLineDelete,
                        .lineForm = kLineForm,
                        .ok = kOk,
                        .cancel = kCancel,
                        .supplierEntry = kProveedor,
                        .supplierList = kSupplierList}) {}

    // ----- events

    int OnAccepted(int control) override {
        // Accept events that arrive after the window closed are ignored and report 0.
        if (Closed()) return 0;
        switch (control) {
        case kProveedor: SupplierEntered(); return 0;
        case kProveedorLookup:
            // The lookup opens only when SaveScreen succeeds for the four editable header
            // controls. An invalid value there stops it.
            if (SaveScreen()) LookUpSupplier();
            return 0;
        // The calendar gets the same four controls as SaveScreen.
        case kCalendar: PickDate({kFolio, kFecha, kProveedor, kReferencia}); return 0;
        case kLlamar: CallUp(); return 0;
        default: return DocumentForm::OnAccepted(control);
        }
    }

protected:
    // The form's tracker is passed so that CheckFolio, inside the posting, knows which lines under
    // the folio belong to this form.
    bool Complete() override { return CompleteReceipt(Tables(), &Tracker()); }

private:
    // The supplier's name and the type's description, as the header names them.
    void ShowDerived() override {
        // The supplier's name as SupplierName gives it; it is shown only, never bound.
        Win().at(kNombre).setText(QString::fromStdString(SupplierName()));
        const data::TableDecl& ten = data::decl(TableId::TipEntradas);
        Record& type = Tables().buffer(TableId::TipEntradas);
        // ENT:TIPO is copied into TEN:Codigo so that the key read below finds this receipt's type.
        type.set(ten.fieldIndex("TEN:Codigo"), Buffer().get(EntField("ENT:TIPO")));
        Tables().gateway(TableId::TipEntradas).ReadByKeyOrClear("TEN:KeyCodigo");
        // The description shown is whatever the TipEntradas buffer holds after the read, with
        // trailing spaces removed by rtrim.
        Win().at(kTipoDesc).setText(
            QString::fromStdString(std::string(rtrim(type.get(ten.fieldIndex("TEN:Descripcion")).asText()))));
    }

    // These four controls are the header's editable fields; PickDate receives the same list.
    bool SaveScreen() { return DocumentForm::SaveScreen({kFolio, kFecha, kProveedor, kReferencia}); }

    // "Llamar datos": the order's pending lines become this receipt's. Once
    // lines were copied the order stays; otherwise another may be chosen.
    void CallUp() {
        if (!SaveScreen()) return;
        const long long order = Buffer().number(EntField("ENT:OrdenCompra")).toInt64();
        // Order number 0 means no order is named, so nothing happens and no message is shown.
        if (order == 0) return;
        const std::optional<CalledUp> c = CallUpOrder(Tables(), Tracker());
        // nullopt covers both no order named and a copy that failed. Neither shows a notice here.
        if (!c) return;
        // Only a copy that produced lines changes the form. ShowRecord redisplays the supplier
        // that CallUpOrder put in the buffer, the lines list restarts, and the order controls are
        // disabled. The folio is locked so the stored lines stay under it. Example: an order with
        // three pending lines, one of whose articles was deleted, gives copied 2 and missing 1.
        // The buttons are disabled and the notice names the missing article.
        if (c->copied > 0) {
            ShowRecord();
            Lines().ResetFromStart();
            Win().at(kLlamar).setDisabled(true);
            Win().at(kOrden).setDisabled(true);
            LockFolio();
            LinesChanged();
        }
        // Said over the lines copied.
        if (std::optional<std::string> notice = CallUpNotice(*c, order))
            app::ShowMessage(kCallUpCaption, *notice, app::MessageIcon::None);
    }
};

}  // namespace

// Builds the window's controls first, then the form over them. It binds the header fields,
// registers the two lookup combos, and runs the form with the line procedure and the lines list.
void UpdateEntradas() {
    ui::Window w(QString::fromUtf8("Entrada de almacén"), QSize(756, 540), ui::Window::Placement::FrameChild);
    TabControls t = AddFormSheet(w, QRect(4, 4, 748, 490), "Entrada de almacén");
    AddFolioAndDate(t, kReceipt,
                    {.folioX = 96,
                     .datePrompt = QRect(240, 10, 50, 20),
                     .folioTip = "Folio de la entrada",
                     .dateTip = "Fecha de entrada"});
    AddTypeGroup(t, kReceipt,
                 {.promptWidth = 70, .comboX = 96, .description = "TEN:Descripcion", .tip = "Tipo de entrada"});
    w.add(
        {ControlKind::GroupBox, kProveedorGroup, "?GROUP2", QStringLiteral("Proveedor:"), QRect(6, 92, 728, 50), kTab});
    t.Prompt(kProveedorPrompt, "?ENT:PROVEEDOR:Prompt", "&Proveedor:", QRect(16, 114, 78, 20));
    t.Add(ControlKind::Entry, kProveedor, "?ENT:PROVEEDOR", QRect(96, 112, 120, 22), "Código del proveedor");
    t.Button(kProveedorLookup, "?LOOKUP1", "", QRect(218, 112, 26, 22), "Buscar proveedor", "LUPA.ICO");
    t.Prompt(kNombrePrompt, "?PVD:Nombre:Prompt", "&Nombre:", QRect(260, 114, 80, 20));
    t.Add(ControlKind::DisplayString, kNombre, "?PVD:Nombre", QRect(344, 114, 286, 20), "Nombre del proveedor");
    t.Prompt(kOrdenPrompt, "?ENT:OrdenCompra:Prompt", "&Orden Compra:", QRect(8, 152, 94, 20));
    // As wide as the largest order number its field holds (11 digits).
    t.Add(ControlKind::DropCombo, kOrden, "?ENT:OrdenCompra", QRect(104, 150, 124, 22), "Orden de compra");
    t.Prompt(kReferenciaPrompt, "?ENT:Referencia:Prompt", "&Referencia:", QRect(240, 152, 80, 20));
    t.Add(ControlKind::Entry, kReferencia, "?ENT:Referencia", QRect(324, 150, 180, 22), "Referencia de compra");
    t.Button(kLlamar, "?LLAMAR", "Llamar datos", QRect(8, 180, 110, 26), "Llamar datos de la orden de compra");
    AddFormLines(t, {.label = kLinesLabel,
                     .list = kLines,
                     .insert = kLineInsert,
                     .change = kLineChange,
                     .del = kLineDelete,
                     .heading = "Artículos de la entrada:",
                     .headingRect = QRect(8, 214, 200, 18),
                     .listRect = QRect(8, 234, 724, 180),
                     .listTip = "Artículos de la entrada",
                     .buttonsY = 420,
                     .insertTip = "Agregar artículo a la entrada",
                     .changeTip = "Modificar artículo de la entrada",
                     .deleteTip = "Eliminar artículo de la entrada"});
    app::AddOkCancel(w, kOk, kCancel, QRect(572, 502, 86, 28));

    ReceiptForm form(w);
    // Each control is bound to its Entradas field with the picture used to display and edit it.
    form.Bind(kFecha, "ENT:Fecha", "d6");
    form.Bind(kProveedor, "ENT:PROVEEDOR", "s15");
    form.Bind(kReferencia, "ENT:Referencia", "s20");
    // The type combo shows TEN:Descripcion and writes the chosen TEN:Codigo into ENT:TIPO.
    app::LookupDropCombo type(form, {.control = kTipo,
                                     .table = TableId::TipEntradas,
                                     .codeField = "TEN:Codigo",
                                     .nameField = "TEN:Descripcion",
                                     .targetField = "ENT:TIPO",
                                     .keyOrder = "TEN:KeyCodigo"});
    // The order combo uses ORD:Folio as both code and name, so it lists folios only and writes the
    // chosen one into ENT:OrdenCompra.
    app::LookupDropCombo order(form, {.control = kOrden,
                                      .table = TableId::Ordenes,
                                      .codeField = "ORD:Folio",
                                      .nameField = "ORD:Folio",
                                      .targetField = "ENT:OrdenCompra",
                                      .keyOrder = "ORD:KeyFolio"});
    form.AddLookup(type);
    form.AddLookup(order);
    // UpdateArtEntrada is the line form for insert and change. The lines list's Importe column is
    // computed by LineAmountColumn rather than stored.
    form.Run([] { UpdateArtEntrada(); },
             DocumentLinesList(
                 kReceipt, kLines,
                 {"[52R(2)|M*@n_10@167L(2)|M*@s40@]|M~Artículo~21L(2)|M*~UM~@n_3@45R(2)|M*~Cantidad~@n10.2@49R(2)|M*~"
                  "Costo Unitario~@n10.2@56R(2)|M*~Importe~@n-14.2@",
                  {{"DEN:CodigoArticulo"},
                   {"ART:Descripcion"},
                   {"ART:UM"},
                   {"DEN:Cantidad"},
                   {"DEN:CostoUnitario"},
                   LineAmountColumn("loc:Importe", kReceipt)},
                  "UM|@n_3|ART:UM|Cantidad|@n10.2|den:Cantidad|Costo Unitario|@n10.2|den:CostoUnitario|Importe|@n-14.2|"
                  "loc:Importe|"},
                 false));
}

}  // namespace tv::movements::receipts
