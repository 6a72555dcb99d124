/*
 * Builds the controls that document windows share, turning each declaration into ui::Window::add
 * calls and passing every tip through app::SetTipAndStatus. AddFormSheet must come first: it adds
 * the sheet and its one tab and returns a TabControls bound to that tab. The folio, type and lines
 * helpers then fill that tab through the TabControls. PickDate and PickDateInto open the calendar
 * and convert between the stored long date and year, month and day.
 */
#include "movements/common/document_window.h"

#include <string>

#include <QDate>

#include "app/form/form_buttons.h"
#include "movements/common/document_form_controls.h"
#include "platform/types/date.h"
#include "platform/ui/dialogs.h"

namespace tv::movements {

using ui::ControlKind;

ui::Control& AddButton(ui::Window& w, const ButtonDecl& b) {
    ui::Control& c = w.add({ControlKind::Button, b.control, b.name, QString::fromUtf8(b.text), b.rect, b.parent});
    app::SetTipAndStatus(c, b.tip);
    // setIcon is called only when an icon name is given, so a null icon leaves the button without
    // one.
    if (b.icon != nullptr) c.setIcon(ui::programIcon(b.icon));
    return c;
}

void TabControls::Prompt(int n, const char* name, const char* text, QRect r) {
    w_.add({ControlKind::Prompt, n, name, QString::fromUtf8(text), r, tab_});
}

ui::Control& TabControls::Add(ControlKind kind, int n, const char* name, QRect r, const char* tip, const char* text) {
    // `text` is dereferenced, so it must not be null; the default "" gives the control an empty
    // QString instead of a converted one.
    ui::Control& c = w_.add({kind, n, name, *text != 0 ? QString::fromUtf8(text) : QString(), r, tab_});
    app::SetTipAndStatus(c, tip);
    return c;
}

ui::Control& TabControls::Button(int n, const char* name, const char* text, QRect r, const char* tip,
                                 const char* icon) {
    return AddButton(w_, {n, name, text, tip, icon, r, tab_});
}

TabControls AddFormSheet(ui::Window& w, QRect sheet, const char* caption) {
    // The sheet takes the caller's rectangle and the window's default parent; the tab gets an
    // empty rectangle and the sheet as its parent, and every control added through the returned
    // TabControls gets the tab as its parent.
    w.add({ControlKind::Sheet, doc_form_ui::kSheet, "?CURRENTTAB", {}, sheet});
    w.add({ControlKind::Tab, doc_form_ui::kTab, "?TAB1", QString::fromUtf8(caption), {}, doc_form_ui::kSheet});
    return TabControls(w, doc_form_ui::kTab);
}

void AddFolioAndDate(TabControls& t, const DocumentKind& k, const FolioAndDate& f) {
    using namespace doc_form_ui;
    // Control names are the table's field names with a "?" prefix, and a prompt's name adds
    // ":Prompt"; for example, folio field "ENT:Folio" gives "?ENT:Folio" and "?ENT:Folio:Prompt".
    const std::string folio = std::string("?") + k.folio.folioField, date = std::string("?") + k.date;
    t.Prompt(kFolioPrompt, (folio + ":Prompt").c_str(), "&Folio:", QRect(8, 10, 80, 20));
    t.Add(ControlKind::Entry, kFolio, folio.c_str(), QRect(f.folioX, 8, 100, 22), f.folioTip);
    t.Prompt(kFechaPrompt, (date + ":Prompt").c_str(), "&Fecha:", f.datePrompt);
    // The date entry and calendar button sit at fixed x 296 and 398 whatever `folioX` is; only the
    // date prompt's rectangle comes from the caller.
    t.Add(ControlKind::Entry, kFecha, date.c_str(), QRect(296, 8, 100, 22), f.dateTip);
    t.Button(kCalendar, "?CALENDAR", "...", QRect(398, 8, 28, 22), "Buscar fecha");
}

void AddTypeGroup(TabControls& t, const DocumentKind& k, const TypeGroup& g) {
    using namespace doc_type_ui;
    const std::string type = std::string("?") + k.type, description = std::string("?") + g.description;
    t.Win().add(
        {ControlKind::GroupBox, kTipoGroup, "?GROUP1", QStringLiteral("Tipo:"), QRect(6, 36, 728, 50), t.Tab()});
    t.Prompt(kTipoPrompt, (type + ":Prompt").c_str(), "&Tipo:", QRect(16, 58, g.promptWidth, 20));
    t.Add(ControlKind::DropCombo, kTipo, type.c_str(), QRect(g.comboX, 56, 150, 22), g.tip);
    // The description ends where the group's other rows end.
    const int x = g.comboX + 248;
    // Example: with comboX 100, x is 348, so the prompt starts at 264 and the description is 282
    // wide, ending at 630.
    t.Prompt(kTipoDescPrompt, (description + ":Prompt").c_str(), "&Descripcion:", QRect(x - 84, 58, 80, 20));
    t.Add(ControlKind::DisplayString, kTipoDesc, description.c_str(), QRect(x, 58, 630 - x, 20),
          "Descripción del tipo de entrada");
}

void AddFormLines(TabControls& t, const FormLines& l) {
    t.Win().add({ControlKind::FixedText, l.label, "?STRING1", QString::fromUtf8(l.heading), l.headingRect, t.Tab()});
    t.Add(ControlKind::List, l.list, "?LIST", l.listRect, l.listTip);
    // The three buttons are 84 wide at x 8, 96 and 184, four pixels apart, all on row buttonsY.
    t.Button(l.insert, "?INSERT", "&Agregar", QRect(8, l.buttonsY, 84, 28), l.insertTip, "WAINSERT.ICO");
    t.Button(l.change, "?CHANGE", "&Cambiar", QRect(96, l.buttonsY, 84, 28), l.changeTip, "WAChange.ICO");
    t.Button(l.del, "?DELETE", "&Borrar", QRect(184, l.buttonsY, 84, 28), l.deleteTip, "WADELETE.ICO");
}

std::optional<long> PickDate(long from, QWidget* parent) {
    QDate start = QDate::currentDate();
    // A `from` that ymdFromDate cannot convert leaves the calendar opening on today.
    if (std::optional<Ymd> d = ymdFromDate(from)) start = QDate(d->year, d->month, d->day);
    std::optional<QDate> picked = ui::pickDate(start, QString::fromUtf8(ui::kCalendarTitle), parent);
    // A closed calendar with no pick gives nullopt, so callers leave their value as it was.
    if (!picked) return std::nullopt;
    return dateFromYmd(picked->year(), picked->month(), picked->day());
}

void PickDateInto(app::FormController& form, const char* field) {
    // The field's index comes from the form's primary table declaration; its buffer value, as a
    // long, is where the calendar opens, and the buffer is written only when a date is picked.
    const int fecha = data::decl(form.PrimaryId()).fieldIndex(field);
    if (std::optional<long> d =
            PickDate(static_cast<long>(form.Buffer().number(fecha).toInt64()), form.Win().topWidget()))
        form.Buffer().set(fecha, Value(*d));
}

}  // namespace tv::movements
