// The supplier list: its tabs, buttons, texts and place lists, picking and
// viewing, the export, the query by example and the price query.
#include "tests/catalog/suppliers_fixture.h"

namespace tv::catalog {
namespace {

using namespace suppliers_test;

TEST_F(SuppliersTest, TheTabsOrderTheListAndTheirEntriesLocateIgnoringCase) {
    // Three suppliers in insert order, with codes and names in mixed case; only "acme" has a trade
    // name.
    put(TableId::Proveedores, {{{"PVD:Codigo", "ZETA"}, {"PVD:Nombre", "Alfa y Cia"}},
                               {{"PVD:Codigo", "acme"}, {"PVD:Nombre", "Zapata SA"}, {"PVD:NombreComercial", "Zeta"}},
                               {{"PVD:Codigo", "Beta"}, {"PVD:Nombre", "bodega norte"}}});
    ProcRun& r = start(BrowseProveedores, 0);
    ui::Window* w = openList(r);
    ASSERT_NE(w, nullptr);
    auto* sheet = w->at(app::kBrowseSheet).as<QTabWidget>();
    struct Case {
        int tab;
        QString tabText;
        std::vector<std::string> codes;  // in the tab's order
        int locator;                     // 0: none
        QString typed;
        std::string located;  // code of the row located
    };
    // Each tab's order ignores case. By code, acme < Beta < ZETA, where a byte order would put
    // "Beta" and "ZETA" before "acme". By name, Alfa (ZETA) < bodega (Beta) < Zapata (acme). The
    // trade-name tab lists only acme, the one supplier with a trade name.
    const Case cases[] = {
        {0, QStringLiteral("Por Id"), {"ZETA", "acme", "Beta"}, 0, {}, ""},
        {1, QString::fromUtf8("Por Código"), {"acme", "Beta", "ZETA"}, kLocateCode, QStringLiteral("b"), "Beta"},
        {2, QStringLiteral("Por Nombre"), {"ZETA", "Beta", "acme"}, kLocateName, QStringLiteral("BO"), "Beta"},
        {3, QStringLiteral("Por Nombre Comercial"), {"acme"}, kLocateTrade, QStringLiteral("z"), "acme"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.tab);
        sheet->setCurrentIndex(k.tab);
        idle(r);
        EXPECT_EQ(sheet->tabText(k.tab), k.tabText);
        EXPECT_EQ(column(w, 1), k.codes);
        if (k.locator == 0) continue;
        // The locator's text is set and an Accepted event posted for it, instead of typing key by
        // key.
        w->at(k.locator).setText(k.typed);
        w->post({EventKind::Accepted, k.locator});
        idle(r);
        QTableWidget* t = table(w);
        ASSERT_GE(t->currentRow(), 0);
        // Trimmed so a padded stored code compares as typed.
        EXPECT_EQ(t->item(t->currentRow(), 1)->text().trimmed().toStdString(), k.located);
    }
}

// A blank code is a key value: a second supplier without a code is refused
// when it is saved (the reservation made for the form does not count).
// No button covers another, at the designed size and maximised, and the
// buttons stay below the rows when the list grows.
TEST_F(SuppliersTest, TheListsButtonsNeverOverlapAndStayBelowTheRows) {
    // Select mode also shows the select button, so every button the list can show is checked.
    ProcRun& r = start(BrowseProveedores, kSelect);
    ui::Window* w = openList(r);
    ASSERT_NE(w, nullptr);
    auto check = [w](const char* when) {
        SCOPED_TRACE(when);
        std::vector<ui::Control*> buttons;
        // Only visible buttons take part; hidden ones may sit anywhere.
        for (ui::Control* c : w->controls())
            if (c->kind() == ui::ControlKind::Button && !c->hidden()) buttons.push_back(c);
        ASSERT_GE(buttons.size(), 8u);
        const QRect list = w->at(app::kBrowseList).position();
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_GT(buttons[i]->position().top(), list.bottom()) << buttons[i]->name();
            EXPECT_LE(buttons[i]->position().right(), w->widget()->width()) << buttons[i]->name();
            for (std::size_t j = i + 1; j < buttons.size(); ++j)
                EXPECT_FALSE(buttons[i]->position().intersects(buttons[j]->position()))
                    << buttons[i]->name() << " " << buttons[j]->name();
        }
    };
    check("designed");
    // Posting Resized after resizing lets the list's procedure lay its controls out again before
    // the second check.
    w->widget()->resize(1200, 800);
    w->post({EventKind::Resized, 0});
    idle(r);
    check("enlarged");
    click(w, app::kBrowseClose);
    ASSERT_TRUE(waitDone(r));
}

// The list's buttons and rows say in the status bar what their tips say;
// the "Por Id" order has no locator (typing moves nothing) and the locator
// entries of the other tabs keep the platform's colour.
TEST_F(SuppliersTest, StatusTextsLocatorsAndTheirColours) {
    seedTwo();
    ProcRun& r = start(BrowseProveedores, 0);
    ui::Window* w = openList(r);
    ASSERT_NE(w, nullptr);
    for (int c :
         {static_cast<int>(app::kBrowseList), static_cast<int>(app::kBrowseView), static_cast<int>(app::kBrowseInsert),
          static_cast<int>(app::kBrowseChange), static_cast<int>(app::kBrowseDelete),
          static_cast<int>(app::kBrowseClose), static_cast<int>(kFilter), static_cast<int>(kExcel)}) {
        SCOPED_TRACE(w->at(c).name());
        EXPECT_FALSE(w->at(c).tip().isEmpty());
        EXPECT_EQ(w->at(c).statusText(), w->at(c).tip());
    }
    for (int e : {static_cast<int>(kLocateCode), static_cast<int>(kLocateName), static_cast<int>(kLocateTrade)})
        EXPECT_EQ(w->at(e).background(), ui::kNoColor) << "a locator entry keeps the platform's colour";
    QTableWidget* t = table(w);
    // Row 0 is current and the table has focus, so any locator would move the current row.
    t->setFocus();
    t->setCurrentCell(0, 0);
    settle();
    QTest::keyClicks(t, QStringLiteral("2"));
    idle(r);
    EXPECT_EQ(t->currentRow(), 0) << "no locator on \"Por Id\"";
    click(w, app::kBrowseClose);
    ASSERT_TRUE(waitDone(r));
}

// The place lists offer no blank names and bring back, with Ctrl+H, the
// place of the supplier last saved through the form on this thread.
TEST_F(SuppliersTest, PlaceListsSkipBlankNamesAndAnswerCtrlH) {
    // The blank city name sits between two real ones, so the count of 2 shows it was skipped, not
    // cut off at the end.
    put(TableId::Ciudades, {{{"CIU:Nombre", "Monterrey"}}, {{"CIU:Nombre", ""}}, {{"CIU:Nombre", "Saltillo"}}});
    ProcRun& r = start(
        [] {
            // Two inserts in a row on one thread, so the second form can recall what the first one
            // saved.
            for (const char* code : {"PRIMERO", "SEGUNDO"}) {
                ASSERT_EQ(data::tables().gateway(TableId::Proveedores).PrepareNewRecord(), data::kDone);
                threadState().callRequest = kInsert;
                (void)code;
                UpdateProveedores();
            }
        },
        0);
    ui::Window* f = waitTop(r, QStringLiteral("Altas"));
    ASSERT_NE(f, nullptr);
    auto* city = f->at(kCity).as<QComboBox>();
    ASSERT_EQ(city->count(), 2);
    EXPECT_EQ(city->itemText(0), QStringLiteral("Monterrey"));
    EXPECT_EQ(city->itemText(1), QStringLiteral("Saltillo"));
    type(f, kCode, QStringLiteral("PRIMERO"));
    // "Salt" is typed; the supplier is stored with "Saltillo".
    type(f, kCity, QStringLiteral("Salt"));
    type(f, kName, QStringLiteral("Uno"));
    click(f, kOk);
    // The second form (it may take the first one's place in memory).
    ASSERT_TRUE(runFor([&] {
        ui::Window* t = r.top();
        return t != nullptr && t->isOpen() && !t->hasEvents() && t->at(kCode).text().isEmpty();
    }));
    ui::Window* g = waitTop(r, QStringLiteral("Altas"));
    ASSERT_NE(g, nullptr);
    type(g, kCode, QStringLiteral("SEGUNDO"));
    g->at(kCity).focus();
    ASSERT_TRUE(runFor([&] { return g->at(kCity).hasFocus(); }));
    // Ctrl+H in the city combo brings back Saltillo, the city of the supplier saved just before.
    QTest::keyClick(g->at(kCity).widget(), Qt::Key_H, Qt::ControlModifier);
    idle(r);
    EXPECT_EQ(g->at(kCity).text(), QStringLiteral("Saltillo"));
    click(g, kOk);
    ASSERT_TRUE(waitDone(r));
    EXPECT_EQ(stored(TableId::Proveedores, "PVD:CIUDAD"), (std::vector<std::string>{"Saltillo", "Saltillo"}));
}

// The code is required and no longer than every table that names a
// supplier holds (a purchase order keeps 10 characters): a blank code
// beeps and keeps the form open, a longer one is refused with a message.

TEST_F(SuppliersTest, APlaceTypedIntoADropListIsChosenOrAdded) {
    // Two seeded cities; the states and countries tables start empty, and each case's changes to a
    // place table carry into the next case.
    put(TableId::Ciudades, {{{"CIU:Nombre", "Monterrey"}}, {{"CIU:Nombre", "Mexicali"}}});
    struct Case {
        int combo;
        QString typed;
        int addForm;   // 0: none opens; 1: the place form opens and is accepted; 2: cancelled
        Answer asked;  // the answer to message 5 (country only)
        const char* target;
        std::string stored;  // the supplier's field afterwards
        TableId table;
        const char* nameField;
        std::vector<std::string> places;  // the place table afterwards
    };
    // Each case types a place and presses Return. "mon" completes to Monterrey with no form.
    // "Merida" opens the place form, which is accepted and adds it. "Toluca" is cancelled and
    // leaves the field blank. Yucatan is added to the empty states. A country asks message 5
    // instead: Yes stores Chile, No leaves Peru out and the field blank.
    const Case cases[] = {
        {kCity,
         QStringLiteral("mon"),
         0,
         Answer::Ok,
         "PVD:CIUDAD",
         "Monterrey",
         TableId::Ciudades,
         "CIU:Nombre",
         {"Monterrey", "Mexicali"}},
        {kCity,
         QStringLiteral("Merida"),
         1,
         Answer::Ok,
         "PVD:CIUDAD",
         "Merida",
         TableId::Ciudades,
         "CIU:Nombre",
         {"Monterrey", "Mexicali", "Merida"}},
        {kCity,
         QStringLiteral("Toluca"),
         2,
         Answer::Ok,
         "PVD:CIUDAD",
         "",
         TableId::Ciudades,
         "CIU:Nombre",
         {"Monterrey", "Mexicali", "Merida"}},
        {kState,
         QStringLiteral("Yucatan"),
         1,
         Answer::Ok,
         "PVD:ESTADO",
         "Yucatan",
         TableId::Estados,
         "EST:Nombre",
         {"Yucatan"}},
        {kCountry,
         QStringLiteral("Chile"),
         0,
         Answer::Yes,
         "PVD:PAIS",
         "Chile",
         TableId::Paises,
         "PAI:Nombre",
         {"Chile"}},
        {kCountry, QStringLiteral("Peru"), 0, Answer::No, "PVD:PAIS", "", TableId::Paises, "PAI:Nombre", {"Chile"}},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed.toStdString());
        presenter.clear();
        ProcRun& r = start(UpdateProveedores, kInsert, prepareInsert());
        ui::Window* f = waitTop(r, QStringLiteral("Altas"));
        ASSERT_NE(f, nullptr);
        // Each pass saves a supplier, so codes P1, P2, … keep them apart.
        const std::string code = "P" + std::to_string(++n);
        type(f, kCode, QString::fromStdString(code));
        // Queued before the typing and Return that raise message 5.
        if (k.combo == kCountry) presenter.answer(k.asked);
        type(f, k.combo, k.typed);
        QTest::keyClick(f->at(k.combo).widget(), Qt::Key_Return);
        idle(r);
        if (k.addForm != 0) {
            // The place form is the "Altas" window other than f; after it closes the supplier form
            // must be back on top.
            ui::Window* add = waitTop(r, QStringLiteral("Altas"), f);
            ASSERT_NE(add, nullptr);
            EXPECT_EQ(add->at(kCatName).text(), k.typed) << "the typed name is in the new place";
            click(add, k.addForm == 1 ? kCatOk : kCatCancel);
            ASSERT_NE(waitTop(r, QStringLiteral("Altas"), add), nullptr);
        }
        ASSERT_EQ(r.top(), f);
        EXPECT_EQ(f->at(k.combo).as<QComboBox>()->currentText().toStdString(), k.stored);
        if (k.stored.empty()) {
            // A place left blank puts focus back in its combo.
            EXPECT_TRUE(f->at(k.combo).hasFocus());
        }
        EXPECT_EQ(shownNumbers(), k.combo == kCountry ? std::vector<int>{5} : std::vector<int>{});
        click(f, kOk);
        ASSERT_TRUE(waitDone(r));
        EXPECT_EQ(r.response, kCompleted);
        // The supplier's stored field and the place table are both checked after the form is
        // accepted.
        EXPECT_EQ(text(*supplier(code), TableId::Proveedores, k.target), k.stored);
        EXPECT_EQ(stored(k.table, k.nameField), k.places);
    }
}

