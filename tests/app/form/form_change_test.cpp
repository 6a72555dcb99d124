// The form: a change and a delete, ditto, look-up combos, the frame's
// record buttons.
#include "tests/app/form/form_fixture.h"

namespace tv::app {
namespace {

using namespace form_test;

// ---------------------------------------------------------------- change

TEST_F(FormTest, AnUnchangedChangeWritesNothingAndCompletes) {
    const long long acme = seed(TableId::Marcas, "MAR:Marca", {"Acme"})[0];
    // `readRecord` loads the seeded Acme record into the Marcas buffer before the form opens, so
    // the form starts on it as a change.
    start(marcasForm(), kChange, readRecord(TableId::Marcas, acme));
    ASSERT_TRUE(waitOpen());
    // Had the form written, the other station's change would refuse it
    // (message 7) or be overwritten.
    changeElsewhere(TableId::Marcas, acme, "MAR:Marca", "Acme Norte");
    // OK is clicked with nothing typed. The stored value below still reads "Acme Norte", which
    // proves the form wrote nothing. The empty presenter proves no refusal was shown either.
    click(kOk);
    ASSERT_TRUE(waitDone());
    // `responses` gets one byte per form run, so a single `kCompleted` means the one run ended
    // completed.
    EXPECT_EQ(live.state.responses, std::vector<uint8_t>{kCompleted});
    EXPECT_TRUE(presenter.empty());
    EXPECT_EQ(stored(TableId::Marcas, acme, "MAR:Marca"), "Acme Norte");
}

TEST_F(FormTest, AChangeWrittenIsStored) {
    const long long acme = seed(TableId::Marcas, "MAR:Marca", {"Acme"})[0];
    start(marcasForm(), kChange, readRecord(TableId::Marcas, acme));
    ASSERT_TRUE(waitOpen());
    type(controlOf(1), QStringLiteral("Acme Sur"));
    // Enter in an entry moves the focus on rather than accepting. The wait below shows that on
    // this form the next stop after the name is the OK button.
    QTest::keyClick(ctl(controlOf(1)).widget(), Qt::Key_Return);  // Enter moves on
    ASSERT_TRUE(runFor([&] { return ctl(kOk).hasFocus(); }));
    // The same key on the OK button accepts, so both roles of Enter are covered in one run.
    QTest::keyClick(ctl(kOk).widget(), Qt::Key_Return);  // Enter on "Aceptar" completes
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(live.state.responses, std::vector<uint8_t>{kCompleted});
    EXPECT_EQ(stored(TableId::Marcas, acme, "MAR:Marca"), "Acme Sur");
}

TEST_F(FormTest, AChangeIsWrittenToItsOwnRecordWhateverTheCallerReadLast) {
    const std::vector<long long> codes = seed(TableId::Marcas, "MAR:Marca", {"Acme", "Bosch"});
    // The caller read both records through the table and handed the first
    // in the buffer, as a list does after filling its page.
    start(marcasForm(), kChange, [&codes] {
        data::TableGateway& g = data::tables().MarcasTableGateway();
        ASSERT_EQ(g.SetPositionToStart(), data::kDone);
        ASSERT_EQ(g.ReadNext(), data::kDone);
        // The first record is copied before the second read and put back after it. The form must
        // write to the record named by the buffer, not the one the table last read.
        const Record first = g.BUFFER;
        ASSERT_EQ(g.ReadNext(), data::kDone);
        g.BUFFER = first;
        // Field 0 of the buffer holds the record's code, the same value the other tests read with
        // `number(0)`.
        EXPECT_EQ(g.BUFFER.number(0).toInt64(), codes[0]);
    });
    ASSERT_TRUE(waitOpen());
    // The entry shows "Acme", proving the form loaded from the buffer rather than from the
    // gateway's last read.
    EXPECT_EQ(ctl(controlOf(1)).text(), QStringLiteral("Acme"));
    type(controlOf(1), QStringLiteral("Acme Sur"));
    click(kOk);
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(live.state.responses, std::vector<uint8_t>{kCompleted});
    EXPECT_EQ(stored(TableId::Marcas, codes[0], "MAR:Marca"), "Acme Sur");
    // Bosch is untouched, so the write did not land on the record read last.
    EXPECT_EQ(stored(TableId::Marcas, codes[1], "MAR:Marca"), "Bosch");
    EXPECT_TRUE(presenter.empty());
}

TEST_F(FormTest, AChangeRefusedBecauseAnotherStationChangedItShowsTheirVersion) {
    const long long acme = seed(TableId::Marcas, "MAR:Marca", {"Acme"})[0];
    start(marcasForm(), kChange, readRecord(TableId::Marcas, acme));
    ASSERT_TRUE(waitOpen());
    type(controlOf(1), QStringLiteral("Acme Sur"));
    // The other station's change lands after the user typed but before OK. The stored record
    // therefore no longer matches what the form read.
    changeElsewhere(TableId::Marcas, acme, "MAR:Marca", "Acme Norte");
    click(kOk);
    // `runFor` polls until the box appears. `waitIdle` then lets the form finish its handling
    // before it is inspected.
    ASSERT_TRUE(runFor([&] { return !presenter.empty(); }));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(shownNumbers(), std::vector<int>{7}) << "no question 37 for it";
    EXPECT_FALSE(live.state.done) << "the form stays open";
    // After the refusal the form reloads the stored record, so the user's "Acme Sur" gives way to
    // the other station's value.
    EXPECT_EQ(ctl(controlOf(1)).text(), QStringLiteral("Acme Norte")) << "it shows the other station's version";
    EXPECT_EQ(stored(TableId::Marcas, acme, "MAR:Marca"), "Acme Norte");

    // "Aceptar" now writes nothing: the other version is not the user's.
    changeElsewhere(TableId::Marcas, acme, "MAR:Marca", "Acme Centro");
    presenter.clear();
    // The reloaded values count as unchanged, so this OK completes without a write. The "Acme
    // Centro" change made meanwhile therefore survives, with no refusal shown.
    click(kOk);
    ASSERT_TRUE(waitDone());
    EXPECT_TRUE(presenter.empty());
    EXPECT_EQ(live.state.responses, std::vector<uint8_t>{kCompleted});
    EXPECT_EQ(stored(TableId::Marcas, acme, "MAR:Marca"), "Acme Centro");
}

TEST_F(FormTest, WhatTheUserTypesAfterTheOtherVersionIsShownIsWritten) {
    const long long acme = seed(TableId::Marcas, "MAR:Marca", {"Acme"})[0];
    start(marcasForm(), kChange, readRecord(TableId::Marcas, acme));
    ASSERT_TRUE(waitOpen());
    type(controlOf(1), QStringLiteral("Acme Sur"));
    changeElsewhere(TableId::Marcas, acme, "MAR:Marca", "Acme Norte");
    click(kOk);
    ASSERT_TRUE(runFor([&] { return !presenter.empty(); }));
    ASSERT_TRUE(waitIdle());
    // Retyping after the reload makes the entry differ from the fresh version. Nothing changed
    // elsewhere since that reload, so this OK writes and completes.
    type(controlOf(1), QStringLiteral("Acme Sur"));
    click(kOk);
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(live.state.responses, std::vector<uint8_t>{kCompleted});
    EXPECT_EQ(stored(TableId::Marcas, acme, "MAR:Marca"), "Acme Sur");
}

TEST_F(FormTest, AFailedWriteOffersToTryAgainWithQuestion37) {
    // Another category's name makes the rewrite itself fail (message 28).
    struct Case {
        const char* name;
        // Queued answers are taken one per box in the order the boxes appear.
        std::vector<Answer> answers;  // to every box shown, in order
        std::vector<int> messages;
        // Whether the run ends by itself after the answers, with no further clicks.
        bool closes;
    };
    // For "Yes tries again" the boxes go as follows. Ok dismisses 28. Yes to 37 retries, which
    // fails again with 28, dismissed by Ok. No to the second 37 closes: four boxes in all.
    const Case cases[] = {
        {"Cancel stays", {Answer::Ok, Answer::Cancel}, {28, 37}, false},
        {"No closes", {Answer::Ok, Answer::No}, {28, 37}, true},
        {"Yes tries again", {Answer::Ok, Answer::Yes, Answer::Ok, Answer::No}, {28, 37, 28, 37}, true},
    };
    // "plomeria" in lower case still collides with "Plomeria", so the name's uniqueness check
    // ignores case.
    const std::vector<long long> codes = seed(TableId::CatArticulos, "CAR:Descripcion", {"Pinturas", "Plomeria"});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Live state and the presenter are reset so each case sees only its own responses and
        // boxes.
        live = {};
        presenter.clear();
        start(categoriasForm(), kChange, readRecord(TableId::CatArticulos, codes[0]));
        ASSERT_TRUE(waitOpen());
        type(controlOf(1), QStringLiteral("plomeria"));
        // Answers are queued before the click because the boxes are raised while the form handles
        // OK.
        for (Answer a : k.answers) presenter.answer(a);
        click(kOk);
        // The wait is on the box count, not on done, because in the Cancel case the form never
        // closes.
        ASSERT_TRUE(runFor([&] { return presenter.count() == k.messages.size(); }));
        if (k.closes) {
            ASSERT_TRUE(waitDone());
            // Closing by No answers `kCancelled`, and nothing is written.
            EXPECT_EQ(live.state.responses, std::vector<uint8_t>{kCancelled});
        } else {
            ASSERT_TRUE(waitIdle());
            EXPECT_FALSE(live.state.done);
            // Cancel to question 37 leaves the form open with the focus back on the name and the
            // typed text kept for mending.
            ASSERT_TRUE(runFor([&] { return ctl(controlOf(1)).hasFocus(); }));
            EXPECT_EQ(ctl(controlOf(1)).text(), QStringLiteral("plomeria"));
            // The kept name counts as a change, so Cancel asks question 10 first; Yes is queued
            // for it.
            presenter.answer(Answer::Yes);
            click(kCancel);
            ASSERT_TRUE(waitDone());
        }
        // In the staying case the last box is the cancel question 10. It is checked and dropped so
        // the rest can be compared with the expected list.
        std::vector<int> shown = shownNumbers();
        if (!k.closes) {
            EXPECT_EQ(shown.back(), 10) << "then the cancel asked";
            shown.pop_back();
        }
        EXPECT_EQ(shown, k.messages);
        // Whichever path is taken, the first category keeps its name.
        EXPECT_EQ(stored(TableId::CatArticulos, codes[0], "CAR:Descripcion"), "Pinturas");
    }
}

TEST_F(FormTest, ATypedKeyCannotBeChangedOnAnExistingRecord) {
    long long art = 0;
    // The article is inserted straight through the gateway, bypassing the form. `number(0)` after
    // `InsertRecord` gives the code it was stored under.
    onThread([&] {
        data::TableGateway& g = data::tables().ArticuloTableGateway();
        ASSERT_EQ(g.PrepareNewRecord(), data::kDone);
        g.BUFFER.set(g.BUFFER.layout().indexOf("ART:NoArt"), Value(77));
        g.BUFFER.set(g.BUFFER.layout().indexOf("ART:Descripcion"), Value("Martillo"));
        ASSERT_EQ(g.InsertRecord(), data::kDone);
        art = g.BUFFER.number(0).toInt64();
    });
    start(articuloForm(), kChange, readRecord(TableId::Articulo, art));
    ASSERT_TRUE(waitOpen());
    EXPECT_EQ(ctl(controlOf(1)).text(), QStringLiteral("77"));
    // On a change the typed key entry is both read-only and disabled, and the opening focus passes
    // to the next entry.
    EXPECT_TRUE(ctl(controlOf(1)).readOnly());
    EXPECT_TRUE(ctl(controlOf(1)).disabled());
    EXPECT_TRUE(ctl(controlOf(2)).hasFocus()) << "the focus skips the locked key";
    type(controlOf(2), QStringLiteral("Mazo"));
    click(kOk);
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(live.state.responses, std::vector<uint8_t>{kCompleted});
    EXPECT_EQ(stored(TableId::Articulo, art, "ART:Descripcion"), "Mazo");
    // `stored` returns values as text; the key still reads "77" after the description was
    // rewritten.
    EXPECT_EQ(stored(TableId::Articulo, art, "ART:NoArt"), "77");
}

// ---------------------------------------------------------------- delete

TEST_F(FormTest, ADeleteAsksMessage11WithoutOpeningTheWindow) {
    struct Case {
        Answer answer;
        uint8_t response;
        const char* left;
    };
    for (const Case& k : {Case{Answer::No, kCancelled, "Acme"}, Case{Answer::Yes, kCompleted, "<none>"}}) {
        live = {};
        presenter.clear();
        onThread([] {});
        const long long code = seed(TableId::Marcas, "MAR:Marca", {"Acme"})[0];
        // The answer is queued before `start` because a delete asks question 11 at once.
        presenter.answer(k.answer);
        start(marcasForm(), kDelete, readRecord(TableId::Marcas, code));
        ASSERT_TRUE(waitDone());
        EXPECT_EQ(live.state.responses, std::vector<uint8_t>{k.response});
        EXPECT_EQ(shownNumbers(), std::vector<int>{11});
        // `opened` holds one flag per run, telling whether a window was shown.
        EXPECT_EQ(live.state.opened, std::vector<bool>{false}) << "no window for a delete";
        EXPECT_EQ(stored(TableId::Marcas, code, "MAR:Marca"), k.left);
        if (k.answer == Answer::No) {
            // Deleted for the next case to seed afresh.
            onThread([code] {
                data::TableGateway& g = data::tables().MarcasTableGateway();
                // The code goes into field 0 so that `ReadByKey(0)` can find the record by its
                // first key before deleting it.
                g.BUFFER.set(0, Value(code));
                ASSERT_EQ(g.ReadByKey(0), data::kDone);
                ASSERT_EQ(g.DeleteCurrentRecord(false), data::kDone);
            });
        }
    }
}

// ---------------------------------------------------------------- ditto

TEST_F(FormTest, DittoBringsBackTheLastSavedValuesButNeverTheRuledOutOnes) {
    const long long acme = seed(TableId::Marcas, "MAR:Marca", {"Acme"})[0];
    // A toolbar with one button per id from `kFirst` to `kLast` is handed to the live state, so
    // the form can enable, disable and receive its buttons.
    ui::Window toolbar(QStringLiteral("barra"), QSize(100, 30));
    for (int b = form_toolbar::kFirst; b <= form_toolbar::kLast; ++b)
        toolbar.add({ControlKind::ToolbarButton, b, "?TB" + std::to_string(b), "b"});
    live.state.toolbar = &toolbar;
    bool second = false;
    // The custom run inserts twice on one thread, preparing a new record each time. The second run
    // can then repeat what the first saved. `second` turns true as soon as the first run returns.
    start(articuloForm(), kInsert, {}, [&](Live& l) {
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(data::tables().ArticuloTableGateway().PrepareNewRecord(), data::kDone);
            runForm(l, articuloForm(), kInsert);
            second = true;
        }
    });
    ASSERT_TRUE(waitOpen());
    // Nothing saved yet on this thread: Ctrl+H brings nothing.
    ctl(controlOf(2)).focus();
    QTest::keyClick(ctl(controlOf(2)).widget(), Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(ctl(controlOf(2)).text(), QString());
    // The history button stays enabled even when there is nothing to repeat.
    EXPECT_FALSE(toolbar.at(form_toolbar::kHistory).disabled());
    type(controlOf(1), QStringLiteral("1001"));
    type(controlOf(2), QStringLiteral("Taladro"));
    type(controlOf(3), QStringLiteral("15"));
    type(controlOf(4), QStringLiteral("40"));
    // The brand combo resolves the typed name to Acme's code.
    type(kCombo, QStringLiteral("Acme"));
    click(kOk);
    // The test waits until the first run has returned and the second run's window is open, then
    // brings that window forward.
    ASSERT_TRUE(runFor([&] { return second && live.state.openAt(1); }));
    activate(live.state.window());
    // The second insert reserved the next code, 2.
    EXPECT_EQ(ctl(controlOf(0)).text(), QStringLiteral("2"));

    struct Case {
        int control;
        bool byToolbar;
        QString expected;
    };
    // Keyboard and toolbar routes are mixed. Repeated values come back through their pictures, so
    // a saved 15 shows as "15.00" and the combo shows "code - name".
    const Case cases[] = {
        {controlOf(2), false, QStringLiteral("Taladro")}, {controlOf(3), true, QStringLiteral("15.00")},
        {controlOf(4), false, QStringLiteral("0.00")},  // a stock total never comes back
        {controlOf(1), true, QStringLiteral("1001")},     {kCombo, false, QStringLiteral("1 - Acme")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.control);
        ctl(k.control).focus();
        ASSERT_TRUE(runFor([&] { return ctl(k.control).hasFocus(); }));
        if (k.byToolbar)
            live.state.window().post({EventKind::Accepted, form_toolbar::kHistory});
        else
            QTest::keyClick(ctl(k.control).widget(), Qt::Key_H, Qt::ControlModifier);
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(ctl(k.control).text(), k.expected);
    }
    // After every ditto the id still reads 2. The buffer's field for the fourth entry is still 0,
    // not the 40 typed in the first run.
    EXPECT_EQ(ctl(controlOf(0)).text(), QStringLiteral("2")) << "the id is never repeated";
    EXPECT_EQ(live.state.form().Buffer().number(live.state.form().FieldOf(controlOf(4))).toInt64(), 0);
    // The article number is unique: give it its own before saving.
    type(controlOf(1), QStringLiteral("1002"));
    click(kOk);
    ASSERT_TRUE(waitDone());
    // Two runs, both completed.
    EXPECT_EQ(live.state.responses, (std::vector<uint8_t>{kCompleted, kCompleted}));
    EXPECT_EQ(stored(TableId::Articulo, 2, "ART:Descripcion"), "Taladro");
    EXPECT_EQ(stored(TableId::Articulo, 2, "ART:Marca"), std::to_string(acme));
    EXPECT_EQ(stored(TableId::Articulo, 2, "ART:Entradas"), "0");

    // Another thread has no values of its own to repeat.
    live = {};
    start(articuloForm(), kInsert, prepareInsert(TableId::Articulo));
    ASSERT_TRUE(waitOpen());
    ctl(controlOf(2)).focus();
    ASSERT_TRUE(runFor([&] { return ctl(controlOf(2)).hasFocus(); }));
    QTest::keyClick(ctl(controlOf(2)).widget(), Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(ctl(controlOf(2)).text(), QString());
    click(kCancel);
    ASSERT_TRUE(waitDone());
}

// ---------------------------------------------------------------- look-up combos

TEST_F(FormTest, ALookupNameNotInTheCatalogueRunsItsAddForm) {
    const long long acme = seed(TableId::Marcas, "MAR:Marca", {"Acme", "Bosch"})[0];
    start(articuloForm(), kInsert, prepareInsert(TableId::Articulo));
    ASSERT_TRUE(waitOpen());
    // `as<QComboBox>` exposes the underlying Qt combo so its items can be read directly.
    auto* combo = ctl(kCombo).as<QComboBox>();
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("1 - Acme")) << "code and name, in code order";

    // A name that is there, in other case: chosen, no add form.
    type(kCombo, QStringLiteral("acme"));
    QTest::keyClick(combo, Qt::Key_Return);
    // The table declaration gives the buffer index of `ART:Marca`.
    const int marca = data::decl(TableId::Articulo).fieldIndex("ART:Marca");
    ASSERT_TRUE(runFor([&] { return live.state.form().Buffer().number(marca).toInt64() == acme; }));
    ASSERT_TRUE(runFor([&] { return !ctl(kCombo).hasFocus(); })) << "Enter moved on";
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(live.state.running.size(), 1u);

    // A new name: the brand form opens as an insert with the name typed in.
    type(kCombo, QStringLiteral("Truper"));
    QTest::keyClick(combo, Qt::Key_Return);
    // `waitOpen(2)` waits for a second, nested form: the brand insert, which reserved code 3.
    ASSERT_TRUE(waitOpen(2));
    EXPECT_EQ(live.state.window().caption(), QStringLiteral("Altas"));
    EXPECT_EQ(ctl(controlOf(1)).text(), QStringLiteral("Truper"));
    EXPECT_EQ(ctl(controlOf(0)).text(), QStringLiteral("3"));
    click(kOk);
    ASSERT_TRUE(runFor([&] { return live.state.openAt(1); }));
    activate(live.state.window());
    // Once back in the article window, the combo has been refilled with three brands and selects
    // the new one. The article's brand field holds 3.
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentText(), QStringLiteral("3 - Truper"));
    FormController& f = live.state.form();
    EXPECT_EQ(f.Buffer().number(f.Buffer().layout().indexOf("ART:Marca")).toInt64(), 3);

