// UpdateOrdenes: one purchase order with its lines; "Aceptar" posts it.
#include "app/form/field_binding.h"
#include "app/form/form_buttons.h"
#include "movements/common/document_form.h"
#include "movements/common/document_lines_view.h"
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
using namespace form_ui;

namespace {

// The numbers this form gives the base for its supplier list and its line form.
constexpr int kSupplierList = 1;
constexpr int kLineForm = 2;

int OrdField(const char* name) { return data::decl(TableId::Ordenes).fieldIndex(name); }

// Formats a value with the given picture and trims blanks on both sides, as the totals use
// "n-14.2".
QString Shown(const Value& v, const char* picture) {
    return QString::fromStdString(std::string(trim(Picture::parse(picture)->format(v))));
}

// The shared document form set to the order kind, with the supplier entry and the supplier list
// added to the controls the base handles.
class OrderForm : public DocumentForm {
public:
    explicit OrderForm(ui::Window& w)
        : DocumentForm("UpdateOrdenes", w, kOrder,
                       {.linesControl = kLines,
                        .lineInsert = kLineInsert,
                        .lineChange = kLineChange,
                        .lineDelete = kLineDelete,
                        .lineForm = kLineForm,
                        .ok = kOk,
                        .cancel = kCancel,
                        .supplierEntry = kProveedor,
                        .supplierList = kSupplierList}) {}

    // In view mode, or once the form is closed, every control goes to the base, so the delivery
    // date and the supplier handling apply only while editing.
    int OnAccepted(int control) override {
        if (Closed() || ViewMode()) return DocumentForm::OnAccepted(control);
        switch (control) {
        // The delivery date is recomputed only when TakeControl accepts the changed date or term.
        case kFecha:
        case kPlazo:
            if (TakeControl(control)) Deliver();
            return 0;
        // The delivery date is recomputed after any pick, since the date may have changed.
        case kCalendar:
            PickDate({kFolio, kFecha, kPlazo, kEntrega, kElabora, kProveedor, kReferencia, kPrioridad});
            Deliver();
            return 0;
        case kProveedor: SupplierEntered(); return 0;
        case kProveedorLookup:
            // The screen is saved first so typed values survive the lookup; the lookup opens only
            // if the save succeeds.
            if (SaveScreen({kFolio, kFecha, kPlazo, kEntrega, kElabora, kProveedor, kReferencia, kPrioridad}))
                LookUpSupplier();
            return 0;
        default: return DocumentForm::OnAccepted(control);
        }
    }

protected:
    // The tracker lets the posting tell this form's lines apart under the folio.
    bool Complete() override { return CompleteOrder(Tables(), &Tracker()); }

    // The supplier's name and the totals.
    void ShowDerived() override {
        Win().at(kNombre).setText(QString::fromStdString(SupplierName()));
        Win().at(kTotalCantidad).setText(Shown(Buffer().get(OrdField("ORD:TOTALARTICULO")), "n-14.2"));
        // The amount is not kept in the buffer; it comes from amount_, which only LinesChanged
        // sets, so it shows the member's initial value until then.
        Win().at(kTotalImporte).setText(Shown(Value(amount_), "n-14.2"));
    }

    // The totals follow the lines stored under the folio shown.
    void LinesChanged() override {
        // The totals are read from the lines stored under the folio shown, not from the screen.
        const OrderTotals t = StoredTotals(Tables(), Folio());
        // The quantity goes into the order buffer, while the amount stays in the member only.
        Buffer().set(OrdField("ORD:TOTALARTICULO"), Value(t.quantity));
        amount_ = t.amount;
        ShowDerived();
    }

private:
    // The delivery date from the order date and the term.
    void Deliver() {
        // ORD:Fecha is passed as a long together with ORD:Plazo; ShowBound then refreshes the
        // delivery control from the buffer.
        Buffer().set(OrdField("ORD:Entrega"),
                     Value(DeliveryDate(static_cast<long>(Buffer().number(OrdField("ORD:Fecha")).toInt64()),
                                        Buffer().number(OrdField("ORD:Plazo")))));
        ShowBound(kEntrega);
    }
    Decimal amount_;
};

}  // namespace