TEST_F(SuppliersTest, RenamingAPlaceChangesNoSupplier) {
    put(TableId::Ciudades, {{{"CIU:Nombre", "Monterrey"}}});
    put(TableId::Proveedores, {{{"PVD:Codigo", "ACME"}, {"PVD:CIUDAD", "Monterrey"}}});
    onThread([] {
        data::TableGateway& g = data::tables().gateway(TableId::Ciudades);
        g.SetPositionToStart();
        ASSERT_EQ(g.ReadNext(), data::kDone);
        g.BUFFER.set(field(TableId::Ciudades, "CIU:Nombre"), Value("Monterrey NL"));
        // The city's name is changed through the related update, which is expected to return 0.
        ASSERT_EQ(data::tables().relations(TableId::Ciudades).UpdateWithRelated(), 0);
    });
    // The supplier keeps the old name as text; renaming the city does not reach it.
    EXPECT_EQ(text(*supplier("ACME"), TableId::Proveedores, "PVD:CIUDAD"), "Monterrey");
}

// In select mode the caller finds the whole chosen record in its buffer;
// closed otherwise, the buffer is as it was.
TEST_F(SuppliersTest, SelectModeAnswersTheWholeRecordAndACancelRestoresTheBuffer) {
    seedTwo();
    struct Case {
        int button;
        uint8_t response;
        const char* code;
        const char* email;
    };
    const Case cases[] = {
        {app::kBrowseSelect, kCompleted, "ACME", "ventas@acme.mx"},
        {app::kBrowseClose, kCancelled, "BETA", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.button);
        // The caller's buffer holds BETA before the list opens, so a cancel can be told apart from
        // a pick.
        ProcRun& r = start(BrowseProveedores, kSelect, readSupplier("BETA"));
        ui::Window* w = openList(r);
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->at(app::kBrowseSelect).hidden());
        EXPECT_FALSE(w->at(app::kBrowseSelect).disabled());
        EXPECT_EQ(w->at(app::kBrowseSelect).tip(), QStringLiteral("Elegir proveedor"));
        EXPECT_EQ(column(w, 1), (std::vector<std::string>{"ACME", "BETA"})) << "by Id on the first tab";
        // Row 0, ACME, is highlighted in both cases; only Select carries it into the buffer.
        clickRow(w, 0);
        click(w, k.button);
        ASSERT_TRUE(waitDone(r));
        EXPECT_EQ(r.response, k.response);
        ASSERT_TRUE(r.supplier.has_value());
        EXPECT_EQ(text(*r.supplier, TableId::Proveedores, "PVD:Codigo"), k.code);
        // The email is not a list column, so finding it shows the whole record was read. BETA's
        // email is expected blank.
        EXPECT_EQ(text(*r.supplier, TableId::Proveedores, "PVD:EMAIL"), k.email) << "a field the list does not show";
    }
}

