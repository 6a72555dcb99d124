// UpdateSalidas: one goods issue with its lines; "Aceptar" posts it.
#include <QComboBox>
#include <QSignalBlocker>

#include "app/form/form_buttons.h"
#include "app/form/lookup_drop_combo.h"
#include "movements/common/document_form.h"
#include "movements/common/document_lines_view.h"
#include "movements/common/document_window.h"
#include "movements/issues/issue_controls.h"
#include "movements/issues/issue_posting.h"
#include "movements/issues/issues.h"
#include "platform/types/text.h"
#include "platform/ui/window.h"

namespace tv::movements::issues {

using data::TableId;
using ui::ControlKind;
using namespace form_ui;

namespace {

// The number this form gives the base form for its line form; Run below opens UpdateProductoSalida
// for it.
constexpr int kLineForm = 1;

// Looks the field up by name in the table's declaration on every call, so a misspelt name fails
// only when that line runs.
int Field(TableId t, const char* name) { return data::decl(t).fieldIndex(name); }

// Trailing blanks are cut, so a padded fixed-width text such as "ACME   " shows as "ACME".
QString Text(const Value& v) { return QString::fromStdString(std::string(rtrim(v.asText()))); }

// The supplier drop list: the suppliers in code order, each shown with its
// name, and a blank first entry, for the supplier is optional. A choice
// stores the supplier's code in SAL:PROVEEDOR.
class SupplierDropList : public app::WindowComponent {
public:
    // Holds the form by reference, so the list must not outlive the form; control is the window's
    // control number, kProveedor here.
    SupplierDropList(app::FormController& form, int control) : form_(form), control_(control) {}

    // codes_ runs parallel to the combo's items: item i stores codes_[i], and item 0 is the blank
    // choice. codes_ is reset before the combo check, so without a combo only the blank entry is
    // kept.
    void Load() {
        codes_.assign(1, std::string());
        QComboBox* combo = Combo();
        if (combo == nullptr) return;
        // Keeps clear and addItem from raising change signals while the list is rebuilt.
        const QSignalBlocker quiet(combo);
        combo->clear();
        combo->addItem(QString());
        data::TableGateway& g = form_.Tables().gateway(TableId::Proveedores);
        // The scan overwrites the supplier buffer; it is saved here and restored after the loop,
        // so the record other code keeps there survives.
        const int saved = g.SaveBuffer();
        // The suppliers are read only when positioning on the code key succeeds; otherwise the
        // list holds just the blank entry.
        if (g.SetPositionToStart(g.declaration().keyIndex("PVD:KeyCodigo")) == data::kDone) {
            while (g.ReadNextQuiet() == data::kDone) {
                // Only trailing blanks are cut from the stored code.
                const std::string code(rtrim(g.BUFFER.get(Field(TableId::Proveedores, "PVD:Codigo")).asText()));
                codes_.push_back(code);
                combo->addItem(QString::fromStdString(code) + QStringLiteral(" - ") +
                               Text(g.BUFFER.get(Field(TableId::Proveedores, "PVD:Nombre"))));
            }
        }
        g.RestoreBuffer(saved);
        // Selects the entry for the code the header holds now.
        UpdateWindow();
    }

    // Searches for the header's code, trimmed on both sides, without regard to case; a blank
    // supplier selects the blank first entry.
    void UpdateWindow() override {
        QComboBox* combo = Combo();
        if (combo == nullptr) return;
        const std::string code(trim(form_.Buffer().get(Target()).asText()));
        std::size_t i = 0;
        while (i < codes_.size() && compareNoCase(codes_[i], code) != 0) ++i;
        const QSignalBlocker quiet(combo);
        // After the append, i equals the new entry's index: with 3 codes and no match, i is 3, and
        // the pushed code becomes entry 3.
        if (i == codes_.size()) {
            // A code no supplier has (any more): shown as it is stored.
            codes_.push_back(code);
            combo->addItem(QString::fromStdString(code));
        }
        combo->setCurrentIndex(static_cast<int>(i));
    }

    // Index 0, or an index outside codes_ such as -1 when nothing is selected, stores an empty
    // code. In view mode the buffer is left as it is.
    void UpdateBuffers() override {
        QComboBox* combo = Combo();
        if (combo == nullptr || form_.ViewMode()) return;
        const int i = combo->currentIndex();
        form_.Buffer().set(Target(), Value(i > 0 && i < static_cast<int>(codes_.size()) ? codes_[i] : std::string()));
    }

