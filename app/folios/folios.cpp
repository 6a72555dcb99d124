/*
 * Edits the next document numbers of receipts, issues and purchase orders in the Folios table, and
 * refuses any that cannot be used. UpdateFolios opens the table and chooses a change of its first
 * record or an insert seeded with 1s. It hands that request to the form through the thread state,
 * builds the window with three prompt-and-entry rows, binds each entry to its field and runs the
 * form. When the user completes, FoliosForm::OnCompleted asks FindFolioClash to check each number.
 * A number that is out of range, or that folioStored finds already held by a stored document of
 * its kind, keeps the form open with a warning and focus on that entry. Only when no number
 * clashes does the base completion save the record.
 */
#include "app/folios/folios.h"

#include "app/form/form_controller.h"
#include "data/thread_table_set.h"
#include "platform/errors/error_reporter.h"
#include "platform/threads/thread_state.h"
#include "platform/ui/resizer.h"
#include "platform/ui/window.h"

namespace tv::app {

namespace {

// Ties a field of the folio record to the document table, and the key on that table, whose records
// carry folios of that kind.
struct DocumentKind {
    const char* folioField;  // in Folios
    data::TableId table;
    const char* key;    // the document table's key on its folio
    const char* what;   // how the message names a document of this kind
    const char* kinds;  // and the kind as a whole
};

// The order of this array is the order FindFolioClash checks the numbers, so a clash in receipts
// is reported before one in issues or orders.
const DocumentKind kKinds[] = {
    {"FOL:ENTRADAS", data::TableId::Entradas, "ENT:KeyFolio", "una entrada de almacén", "entradas"},
    {"FOL:SALIDAS", data::TableId::Salidas, "SAL:KeyFolio", "una salida de almacén", "salidas"},
    {"FOL:ORDENCOMPRA", data::TableId::Ordenes, "ORD:KeyFolio", "una orden de compra", "órdenes de compra"},
};

// Whether a document with that folio is stored (read into a copy, so that
// the thread's record buffer of the document table stays as it was).
bool folioStored(data::ThreadTableSet& tables, const DocumentKind& k, long long folio) {
    data::TableGateway& g = tables.gateway(k.table);
    // When the document table cannot be used or has no file, the number is reported as free rather
    // than as a clash.
    if (g.UseOnDemand() != data::kDone || g.file() == nullptr) return false;
    const data::TableDecl& d = g.declaration();
    const int key = d.keyIndex(k.key);
    // keyIndex gives a negative index when the declaration has no key of that name; the number is
    // then also treated as free.
    if (key < 0) return false;
    Record probe(g.BUFFER.layoutPtr());
    probe.clear();
    // Only the key's first component gets the folio; any other components keep what clear() left
    // in them.
    probe.set(d.keys[static_cast<std::size_t>(key)].components.front(), Value(folio));
    return g.file()->readByKey(key, probe).ok();
}

class FoliosForm : public FormController {
public:
    using FormController::FormController;

    // Runs the folio checks before the base completion, so that a number in use never reaches the
    // table.
    int OnCompleted() override {
        if (Closed()) return 0;
        if (std::optional<FolioClash> clash = FindFolioClash(Tables(), Buffer())) {
            MessageBox box;
            box.caption = clash->inUse ? "Folio en uso" : "Folio no válido";
            box.text = clash->message;
            box.buttons = MessageBox::Buttons::Ok;
            box.preset = Answer::Ok;
            box.icon = MessageBox::Icon::Warning;
            // The warning is shown only when a presenter is registered, but the form stays open
            // either way.
            if (MessagePresenter* p = ErrorReporter::instance().presenter()) p->show(box);
            // Zeroed as the base does whenever the form stays open after OK.
            if (VCRREQUEST != nullptr) *VCRREQUEST = 0;
            // Focuses the entry bound to the clashing field so the user can type another number
            // there.
            for (const Binding& b : bindings())
                if (b.field == clash->field) Win().at(b.control).focus();
            // Returning without the base call means nothing is written and the ditto store is not
            // updated for this attempt.
            return 0;
        }
        return FormController::OnCompleted();
    }