TEST_F(SuppliersTest, ViewModeShowsTheSupplierAndItsContactsAndChangesNothing) {
    seedTwo();
    put(TableId::ContProv, {{{"CPV:PROVEEDOR", "ACME"},
                             {"CPV:Nombre", "Ana Ruiz"},
                             {"CPV:PUESTO", "Ventas"},
                             {"CPV:EMAIL", "ana@acme.mx"}}});
    ProcRun& r = start(UpdateProveedores, kView, readSupplier("ACME"));
    ui::Window* f = waitTop(r, QStringLiteral("Consulta"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->at(kName).text().trimmed(), QStringLiteral("Acme SA"));
    for (int c : {kCode, kName, kName2, kTrade, kAddress, kAddress2, kZip, kRfc, kEmail})
        EXPECT_TRUE(f->at(c).readOnly()) << c;
    // The place combos and the contact buttons are disabled; the text fields above are read-only
    // instead.
    for (int c : {kCity, kState, kCountry, kContactInsert, kContactChange, kContactDelete})
        EXPECT_TRUE(f->at(c).disabled()) << c;
    EXPECT_FALSE(f->at(kContacts).disabled()) << "the contacts still scroll";
    EXPECT_EQ(column(f, 0, kContacts), std::vector<std::string>{"Ana Ruiz"});
    EXPECT_EQ(f->at(kPuesto).text().trimmed(), QStringLiteral("Ventas"));
    EXPECT_EQ(f->at(kContactEmail).text().trimmed(), QStringLiteral("ana@acme.mx"));
    click(f, kOk);
    ASSERT_TRUE(waitDone(r));
    // Even OK in view mode answers kCancelled, and the stored name is unchanged.
    EXPECT_EQ(r.response, kCancelled);
    EXPECT_EQ(text(*supplier("ACME"), TableId::Proveedores, "PVD:Nombre"), "Acme SA");
}

TEST_F(SuppliersTest, TheExcelButtonFollowsRight61AndStartsTheExportOnItsOwnThread) {
    seedTwo();
    int started = 0;
    threads::ThreadNo exportThread = 0;
    // The export procedure is replaced by one that counts its starts and records the thread it ran
    // on.
    app::RegisterProcedure("FiltroExcelProv", [&] {
        ++started;
        exportThread = threads::current();
    });
    for (uint8_t right : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(int(right));
        app::globals().UserPermissions[kRightSupplierExcel] = right;
        ProcRun& r = start(BrowseProveedores, 0);
        ui::Window* w = openList(r);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->at(kExcel).disabled(), right == 0);
        EXPECT_FALSE(w->at(kExcel).hidden());
        // The event is posted, not clicked, so with right 0 the count staying at 0 shows the list
        // itself ignores it, not only the disabled button.
        w->post({EventKind::Accepted, kExcel});
        idle(r);
        settle();
        EXPECT_EQ(started, right == 0 ? 0 : 1);
        click(w, app::kBrowseClose);
        ASSERT_TRUE(waitDone(r));
        if (right != 0) {
            // The export ran on a thread other than the list's.
            EXPECT_NE(exportThread, r.thread);
        }
    }
    app::RegisterProcedure("FiltroExcelProv", {});
}

