#include "reports/template/filter_window.h"

#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include "app/window/window_controller.h"
#include "data/tables.h"
#include "platform/types/picture.h"
#include "platform/ui/resizer.h"
#include "platform/ui/window.h"
#include "reports/template/code_combo.h"

namespace tv::reports {

using ui::ControlKind;

namespace {

// The number entries and drop combos, with their pictures and the field of
// the article each value is compared with: a value is taken up to the
// largest that field holds (an article number of 11 digits, a brand's or a
// category's code up to 2147483647).
struct NumberControl {
    int control;
    const char* picture;
    const char* field;
};
// ReadFilterChoices pairs its uses array with these rows by index: article first, final and
// specific, then the same three for brands, then for categories. Adding or moving a row here needs
// the same change there.
constexpr NumberControl kNumberControls[] = {
    {kNoArt1, "n_10", "ART:NoArt"},  {kNoArt2, "n_10", "ART:NoArt"},  {kNoArtE, "n_10", "ART:NoArt"},
    {kMarca1, "n_5", "ART:Marca"},   {kMarca2, "n_5", "ART:Marca"},   {kMarcaE, "n_5", "ART:Marca"},
    {kCat1, "n_5", "ART:categoria"}, {kCat2, "n_5", "ART:categoria"}, {kCatE, "n_5", "ART:categoria"},
};

// Linear search over the rows. It returns nullptr for any control that is not a number entry or
// drop combo, which is how OnAccepted tells number controls from the rest.
const NumberControl* numberControl(int control) {
    for (const NumberControl& n : kNumberControls)
        if (n.control == control) return &n;
    return nullptr;
}

// The number in an entry or a drop combo's entry (an empty one is 0);
// nullopt, after the user was told why, when it is not one its variable
// holds.
std::optional<Decimal> readNumber(app::WindowController& controller, const NumberControl& n) {
    ui::Control& c = controller.Win().at(n.control);
    QString text = c.text();
    // For a drop combo, the combo's current text is parsed instead of the control's own text.
    if (auto* combo = c.as<QComboBox>()) text = combo->currentText();
    std::string error;
    // The row's picture parses the text; when it fails, the parser's error text is what the user
    // is shown.
    std::optional<Value> v = Picture::parse(n.picture)->read(text.toStdString(), &error);
    if (!v) {
        controller.RefuseInput(c, error);
        return std::nullopt;
    }
    const Decimal d = v->asNumber();
    const data::TableDecl& a = data::decl(data::TableId::Articulo);
    // abs() makes a negative number face the same limit as a positive one. The limit comes from
    // the article table's field named in the row, so a code that passes the picture can still be
    // refused here.
    if (d.abs() > largestHeld(a.layout->field(a.fieldIndex(n.field)))) {
        controller.RefuseInput(c, "El número es demasiado grande para este dato");
        return std::nullopt;
    }
    return d;
}

// Returns the 1-based position of the first checked radio among the three controls numbered from
// first, in the order group() adds them. For example, with kMarcasAll (21) and radio 22 checked it
// returns 2. When none is checked, or a control is not a radio button, it falls back to 1, the
// first option.
int optionOf(ui::Window& w, int first) {
    for (int i = 0; i < 3; ++i)
        if (auto* r = w.at(first + i).as<QRadioButton>(); r != nullptr && r->isChecked()) return i + 1;
    return 1;
}

// Holds a reference to the setup, which stays alive in RunFilterWindow for the whole run of the
// procedure.
class FilterWindowController : public app::WindowController {
public:
    FilterWindowController(const FilterWindowSetup& setup, ui::Window& w)
        : WindowController(setup.procedure, w), setup_(setup) {
        // Cancel is the only close button; the action button leaves the window open.
        CloseButtons = {kFilterCancel};
        FIRSTFIELD = kArticulosAll;
    }

    // Filled by RunFilterWindow after construction, one per drop combo config; each one is loaded
    // in SetUpAfterOpen, once the window is open.
    std::vector<std::unique_ptr<CodeDropCombo>> combos;

protected:
    void SetUpAfterOpen() override {
        for (auto& c : combos) c->Load();
    }

