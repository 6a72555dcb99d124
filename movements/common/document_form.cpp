#include "movements/common/document_form.h"

#include <optional>

#include "app/browse/message_box.h"
#include "app/form/field_binding.h"
#include "catalog/suppliers.h"
#include "movements/common/document_form_controls.h"
#include "movements/common/document_window.h"
#include "platform/errors/error_reporter.h"
#include "platform/threads/thread_state.h"
#include "platform/types/text.h"
#include "platform/ui/window.h"

namespace tv::movements {

namespace {
constexpr int kMsgCancelChanges = 10;
constexpr int kMsgNoDelete = 14;
constexpr int kMsgNoChange = 41;
}  // namespace

// Sees the line buttons before the list does: an insert is refused (with
// the reason) while the folio may not take lines, a change or delete when
// the selected line is not this form's.
class DocumentForm::LineGuard : public app::WindowComponent {
public:
    explicit LineGuard(DocumentForm& form) : form_(form) {}
    bool TakeEvent(app::WindowController&, const ui::WindowEvent& e) override {
        if (e.kind != ui::EventKind::Accepted || form_.ViewMode() || form_.Closed()) return false;
        const DocumentFormSetup& s = form_.setup_;
        if (e.control == s.lineInsert) return !form_.MayAddLines();
        if (e.control == s.lineChange || e.control == s.lineDelete) return !form_.MayChangeLine();
        return false;
    }

private:
    DocumentForm& form_;
};

DocumentForm::DocumentForm(std::string procedure, ui::Window& w, const DocumentKind& kind, DocumentFormSetup setup)
    : FormController(std::move(procedure), w, kind.Header()), kind_(kind), setup_(setup),
      folio_(data::decl(kind.Header()).fieldIndex(kind.folio.folioField)),
      supplier_(kind.supplier != nullptr ? data::decl(kind.Header()).fieldIndex(kind.supplier) : -1),
      tracker_(kind.folio.lines), guard_(std::make_unique<LineGuard>(*this)) {
    SetOkCancel(setup.ok, setup.cancel);
    SetFirstField(doc_form_ui::kFolioPrompt);
    Bind(doc_form_ui::kFolio, kind.folio.folioField, "n_10", {.required = true, .ditto = false});
    if (setup.supplierList != 0) SetSubProcedure(setup.supplierList, [] { catalog::BrowseProveedores(); });
}

DocumentForm::~DocumentForm() = default;

void DocumentForm::Run(std::function<void()> lineForm, app::BrowseListSetup lines) {
    SetSubProcedure(setup_.lineForm, std::move(lineForm));
    lines.buttons.insert = setup_.lineInsert;
    lines.buttons.change = setup_.lineChange;
    lines.buttons.del = setup_.lineDelete;
    AddLines(std::move(lines));
    app::RunProcedure(*this);
}

void DocumentForm::AddLines(app::BrowseListSetup setup) {
    // A new line is reserved under the folio this form holds, in one unit
    // with the check: no other station can store its document under that
    // folio in between.
    setup.reserveNew = [this](const std::function<void(Record&)>& prime) {
        if (ReserveLine(Tables(), kind_.folio, Folio(), prime)) return true;
        Win().at(doc_form_ui::kFolio).focus();
        return false;
    };
    lines_ = std::make_unique<app::BrowseList>(*this, std::move(setup));
    lines_->ASKPROCEDURE = setup_.lineForm;
    // The guard sees the insert before the list does.
    AddComponent(guard_.get());
    AddComponent(lines_.get());
}

long long DocumentForm::Folio() const { return Buffer().number(folio_).toInt64(); }

bool DocumentForm::MayAddLines() {
    if (!TakeFolio()) return false;
    // Said before the line form opens; the line's reservation checks again.
    std::optional<std::string> why = FolioRefusal(Tables(), kind_.folio, Folio());
    if (!why) return true;
    app::ShowMessage(kFolioCaption, *why, app::MessageIcon::None);
    Win().at(doc_form_ui::kFolio).focus();
    return false;
}

bool DocumentForm::TakeFolio() {
    const long long before = Folio();
    if (!TakeControl(doc_form_ui::kFolio)) return false;
    if (Folio() == before) return true;
    // The folio typed is held instead, when it may be; when not, the lines
    // refuse it with the reason.
    if (REQUEST == kInsert) TryHoldFolio(Tables(), kind_.folio, Folio());
    lines_->ResetFromStart();
    LinesChanged();
    return true;
}

bool DocumentForm::MayChangeLine() {
    if (lines_->selectedLine() == nullptr || !lines_->ReadSelected()) return true;  // nothing to act on
    const LineRule& rule = kind_.folio.lines;
    const Record& line = Tables().buffer(rule.lines);
    if (tracker_.Holds(line.number(line.layout().indexOf(rule.idField)).toInt64())) return true;
    app::ShowMessage(kForeignLineCaption,
                     "Este artículo es de otro documento con el mismo folio: no se puede cambiar ni borrar aquí. "
                     "Escriba otro folio.",
                     app::MessageIcon::None);
    return false;
}

int DocumentForm::SetUpBeforeOpen() {
    // Documents are entered and looked at, never changed or deleted.
    if (REQUEST == kChange || REQUEST == kDelete) {
        ErrorReporter::instance().raise(REQUEST == kChange ? kMsgNoChange : kMsgNoDelete);
        RESPONSE = kCancelled;
        return app::kSetUpNotNeeded;
    }
    const int r = FormController::SetUpBeforeOpen();
    if (r != app::kSetUpOk) return r;
    return lines_->SetUpView(Tables()) ? app::kSetUpOk : 4;
}

void DocumentForm::SetUpAfterOpen() {
    if (REQUEST == kInsert) Buffer().set(folio_, Value(HoldFolioForNewDocument(Tables(), kind_.folio)));
    lines_->SetUpControl();
    FormController::SetUpAfterOpen();
    if (ViewMode()) {
        // The lines still scroll; they cannot be changed here.
        Win().at(setup_.linesControl).setDisabled(false);
        for (int b : {setup_.lineInsert, setup_.lineChange, setup_.lineDelete}) Win().at(b).setHidden(true);
    }
    LinesChanged();
    ShowDerived();
    LockFolio();
}

int DocumentForm::TearDown() {
    // A new document that was not stored leaves nothing behind: its lines
    // and its pending header go (also when the program closes); what the
    // store refuses now goes at the thread's next unit of work.
    if (REQUEST == kInsert && RESPONSE != kCompleted && PRIMARY != nullptr &&
        !CloseNewDocument(Tables(), kind_.folio, tracker_, Folio())) {
        if (Gateway().AUTOINCDONE != 0) Gateway().CancelPendingInsert();
    }
    return FormController::TearDown();
}

int DocumentForm::DispatchEvent(const ui::WindowEvent& e) {
    const int r = FormController::DispatchEvent(e);
    if (!Closed()) ShowDerived();
    return r;
}

int DocumentForm::OnAccepted(int control) {
    if (Closed()) return 0;
    if (control == doc_form_ui::kFolio) {
        TakeFolio();
        return 0;
    }
    return FormController::OnAccepted(control);
}

uint8_t DocumentForm::CallSubProcedure(int number, uint8_t request) {
    if (ViewMode()) return kCancelled;
    const uint8_t r = FormController::CallSubProcedure(number, request);
    if (number == setup_.lineForm) {
        tracker_.AfterLineForm(Tables().buffer(kind_.folio.lines.lines), request, r);
        LockFolio();
        LinesChanged();
    }
    return r;
}

int DocumentForm::OnCompleted() {
    if (Closed()) return 0;
    if (REQUEST != kInsert) return FormController::OnCompleted();
    if (Complete()) {
        app::DittoStore::current().save(Name(), Buffer());
        // Its lines belong to the stored document now.
        tracker_ = LineTracker(kind_.folio.lines);
        RESPONSE = kCompleted;
        CloseWithResponse(kCompleted);
        return 0;
    }
    // Nothing was stored; the form is as it was.
    if (VCRREQUEST != nullptr) *VCRREQUEST = 0;
    ShowRecord();
    ShowDerived();
    FocusFirstField();
    return 0;
}

int DocumentForm::OnCloseRequest() {
    if (Closed() || REQUEST != kInsert || RESPONSE == kCompleted || PRIMARY == nullptr)
        return FormController::OnCloseRequest();
    if (CANCELACTION == 2 && RecordChanged() && ErrorReporter::instance().raise(kMsgCancelChanges) != Answer::Yes) {
        FocusFirstField();
        return 0;
    }
    if (!ReleaseNew()) {
        FocusFirstField();
        return 0;
    }
    if (VCRREQUEST != nullptr) *VCRREQUEST = 0;
    CloseWithResponse(kCancelled);
    return 0;
}

bool DocumentForm::ReleaseNew() { return CancelNewDocument(Tables(), kind_.folio, tracker_); }

void DocumentForm::LockFolio() {
    if (REQUEST != kInsert) return;
    const bool locked = !tracker_.Empty() || HasLines(Tables(), kind_.folio.lines, Buffer().get(folio_));
    Win().at(doc_form_ui::kFolio).setReadOnly(locked);
}

bool DocumentForm::SaveScreen(std::initializer_list<int> controls, int except) {
    for (int c : controls)
        if (c != except && !TakeControl(c)) return false;
    UpdateComponents();
    return true;
}

void DocumentForm::PickDate(std::initializer_list<int> entries) {
    // The date typed (even one that cannot be read) gives way to the one picked.
    if (!SaveScreen(entries, doc_form_ui::kFecha)) return;
    PickDateInto(*this, kind_.date);
    ShowRecord();
}

bool DocumentForm::AcceptControl(ui::Control& c) {
    if (setup_.supplierEntry == 0 || c.number() != setup_.supplierEntry || c.hidden() || c.disabled())
        return FormController::AcceptControl(c);
    return TakeControl(setup_.supplierEntry) && CheckSupplier();
}

std::string DocumentForm::SupplierName() {
    Record& supplier = Tables().buffer(data::TableId::Proveedores);
    const data::TableDecl& pvd = data::decl(data::TableId::Proveedores);
    supplier.set(pvd.fieldIndex("PVD:Codigo"), Buffer().get(supplier_));
    Tables().gateway(data::TableId::Proveedores).ReadByKeyOrClear("PVD:KeyCodigo");
    return std::string(rtrim(supplier.get(pvd.fieldIndex("PVD:Nombre")).asText()));
}

bool DocumentForm::CheckSupplier() {
    const int control = setup_.supplierEntry;
    if (trim(Buffer().get(supplier_).asText()).empty()) return true;
    Record& supplier = Tables().buffer(data::TableId::Proveedores);
    const int code = data::decl(data::TableId::Proveedores).fieldIndex("PVD:Codigo");
    supplier.set(code, Buffer().get(supplier_));
    if (Tables().gateway(data::TableId::Proveedores).ReadByKey("PVD:KeyCodigo") == data::kDone) return true;
    if (CallSubProcedure(setup_.supplierList, kSelect) == kCompleted) {
        Buffer().set(supplier_, supplier.get(code));
        // Only the code: the entries after it may hold text not yet taken.
        ShowBound(control);
        return true;
    }
    Win().at(control).focus();
    return false;
}

void DocumentForm::SupplierEntered() {
    TakeControl(setup_.supplierEntry);
    const ui::Control* to = Win().focusedControl();
    if (to != nullptr && to->number() != 0 && (to->number() == OkButton || to->number() == CancelButton)) return;
    CheckSupplier();
}

void DocumentForm::LookUpSupplier() {
    Record& supplier = Tables().buffer(data::TableId::Proveedores);
    const int code = data::decl(data::TableId::Proveedores).fieldIndex("PVD:Codigo");
    supplier.set(code, Buffer().get(supplier_));
    if (CallSubProcedure(setup_.supplierList, kSelect) == kCompleted) Buffer().set(supplier_, supplier.get(code));
    ShowRecord();
}

}  // namespace tv::movements
