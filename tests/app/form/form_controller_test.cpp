// The form: its caption and view mode, an insert and its refusals, cancel.
#include "tests/app/form/form_fixture.h"

namespace tv::app {
namespace {

using namespace form_test;

// ---------------------------------------------------------------- captions and view

TEST_F(FormTest, TheCaptionFollowsTheRequestAndViewModeChangesNothing) {
    const long long acme = seed(TableId::Marcas, "MAR:Marca", {"Acme"})[0];
    struct Case {
        uint8_t request;
        const char* caption;
    };
    // Each request is paired with the caption its window must show.
    for (const Case& k : {Case{kInsert, "Altas"}, Case{kChange, "Modificaciones"}, Case{kView, "Consulta"}}) {
        SCOPED_TRACE(k.caption);
        live = {};
        start(marcasForm(), k.request,
              k.request == kInsert ? prepareInsert(TableId::Marcas) : readRecord(TableId::Marcas, acme));
        ASSERT_TRUE(waitOpen());
        EXPECT_EQ(live.state.window().caption(), QString::fromUtf8(k.caption));
        EXPECT_EQ(ctl(controlOf(1)).hasFocus(), true) << "the first field after the first prompt has the focus";
        const bool view = k.request == kView;
        // Only view mode makes the entry read-only.
        EXPECT_EQ(ctl(controlOf(1)).readOnly(), view);
        if (k.request != kInsert) {
            EXPECT_EQ(ctl(controlOf(1)).text(), QStringLiteral("Acme"));
            EXPECT_EQ(ctl(controlOf(0)).text(), QString::number(acme));
        }
        if (view) {
            // Typing into the read-only entry leaves its text unchanged.
            QTest::keyClicks(ctl(controlOf(1)).widget(), QStringLiteral("zzz"));
            EXPECT_EQ(ctl(controlOf(1)).text(), QStringLiteral("Acme"));
            // OK in view mode closes the form without writing or asking anything.
            click(kOk);
            ASSERT_TRUE(waitDone());
            EXPECT_EQ(live.state.responses, std::vector<uint8_t>{kCancelled}) << "view always answers cancelled";
            EXPECT_TRUE(presenter.empty());
        } else {
            // The untouched insert and change close on Cancel without question 10.
            click(kCancel);
            ASSERT_TRUE(waitDone());
        }
    }
    // None of the three runs altered Acme.
    EXPECT_EQ(stored(TableId::Marcas, acme, "MAR:Marca"), "Acme");
    EXPECT_EQ(count(TableId::Marcas), 1) << "the cancelled insert gave its number back";
}

TEST_F(FormTest, ViewModeDisablesTheLookupAndTheToolbar) {
    const long long acme = seed(TableId::Marcas, "MAR:Marca", {"Acme"})[0];
    long long art = 0;
    // The article is stored directly with brand Acme, so the view can show the look-up's code and
    // name.
    onThread([&] {
        data::TableGateway& g = data::tables().ArticuloTableGateway();
        ASSERT_EQ(g.PrepareNewRecord(), data::kDone);
        g.BUFFER.set(g.BUFFER.layout().indexOf("ART:NoArt"), Value(77));
        g.BUFFER.set(g.BUFFER.layout().indexOf("ART:Descripcion"), Value("Martillo"));
        g.BUFFER.set(g.BUFFER.layout().indexOf("ART:Marca"), Value(acme));
        ASSERT_EQ(g.InsertRecord(), data::kDone);
        art = g.BUFFER.number(0).toInt64();
    });
    ui::Window toolbar(QStringLiteral("barra"), QSize(100, 30));
    for (int b = form_toolbar::kFirst; b <= form_toolbar::kLast; ++b)
        toolbar.add({ControlKind::ToolbarButton, b, "?TB" + std::to_string(b), "b"});
    live.state.toolbar = &toolbar;
    start(articuloForm(), kView, readRecord(TableId::Articulo, art));
    ASSERT_TRUE(waitOpen());
    EXPECT_TRUE(ctl(kCombo).disabled());
    EXPECT_EQ(ctl(kCombo).text(), QStringLiteral("1 - Acme")) << "the look-up shows the stored code and its name";
    // Its sub-forms answer 2 and open nothing.
    EXPECT_EQ(live.state.form().CallSubProcedure(1, kInsert), kCancelled);
    // `running` still holds one form, so the sub-procedure opened nothing.
    EXPECT_EQ(live.state.running.size(), 1u);
    for (int i : {1, 2, 3, 4}) EXPECT_TRUE(ctl(controlOf(i)).readOnly());
    // OK stays enabled because in view mode it is how the form closes.
    EXPECT_FALSE(ctl(kOk).disabled());
    // Every toolbar button is disabled; the id is printed on failure.
    for (int b = form_toolbar::kFirst; b <= form_toolbar::kLast; ++b) EXPECT_TRUE(toolbar.at(b).disabled()) << b;
    // A record button posted anyway does nothing.
    live.state.window().post({EventKind::Accepted, form_toolbar::kDown});
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(live.state.done);
    click(kCancel);
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(live.state.responses, std::vector<uint8_t>{kCancelled});
}

// ---------------------------------------------------------------- insert

TEST_F(FormTest, AnInsertStoresTheTypedRecordUnderItsReservedNumber) {
    // Acme takes code 1, so the insert reserves 2.
    seed(TableId::Marcas, "MAR:Marca", {"Acme"});
    start(marcasForm(), kInsert, prepareInsert(TableId::Marcas));
    ASSERT_TRUE(waitOpen());
    EXPECT_EQ(ctl(controlOf(0)).text(), QStringLiteral("2")) << "the reserved number is shown";
    type(controlOf(1), QStringLiteral("Bosch"));
    click(kOk);
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(live.state.responses, std::vector<uint8_t>{kCompleted});
    EXPECT_EQ(stored(TableId::Marcas, 2, "MAR:Marca"), "Bosch");
    // Exactly one new record: the typed one under the reserved code.
    EXPECT_EQ(count(TableId::Marcas), 2);
    EXPECT_TRUE(presenter.empty());
}

TEST_F(FormTest, ABlankRequiredEntryBeepsKeepsTheFocusAndStoresNothing) {
    // A text blank, a number left at zero, a number typed as zero.
    struct Case {
        const char* name;
        QString noArt;
        QString descripcion;
        // The control that must regain the focus after the beep.
        int blankControl;
    };
    // A number typed as 0 counts as blank, the same as one never filled in. When both are blank,
    // the first control in order gets the focus.
    const Case cases[] = {
        {"blank text", QStringLiteral("12"), QString(), controlOf(2)},
        {"number zero", QString(), QStringLiteral("Pinza"), controlOf(1)},
        {"number typed 0", QStringLiteral("0"), QStringLiteral("Pinza"), controlOf(1)},
        {"both blank: the first in order", QString(), QString(), controlOf(1)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        live = {};
        presenter.clear();
        // The beep count is read before the run so exactly one beep can be required.
        const int before = ui::beepCount();
        start(articuloForm(), kInsert, prepareInsert(TableId::Articulo));
        ASSERT_TRUE(waitOpen());
        // An empty case value means nothing is typed into that entry.
        if (!k.noArt.isEmpty()) type(controlOf(1), k.noArt);
        if (!k.descripcion.isEmpty()) type(controlOf(2), k.descripcion);
        click(kOk);
        ASSERT_TRUE(runFor([&] { return ui::beepCount() == before + 1; }));
        ASSERT_TRUE(runFor([&] { return ctl(k.blankControl).hasFocus(); }));
        ASSERT_TRUE(waitIdle());
        EXPECT_FALSE(live.state.done) << "the form stays open";
        EXPECT_TRUE(presenter.empty()) << "no message, only the beep";
        presenter.answer(Answer::Yes);  // question 10, when something was typed
        click(kCancel);
        ASSERT_TRUE(waitDone());
        EXPECT_EQ(live.state.responses, std::vector<uint8_t>{kCancelled});
    }
    EXPECT_EQ(count(TableId::Articulo), 0) << "nothing stored, every reservation given back";
}

TEST_F(FormTest, ADuplicateKeyIsNamedAndTheFormStaysOpen) {
    seed(TableId::CatArticulos, "CAR:Descripcion", {"Herramientas"});
    start(categoriasForm(), kInsert, prepareInsert(TableId::CatArticulos));
    ASSERT_TRUE(waitOpen());
    // The lower-case spelling collides, so the key compares names ignoring case.
    type(controlOf(1), QStringLiteral("herramientas"));
    click(kOk);
    ASSERT_TRUE(runFor([&] { return presenter.count() == 1; }));
    ASSERT_TRUE(waitIdle());
    // Message 15 names the key that would be duplicated.
    EXPECT_EQ(messageNumber(presenter.last()), 15);
    EXPECT_EQ(presenter.last().text,
              "Agregar este registro crea una clave duplicada para la clave: car:KeyDescripcion");
    EXPECT_FALSE(live.state.done);
    ASSERT_TRUE(runFor([&] { return ctl(controlOf(1)).hasFocus(); })) << "the focus goes back to the first field";
    EXPECT_EQ(ctl(controlOf(1)).text(), QStringLiteral("herramientas")) << "the typed value is kept";
    // Corrected, it goes in under the number reserved at the start.
    type(controlOf(1), QStringLiteral("Tornilleria"));
    click(kOk);
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(live.state.responses, std::vector<uint8_t>{kCompleted});
    // The corrected record goes in under code 2, reserved when the form opened; code 1 belongs to
    // "Herramientas".
    EXPECT_EQ(stored(TableId::CatArticulos, 2, "CAR:Descripcion"), "Tornilleria");
}

TEST_F(FormTest, BadTypedNumbersAreRefusedWithAMessageAndTheFocusKept) {
    struct Case {
        QString typed;
        const char* text;
    };
    // Letters, a number too large for the field, and a comma not followed by three digits are
    // refused. "1,500.25" is accepted below.
    const Case cases[] = {
        {QStringLiteral("12x"), "Número no válido"},
        {QStringLiteral("1234567890"), "El número es demasiado grande para este dato"},
        {QStringLiteral("1,23"), "Número no válido"},
    };
    start(articuloForm(), kInsert, prepareInsert(TableId::Articulo));
    ASSERT_TRUE(waitOpen());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed.toStdString());
        presenter.clear();
        type(controlOf(3), k.typed);
        // Leaving the entry with Tab is what triggers the check.
        QTest::keyClick(ctl(controlOf(3)).widget(), Qt::Key_Tab);
        ASSERT_TRUE(runFor([&] { return presenter.count() == 1; }));
        EXPECT_EQ(presenter.last().caption, "Dato no válido");
        EXPECT_NE(presenter.last().text.find(k.text), std::string::npos) << presenter.last().text;
        ASSERT_TRUE(runFor([&] { return ctl(controlOf(3)).hasFocus(); }));
        ASSERT_TRUE(waitIdle());
        // The buffer keeps 0, because none of the bad texts was ever taken in.
        EXPECT_TRUE(live.state.form().Buffer().number(live.state.form().FieldOf(controlOf(3))).isZero())
            << "the field keeps its value";
    }
    // "Aceptar" with the bad text still there refuses it the same way.
    presenter.clear();
    type(controlOf(1), QStringLiteral("5"));
    type(controlOf(2), QStringLiteral("Llave"));
    type(controlOf(3), QStringLiteral("abc"));
    click(kOk);
    ASSERT_TRUE(runFor([&] { return !presenter.empty(); }));
    ASSERT_TRUE(waitIdle());
    // `front()` is checked because the first box raised on OK must be the bad-data one.
    EXPECT_EQ(presenter.shown().front().box.caption, "Dato no válido");
    EXPECT_FALSE(live.state.done);
    // The thousands comma is accepted and stored as 1500.25.
    type(controlOf(3), QStringLiteral("1,500.25"));
    click(kOk);
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(live.state.responses, std::vector<uint8_t>{kCompleted});
    EXPECT_EQ(stored(TableId::Articulo, 1, "ART:StockMaximo"), "1500.25");
}

TEST_F(FormTest, ADateLeftAsItWasRefusedIsRefusedAgainAsAtAceptar) {
    // The date picture reads dd/mm/yyyy only: "15/03/26" could be 1926 or
    // 2026. Leaving the entry refuses it each time, as "Aceptar" does, with
    // the same message and the focus kept there; leaving it again as it
    // stands never lets it pass.
    const std::string message = "Fecha no válida (use dd/mm/aaaa): \"15/03/26\"";
    start(fisicoForm(), kInsert, prepareInsert(TableId::Fisico));
    ASSERT_TRUE(waitOpen());
    type(controlOf(1), QStringLiteral("15/03/26"));
    // Each way of leaving the date entry that must trigger the same refusal.
    struct Leave {
        const char* how;
        std::function<void()> leave;
    };
    const Leave leaves[] = {
        {"Tab", [&] { QTest::keyClick(ctl(controlOf(1)).widget(), Qt::Key_Tab); }},
        {"Tab again, the text as it was", [&] { QTest::keyClick(ctl(controlOf(1)).widget(), Qt::Key_Tab); }},
        {"Enter, as Tab", [&] { QTest::keyClick(ctl(controlOf(1)).widget(), Qt::Key_Return); }},
        {"a click on the next entry", [&] { QTest::mouseClick(ctl(controlOf(2)).widget(), Qt::LeftButton); }},
        {"Shift+Tab", [&] { QTest::keyClick(ctl(controlOf(1)).widget(), Qt::Key_Backtab, Qt::ShiftModifier); }},
    };
    for (const Leave& l : leaves) {
        SCOPED_TRACE(l.how);
        presenter.clear();
        // Each pass starts with the focus on the date, where the previous refusal left it.
        ASSERT_TRUE(runFor([&] { return ctl(controlOf(1)).hasFocus(); }));
        l.leave();
        ASSERT_TRUE(runFor([&] { return presenter.count() == 1; }));
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(presenter.last().caption, "Dato no válido");
        EXPECT_EQ(presenter.last().text, message);
        EXPECT_TRUE(ctl(controlOf(1)).hasFocus()) << "the focus stays on the date";
        EXPECT_EQ(ctl(controlOf(1)).text(), QStringLiteral("15/03/26")) << "what was typed stays to be mended";
    }
    // "Aceptar" says the same, once.
    presenter.clear();
    click(kOk);
    // The test waits for at least one box, then requires exactly one, so a repeated refusal on OK
    // would fail.
    ASSERT_TRUE(runFor([&] { return presenter.count() >= 1; }));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(presenter.count(), 1);
    EXPECT_EQ(presenter.last().text, message);
    EXPECT_TRUE(ctl(controlOf(1)).hasFocus());
    EXPECT_FALSE(live.state.done);
    // The year in full is taken.
    presenter.clear();
    type(controlOf(1), QStringLiteral("15/03/2026"));
    type(controlOf(2), QStringLiteral("Conteo de marzo"));
    click(kOk);
    ASSERT_TRUE(waitDone());
    EXPECT_TRUE(presenter.empty());
    EXPECT_EQ(live.state.responses, std::vector<uint8_t>{kCompleted});
    // The stored date must equal the value `dateFromYmd` gives for 15 March 2026.
    EXPECT_EQ(stored(TableId::Fisico, 1, "FIS:Fecha"), std::to_string(dateFromYmd(2026, 3, 15)));
}

TEST_F(FormTest, ANumberLeftIsShownAgainThroughItsPicture) {
    // What the entry shows after the user leaves it is what is stored.
    struct Case {
        QString typed;
        QString shown;
    };
    // The picture shows two decimals with a thousands comma, so "1500.5" becomes "1,500.50" and a
    // typed 0 becomes "0.00".
    const Case cases[] = {
        {QStringLiteral("15"), QStringLiteral("15.00")},
        {QStringLiteral("1500.5"), QStringLiteral("1,500.50")},
        {QStringLiteral("0"), QStringLiteral("0.00")},
    };
    start(articuloForm(), kInsert, prepareInsert(TableId::Articulo));
    ASSERT_TRUE(waitOpen());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed.toStdString());
        type(controlOf(3), k.typed);
        QTest::keyClick(ctl(controlOf(3)).widget(), Qt::Key_Tab);
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(ctl(controlOf(3)).text(), k.shown);
    }
    // Trailing blanks are dropped on leaving the entry, while leading ones stay.
    type(controlOf(2), QStringLiteral("  Llave  "));
    QTest::keyClick(ctl(controlOf(2)).widget(), Qt::Key_Tab);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(ctl(controlOf(2)).text(), QStringLiteral("  Llave")) << "a text keeps its leading blanks";
    // Something was typed, so Cancel asks question 10; Yes is queued for it.
    presenter.answer(Answer::Yes);
    click(kCancel);
    ASSERT_TRUE(waitDone());
}

