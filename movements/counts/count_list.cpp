// BrowseFisico: the physical counts, and below them the lines of the
// selected one; from here a count is printed and applied to stock.
#include "app/browse/browse_controller.h"
#include "app/browse/message_box.h"
#include "app/form/form_buttons.h"
#include "app/list/find.h"
#include "movements/common/document_list.h"
#include "movements/common/document_window.h"
#include "movements/counts/count_controls.h"
#include "movements/counts/count_lines_list.h"
#include "movements/counts/counts.h"
#include "platform/ui/window.h"

namespace tv::movements::counts {

using data::TableId;
using ui::ControlKind;
using namespace list_ui;

namespace {

class CountList : public app::BrowseController {
public:
    using BrowseController::BrowseController;

    // The base class handles the button first. The adjustment runs only if the window is still
    // open afterwards.
    int OnAccepted(int control) override {
        const int r = BrowseController::OnAccepted(control);
        if (control == kAdjust && !Closed()) Adjust();
        return r;
    }

    // The count sheet prints the count selected above, whatever line is
    // selected below.
    void PrintSelectedCount() {
        // Nothing is printed when the selected count cannot be read. ReporteFisico prints the
        // count that this read leaves in the Fisico buffer.
        if (List(0).ReadSelected()) ReporteFisico();
    }

private:
    // Applies the count the list shows selected: with none (an empty or
    // filtered-out list) nothing is applied, and the user is told why.
    void Adjust() {
        if (List(0).selectedLine() == nullptr) {
            app::ShowMessage(kNoCountCaption, kNoCountText, app::MessageIcon::Information);
            return;
        }
        // A selected count that is no longer stored is reported, and the list is reloaded where it
        // stands so that it stops showing it.
        if (!List(0).ReadSelected()) {
            app::ShowMessage(kNoCountCaption, kCountGoneText, app::MessageIcon::Information);
            List(0).ReloadInPlace();
            return;
        }
        const data::TableDecl& fis = data::decl(TableId::Fisico);
        // The id is taken from the Fisico buffer, which the successful ReadSelected has just left
        // holding the selected count.
        const long long id = data::tables().buffer(TableId::Fisico).number(fis.fieldIndex("FIS:ID")).toInt64();
        ActualizaInventario(id);
        // Redraws the lists once the adjustment window has closed, whether or not anything was
        // applied.
        RefreshWindow();
    }
};

}  // namespace

void BrowseFisico() {
    ui::Window w(QString::fromUtf8("Inventarios físicos"), QSize(880, 520), ui::Window::Placement::FrameChild);
    TabControls top(w, 0);
    top.Add(ControlKind::List, kCountsList, "?BROWSE:1", QRect(8, 8, 864, 150), "Inventarios registrados");
    for (const ButtonDecl& b :
         {ButtonDecl{kView, "?VIEW:2", "&Ver", "Consultar registro", "WAView.ico", QRect(8, 164, 84, 28)},
          ButtonDecl{kInsert, "?INSERT:3", "&Agregar", "Agregar registro", "WAINSERT.ICO", QRect(96, 164, 84, 28)},
          ButtonDecl{kChange, "?CHANGE:3", "&Cambiar", "Modificar registro", "WAChange.ICO", QRect(184, 164, 84, 28)},
          ButtonDecl{kDelete, "?DELETE:3", "&Borrar", "Borrar registro", "WADELETE.ICO", QRect(272, 164, 84, 28)},
          ButtonDecl{kPrint, "?PRINT", "Im&primir", "Imprimir inventario físico", "WAPrint.ico",
                     QRect(360, 164, 84, 28)}})
        AddButton(w, b);
    w.add({ControlKind::Sheet, kSheet, "?CURRENTTAB", {}, QRect(4, 198, 872, 280)});
    w.add({ControlKind::Tab, kTab, "?TAB:2", QStringLiteral("Por fecha"), {}, kSheet});
    TabControls tab(w, kTab);
    tab.Button(kAdjust, "?BUTTON7", "Ac&tualizar el inventario", QRect(6, 6, 200, 28),
               "Actualizar el inventario de acuerdo al inventario físico");
    tab.Add(ControlKind::List, kLinesList, "?LIST", QRect(6, 40, 854, 200), "Productos del inventario físico");
    top.Button(kClose, "?CLOSE", "Cerrar", QRect(788, 486, 84, 28), "Cierra la ventana", "WAClose.ico");
    w.add({ControlKind::FixedText, kHint, "?STRING1", QString::fromUtf8(list::findtext::kHint), QRect(8, 492, 80, 18)});

    CountList c("BrowseFisico", w);
    app::BrowseListSetup lines =
        CountLinesList(kLinesList,
                       "47R(2)|M*~No Art~@n_10@280L(2)|M*~Descripcion~@s70@67L(2)|M*~UM~@s40@87L(2)|M*~Referencia~@s20@"
                       "40R(2)|M*~Existencia~@n10.2@");
    // The print button is tied to the lines list, but its action is PrintSelectedCount, which
    // prints the count selected above.
    lines.buttons.print = kPrint;
    // The header list, the lines list, UpdateFisico as the form for the view, insert, change and
    // delete buttons, and the print action all run together as one document list.
    RunDocumentList(c,
                    DocumentHeaderList(kCount, {},
                                       {"52C(2)|M*~Fecha~C(0)@d6@80L(2)|M*~Descripcion~@s60@",
                                        {{"FIS:Fecha"}, {"FIS:Descripcion"}},
                                        "Fecha|@d6|FIS:Fecha|Descripcion|@s60|FIS:Descripcion|"}),
                    std::move(lines), UpdateFisico, [&c] { c.PrintSelectedCount(); });
}

}  // namespace tv::movements::counts