    // Claims only Accepted events on its own control while the form is open, and copies the choice
    // into the buffer at once.
    bool TakeEvent(app::WindowController&, const ui::WindowEvent& e) override {
        if (e.kind != ui::EventKind::Accepted || e.control != control_ || form_.Closed()) return false;
        UpdateBuffers();
        return true;
    }

private:
    // Null when the window has no such control or when as<QComboBox> yields none; every caller
    // then does nothing.
    QComboBox* Combo() const {
        ui::Control* c = form_.Win().control(control_);
        return c != nullptr ? c->as<QComboBox>() : nullptr;
    }
    int Target() const { return Field(TableId::Salidas, "SAL:PROVEEDOR"); }

    app::FormController& form_;
    int control_;
    std::vector<std::string> codes_;
};

// The shared document form set to the issue kind and this window's line and button controls, with
// the supplier drop list added as a component.
class IssueForm : public DocumentForm {
public:
    explicit IssueForm(ui::Window& w)
        : DocumentForm("UpdateSalidas", w, kIssue,
                       {.linesControl = kLines,
                        .lineInsert = kLineInsert,
                        .lineChange = kLineChange,
                        .lineDelete = kLineDelete,
                        .lineForm = kLineForm,
                        .ok = kOk,
                        .cancel = kCancel}),
          supplier_(*this, kProveedor) {
        // The drop list's overrides take part in the form only once it is registered here.
        AddComponent(&supplier_);
    }

    // The supplier list is filled before the base set-up runs.
    void SetUpAfterOpen() override {
        supplier_.Load();
        DocumentForm::SetUpAfterOpen();
    }

    // The calendar button picks a date against the listed controls and returns 0; every other
    // control, and any control once the form is closed, goes to the base.
    int OnAccepted(int control) override {
        if (!Closed() && control == kCalendar) {
            PickDate({kFolio, kFecha, kReferencia});
            return 0;
        }
        return DocumentForm::OnAccepted(control);
    }

protected:
    // The tracker is passed on so that the folio check knows which lines belong to this form.
    bool Complete() override { return CompleteIssue(Tables(), &Tracker()); }

    // The type's description, the department's and the supplier's names, as
    // the header's codes name them.
    void ShowDerived() override {
        Describe(kTipoDesc, TableId::TipSalidas, "TSA:KeyCodigo", "TSA:Codigo", "SAL:TIPO", "TSA:Descripcion");
        Describe(kDeptoName, TableId::Deptos, "DEP:KeyId", "DEP:Id", "SAL:RECIBE", "DEP:Nombre");
        Describe(kNombre, TableId::Proveedores, "PVD:KeyCodigo", "PVD:Codigo", "SAL:PROVEEDOR", "PVD:Nombre");
    }

private:
    // Copies the header's code into the lookup table's code field and reads that table by the key.
    // Whatever the description field then holds is shown trimmed. This overwrites that table's
    // buffer.
    void Describe(int control, TableId t, const char* key, const char* code, const char* from, const char* text) {
        Record& r = Tables().buffer(t);
        r.set(Field(t, code), Buffer().get(Field(TableId::Salidas, from)));
        Tables().gateway(t).ReadByKeyOrClear(key);
        Win().at(control).setText(Text(r.get(Field(t, text))));
    }