TEST_F(SuppliersTest, TheQueryByExampleFiltersAndIsKeptUnderTheListsOwnSection) {
    seedTwo();
    const fs::path file = dir.file("talvor.INI");
    {
        IniStore ini(file);
        // The store is set before the list starts and cleared before ini goes out of scope at the
        // end of the block.
        SetSupplierQueryStore(&ini);
        ProcRun& r = start(BrowseProveedores, 0);
        ui::Window* w = openList(r);
        ASSERT_NE(w, nullptr);
        click(w, kFilter);
        ui::Window* q = nullptr;
        runFor([&] {
            for (ui::Window* x : ui::Window::openWindows())
                if (x->caption() == QStringLiteral("Busquedas - Seteos") && x->isOpen()) q = x;
            return q != nullptr;
        });
        settle();
        ASSERT_NE(q, nullptr);
        auto* value = q->control("?VALUE3")->as<QLineEdit>();  // "Nombre"
        ASSERT_NE(value, nullptr);
        value->setFocus();
        QTest::keyClicks(value, QStringLiteral("beta"));
        // Tab 1 holds the query name and its save button; the value typed on the first tab stays.
        q->control("?SHEET")->as<QTabWidget>()->setCurrentIndex(1);
        auto* name = q->control("?QUERYNAME")->as<QLineEdit>();
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("Solo Beta"));
        QTest::mouseClick(q->control("?SAVEQUERY")->widget(), Qt::LeftButton);
        settle();
        QTest::mouseClick(q->control("?OK")->widget(), Qt::LeftButton);
        idle(r);
        // "beta" typed in lower case keeps only BETA.
        EXPECT_EQ(column(w, 1), std::vector<std::string>{"BETA"}) << "names compared without regard to case";
        click(w, app::kBrowseClose);
        ASSERT_TRUE(waitDone(r));
        SetSupplierQueryStore(nullptr);
    }
    // Read after the block ends, once the IniStore has gone out of scope, so this is what it left
    // in the file.
    std::ifstream in(file);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(content.find("[QBE-BrowseProveedores]"), std::string::npos) << content;
    EXPECT_NE(content.find("Solo Beta"), std::string::npos) << content;
}

