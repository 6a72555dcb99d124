/*
 * Builds and runs the window where a document's line is typed: an article number, an optional bar
 * code, a quantity, an optional unit cost, the amount, and optionally the stock and extra display
 * rows. BuildLineFormWindow and LineFormSize share the same row offsets, so the window and its
 * controls grow or shrink together. DocumentLineForm binds the line's fields in Configure and
 * copies the header's folio into the line before opening. An article can be found by number or by
 * bar code; either one opens the article or bar-code list when nothing matches. Quantity and cost
 * are checked as they are accepted, and after every event the article's description, unit and the
 * line's amount are shown again from their tables.
 */
#include "movements/common/document_line_form.h"

#include <tuple>

#include "app/browse/message_box.h"
#include "app/form/field_binding.h"
#include "app/form/form_buttons.h"
#include "catalog/articles/articles.h"
#include "movements/common/document_line_controls.h"
#include "movements/common/stock.h"
#include "platform/threads/thread_state.h"
#include "platform/types/picture.h"
#include "platform/types/text.h"
#include "platform/ui/desktop.h"
#include "platform/ui/window.h"

namespace tv::movements {

// The bar-code field is passed in because the kind does not hold one; fields not named here keep
// their default member values.
LineFormFields LineFieldsOf(const DocumentKind& k, const char* barcode) {
    return {.lines = k.Lines(),
            .header = k.Header(),
            .link = k.LineRules().linkField,
            .headerFolio = k.folio.folioField,
            .article = k.LineRules().articleField,
            .barcode = barcode,
            .quantity = k.quantity,
            .cost = k.cost};
}

using data::TableId;
using ui::ControlKind;
using namespace line_ui;

namespace {

// The index of a named field in a table's declaration.
int Field(TableId t, const char* name) { return data::decl(t).fieldIndex(name); }

// Trailing blanks are removed so the display controls show only the text.
QString Text(const Value& v) { return QString::fromStdString(std::string(rtrim(v.asText()))); }

// Passes `ok` through. On false it shows the message and moves the focus to `c`, so the user
// corrects the value where it was typed.
bool Check(bool ok, ui::Control& c, const char* caption, const char* text) {
    if (ok) return true;
    app::ShowMessage(caption, text, app::MessageIcon::None);
    c.focus();
    return false;
}

void tip(ui::Control& c, const char* text) { app::SetTipAndStatus(c, text); }

}  // namespace

namespace {

// Without a bar-code entry the rows under the article move one row up; with
// the stock shown the quantity and what follows move one row down.
int RowsUp(const LineFormFields& f) { return f.barcode != nullptr ? 0 : 26; }
// The rows below the article shift by this much. With stock and a bar code: 26 - 0 = 26. With
// neither: 0 - 26 = -26. With stock but no bar code the two cancel to 0.
int Shift(const LineFormFields& f, const LineFormTexts& t) { return (t.withStock ? 26 : 0) - RowsUp(f); }
// Each extra display row adds 24. For example, stock, a bar code and two extra rows give 26 + 48 =
// 74, so the window is 470 x 384.
int Grow(const LineFormFields& f, const LineFormTexts& t) {
    return Shift(f, t) + 24 * static_cast<int>(t.below.size());
}

}  // namespace

// Must use the same Grow as BuildLineFormWindow, or the sheet and the buttons will not fit the
// window.
QSize LineFormSize(const LineFormFields& f, const LineFormTexts& t) { return QSize(470, 310 + Grow(f, t)); }

void BuildLineFormWindow(ui::Window& w, const LineFormFields& f, const LineFormTexts& t) {
    const int up = RowsUp(f), shift = Shift(f, t), grow = Grow(f, t);
    w.add({ControlKind::Sheet, kSheet, "?CURRENTTAB", {}, QRect(4, 4, 462, 260 + grow)});
    w.add({ControlKind::Tab, kTab, "?TAB1", QStringLiteral("Datos"), {}, kSheet});
    w.add({ControlKind::GroupBox, kGroup, "?GROUP1", QString::fromUtf8("Artículo:"), QRect(6, 4, 444, 122 - up), kTab});
    struct Row {
        int prompt;
        const char* promptText;
        int control;
        std::string name;
        ControlKind kind;
        int y, width;
        const char* tipText;
    };
    // The article and bar-code rows stay at y 26 and 52. Description and unit move up by `up`, and
    // quantity, cost and amount move by `shift`.
    std::vector<Row> rows = {
        {kCodigoPrompt, t.articlePrompt, kCodigo, std::string("?") + f.article, ControlKind::Entry, 26, 100,
         t.articleTip},
        {kDescripcionPrompt, t.descriptionPrompt, kDescripcion, "?ART:Descripcion", ControlKind::DisplayString, 78 - up,
         320, "Descripción del artículo"},
        {kUmPrompt, t.unitPrompt, kUm, "?UNI:UM", ControlKind::DisplayString, 100 - up, 200, "Unidad de medida"},
        {kCantidadPrompt, "&Cantidad:", kCantidad, std::string("?") + f.quantity, ControlKind::Entry, 140 + shift, 100,
         t.quantityTip},
        {kCostoPrompt, t.costPrompt, kCosto, std::string("?") + f.cost, ControlKind::Entry, 166 + shift, 100,
         "Costo unitario"},
        // Wide enough for the widest amount a line can take (99,999,999,800,000.00).
        {kImportePrompt, t.amountPrompt, kImporte, "?LOC:IMPORTE", ControlKind::DisplayString, 194 + shift, 170,
         "Importe"},
    };
    // Controls are added in vector order, which sets the tab order, so the bar code is inserted
    // right after the article number.
    if (f.barcode != nullptr)
        rows.insert(rows.begin() + 1, Row{kBarrasPrompt, t.barcodePrompt, kBarras, std::string("?") + f.barcode,
                                          ControlKind::Entry, 52, 160, "Código de barras"});
    // The stock takes the quantity's unshifted row (140 - up). Shift has already moved the
    // quantity one row below it, to 166 - up.
    if (t.withStock)
        rows.push_back({kExistenciaPrompt, "&Existencia:", kExistencia, "?LOC:EXISTENCIA", ControlKind::DisplayString,
                        140 - up, 120, "Existencia del artículo"});
    // `y += 24` runs before each use, so the first extra row lands 24 below the amount, at 218 +
    // shift.
    int y = 194 + shift;
    for (const LineFormRow& r : t.below)
        rows.push_back({r.prompt, r.promptText, r.control, r.name, ControlKind::DisplayString, y += 24, 120, r.tip});
    // Each row becomes a prompt at x 16, two pixels lower, named after its control plus ":Prompt",
    // and the control itself at x 120.
    for (const Row& r : rows) {
        w.add({ControlKind::Prompt, r.prompt, r.name + ":Prompt", QString::fromUtf8(r.promptText),
               QRect(16, r.y + 2, 100, 20), kTab});
        tip(w.add({r.kind, r.control, r.name, {}, QRect(120, r.y, r.width, 22), kTab}), r.tipText);
    }
    // The sheet runs from y 4 to 264 + grow, so the buttons sit just below it.
    app::AddOkCancel(w, kOk, kCancel, QRect(286, 272 + grow, 86, 28));
    // The look-up buttons stand beside their entries but come after
    // "Cancelar" in the tab order: Tab and Enter go from the last entry
    // straight to "Aceptar" (a number or bar code not found opens its list
    // by itself).
    std::vector<std::tuple<int, int, int, const char*>> lookups = {{kCodigoLookup, 222, 26, t.lookupTip}};
    if (f.barcode != nullptr) lookups.emplace_back(kBarrasLookup, 282, 52, "Buscar artículo por código de barras");
    for (const auto& [n, x, y, text] : lookups) {
        // The buttons are named "?LOOKUP" followed by their control number, for example
        // "?LOOKUP6".
        ui::Control& b = w.add({ControlKind::Button, n, "?LOOKUP" + std::to_string(n), {}, QRect(x, y, 26, 22), kTab});
        b.setIcon(ui::programIcon("LUPA.ICO"));
        tip(b, text);
    }
}

DocumentLineForm::DocumentLineForm(std::string procedure, ui::Window& w, LineFormFields fields)
    : FormController(std::move(procedure), w, fields.lines), f_(fields) {}

// Must run before the form opens. Only the article number is required. The bar-code and cost
// entries are bound only when the kind has those fields.
void DocumentLineForm::Configure() {
    SetOkCancel(kOk, kCancel);
    SetFirstField(kCodigoPrompt);
    Bind(kCodigo, f_.article, f_.articlePicture, {.required = true});
    if (f_.barcode != nullptr) Bind(kBarras, f_.barcode, f_.barcodePicture);
    Bind(kCantidad, f_.quantity, kQuantityPicture);
    if (f_.cost != nullptr) Bind(kCosto, f_.cost, kQuantityPicture);
    SetSubProcedure(kArticleList, [] { catalog::BrowseArticulo(); });
    SetSubProcedure(kBarcodeList, [] { catalog::BrowseArticuloBarras(); });
}

int DocumentLineForm::LineField(const char* name) const { return Field(f_.lines, name); }
Record& DocumentLineForm::Article() const { return Tables().buffer(TableId::Articulo); }
// The article number as it stands in the line buffer; zero means no article has been typed.
Decimal DocumentLineForm::Number() const { return Line().number(LineField(f_.article)); }

// The header's folio is read from the header table's buffer, so that buffer must hold the document
// shown when the line form opens.
int DocumentLineForm::SetUpBeforeOpen() {
    // The line belongs to the document the form above shows.
    Buffer().set(LineField(f_.link), Tables().buffer(f_.header).get(Field(f_.header, f_.headerFolio)));
    return FormController::SetUpBeforeOpen();
}

void DocumentLineForm::SetUpAfterOpen() {
    // Runs after the base setup so the descriptions follow the buffer as it was loaded.
    FormController::SetUpAfterOpen();
    ShowRelated();
}

int DocumentLineForm::DispatchEvent(const ui::WindowEvent& e) {
    const int r = FormController::DispatchEvent(e);
    if (!Closed()) ShowRelated();
    return r;
}

// In view mode, or once closed, everything goes to the base. Each handled case returns 0, and a
// zero article number looks nothing up.
int DocumentLineForm::OnAccepted(int control) {
    if (Closed() || ViewMode()) return FormController::OnAccepted(control);
    switch (control) {
    case kCodigo:
        if (TakeControl(kCodigo) && !Number().isZero()) ArticleByNumber();
        return 0;
    case kCodigoLookup: LookUpByNumber(); return 0;
    case kBarras:
        if (TakeControl(kBarras)) ArticleByBarcode(false);
        return 0;
    case kBarrasLookup: ArticleByBarcode(true); return 0;
    case kCantidad:
        // A quantity its document cannot keep is refused as it is left.
        if (TakeControl(kCantidad)) CheckQuantity(Win().at(kCantidad));
        return 0;
    default: return FormController::OnAccepted(control);
    }
}

// Called for each entry when "Aceptar" is pressed. Hidden or disabled entries pass, and any false
// result keeps the form open.
bool DocumentLineForm::AcceptControl(ui::Control& c) {
    if (c.hidden() || c.disabled()) return true;
    switch (c.number()) {
    case kCodigo:
        if (!TakeControl(kCodigo)) return false;
        if (Number().isZero()) {
            // No article named: the line would move nothing.
            ui::beep();
            c.focus();
            return false;
        }
        return ArticleByNumber();
    case kCantidad:
        // Zero is refused here, and so is any negative quantity, before CheckQuantity runs.
        return TakeControl(kCantidad) &&
               Check(Line().number(LineField(f_.quantity)).sign() > 0, c, "Cantidad no válida",
                     "La cantidad debe ser mayor que cero.") &&
               CheckQuantity(c);
    case kCosto:
        // A zero cost is accepted; only a negative one is refused.
        return TakeControl(kCosto) && Check(Line().number(LineField(f_.cost)).sign() >= 0, c, "Costo no válido",
                                            "El costo unitario no puede ser negativo.");
    default: return FormController::AcceptControl(c);
    }
}

// True when `r` refuses nothing. Otherwise its caption and text go to RefuseControl with the
// control.
bool DocumentLineForm::Refuse(const LineRefusal& r, ui::Control& c) {
    if (!r.refused()) return true;
    MessageBox box;
    box.caption = r.caption;
    box.text = r.text;
    RefuseControl(c, std::move(box));
    return false;
}

// Each look-up uses ReadByKeyOrClear, so a code that names nothing blanks its buffer and its
// display. The unit is read from the article's UM code, so the article must be read first.
void DocumentLineForm::ShowRelated() {
    if (f_.barcode != nullptr) {
        Record& alias = Tables().buffer(TableId::AliasArticulos);
        alias.set(Field(TableId::AliasArticulos, "AAR:CodigoBarras"), Line().get(LineField(f_.barcode)));
        Tables().gateway(TableId::AliasArticulos).ReadByKeyOrClear("AAR:KeyCodigoBarras");
    }
    Article().set(Field(TableId::Articulo, "ART:NoArt"), Value(Number()));
    Tables().gateway(TableId::Articulo).ReadByKeyOrClear("ART:KeyNoArt");
    Record& unit = Tables().buffer(TableId::Unidades);
    unit.set(Field(TableId::Unidades, "UNI:Codigo"), Article().get(Field(TableId::Articulo, "ART:UM")));
    Tables().gateway(TableId::Unidades).ReadByKeyOrClear("UNI:KeyCodigo");
    Win().at(kDescripcion).setText(Text(Article().get(Field(TableId::Articulo, "ART:Descripcion"))));
    Win().at(kUm).setText(Text(unit.get(Field(TableId::Unidades, "UNI:UM"))));
    // Lines without a cost show no amount.
    if (f_.cost == nullptr) return;
    const Decimal amount = LineAmount(Line().get(LineField(f_.quantity)), Line().get(LineField(f_.cost)));
    Win().at(kImporte).setText(QString::fromStdString(formatWithPicture("n-14.2", Value(amount))).trimmed());
}

// The article the number names; a number that names none opens the article
// list. False (the focus on the number) when none was chosen.
bool DocumentLineForm::ArticleByNumber() {
    data::TableGateway& g = Tables().gateway(TableId::Articulo);
    const int noArt = Field(TableId::Articulo, "ART:NoArt");
    Article().set(noArt, Value(Number()));
    // When the number names no article, the list chooses one. Its number goes into the line and is
    // read again by key, so the Article buffer holds that record.
    if (g.ReadByKey("ART:KeyNoArt") != data::kDone) {
        if (CallSubProcedure(kArticleList, kSelect) != kCompleted) {
            Win().at(kCodigo).focus();
            return false;
        }
        Line().set(LineField(f_.article), Article().get(noArt));
        if (g.ReadByKey("ART:KeyNoArt") != data::kDone) {
            Win().at(kCodigo).focus();
            return false;
        }
        ShowBound(kCodigo);
    }
    // The line keeps the article's bar code.
    if (f_.barcode != nullptr) {
        Line().set(LineField(f_.barcode), Article().get(Field(TableId::Articulo, "ART:CodigoBarras")));
        ShowBound(kBarras);
    }
    return true;
}

// The entries are taken first so that text typed but not yet taken is not lost. The list starts
// from the number typed, and a number picked there is resolved like a typed one, bar code
// included.
void DocumentLineForm::LookUpByNumber() {
    if (!SaveScreen()) return;
    const int noArt = Field(TableId::Articulo, "ART:NoArt");
    Article().set(noArt, Value(Number()));
    if (CallSubProcedure(kArticleList, kSelect) == kCompleted) {
        Line().set(LineField(f_.article), Article().get(noArt));
        ShowBound(kCodigo);
        if (!Number().isZero()) ArticleByNumber();
    }
}

// The article of the bar code typed (or, from the button, chosen in the
// bar-code list); then the number, the article's data, and the focus on the
// quantity.
void DocumentLineForm::ArticleByBarcode(bool fromButton) {
    const int barras = LineField(f_.barcode);
    const int aarBarras = Field(TableId::AliasArticulos, "AAR:CodigoBarras");
    Record& alias = Tables().buffer(TableId::AliasArticulos);
    // From the button the typed bar code is never looked up, so the list always opens.
    if (fromButton && !SaveScreen()) return;
    if (!fromButton && trim(Line().get(barras).asText()).empty()) return;
    alias.set(aarBarras, Line().get(barras));
    const bool found =
        !fromButton && Tables().gateway(TableId::AliasArticulos).ReadByKey("AAR:KeyCodigoBarras") == data::kDone;
    if (!found) {
        if (CallSubProcedure(kBarcodeList, kSelect) != kCompleted) {
            if (!fromButton) Win().at(kBarras).focus();
            return;
        }
        Line().set(barras, alias.get(aarBarras));
    }
    // The list can return a blank bar code, which names no article.
    if (trim(Line().get(barras).asText()).empty()) return;
    // The article number comes from the alias record found or picked. ArticleByNumber then loads
    // it and copies the article's own bar code back.
    Line().set(LineField(f_.article), alias.get(Field(TableId::AliasArticulos, "AAR:NoArt")));
    ShowBound(kCodigo);
    if (ArticleByNumber()) Win().at(kCantidad).focus();
}

// Stops at the first entry whose text cannot be read. The bar code and cost are taken only when
// the kind has them.
bool DocumentLineForm::SaveScreen() {
    for (int c : {kCodigo, kBarras, kCantidad})
        if ((c != kBarras || f_.barcode != nullptr) && !TakeControl(c)) return false;
    return f_.cost == nullptr || TakeControl(kCosto);
}

}  // namespace tv::movements