// ---------------------------------------------------------------- cancel

TEST_F(FormTest, CancelAsksMessage10OnlyForAChangedRecord) {
    const long long acme = seed(TableId::Marcas, "MAR:Marca", {"Acme"})[0];
    struct Case {
        const char* name;
        uint8_t request;
        // An empty string means nothing is typed.
        QString typed;                 // empty: nothing typed
        std::optional<Answer> answer;  // to question 10; nullopt: no question expected
        bool closes;
    };
    // An untouched form closes on Cancel with no question. A typed one asks question 10, where Yes
    // closes and No keeps the form open.
    const Case cases[] = {
        {"insert untouched", kInsert, QString(), std::nullopt, true},
        {"insert typed, Yes", kInsert, QStringLiteral("Bosch"), Answer::Yes, true},
        {"insert typed, No", kInsert, QStringLiteral("Bosch"), Answer::No, false},
        {"change untouched", kChange, QString(), std::nullopt, true},
        {"change typed, Yes", kChange, QStringLiteral("Acme2"), Answer::Yes, true},
        {"change typed, No", kChange, QStringLiteral("Acme2"), Answer::No, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        live = {};
        presenter.clear();
        start(marcasForm(), k.request,
              k.request == kInsert ? prepareInsert(TableId::Marcas) : readRecord(TableId::Marcas, acme));
        ASSERT_TRUE(waitOpen());
        if (!k.typed.isEmpty()) type(controlOf(1), k.typed);
        // The answer is queued before Cancel because question 10 is raised while Cancel is
        // handled.
        if (k.answer) presenter.answer(*k.answer);
        click(kCancel);
        if (k.closes) {
            ASSERT_TRUE(waitDone());
            EXPECT_EQ(live.state.responses, std::vector<uint8_t>{kCancelled});
        } else {
            ASSERT_TRUE(runFor([&] { return !presenter.empty(); }));
            ASSERT_TRUE(waitIdle());
            EXPECT_FALSE(live.state.done);
            EXPECT_EQ(ctl(controlOf(1)).text(), k.typed) << "No keeps the typed values";
            ASSERT_TRUE(runFor([&] { return ctl(controlOf(1)).hasFocus(); }));
            // Closing through the window's close box asks question 10 again, giving a second box.
            live.state.window().widget()->close();  // the close box asks too
            ASSERT_TRUE(runFor([&] { return presenter.count() == 2; }));
            ASSERT_TRUE(waitDone()) << "the preset answer Yes lets it close";
        }
        if (k.answer) {
            ASSERT_FALSE(presenter.empty());
            // The first box shown is question 10, with its caption.
            EXPECT_EQ(messageNumber(presenter.shown().front().box), 10);
            EXPECT_EQ(presenter.shown().front().box.caption, "Cambios no seran Realizados!");
        } else {
            EXPECT_TRUE(presenter.empty());
        }
        // Every case ends with only the seeded Acme stored, unchanged.
        EXPECT_EQ(count(TableId::Marcas), 1) << "a cancelled insert gives its number back";
        EXPECT_EQ(stored(TableId::Marcas, acme, "MAR:Marca"), "Acme");
    }
}

}  // namespace
}  // namespace tv::app