TEST_F(SuppliersTest, ThePriceQueryListsThePriceRowsOfTheHighlightedSupplier) {
    seedTwo();
    put(TableId::Unidades, {{{"UNI:UM", "Pieza"}}});
    put(TableId::Articulo, {{{"ART:NoArt", 10}, {"ART:Descripcion", "Martillo"}, {"ART:UM", 1}}});
    put(TableId::Entradas, {{{"ENT:Folio", 1}, {"ENT:Proveedor", "ACME"}}});
    // One price row for supplier `who`, article `art`, receipt `folio` and a cost parsed as a
    // decimal.
    auto price = [](const char* who, int art, int folio, const char* cost) {
        return Row{{"PPV:PROVEEDOR", who},
                   {"PPV:Articulo", art},
                   {"PPV:Entrada", folio},
                   {"PPV:Precio", Value(*Decimal::parse(cost))}};
    };
    // BETA has one price. ACME has three: article 10 on receipt 1, article 0 (not stored) on
    // receipt 2, and article 10 on receipt 3. Only receipt 1 is stored.
    put(TableId::PreProv, {price("BETA", 10, 7, "9.00"), price("ACME", 10, 1, "10.50"), price("ACME", 0, 2, "3.00"),
                           price("ACME", 10, 3, "11.00")});
    ProcRun& r = start(ConsultaPreciosProv, 0);
    ui::Window* w = waitTop(r, QStringLiteral("Precios por proveedor"));
    ASSERT_NE(w, nullptr);
    using namespace supplier_prices;
    EXPECT_EQ(column(w, 0, kSuppliers), (std::vector<std::string>{"ACME", "BETA"}));
    for (int hidden : {kInsert, kChange, kDelete}) EXPECT_TRUE(w->at(hidden).hidden()) << hidden;
    EXPECT_FALSE(w->at(kView).disabled());
    // By article: the row of an article that did not exist (0) first.
    EXPECT_EQ(column(w, 0, kPrices), (std::vector<std::string>{"0", "10", "10"}));
    EXPECT_EQ(column(w, 5, kPrices), (std::vector<std::string>{"3.00", "10.50", "11.00"}));
    // The missing article leaves its columns blank; a receipt that is gone
    // leaves the date blank and the folio shown.
    EXPECT_EQ(column(w, 1, kPrices), (std::vector<std::string>{"", "Martillo", "Martillo"}));
    EXPECT_EQ(column(w, 2, kPrices), (std::vector<std::string>{"", "Pieza", "Pieza"}));
    EXPECT_EQ(column(w, 3, kPrices), (std::vector<std::string>{"2", "1", "3"}));
    EXPECT_EQ(column(w, 4, kPrices)[2], "") << "receipt 3 is not stored";
    // Highlighting row 1, BETA, reloads the prices to its single 9.00 row.
    clickRow(w, 1, kSuppliers);
    idle(r);
    EXPECT_EQ(column(w, 5, kPrices), std::vector<std::string>{"9.00"});
    // "&Ver" shows the highlighted supplier in view mode.
    click(w, kView);
    ui::Window* f = waitTop(r, QStringLiteral("Consulta"), w);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->at(kCode).text().trimmed(), QStringLiteral("BETA"));
    click(f, kOk);
    // After the view form closes, the price window is on top again.
    ASSERT_EQ(waitTop(r, QStringLiteral("Precios por proveedor"), f), w);
    click(w, kClose);
    ASSERT_TRUE(waitDone(r));
}

}  // namespace
}  // namespace tv::catalog