// A two-tab order window: Datos holds the header, supplier, lines and totals, and Notas holds the
// free text.
void UpdateOrdenes() {
    ui::Window w(QStringLiteral("Orden de compra"), QSize(756, 560), ui::Window::Placement::FrameChild);
    TabControls t = AddFormSheet(w, QRect(4, 4, 748, 510), "Datos");
    // The Notas tab belongs to the sheet (kSheet), beside the Datos tab.
    w.add({ControlKind::Tab, kNotasTab, "?TAB2", QStringLiteral("Notas"), {}, kSheet});
    AddFolioAndDate(t, kOrder,
                    {.folioX = 96,
                     .datePrompt = QRect(230, 10, 60, 20),
                     .folioTip = "Folio de la orden de compra",
                     .dateTip = "Fecha de elaboración"});
    t.Prompt(kPlazoPrompt, "?ORD:Plazo:Prompt", "Plazo:", QRect(8, 38, 80, 20));
    t.Add(ControlKind::Entry, kPlazo, "?ORD:Plazo", QRect(96, 36, 60, 22), "Días de plazo para entrega");
    t.Prompt(kEntregaPrompt, "?ORD:Entrega:Prompt", "&Entrega:", QRect(230, 38, 60, 20));
    t.Add(ControlKind::Entry, kEntrega, "?ORD:Entrega", QRect(296, 36, 100, 22), "Fecha de entrega");
    t.Prompt(kElaboraPrompt, "?ORD:Elabora:Prompt", "Elabora:", QRect(8, 66, 80, 20));
    t.Add(ControlKind::Entry, kElabora, "?ORD:Elabora", QRect(96, 64, 300, 22), "Nombre de quien elabora");
    w.add(
        {ControlKind::GroupBox, kProveedorGroup, "?GROUP1", QStringLiteral("Proveedor:"), QRect(6, 92, 728, 50), kTab});
    t.Prompt(kProveedorPrompt, "?ORD:Proveedor:Prompt", "&Proveedor:", QRect(16, 114, 78, 20));
    t.Add(ControlKind::Entry, kProveedor, "?ORD:Proveedor", QRect(96, 112, 120, 22), "Código del proveedor");
    // The lookup button beside the supplier code.
    t.Button(kProveedorLookup, "?LOOKUP1", "", QRect(218, 112, 26, 22), "Buscar proveedor", "LUPA.ICO");
    t.Prompt(kNombrePrompt, "?PVD:Nombre:Prompt", "&Nombre:", QRect(256, 114, 60, 20));
    t.Add(ControlKind::DisplayString, kNombre, "?PVD:Nombre", QRect(318, 114, 252, 20), "Nombre del proveedor");
    t.Prompt(kReferenciaPrompt, "?ORD:Referencia:Prompt", "&Referencia:", QRect(8, 152, 80, 20));
    t.Add(ControlKind::Entry, kReferencia, "?ORD:Referencia", QRect(96, 150, 180, 22),
          "Referencia de la orden de compra");
    t.Prompt(kPrioridadPrompt, "?ORD:Prioridad:Prompt", "P&rioridad:", QRect(300, 152, 70, 20));
    // The three choices fit the s5 binding below, since "MEDIA" takes all 5 characters.
    t.Add(ControlKind::DropCombo, kPrioridad, "?ORD:Prioridad", QRect(376, 150, 100, 22),
          "Prioridad de la orden de compra", "ALTA|MEDIA|BAJA");
    AddFormLines(t, {.label = kLinesLabel,
                     .list = kLines,
                     .insert = kLineInsert,
                     .change = kLineChange,
                     .del = kLineDelete,
                     .heading = "Productos de la orden de compra:",
                     .headingRect = QRect(8, 182, 240, 18),
                     .listRect = QRect(8, 202, 726, 200),
                     .listTip = "Productos de la orden de compra",
                     .buttonsY = 408,
                     .insertTip = "Agregar producto a la orden",
                     .changeTip = "Modificar el producto de la orden",
                     .deleteTip = "Eliminar el producto de la orden"});
    t.Prompt(kTotalPrompt, "?ORD:TOTALARTICULO:Prompt", "Total:", QRect(284, 414, 44, 20));
    t.Add(ControlKind::DisplayString, kTotalCantidad, "?ORD:TOTALARTICULO", QRect(330, 414, 124, 20),
          "Cantidad total pedida");
    t.Prompt(kTotalImportePrompt, "?LOC:TOTALIMPORTE:Prompt", "Importe:", QRect(472, 414, 60, 20));
    t.Add(ControlKind::DisplayString, kTotalImporte, "?LOC:TOTALIMPORTE", QRect(536, 414, 198, 20),
          "Importe total de la orden");
    // Controls for the second tab are added through their own helper.
    TabControls notes(w, kNotasTab);
    notes.Prompt(kNotasPrompt, "?ORD:Nota:Prompt", "&Notas:", QRect(8, 10, 80, 20));
    notes.Add(ControlKind::MultiLineText, kNotas, "?ORD:Nota", QRect(8, 32, 726, 300), "Notas adicionales");
    app::AddOkCancel(w, kOk, kCancel, QRect(572, 522, 86, 28));

    // The form is built only after every control exists; each Bind ties a control to an ORD field
    // with its picture.
    OrderForm form(w);
    form.Bind(kFecha, "ORD:Fecha", "d6");
    form.Bind(kPlazo, "ORD:Plazo", "n-4.0");
    form.Bind(kEntrega, "ORD:Entrega", "d6");
    form.Bind(kElabora, "ORD:Elabora", "s40");
    form.Bind(kProveedor, "ORD:Proveedor", "s15");
    form.Bind(kReferencia, "ORD:Referencia", "s20");
    form.Bind(kPrioridad, "ORD:Prioridad", "s5");
    form.Bind(kNotas, "ORD:Nota", "s1000");
    // Insert and change on the lines open UpdateProdOrden; the list shows the article,
    // description, unit, quantity, cost and the computed amount.
    form.Run([] { UpdateProdOrden(); },
             DocumentLinesList(
                 kOrder, kLines,
                 {"40R(2)|M*~Articulo~@n_10@120L(2)|M*~Descripcion~@s40@50L(2)|M*~UM~@s40@44R(2)|M*~Cantidad~@n10.2@"
                  "44R(2)|M*~Costo~@n10.2@50R(2)|M*~Importe~@n-14.2@",
                  {{"DOR:Articulo"},
                   {"ART:Descripcion"},
                   {"UNI:UM"},
                   {"DOR:Cantidad"},
                   {"DOR:Costo"},
                   LineAmountColumn("loc:importe", kOrder)},
                  "Articulo|@n_10|dor:Articulo|Descripcion|@s40|ART:Descripcion|UM|@s40|UNI:UM|Cantidad|@n10.2|"
                  "dor:Cantidad|Costo|@n10.2|dor:Costo|Importe|@n-14.2|loc:importe|"}));
}

}  // namespace tv::movements::orders