    int OnAccepted(int control) override {
        // Base handling runs first; if that closed the window, nothing else is done.
        WindowController::OnAccepted(control);
        if (Closed()) return 0;
        // A number is read as the user leaves it, whichever option is chosen:
        // what it holds stands until it is mended.
        if (const NumberControl* n = numberControl(control)) {
            readNumber(*this, *n);
            return 0;
        }
        // Every other control stops here; only the action button builds a filter.
        if (control != kFilterAction) return 0;
        // beforeAction runs before the choices are read, so anything it sets in the controls is
        // what gets read.
        if (setup_.beforeAction) setup_.beforeAction(*this);
        std::optional<FilterChoices> choices = ReadFilterChoices(*this, setup_);
        // ReadFilterChoices has already told the user why; the action does not run.
        if (!choices) return 0;
        const std::string filter = BuildFilterText(*choices, setup_.closing);
        if (filter.size() > kFilterMaxLength) {
            // Never cut: a cut text would filter something else.
            MessageBox box;
            box.caption = app::kRefusedCaption;
            box.text = "El filtro pasa de 254 caracteres";
            box.icon = MessageBox::Icon::Warning;
            RefuseControl(Win().at(kFilterAction), std::move(box));
            return 0;
        }
        // The window stays open after the action, ready for another run with the same or changed
        // choices.
        if (setup_.action) setup_.action(*choices, filter);
        return 0;
    }

private:
    const FilterWindowSetup& setup_;
};

}  // namespace

// Reads the three option groups, then every number control in table order, stopping at the first
// one readNumber refuses. The checkbox and the order are read only when the setup shows them;
// otherwise cero and orden keep FilterChoices' defaults.
std::optional<FilterChoices> ReadFilterChoices(app::WindowController& controller, const FilterWindowSetup& setup) {
    ui::Window& w = controller.Win();
    FilterChoices c;
    c.articulos = optionOf(w, kArticulosAll);
    c.marcas = optionOf(w, kMarcasAll);
    c.categorias = optionOf(w, kCategoriasAll);
    // Every entry must hold a number (each was refused as it was left); only
    // the values the chosen options use go into the choices.
    const std::pair<bool, Decimal*> uses[] = {
        {c.articulos == kRange, &c.noArt1}, {c.articulos == kRange, &c.noArt2}, {c.articulos == kOne, &c.noArtE},
        {c.marcas == kRange, &c.marca1},    {c.marcas == kRange, &c.marca2},    {c.marcas == kOne, &c.marcaE},
        {c.categorias == kRange, &c.cat1},  {c.categorias == kRange, &c.cat2},  {c.categorias == kOne, &c.catE},
    };
    // uses[i] belongs to kNumberControls[i]; the loop relies on both holding the same nine rows in
    // the same order.
    for (std::size_t i = 0; i < std::size(kNumberControls); ++i) {
        std::optional<Decimal> d = readNumber(controller, kNumberControls[i]);
        if (!d) return std::nullopt;
        // For example, with Marcas on Específica only marcaE takes its value; marca1 and marca2
        // are still read and checked but keep their defaults.
        if (uses[i].first) *uses[i].second = *d;
    }
    // The control is cast before reading, so a missing or non-checkbox control leaves cero
    // untouched.
    if (setup.zeroStockBox)
        if (auto* box = w.at(kCero).as<QCheckBox>()) c.cero = box->isChecked();
    if (setup.orderChoice) c.orden = optionOf(w, kOrdenNumero);
    return c;
}

void RunFilterWindow(const FilterWindowSetup& setup) {
    // The sheet holds the groups and its own tab bar.
    const int bottom = 272 + (setup.zeroStockBox ? 24 : 0) + (setup.orderChoice ? 50 : 0) + 40;
    ui::Window w(setup.caption, QSize(520, bottom + 50), ui::Window::Placement::Own);
    w.add({ControlKind::Sheet, kFilterSheet, "?CURRENTTAB", {}, QRect(4, 4, 512, bottom)});
    w.add({ControlKind::Tab, kFilterTab, "?TAB1", setup.tabText, {}, kFilterSheet});

    const QString numberTip = QString::fromUtf8("Número de artículo");
    // Adds an option group numbered number and its radios numbered number+1 to number+3, the
    // layout optionOf expects; for example, kArticulosGroup (10) gives radios 11, 12 and 13. The
    // first radio starts checked, so each group opens on its first option.
    auto group = [&](int number, const char* name, const QString& title, int y, const QString(&radios)[3]) {
        w.add({ControlKind::OptionGroup, number, name, title, QRect(8, y, 490, 82), kFilterTab});
        for (int i = 0; i < 3; ++i) {
            ui::Control& r =
                w.add({ControlKind::RadioButton, number + 1 + i, std::string(name) + ":Radio" + std::to_string(i + 1),
                       radios[i], QRect(10, 20 + 20 * i, 100, 20), number});
            if (i == 0)
                if (auto* b = r.as<QRadioButton>()) b->setChecked(true);
        }
    };
    // Adds a prompt and the control it labels inside parent, and returns the control so the caller
    // can set its tip.
    auto field = [&](int prompt, int control, const char* name, const QString& text, QRect promptAt, QRect at,
                     int parent, ControlKind kind) -> ui::Control& {
        w.add({ControlKind::Prompt, prompt, std::string(name) + ":PROMPT", text, promptAt, parent});
        return w.add({kind, control, name, {}, at, parent});
    };

    // Articles.
    group(kArticulosGroup, "?LOC:ARTICULOS", QStringLiteral("Articulos"), 6,
          {QStringLiteral("Todos"), QStringLiteral("Rango"), QString::fromUtf8("Específico")});
    // The three article entries share one tip and status text.
    for (ui::Control* e :
         {&field(kNoArt1Prompt, kNoArt1, "?NOART1", QStringLiteral("&Inicial"), QRect(130, 24, 56, 20),
                 QRect(190, 22, 100, 22), kArticulosGroup, ControlKind::Entry),
          &field(kNoArt2Prompt, kNoArt2, "?NOART2", QStringLiteral("&Final"), QRect(310, 24, 46, 20),
                 QRect(360, 22, 100, 22), kArticulosGroup, ControlKind::Entry),
          &field(kNoArtEPrompt, kNoArtE, "?NOARTE", QStringLiteral("No. de artículo:"), QRect(130, 54, 110, 20),
                 QRect(240, 52, 100, 22), kArticulosGroup, ControlKind::Entry)}) {
        e->setTip(numberTip);
        e->setStatusText(numberTip);
    }

    // Brands and categories: each drop list reads a table of its own, so
    // the three lists keep their own positions.
    std::vector<CodeDropCombo::Config> lists;
    struct ComboRow {
        int prompt, control;
        const char* name;
        const char* promptText;
        QRect promptAt, at;
        data::TableId table;
        const char* code;
        const char* label;
        const char* format;
    };
    // Lays out the group as group() does, then one drop combo with its prompt per row, and records
    // each row's table, code field, label field and list format for its combo.
    auto combos = [&](int number, const char* name, const QString& title, int y, const QString(&radios)[3],
                      const std::vector<ComboRow>& rows) {
        group(number, name, title, y, radios);
        for (const ComboRow& r : rows) {
            field(r.prompt, r.control, r.name, QString::fromUtf8(r.promptText), r.promptAt, r.at, number,
                  ControlKind::DropCombo);
            lists.push_back({r.control, r.table, r.code, r.label, r.format});
        }
    };
    using data::TableId;
    combos(kMarcasGroup, "?LOC:MARCAS", QStringLiteral("&Marcas"), 94,
           {QStringLiteral("Todas"), QStringLiteral("Rango"), QString::fromUtf8("Específica")},
           {{kMarca1Prompt, kMarca1, "?MARCA1", "&Inicial:", QRect(130, 24, 56, 20), QRect(190, 22, 100, 22),
             TableId::marcasa1, "A1M:Codigo", "A1M:Marca", "25R(2)|M~Código~@n_4@160L(2)|M~Marca~@s40@"},
            {kMarca2Prompt, kMarca2, "?MARCA2", "&Final:", QRect(310, 24, 46, 20), QRect(360, 22, 100, 22),
             TableId::marcasa2, "A2M:Codigo", "A2M:Marca", "27R(2)|M~Código~@n_4@160L(2)|M~Marca~@s40@"},
            {kMarcaEPrompt, kMarcaE, "?MARCAE", "Marca:", QRect(130, 54, 110, 20), QRect(240, 52, 100, 22),
             TableId::Marcas, "MAR:Codigo", "MAR:Marca", "28R(2)|M~Código~@n_4@160L(2)|M~Marca~@s40@"}});
    combos(
        kCategoriasGroup, "?LOC:CATEGORIAS", QString::fromUtf8("&Categorías"), 182,
        {QStringLiteral("Todas"), QStringLiteral("Rango"), QString::fromUtf8("Específica")},
        {{kCat1Prompt, kCat1, "?CAT1", "&Inicial:", QRect(130, 24, 56, 20), QRect(190, 22, 100, 22), TableId::catega1,
          "A1C:Codigo", "A1C:Descripcion", "28R(2)|M~Código~@n_4@160L(2)|M~Descripcion~@s40@"},
         {kCat2Prompt, kCat2, "?CAT2", "&Final:", QRect(310, 24, 46, 20), QRect(360, 22, 100, 22), TableId::catega2,
          "A2C:Codigo", "A2C:Descripcion", "27R(2)|M~Código~@n_4@160L(2)|M~Descripcion~@s40@"},
         {kCatEPrompt, kCatE, "?CATE", "Categoría:", QRect(130, 54, 110, 20), QRect(240, 52, 100, 22),
          TableId::CatArticulos, "CAR:Codigo", "CAR:Descripcion", "28R(2)|M~Código~@n_4@160L(2)|M~Descripcion~@s40@"}});

    // y steps like bottom: the box at 272, and the order group 24 lower when the box is shown.
    int y = 272;
    if (setup.zeroStockBox) {
        w.add({ControlKind::CheckBox, kCero, "?CERO", QString::fromUtf8("Incluir artículos sin existencia"),
               QRect(14, y, 300, 20), kFilterTab});
        y += 24;
    }
    if (setup.orderChoice) {
        w.add({ControlKind::OptionGroup, kOrdenGroup, "?ORDEN", QStringLiteral("Orden"), QRect(8, y, 490, 46),
               kFilterTab});
        const QString texts[3] = {QString::fromUtf8("Número:"), QStringLiteral("Marca"),
                                  QString::fromUtf8("Categoría")};
        // The order radios are numbered from kOrdenNumero and placed side by side 110 apart;
        // optionOf(w, kOrdenNumero) reads them.
        for (int i = 0; i < 3; ++i) {
            ui::Control& r = w.add({ControlKind::RadioButton, kOrdenNumero + i, "?ORDEN:Radio" + std::to_string(i + 1),
                                    texts[i], QRect(10 + 110 * i, 18, 100, 20), kOrdenGroup});
            if (i == 0)
                if (auto* b = r.as<QRadioButton>()) b->setChecked(true);
        }
    }
    // The caller's controls come after the order choice and before the buttons.
    if (setup.addControls) setup.addControls(w, kFilterTab);

    ui::Control& action =
        w.add({ControlKind::Button, kFilterAction, "?BUTTON3", setup.actionText, QRect(300, bottom + 12, 100, 28)});
    action.setIcon(ui::programIcon(setup.actionIcon));
    if (!setup.actionTip.isEmpty()) {
        action.setTip(setup.actionTip);
        action.setStatusText(setup.actionTip);
    }
    ui::Control& cancel = w.add(
        {ControlKind::Button, kFilterCancel, "?CANCEL", QStringLiteral("&Cancelar"), QRect(408, bottom + 12, 100, 28)});
    cancel.setTip(QStringLiteral("Cancela la operacion"));
    cancel.setStatusText(QStringLiteral("Cancela la operacion"));
    cancel.setIcon(ui::programIcon("WACancel.ico"));

    FilterWindowController controller(setup, w);
    // Each combo is built on the finished window and owned by the controller, which loads it after
    // opening.
    for (const CodeDropCombo::Config& cfg : lists) controller.combos.push_back(std::make_unique<CodeDropCombo>(w, cfg));
    // prepare sees the finished window and controller before the procedure runs.
    if (setup.prepare) setup.prepare(controller, w);
    app::RunProcedure(controller);
}

}  // namespace tv::reports