    // Control-to-field-name pairs matching the entries bound in UpdateFolios, used only to find
    // the entry to focus.
    struct Binding {
        int control;
        std::string field;
    };
    static const std::vector<Binding>& bindings() {
        static const std::vector<Binding> b = {
            {kFolEntradas, "FOL:ENTRADAS"}, {kFolSalidas, "FOL:SALIDAS"}, {kFolOrden, "FOL:ORDENCOMPRA"}};
        return b;
    }
};

}  // namespace

// For example, a next receipt number of 0 returns a clash with inUse false. A next number of 125
// while a receipt with folio 125 is stored returns inUse true and a message naming "una entrada de
// almacén" and 125.
std::optional<FolioClash> FindFolioClash(data::ThreadTableSet& tables, const Record& folios) {
    const data::TableDecl& fd = data::decl(data::TableId::Folios);
    for (const DocumentKind& k : kKinds) {
        const long long next = folios.get(fd.fieldIndex(k.folioField)).asNumber().toInt64();
        if (next < 1 || next > kMaxNextFolio) {
            // 0 and negative numbers are no document number; a number wider
            // than the entry shows could not be advanced past the field.
            FolioClash c;
            c.field = k.folioField;
            c.folio = next;
            c.inUse = false;
            c.message =
                "El siguiente folio de " + std::string(k.kinds) + " debe ser un número entre 1 y 9,999,999,999.";
            return c;
        }
        // A lookup that could not be made counts as no clash, and the next kind is checked.
        if (!folioStored(tables, k, next)) continue;
        // inUse keeps its default of true: the number is in range but taken.
        FolioClash c;
        c.field = k.folioField;
        c.folio = next;
        c.message = "Ya existe " + std::string(k.what) + " con el folio " + std::to_string(next) +
                    ". El siguiente folio debe ser uno que ningún documento tenga todavía.";
        return c;
    }
    return std::nullopt;
}

void UpdateFolios() {
    using ui::ControlKind;
    data::ThreadTableSet& t = data::tables();
    data::TableGateway& g = t.FoliosTableGateway();

    // The request comes from the table, not from the caller: the first
    // record in record order is changed; without one, one is added.
    uint8_t request = kInsert;
    // The result is kept so that the table is closed at the end only when this open succeeded.
    const bool open = g.OpenTable() == data::kDone;
    // Each step runs only if the one before succeeded; any failure, including an empty table,
    // leaves the request as an insert.
    if (open && g.SetPositionToStart() == data::kDone && g.ReadNext() == data::kDone) request = kChange;
    if (request == kInsert) {
        g.PrepareNewRecord();
        const data::TableDecl& d = g.declaration();
        // Seeding every next number with 1 lets a new record pass the range check without typing.
        for (const char* f : {"FOL:ENTRADAS", "FOL:SALIDAS", "FOL:ORDENCOMPRA"})
            g.BUFFER.set(d.fieldIndex(f), Value(1));
    }
    // The form's set-up takes its request from here, not from an argument.
    threadState().callRequest = request;

    ui::Window w(QStringLiteral("Form Folios"), QSize(330, 170), ui::Window::Placement::FrameChild);
    w.add({ControlKind::Sheet, kFolSheet, "?CURRENTTAB", {}, QRect(4, 4, 322, 124)});
    w.add({ControlKind::Tab, kFolTab, "?TAB:1", QStringLiteral("Folios de documentos"), {}, kFolSheet});
    struct Row {
        int prompt, entry;
        const char* name;
        const char* text;
        const char* tip;
    };
    const Row rows[] = {
        {kFolEntradasPrompt, kFolEntradas, "FOL:ENTRADAS", "&Entradas:", "Folio"},
        {kFolSalidasPrompt, kFolSalidas, "FOL:SALIDAS", "&Salidas:", "Folio para salidas"},
        {kFolOrdenPrompt, kFolOrden, "FOL:ORDENCOMPRA", "Orden Compra:", "Folio de orden de compra"},
    };
    // Rows are 30 apart from 10, giving 10, 40 and 70; the last entry ends at 92, inside the
    // 124-high sheet.
    int y = 10;
    for (const Row& r : rows) {
        // Each name is "?" plus the field name, with ":PROMPT" for the label; for example,
        // "?FOL:SALIDAS:PROMPT".
        w.add({ControlKind::Prompt, r.prompt, std::string("?") + r.name + ":PROMPT", QString::fromUtf8(r.text),
               QRect(8, y, 100, 20), kFolTab});
        ui::Control& e =
            w.add({ControlKind::Entry, r.entry, std::string("?") + r.name, {}, QRect(112, y, 110, 22), kFolTab});
        e.setTip(QString::fromUtf8(r.tip));
        e.setStatusText(QString::fromUtf8(r.tip));
        y += 30;
    }
    ui::Control& ok = w.add({ControlKind::Button, kFolOk, "?OK", QStringLiteral("Aceptar"), QRect(146, 134, 86, 28)});
    ok.setTip(QStringLiteral("Acepta y guarda los datos"));
    ok.setIcon(ui::programIcon("WAOk.ICO"));
    ui::Control& cancel =
        w.add({ControlKind::Button, kFolCancel, "?CANCEL", QStringLiteral("Cancelar"), QRect(238, 134, 86, 28)});
    cancel.setTip(QStringLiteral("Cancela la operación"));
    cancel.setIcon(ui::programIcon("WACancel.ico"));

    // The procedure name is also the key under which the ditto store keeps this form's last saved
    // record.
    FoliosForm form("UpdateFolios", w, data::TableId::Folios);
    form.SetOkCancel(kFolOk, kFolCancel);
    // Focus starts at this prompt and moves to the first control from there on that takes input,
    // which is the receipts entry.
    form.SetFirstField(kFolEntradasPrompt);
    // Every entry uses the numeric picture "n_10", ten digits wide, which is the width
    // kMaxNextFolio matches.
    for (const Row& r : rows) form.Bind(r.entry, r.name, "n_10");
    RunProcedure(form);
    // Reached once RunProcedure returns, after the window has closed.
    if (open) g.CloseTable();
}

}  // namespace tv::app