    // Another new name whose add form is cancelled: blanked, focus back.
    type(kCombo, QStringLiteral("Stanley"));
    QTest::keyClick(combo, Qt::Key_Return);
    ASSERT_TRUE(waitOpen(2));
    EXPECT_EQ(ctl(controlOf(1)).text(), QStringLiteral("Stanley"));
    presenter.answer(Answer::Yes);  // question 10: the typed name counts as a change
    click(kCancel);
    ASSERT_TRUE(runFor([&] { return live.state.openAt(1); }));
    activate(live.state.window());
    // The cancelled add leaves the combo blank and the brand field at 0.
    EXPECT_EQ(combo->currentText(), QString());
    ASSERT_TRUE(runFor([&] { return ctl(kCombo).hasFocus(); })) << "the combo gets the focus back";
    EXPECT_EQ(f.Buffer().number(f.Buffer().layout().indexOf("ART:Marca")).toInt64(), 0);
    EXPECT_EQ(count(TableId::Marcas), 3) << "the number reserved for the brand was given back";
    EXPECT_EQ(stored(TableId::Marcas, 3, "MAR:Marca"), "Truper");

    // The form completes with the new brand chosen.
    type(kCombo, QStringLiteral("Truper"));
    type(controlOf(1), QStringLiteral("501"));
    type(controlOf(2), QStringLiteral("Serrucho"));
    click(kOk);
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(live.state.responses, (std::vector<uint8_t>{kCompleted, kCancelled, kCompleted}));
    // The article is the first one stored, so it has code 1 and points to Truper's 3.
    EXPECT_EQ(stored(TableId::Articulo, 1, "ART:Marca"), "3");
}