    SupplierDropList supplier_;
};

}  // namespace

void UpdateSalidas() {
    ui::Window w(QStringLiteral("Form Salidas"), QSize(756, 552), ui::Window::Placement::FrameChild);
    TabControls t = AddFormSheet(w, QRect(4, 4, 748, 504), "Datos");
    AddFolioAndDate(t, kIssue,
                    {.folioX = 112,
                     .datePrompt = QRect(240, 10, 50, 20),
                     .folioTip = "Folio de la salida",
                     .dateTip = "Fecha de salida"});
    AddTypeGroup(t, kIssue,
                 {.promptWidth = 90, .comboX = 112, .description = "TSA:Descripcion", .tip = "Tipo de salida"});
    // Group boxes go straight into the tab (kTab), while prompts and fields go through the tab's
    // helpers.
    w.add({ControlKind::GroupBox, kRecibeGroup, "?GROUP2", QStringLiteral("Recibe:"), QRect(6, 92, 728, 50), kTab});
    t.Prompt(kDeptoPrompt, "?SAL:RECIBE:Prompt", "&Departamento:", QRect(16, 114, 94, 20));
    t.Add(ControlKind::DropCombo, kDepto, "?SAL:RECIBE", QRect(112, 112, 150, 22), "Departamento de la empresa");
    t.Prompt(kDeptoNamePrompt, "?DEP:Nombre:Prompt", "&Nombre:", QRect(276, 114, 80, 20));
    t.Add(ControlKind::DisplayString, kDeptoName, "?DEP:Nombre", QRect(360, 114, 270, 20), "Nombre del departamento");
    w.add({ControlKind::GroupBox, kProveedorGroup, "?GROUP3", QStringLiteral("Proveedor:"), QRect(6, 148, 728, 50),
           kTab});
    t.Prompt(kProveedorPrompt, "?SAL:PROVEEDOR:Prompt", "Código:", QRect(16, 170, 90, 20));
    // A drop list rather than a drop combo: SupplierDropList fills it, not a LookupDropCombo like
    // the type and department.
    t.Add(ControlKind::DropList, kProveedor, "?SAL:PROVEEDOR", QRect(112, 168, 150, 22), "Código del proveedor");
    t.Prompt(kNombrePrompt, "?PVD:Nombre:Prompt", "&Nombre:", QRect(276, 170, 80, 20));
    t.Add(ControlKind::DisplayString, kNombre, "?PVD:Nombre", QRect(360, 170, 270, 20), "Nombre del proveedor");
    t.Prompt(kReferenciaPrompt, "?SAL:Referencia:Prompt", "&Referencia:", QRect(8, 210, 90, 20));
    t.Add(ControlKind::Entry, kReferencia, "?SAL:Referencia", QRect(112, 208, 180, 22), "Referencia de salida");
    AddFormLines(t, {.label = kLinesLabel,
                     .list = kLines,
                     .insert = kLineInsert,
                     .change = kLineChange,
                     .del = kLineDelete,
                     .heading = "Productos de la salida:",
                     .headingRect = QRect(8, 240, 200, 18),
                     .listRect = QRect(8, 260, 724, 170),
                     .listTip = "Productos de la salida",
                     .buttonsY = 436,
                     .insertTip = "Agregar producto a la salida",
                     .changeTip = "Modificar el producto",
                     .deleteTip = "Eliminar el producto de la salida"});
    app::AddOkCancel(w, kOk, kCancel, QRect(572, 516, 86, 28));

    // The form is built only after every control exists, for it takes the window as it is.
    IssueForm form(w);
    // Only the date is required; the reference is a 20-character text.
    form.Bind(kFecha, "SAL:Fecha", "d6", {.required = true});
    form.Bind(kReferencia, "SAL:Referencia", "s20");
    // Type codes from TipSalidas are stored in SAL:TIPO and listed in TSA:KeyCodigo order; the
    // department lookup below does the same for SAL:RECIBE.
    app::LookupDropCombo type(form, {.control = kTipo,
                                     .table = TableId::TipSalidas,
                                     .codeField = "TSA:Codigo",
                                     .nameField = "TSA:Descripcion",
                                     .targetField = "SAL:TIPO",
                                     .keyOrder = "TSA:KeyCodigo"});
    app::LookupDropCombo department(form, {.control = kDepto,
                                           .table = TableId::Deptos,
                                           .codeField = "DEP:Id",
                                           .nameField = "DEP:Nombre",
                                           .targetField = "SAL:RECIBE",
                                           .keyOrder = "DEP:KeyId"});
    form.AddLookup(type);
    form.AddLookup(department);
    // Insert and change on the lines open UpdateProductoSalida. The lines list shows the article,
    // its description, unit, quantity, unit cost and the computed amount column.
    form.Run([] { UpdateProductoSalida(); },
             DocumentLinesList(
                 kIssue, kLines,
                 {"[54R(2)|M*~Código~@n_10@160L(2)|M*~Descripción~@s40@21R(2)|M*~UM~@n_3@]|M~Artículo~45R(2)|M*~"
                  "Cantidad~@n10.2@60R(2)|M*~Costo Unitario~@n10.2@56R(2)|M*~Importe~@n14.2@",
                  {{"DES:CodigoArticulo"},
                   {"ART:Descripcion"},
                   {"ART:UM"},
                   {"DES:Cantidad"},
                   {"DES:CostoUnitario"},
                   LineAmountColumn("loc:importe", kIssue)},
                  "Código|@n_10|des:CodigoArticulo|Descripción|@s40|ART:Descripcion|UM|@n_3|ART:UM|Cantidad|@n10.2|"
                  "des:Cantidad|Costo Unitario|@n10.2|des:CostoUnitario|Importe|@n14.2|loc:importe|"},
                 false));
}

}  // namespace tv::movements::issues
