/*
 * Implements the document list controller and the helpers that build its window. DispatchEvent
 * handles a click on the supplier area itself, passes every other event to BrowseController, and
 * then FollowSelection compares the selected row with shown_, calling ShowSelected only when it
 * changed. Setting shown_ to -2 forces a refresh, because -1 stands for no selection and no row is
 * -2. The free functions build the header list's setup and wire the two lists, with the lines list
 * dependent on the header list. They also add the controls numbered by doc_list_ui and
 * doc_supplier_ui.
 */
#include "movements/common/document_list.h"

#include "app/form/form_buttons.h"
#include "app/list/find.h"
#include "catalog/suppliers.h"
#include "data/thread_table_set.h"
#include "movements/common/document_list_controls.h"
#include "platform/threads/thread_state.h"
#include "platform/types/text.h"

namespace tv::movements {

int DocumentList::DispatchEvent(const ui::WindowEvent& e) {
    // Only a list made with supplierNames takes an accept on kSupplierArea. It returns 0 without
    // passing the event to BrowseController.
    if (supplierNames_ && e.kind == ui::EventKind::Accepted && e.control == doc_supplier_ui::kSupplierArea &&
        !Closed()) {
        ViewSupplier();
        return 0;
    }
    const int r = BrowseController::DispatchEvent(e);
    // Any event may have moved the selection, so it is checked after each one unless the window
    // has closed.
    if (!Closed()) FollowSelection();
    return r;
}

void DocumentList::FollowSelection() {
    const app::ListLine* line = List(0).selectedLine();
    // -1 stands for no selected line, so moving from a row to none still counts as a change.
    const int64_t row = line != nullptr ? line->row : -1;
    // While the same row stays selected, nothing is read again. For example, further events on row
    // 7 leave the shown names as they are.
    if (row == shown_) return;
    shown_ = row;
    // ReadSelected is called only when a line exists. Its result says whether the buffers hold the
    // document, and ShowSelected gets false when they do not.
    ShowSelected(line != nullptr && List(0).ReadSelected());
}

void DocumentList::ShowSelectedAgain() {
    // -2 matches neither a row nor -1, so the following FollowSelection always calls ShowSelected,
    // even though the same row is still selected.
    shown_ = -2;
    FollowSelection();
}

void DocumentList::ShowSelected(bool read) {
    if (supplierNames_) ShowSupplierNames(read, doc_supplier_ui::kSupplierName, doc_supplier_ui::kSupplierName2);
}

std::string DocumentList::SupplierText(const char* field) {
    const Record& s = data::tables().buffer(data::TableId::Proveedores);
    // Reads the Proveedores buffer as the list's joins left it for the selected document; rtrim
    // drops the trailing blanks of the stored text.
    return std::string(rtrim(s.get(data::decl(data::TableId::Proveedores).fieldIndex(field)).asText()));
}

void DocumentList::ShowSupplierNames(bool read, int name, int name2) {
    Win().at(name).setText(read ? QString::fromStdString(SupplierText("PVD:Nombre")) : QString());
    Win().at(name2).setText(read ? QString::fromStdString(SupplierText("PVD:Nombre2")) : QString());
}

void DocumentList::ViewSupplier() {
    if (List(0).selectedLine() == nullptr || !List(0).ReadSelected()) return;
    // A blank supplier code means the selected document names no supplier, so the supplier form is
    // not opened.
    if (SupplierText("PVD:Codigo").empty()) return;
    // callRequest is kView only for the duration of this call, so the supplier form opens to view.
    // It is reset to 0 so that later calls do not inherit the request.
    threadState().callRequest = tv::kView;
    catalog::UpdateProveedores();
    threadState().callRequest = 0;
    // The supplier form may have changed the buffers, so the names are read and shown again.
    ShowSelectedAgain();
}

void DocumentList::SetUpAfterOpen() {
    BrowseController::SetUpAfterOpen();
    // No event has arrived yet when the window opens, so the first selection is shown here.
    FollowSelection();
}

app::BrowseListSetup DocumentHeaderList(const DocumentKind& k, std::vector<app::BrowseJoin> joins, ListColumns c) {
    using namespace doc_list_ui;
    app::BrowseListSetup s;
    s.listControl = kHeaderList;
    s.primary = k.Header();
    s.joins = std::move(joins);
    s.format = std::move(c.format);
    s.columns = std::move(c.columns);
    // The only order is the folio key, with the folio field as its locator and an Integer scroll
    // step.
    s.orders = {{k.folio.folioKey, app::ScrollStepKind::Integer, k.folio.folioField}};
    s.findColumns = std::move(c.find);
    s.buttons.insert = kInsert;
    s.buttons.change = kChange;
    s.buttons.del = kDelete;
    // Kinds kept as stored hide the Cambiar and Borrar buttons.
    s.buttons.hideChangeDelete = k.keptAsStored;
    s.buttons.view = kView;
    return s;
}

void RunDocumentList(app::BrowseController& c, app::BrowseListSetup headers, app::BrowseListSetup lines,
                     std::function<void()> form, std::function<void()> print) {
    c.SetCloseButton(doc_list_ui::kClose);
    app::BrowseList& documents = c.AddList(std::move(headers));
    app::BrowseList& theirLines = c.AddList(std::move(lines));
    // Making the lines list a dependent lets it follow the header list's selected document.
    documents.AddDependent(theirLines);
    c.SetProcedure(1, std::move(form));
    c.SetProcedure(2, std::move(print));
    app::RunProcedure(c);
}

void AddSupplierNames(ui::Window& w, int y, int nameWidth, int gap, int parent) {
    using namespace doc_supplier_ui;
    using ui::ControlKind;
    w.add({ControlKind::FixedText, kSupplierLabel, "?STRING2", QStringLiteral("Proveedor:"), QRect(8, y, 70, 18),
           parent});
    w.add({ControlKind::DisplayString, kSupplierName, "?PVD:NOMBRE", {}, QRect(80, y, nameWidth, 18), parent});
    w.add({ControlKind::DisplayString, kSupplierName2, "?PVD:NOMBRE2", {}, QRect(80, y + gap, nameWidth, 18), parent});
    // Over the two names: a click there shows the supplier.
    app::SetTipAndStatus(
        w.add({ControlKind::Region, kSupplierArea, "?REGION1", {}, QRect(78, y - 2, nameWidth + 4, gap + 22), parent}),
        "Ver el proveedor");
}

void AddDocumentListControls(ui::Window& w, const DocumentListTexts& t) {
    using namespace doc_list_ui;
    using ui::ControlKind;
    const int width = w.designedSize().width();
    // The sheet is inset 4 on each side of the window's designed width.
    w.add({ControlKind::Sheet, kSheet, "?CURRENTTAB", {}, QRect(4, 4, width - 8, 214)});
    w.add({ControlKind::Tab, kTab, "?TAB1", QStringLiteral("Por Folio"), {}, kSheet});
    // Each tip is also the control's status-bar text, as in every list.
    app::SetTipAndStatus(w.add({ControlKind::List, kHeaderList, "?BROWSE:1", {}, QRect(6, 6, width - 26, 172), kTab}),
                         t.headerTip);
    app::SetTipAndStatus(w.add({ControlKind::List, kLinesList, "?BROWSE:2", {}, QRect(8, 224, width - 16, 160)}),
                         t.linesTip);
    struct Button {
        int control;
        const char* name;
        const char* text;
        const char* tip;
        const char* icon;
        int x;
    };
    // The buttons are 84 wide and placed 88 apart, starting at x=96. Cerrar is placed 92 from the
    // right edge, so it keeps a margin of 8.
    for (const Button& b : {Button{kView, "?VIEW:2", "&Ver", t.viewTip, "WAView.ico", 96},
                            Button{kInsert, "?INSERT:3", "&Agregar", "Agregar registro", "WAINSERT.ICO", 184},
                            Button{kChange, "?CHANGE:3", "&Cambiar", "Modificar registro", "WAChange.ICO", 272},
                            Button{kDelete, "?DELETE:3", "&Borrar", "Borrar registro", "WADELETE.ICO", 360},
                            Button{kPrint, "?PRINT", "Im&primir", t.printTip, "PRINT.ICO", 448},
                            Button{kClose, "?CLOSE", "Cerrar", "Cierra la ventana", "WAClose.ico", width - 92}}) {
        ui::Control& c =
            w.add({ControlKind::Button, b.control, b.name, QString::fromUtf8(b.text), QRect(b.x, t.buttonsY, 84, 28)});
        app::SetTipAndStatus(c, b.tip);
        c.setIcon(ui::programIcon(b.icon));
    }
    w.add({ControlKind::FixedText, kHint, "?STRING1", QString::fromUtf8(list::findtext::kHint),
           QRect(8, t.buttonsY + 6, 80, 18)});
}

}  // namespace tv::movements