// ---------------------------------------------------------------- toolbar

TEST_F(FormTest, AToolbarButtonCompletesTheFormAndLeavesTheRequestForTheList) {
    const long long acme = seed(TableId::Marcas, "MAR:Marca", {"Acme"})[0];
    ui::Window toolbar(QStringLiteral("barra"), QSize(100, 30));
    for (int b = form_toolbar::kFirst; b <= form_toolbar::kLast; ++b)
        toolbar.add({ControlKind::ToolbarButton, b, "?TB" + std::to_string(b), "b"});
    live.state.toolbar = &toolbar;
    struct Case {
        uint8_t request;
        int button;
        // Whether the button is enabled on this form, and so acts when posted.
        bool acts;
        // Whether a name is typed before the button is posted.
        bool type;
        uint8_t response;
    };
    // A button on a change or insert completes the form and is left in `navigation`. Top on an
    // untouched change answers cancelled. Bottom is disabled on an insert.
    const Case cases[] = {
        {kChange, form_toolbar::kDown, true, true, kCompleted},
        {kChange, form_toolbar::kTop, true, false, kCancelled},  // unchanged with a move pending
        {kInsert, form_toolbar::kDown, true, true, kCompleted},
        {kInsert, form_toolbar::kBottom, false, true, 0},  // not served on an insert form
    };
    // Counts the inserts so each case types a different "Marca n".
    int inserted = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.button);
        // Only these fields are reset, not the whole live state. This keeps the toolbar pointer
        // set above.
        live.state.responses.clear();
        live.state.navigation.clear();
        live.state.done = false;
        start(marcasForm(), k.request,
              k.request == kInsert ? prepareInsert(TableId::Marcas) : readRecord(TableId::Marcas, acme));
        ASSERT_TRUE(waitOpen());
        // Each button's disabled state matches whether it acts for this request.
        EXPECT_EQ(toolbar.at(k.button).disabled(), !k.acts);
        if (k.type) type(controlOf(1), QStringLiteral("Marca %1").arg(++inserted));
        live.state.window().post({EventKind::Accepted, k.button});
        if (!k.acts) {
            ASSERT_TRUE(waitIdle());
            EXPECT_FALSE(live.state.done);
            presenter.answer(Answer::Yes);
            click(kCancel);
            ASSERT_TRUE(waitDone());
            // A form closed by Cancel leaves 0 in `navigation`: no record move is requested.
            EXPECT_EQ(live.state.navigation, std::vector<int32_t>{0});
            continue;
        }
        ASSERT_TRUE(waitDone());
        EXPECT_EQ(live.state.responses, std::vector<uint8_t>{k.response});
        // The posted button id is left in `navigation` for the caller to carry out.
        EXPECT_EQ(live.state.navigation, std::vector<int32_t>{k.button});
    }
}

