// UpdateFisico: one physical count, its date, description and counted
// lines. It only records the count: applying it to stock is done from the
// list.
#include <memory>

#include "app/browse/browse_list.h"
#include "app/form/form_buttons.h"
#include "app/form/form_controller.h"
#include "movements/common/document_window.h"
#include "movements/counts/count_controls.h"
#include "movements/counts/count_lines_list.h"
#include "movements/counts/counts.h"
#include "platform/ui/window.h"

namespace tv::movements::counts {

using data::TableId;
using ui::ControlKind;
using namespace form_ui;

namespace {

// The sub-procedure number that the lines list asks to open a line. SetSubProcedure binds it to
// UpdateProdInventario.
constexpr int kLineForm = 1;

class CountForm : public app::FormController {
public:
    explicit CountForm(ui::Window& w) : FormController("UpdateFisico", w, TableId::Fisico) {}

    // Must be called before RunProcedure: SetUpBeforeOpen and SetUpAfterOpen dereference lines_
    // without checking it.
    void AddLines(app::BrowseListSetup setup) {
        lines_ = std::make_unique<app::BrowseList>(*this, std::move(setup));
        // Insert, change and delete on the list go through sub-procedure kLineForm.
        lines_->ASKPROCEDURE = kLineForm;
        AddComponent(lines_.get());
    }

    int SetUpBeforeOpen() override {
        const int r = FormController::SetUpBeforeOpen();
        if (r != app::kSetUpOk) return r;
        // 4 is returned when the lines view cannot be set up, so the form does not open without
        // its lines.
        return lines_->SetUpView(Tables()) ? app::kSetUpOk : 4;
    }

    void SetUpAfterOpen() override {
        // The list control is set up before the base class finishes, so the base's own after-open
        // handling finds it ready.
        lines_->SetUpControl();
        FormController::SetUpAfterOpen();
        if (ViewMode()) {
            // The lines still scroll; nothing can be changed here.
            Win().at(kLines).setDisabled(false);
            // The calendar and line buttons are disabled, so view mode offers no way to change the
            // count.
            for (int c : {kCalendar, kLineInsert, kLineChange, kLineDelete}) Win().at(c).setDisabled(true);
        }
    }

    int OnAccepted(int control) override {
        // After the window has closed, no control is handled.
        if (Closed()) return 0;
        if (control == kCalendar) {
            PickDate();
            return 0;
        }
        return FormController::OnAccepted(control);
    }

    uint8_t CallSubProcedure(int number, uint8_t request) override {
        // Refusing here also blocks line changes that arrive by other routes than the disabled
        // buttons, such as the list itself.
        if (ViewMode()) return kCancelled;
        return FormController::CallSubProcedure(number, request);
    }

private:
    // Takes the typed date and description into the record, lets the user pick a date into
    // FIS:Fecha, shows the record again and rereads the lines from the start.
    void PickDate() {
        if (ViewMode()) return;
        // A date that cannot be read is refused there first.
        for (int c : {kFecha, kDescripcion})
            if (!TakeControl(c)) return;
        // Brings the components up to date with the record before the date picker reads it.
        UpdateComponents();
        PickDateInto(*this, kCount.date);
        ShowRecord();
        lines_->ResetFromStart();
    }

    std::unique_ptr<app::BrowseList> lines_;
};

}  // namespace

void UpdateFisico() {
    ui::Window w(QString::fromUtf8("Inventario físico"), QSize(900, 440), ui::Window::Placement::FrameChild);
    TabControls t = AddFormSheet(w, QRect(4, 4, 892, 392), "Datos");
    t.Prompt(kFechaPrompt, "?FIS:FECHA:Prompt", "&Fecha:", QRect(8, 10, 80, 20));
    t.Add(ControlKind::Entry, kFecha, "?FIS:FECHA", QRect(96, 8, 100, 22), "Fecha del inventario físico");
    t.Button(kCalendar, "?CALENDAR", "...", QRect(198, 8, 28, 22), "Buscar fecha");
    t.Prompt(kDescripcionPrompt, "?FIS:DESCRIPCION:Prompt", "&Descripcion:", QRect(8, 38, 80, 20));
    t.Add(ControlKind::Entry, kDescripcion, "?FIS:DESCRIPCION", QRect(96, 36, 480, 22),
          "Descripción del inventario físico");
    AddFormLines(t, {.label = kLinesLabel,
                     .list = kLines,
                     .insert = kLineInsert,
                     .change = kLineChange,
                     .del = kLineDelete,
                     .heading = "Artículos del inventario:",
                     .headingRect = QRect(8, 68, 200, 18),
                     .listRect = QRect(8, 88, 868, 220),
                     .listTip = "Productos del inventario",
                     .buttonsY = 314,
                     .insertTip = "Agregar artículo al inventario",
                     .changeTip = "Modificar artículo del inventario",
                     .deleteTip = "Eliminar articulo del inventario"});
    app::AddOkCancel(w, kOk, kCancel, QRect(716, 404, 86, 28));

    CountForm form(w);
    form.SetOkCancel(kOk, kCancel);
    // Focus starts on the date's prompt, not on the entry.
    form.SetFirstField(kFechaPrompt);
    form.Bind(kFecha, "FIS:Fecha", "d6");
    form.Bind(kDescripcion, "FIS:Descripcion", "s60");
    form.SetSubProcedure(kLineForm, [] { UpdateProdInventario(); });
    app::BrowseListSetup lines =
        CountLinesList(kLines,
                       "47R(2)|M*~No Art~@n_10@280L(2)|M*~Descripcion~@s70@90L(2)|M*~UM~@s40@80L(2)|M*~Referencia~@s20@"
                       "40R(2)|M*~Existencia~@n10.2@");
    // The list's insert, change and delete go to the same buttons that AddFormLines placed.
    lines.buttons.insert = kLineInsert;
    lines.buttons.change = kLineChange;
    lines.buttons.del = kLineDelete;
    form.AddLines(std::move(lines));
    app::RunProcedure(form);
}

}  // namespace tv::movements::counts
