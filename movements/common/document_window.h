#pragma once
// How the documents' windows are put together alike: buttons with their
// tips and icons, the controls of a tab each with its tip, a form's sheet
// with its one tab, the folio and the date at its top, and the lines with
// their buttons.
#include <optional>

#include <QRect>

#include "app/form/form_controller.h"
#include "movements/common/document_kind.h"
#include "platform/ui/window.h"

namespace tv::movements {

struct ButtonDecl {
    int control;
    const char* name;  // "?OK"
    const char* text;  // "Aceptar"
    const char* tip;
    const char* icon;  // a program icon, or nullptr
    QRect rect;
    int parent = 0;
};
ui::Control& AddButton(ui::Window& w, const ButtonDecl& b);

// The controls of a tab (0: of the window itself), each with its tip,
// which is also its status-bar text.
class TabControls {
public:
    TabControls(ui::Window& w, int tab) : w_(w), tab_(tab) {}

    void Prompt(int n, const char* name, const char* text, QRect r);
    ui::Control& Add(ui::ControlKind kind, int n, const char* name, QRect r, const char* tip, const char* text = "");
    ui::Control& Button(int n, const char* name, const char* text, QRect r, const char* tip,
                        const char* icon = nullptr);
    ui::Window& Win() { return w_; }
    int Tab() const { return tab_; }

private:
    ui::Window& w_;
    int tab_;
};

// A form's sheet (control 1, "?CURRENTTAB") with its one tab (2, "?TAB1",
// `caption`), whose controls are added next.
TabControls AddFormSheet(ui::Window& w, QRect sheet, const char* caption);

// The folio and the date a document form opens with, on one row at the
// top of its tab (doc_form_ui): "&Folio:" with the folio's entry at
// `folioX`, "&Fecha:" at `datePrompt` with the date's entry and the
// calendar button after it.
struct FolioAndDate {
    int folioX;
    QRect datePrompt;
    const char* folioTip;
    const char* dateTip;
};
void AddFolioAndDate(TabControls& t, const DocumentKind& k, const FolioAndDate& f);

// The header's type, where the kind has one (doc_type_ui), in its group
// under the folio: "&Tipo:" (`promptWidth` wide) with its drop list at
// `comboX`, and "&Descripcion:" with the type's description (`description`,
// the type table's field) after it.
struct TypeGroup {
    int promptWidth;
    int comboX;
    const char* description;  // "TEN:Descripcion"
    const char* tip;          // the drop list's
};
void AddTypeGroup(TabControls& t, const DocumentKind& k, const TypeGroup& g);

// The lines of a document form: their heading, their list, and "&Agregar",
// "&Cambiar" and "&Borrar" in a row under it.
struct FormLines {
    int label, list, insert, change, del;  // control numbers
    const char* heading;                   // "Artículos de la entrada:"
    QRect headingRect;
    QRect listRect;
    const char* listTip;
    int buttonsY;
    const char* insertTip;
    const char* changeTip;
    const char* deleteTip;
};
void AddFormLines(TabControls& t, const FormLines& l);

// The calendar over `parent`, opened at `from` (today when it is blank): the
// date picked, nullopt when none was.
std::optional<long> PickDate(long from, QWidget* parent);
// The same for the date in the form's `field`: the date picked goes into it.
void PickDateInto(app::FormController& form, const char* field);

}  // namespace tv::movements