TEST_F(FormTest, AnInsertRefusedBecauseTheFormIsOpenElsewhereGivesItsNumberBack) {
    const long long acme = seed(TableId::Marcas, "MAR:Marca", {"Acme"})[0];
    start(marcasForm(), kChange, readRecord(TableId::Marcas, acme));
    ASSERT_TRUE(waitOpen());
    // A separate `Live` holds the second station's run, which executes on another thread while the
    // first form stays open.
    Live other;
    onThread([&] {
        ASSERT_EQ(data::tables().MarcasTableGateway().PrepareNewRecord(), data::kDone);
        // `PrepareNewRecord` reserves a code at once, so the count reads 2 before the form runs.
        EXPECT_EQ(data::tables().MarcasTableGateway().RecordCount(), 2) << "reserved";
        runForm(other, marcasForm(), kInsert);
        EXPECT_EQ(data::tables().MarcasTableGateway().AUTOINCDONE, 0);
    });
    // The second form is refused while the first is open, answering cancelled.
    EXPECT_EQ(other.responses, std::vector<uint8_t>{kCancelled});
    // Back to one record: the reserved code was given back.
    EXPECT_EQ(count(TableId::Marcas), 1);
    // The first form is then closed with Cancel; nothing was typed, so no question is asked.
    click(kCancel);
    ASSERT_TRUE(waitDone());
}

}  // namespace
}  // namespace tv::app
