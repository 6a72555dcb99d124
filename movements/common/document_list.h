#pragma once
// What the lists of the documents do alike: the documents above, the
// lines of the selected one below (the frame's two-list template); the
// documents are added and viewed, never changed or deleted there (a count's
// aside), so "&Cambiar" and "&Borrar" stay out of sight (their keys still
// ask the form, which refuses; the header list's buttons say
// hideChangeDelete); what belongs to the selected document shown beside the
// lists; and a row of buttons under the lists.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/browse/browse_controller.h"
#include "movements/common/document_kind.h"
#include "movements/common/document_lines_view.h"
#include "platform/ui/window.h"

namespace tv::movements {

class DocumentList : public app::BrowseController {
public:
    // With `supplierNames`, the selected document's supplier shows under the
    // lists (doc_supplier_ui), and a click on its names shows the supplier.
    DocumentList(std::string procedure, ui::Window& w, bool supplierNames = false)
        : BrowseController(std::move(procedure), w), supplierNames_(supplierNames) {}

    int DispatchEvent(const ui::WindowEvent& e) override;

protected:
    void SetUpAfterOpen() override;
    // Shows what belongs to the selected document beside the lists, each
    // time another is selected: `read` says whether the selected document
    // (with its joined records) is in the buffers, false when none is. Its
    // supplier's names, where the list shows them.
    virtual void ShowSelected(bool read);
    // Shows it again (what it names may have changed).
    void ShowSelectedAgain();
    // The names of the supplier joined to the selected document into the
    // display texts `name` and `name2` (blank when none was read).
    void ShowSupplierNames(bool read, int name, int name2);
    // The selected document's supplier, read-only in the supplier form (a
    // click on its names); nothing when the document names none.
    void ViewSupplier();
    // A field of the supplier in the Proveedores buffer, without its trailing blanks.
    static std::string SupplierText(const char* field);

private:
    void FollowSelection();
    bool supplierNames_;
    int64_t shown_ = -2;
};

// The upper list of a document list (doc_list_ui::kHeaderList): the kind's
// documents joined as `joins` say, in the order of their number (its
// locator on the number), with the list's buttons.
app::BrowseListSetup DocumentHeaderList(const DocumentKind& k, std::vector<app::BrowseJoin> joins, ListColumns c);

// Runs a document list over the window's lists: `headers` above, `lines`
// of the selected document below; the form is sub-procedure 1, the
// printout 2.
void RunDocumentList(app::BrowseController& c, app::BrowseListSetup headers, app::BrowseListSetup lines,
                     std::function<void()> form, std::function<void()> print);

// The controls every document list has (numbered as doc_list_ui says): the
// tab "Por Folio" with the documents' list, the lines' list under it, the
// buttons in a row at `buttonsY` (Cerrar at the right) and "F3: Buscar".
struct DocumentListTexts {
    const char* headerTip;  // "Entradas registradas"
    const char* linesTip;   // "Articulos de la entrada"
    const char* viewTip;    // "Consultar entrada"
    const char* printTip;   // "Imprimir entrada"
    int buttonsY;
};
void AddDocumentListControls(ui::Window& w, const DocumentListTexts& t);
// The supplier's names (doc_supplier_ui) under "Proveedor:" at `y`, one
// under the other `gap` apart, and the area over them.
void AddSupplierNames(ui::Window& w, int y, int nameWidth, int gap, int parent = 0);

}  // namespace tv::movements
