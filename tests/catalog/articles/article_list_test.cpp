// The article list and the bar-code list.
#include "tests/catalog/articles/articles_fixture.h"

namespace tv::catalog {
namespace {

using namespace articles_test;

// ---------------------------------------------------------------- the list

class ArticleListTest : public ArticlesTest {
protected:
    // Four articles are stored out of number order (30, 10, 20, 40) so the tests can see the list
    // sort them. Only article 20 has notes ("de madera") and an empty bar code. The bar codes mix
    // leading zeros, letters and a single digit, so their text order differs from their number
    // order.
    void seedFour() {
        seed({30, "Martillo", "AB-77"});
        seed({10, "Serrucho", "00123"});
        seed({20, "Lapiz rojo", "", "", "0", "0", "0", "de madera"});
        seed({40, "Brocha", "9"});
    }
    // Finds the list window by its caption; every caller asserts the result is not null before
    // using it.
    ui::Window* openList(ProcRun& r) { return waitTop(r, QStringLiteral("Articulo registrados")); }
};

TEST_F(ArticleListTest, TheTabsOrderByNumberAndDescriptionAndTheirEntriesLocate) {
    seedFour();
    ProcRun& r = start(BrowseArticulo, 0);
    ui::Window* w = openList(r);
    ASSERT_NE(w, nullptr);
    auto* sheet = w->at(app::kBrowseSheet).as<QTabWidget>();
    EXPECT_EQ(sheet->tabText(0), QStringLiteral("Por No. Art."));
    EXPECT_EQ(sheet->tabText(1), QString::fromUtf8("Por descripción"));
    // Column 0 is in number order whatever order the rows were stored in.
    EXPECT_EQ(column(w, 0), (std::vector<std::string>{"10", "20", "30", "40"}));
    // Column 3 keeps the stored text: "00123" keeps its leading zeros, and article 20 shows an
    // empty cell.
    EXPECT_EQ(column(w, 3), (std::vector<std::string>{"00123", "", "AB-77", "9"})) << "bar codes shown as stored";
    struct Case {
        int tab;
        int entry;
        QString typed;
        std::vector<std::string> descriptions;
        std::string selected;
    };
    // Traced: on tab 0 the rows run 10, 20, 30, 40. Typing 25 lands on the first number at or past
    // it, 30 (Martillo), and 40 lands on its exact match. On tab 1 the rows are sorted by
    // description, and lower-case "lap" reaches "Lapiz rojo".
    const Case cases[] = {
        {0, al::kLocateNoArt, QStringLiteral("25"), {"Serrucho", "Lapiz rojo", "Martillo", "Brocha"}, "Martillo"},
        {1,
         al::kLocateDescripcion,
         QStringLiteral("lap"),
         {"Brocha", "Lapiz rojo", "Martillo", "Serrucho"},
         "Lapiz rojo"},
        {0, al::kLocateNoArt, QStringLiteral("40"), {"Serrucho", "Lapiz rojo", "Martillo", "Brocha"}, "Brocha"},
    };
    // Each case chooses its tab and checks the row order that tab gives. It then posts Accepted
    // for the locator entry and lets the procedure go idle before reading the highlighted
    // description.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed.toStdString());
        chooseTab(w, k.tab);
        EXPECT_EQ(column(w, 1), k.descriptions);
        w->at(k.entry).setText(k.typed);
        w->post({EventKind::Accepted, k.entry});
        idle(r);
        EXPECT_EQ(selected(w, 1), k.selected);
    }
    // Opened from the menu with request 0, the list answers kCancelled when it is closed.
    click(w, app::kBrowseClose);
    ASSERT_TRUE(waitDone(r));
    EXPECT_EQ(r.response, kCancelled);
}

TEST_F(ArticleListTest, ReturnInALocatorEntryLocatesFromTheFirstPress) {
    // The user's own keys: Return pressed in the entry, not an event posted for it.
    seedFour();
    ProcRun& r = start(BrowseArticulo, 0);
    ui::Window* w = openList(r);
    ASSERT_NE(w, nullptr);
    struct Case {
        int tab;
        int entry;
        QString typed;
        std::string selected;
    };
    // The first case runs before anything else has been done in the window, so it shows that the
    // very first Return already locates.
    const Case cases[] = {
        {0, al::kLocateNoArt, QStringLiteral("25"), "Martillo"},  // right after the window opens
        {0, al::kLocateNoArt, QStringLiteral("15"), "Lapiz rojo"},
        {1, al::kLocateDescripcion, QStringLiteral("se"), "Serrucho"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed.toStdString());
        // The tab is chosen only when it differs, so cases 1 and 2 keep tab 0 as it stands.
        if (w->at(app::kBrowseSheet).as<QTabWidget>()->currentIndex() != k.tab) chooseTab(w, k.tab);
        type(w, k.entry, k.typed);
        // A real key press through QTest, so the entry's own Return handling is tested.
        QTest::keyClick(w->at(k.entry).widget(), Qt::Key_Return);
        idle(r);
        EXPECT_EQ(selected(w, 1), k.selected);
        EXPECT_TRUE(w->at(k.entry).hasFocus()) << "the entry keeps the focus for the next search";
    }
    click(w, app::kBrowseClose);
    ASSERT_TRUE(waitDone(r));
}

// "&Elegir" stands on the first tab; the columns are wide enough for their
// heading and what their picture shows; letters typed into the number
// locator are refused once and cleared.
TEST_F(ArticleListTest, ElegirOnTheFirstTabColumnsThatFitAndARefusedLocatorIsCleared) {
    // A 13-digit code gives column 3 wide content, so the width check below has something to
    // measure.
    seed({7, "Taladro", "7501234567890"});
    ProcRun& r = start(BrowseArticulo, 0);
    ui::Window* w = openList(r);
    ASSERT_NE(w, nullptr);
    // The select button sits on the first tab page, not on the window itself.
    EXPECT_EQ(w->at(app::kBrowseSelect).parent(), app::kBrowseFirstTab);
    EXPECT_EQ(w->at(app::kBrowseSelect).statusText(), QStringLiteral("Elegir producto"));
    QTableWidget* t = w->at(app::kBrowseList).as<QTableWidget>();
    ASSERT_NE(t, nullptr);
    // The view draws a cell's text inside margins: the column holds both.
    const int margins = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1);
    for (int c = 0; c < t->columnCount(); ++c) {
        const QString head = t->horizontalHeaderItem(c)->text();
        // Every column must be at least as wide as its heading text in the header's font.
        EXPECT_GE(t->columnWidth(c), t->horizontalHeader()->fontMetrics().horizontalAdvance(head))
            << head.toStdString();
        // The check runs only where row 0 has a cell, and it skips the description column.
        if (t->item(0, c) != nullptr && c != 1)  // the description may be cut, as designed
            EXPECT_GE(t->columnWidth(c), t->fontMetrics().horizontalAdvance(t->item(0, c)->text()) + margins)
                << head.toStdString();
    }
    EXPECT_EQ(t->item(0, 3)->text(), QStringLiteral("7501234567890"));
    // Letters in the number locator: the Return below brings exactly one message through the
    // presenter.
    type(w, al::kLocateNoArt, QStringLiteral("abc"));
    QTest::keyClick(w->at(al::kLocateNoArt).widget(), Qt::Key_Return);
    idle(r);
    EXPECT_EQ(presenter.count(), 1u);
    EXPECT_TRUE(w->at(al::kLocateNoArt).text().isEmpty()) << "the refused text is cleared";
    // The entry is empty now, so a second Return adds no message and the count stays at 1.
    QTest::keyClick(w->at(al::kLocateNoArt).widget(), Qt::Key_Return);
    idle(r);
    EXPECT_EQ(presenter.count(), 1u) << "the message does not come back";
    click(w, app::kBrowseClose);
    ASSERT_TRUE(waitDone(r));
}

TEST_F(ArticleListTest, TheExcelButtonFollowsRight61AndStartsTheExportOnItsOwnThread) {
    seedFour();
    // Both are captured by reference in the registered procedure, which counts its starts and
    // records the thread it ran on.
    int started = 0;
    threads::ThreadNo exportThread = 0;
    app::RegisterProcedure(kFiltroArtExcel, [&] {
        ++started;
        exportThread = threads::current();
    });
    // The right is tried with 0, which must disable the Excel button, and with 1, which must
    // enable it.
    for (uint8_t right : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(int(right));
        app::globals().UserPermissions[kRightArticleExcel] = right;
        ProcRun& r = start(BrowseArticulo, 0);
        ui::Window* w = openList(r);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->at(al::kExcel).disabled(), right == 0);
        EXPECT_EQ(w->at(al::kExcel).text(), QStringLiteral("E&xcel"));
        EXPECT_FALSE(w->at(al::kFilter).disabled()) << "nothing else depends on the right";
        // The event is posted even when the button is disabled. With right 0 nothing starts, so
        // the posted event never reaches the export.
        w->post({EventKind::Accepted, al::kExcel});
        idle(r);
        EXPECT_EQ(started, right == 0 ? 0 : 1);
        click(w, app::kBrowseClose);
        ASSERT_TRUE(waitDone(r));
        if (right != 0) {
            // Compared only after the list has ended, when the export has had its run.
            EXPECT_NE(exportThread, r.thread) << "a thread of its own";
        }
    }
    // Registering an empty function removes the procedure, whose lambda refers to this test's
    // locals.
    app::RegisterProcedure(kFiltroArtExcel, {});
}

TEST_F(ArticleListTest, ASavedQueryComesBackFromTheIniFileWhenTheListIsOpenedAgain) {
    seedFour();
    const fs::path file = dir.file("talvor.INI");
    // Polls the open windows until one with the query caption is open, then settles. It returns
    // null if runFor gives up before one appears.
    auto qbeWindow = [] {
        ui::Window* found = nullptr;
        runFor([&] {
            for (ui::Window* w : ui::Window::openWindows())
                if (w->caption() == QStringLiteral("Busquedas - Seteos") && w->isOpen()) found = w;
            return found != nullptr;
        });
        settle();
        return found;
    };
    auto savedList = [](ui::Window* q) { return q->control("?QUERIES")->as<QTableWidget>(); };
    {
        IniStore ini(file);
        // The store is set back to nullptr before `ini` goes out of scope, so the list is never
        // left with a pointer to a destroyed store.
        SetArticleQueryStore(&ini);
        ProcRun& r = start(BrowseArticulo, 0);
        ui::Window* w = openList(r);
        ASSERT_NE(w, nullptr);
        click(w, al::kFilter);
        ui::Window* q = qbeWindow();
        ASSERT_NE(q, nullptr);
        // "MAR" in the second value entry matches only "Martillo" among the four descriptions.
        auto* value = q->control("?VALUE2")->as<QLineEdit>();
        value->setFocus();
        QTest::keyClicks(value, QStringLiteral("MAR"));
        // Tab 1 holds the query name, the save button and the saved-query table.
        q->control("?SHEET")->as<QTabWidget>()->setCurrentIndex(1);
        auto* name = q->control("?QUERYNAME")->as<QLineEdit>();
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("Martillos"));
        QTest::mouseClick(q->control("?SAVEQUERY")->widget(), Qt::LeftButton);
        // Saving goes through the event loop, so the test waits for the saved table to show one
        // row.
        ASSERT_TRUE(runFor([&] { return savedList(q)->rowCount() == 1; }));
        // OK applies the typed filter to the list.
        QTest::mouseClick(q->control("?OK")->widget(), Qt::LeftButton);
        idle(r);
        EXPECT_EQ(column(w, 1), std::vector<std::string>{"Martillo"}) << "the filter applied";
        click(w, app::kBrowseClose);
        ASSERT_TRUE(waitDone(r));
        SetArticleQueryStore(nullptr);
    }
    // Kept in the file under the list's own section.
    std::ifstream in(file);
    // The whole file is read into one string, so each check can search it and print it on failure.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[QBE-BrowseArticulo]"), std::string::npos) << text;
    EXPECT_NE(text.find("Martillos"), std::string::npos) << text;

    // The program starts again: a new store on the same file.
    IniStore ini(file);
    SetArticleQueryStore(&ini);
    ProcRun& r = start(BrowseArticulo, 0);
    ui::Window* w = openList(r);
    ASSERT_NE(w, nullptr);
    // The filter was not stored with the list, so all four rows are back.
    EXPECT_EQ(column(w, 1).size(), 4u) << "the filter lasted only while the list was open";
    click(w, al::kFilter);
    ui::Window* q = qbeWindow();
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(savedList(q)->rowCount(), 1);
    EXPECT_EQ(savedList(q)->item(0, 0)->text(), QStringLiteral("Martillos"));
    q->control("?SHEET")->as<QTabWidget>()->setCurrentIndex(1);
    // Running the saved query from tab 1 brings back the same single row as typing it did.
    QTest::mouseClick(q->control("?RUNQUERY")->widget(), Qt::LeftButton);
    idle(r);
    EXPECT_EQ(column(w, 1), std::vector<std::string>{"Martillo"});
    click(w, app::kBrowseClose);
    ASSERT_TRUE(waitDone(r));
}

TEST_F(ArticleListTest, ACallerPicksAnArticleInSelectMode) {
    seedFour();
    struct Case {
        uint8_t request;
        int button;
        uint8_t response;
        long long inBuffer;  // ART:NoArt the caller finds afterwards (-1: not a pick)
        const char* notes;
    };
    const Case cases[] = {
        {kSelect, app::kBrowseSelect, kCompleted, 20, "de madera"},  // the whole record, read again
        {kSelect, app::kBrowseClose, kCancelled, 40, ""},            // the caller's record back
        {0, app::kBrowseSelect, kCompleted, -1, ""},                 // from the menu "&Elegir" only closes
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.button);
        // Each run starts with article 40 in the caller's buffer.
        ProcRun& r = start(BrowseArticulo, k.request, readArticle(40));
        ui::Window* w = openList(r);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->at(app::kBrowseSelect).tip(), QStringLiteral("Elegir producto"));
        EXPECT_FALSE(w->at(app::kBrowseSelect).disabled());
        // Row 1 in number order is article 20.
        clickRow(w, 1);
        EXPECT_EQ(selected(w, 0), "20");
        click(w, k.button);
        ASSERT_TRUE(waitDone(r));
        // The response is checked only for the select request; in the menu case only the buffer is
        // checked.
        if (k.request == kSelect) {
            EXPECT_EQ(r.response, k.response);
        }
        ASSERT_TRUE(r.art.has_value());
        // In the menu case the buffer need only be present.
        if (k.inBuffer < 0) continue;
        EXPECT_EQ(r.art->number(artField("ART:NoArt")).toInt64(), k.inBuffer);
        EXPECT_EQ(trimmed(r.art->get(artField("ART:Notas")).asText()), k.notes);
    }
}

// Keyboard only: a form looking an article up types part of it into the
// locator and presses Enter, which finds it and puts the focus on the list;
// Enter there picks it, as the default button "&Elegir" shows. Opened from
// the menu the list picks nothing: Enter leaves it open.
TEST_F(ArticleListTest, InAPickingListEnterFindsThenPicks) {
    seedFour();
    // Select mode, with article 40 in the caller's buffer.
    ProcRun& r = start(BrowseArticulo, kSelect, readArticle(40));
    ui::Window* w = openList(r);
    ASSERT_NE(w, nullptr);
    // In select mode the select button is the default, so Enter in the list picks.
    EXPECT_TRUE(w->at(app::kBrowseSelect).as<QPushButton>()->isDefault());
    type(w, al::kLocateNoArt, QStringLiteral("25"));
    // 25 locates article 30, the first number past it.
    QTest::keyClick(w->at(al::kLocateNoArt).widget(), Qt::Key_Return);
    idle(r);
    ASSERT_FALSE(r.done) << "Enter in the locator finds, it does not pick";
    EXPECT_EQ(selected(w, 1), "Martillo");
    // Locating moves the focus to the table; the next Enter goes there.
    ASSERT_TRUE(runFor([&] { return table(w)->hasFocus(); }));
    // Enter in the table picks the highlighted article 30, not the caller's 40.
    QTest::keyClick(table(w), Qt::Key_Return);
    ASSERT_TRUE(waitDone(r));
    EXPECT_EQ(r.response, kCompleted);
    ASSERT_TRUE(r.art.has_value());
    EXPECT_EQ(r.art->number(artField("ART:NoArt")).toInt64(), 30);

    ProcRun& menu = start(BrowseArticulo, 0);
    w = openList(menu);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->at(app::kBrowseSelect).as<QPushButton>()->isDefault());
    // Opened from the menu, Enter in the table neither ends the list nor brings a message.
    QTest::keyClick(table(w), Qt::Key_Return);
    idle(menu);
    EXPECT_FALSE(menu.done);
    EXPECT_TRUE(presenter.empty());
    click(w, app::kBrowseClose);
    ASSERT_TRUE(waitDone(menu));
}

TEST_F(ArticleListTest, TheListOpensTheFormOnTheHighlightedArticle) {
    seedFour();
    ProcRun& r = start(BrowseArticulo, 0);
    ui::Window* w = openList(r);
    ASSERT_NE(w, nullptr);
    // Row 2 in number order is article 30.
    clickRow(w, 2);
    click(w, app::kBrowseChange);
    ui::Window* f = waitTop(r, QStringLiteral("Modificaciones"), w);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->at(af::kNoArt).text(), QStringLiteral("30"));
    type(f, af::kDescripcion, QStringLiteral("Martillo de bola"));
    click(f, af::kOk);
    ASSERT_NE(waitTop(r, QStringLiteral("Articulo registrados")), nullptr);
    // The list row shows the changed description as soon as the form closes, and the table holds
    // it as well.
    EXPECT_EQ(column(w, 1)[2], "Martillo de bola");
    EXPECT_EQ(stored(30, "ART:Descripcion"), "Martillo de bola");
    click(w, app::kBrowseClose);
    ASSERT_TRUE(waitDone(r));
}

TEST_F(ArticleListTest, FindTakesBarCodesAsTextAndDescriptionsInAnyCase) {
    seedFour();
    ProcRun& r = start(BrowseArticulo, 0);
    ui::Window* w = openList(r);
    ASSERT_NE(w, nullptr);
    struct Case {
        int column;  // row of the find window's column list
        QString value;
        const char* selected;  // No Art
    };
    // "0012" finds "00123" with its zeros kept; lower-case "b-7" finds "AB-77"; "lapiz" finds
    // "Lapiz rojo".
    const Case cases[] = {
        {3, QStringLiteral("0012"), "10"},   // leading zeros kept
        {3, QStringLiteral("b-7"), "30"},    // letters, any case
        {1, QStringLiteral("lapiz"), "20"},  // "Lapiz rojo"
        {0, QStringLiteral("40"), "40"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value.toStdString());
        // F3 in the table opens the find window, which is then looked up by its caption.
        QTest::keyClick(table(w), Qt::Key_F3);
        ui::Window* f = nullptr;
        ASSERT_TRUE(runFor([&] {
            for (ui::Window* o : ui::Window::openWindows())
                if (o->caption() == QStringLiteral("Buscar:") && o->isOpen()) f = o;
            return f != nullptr;
        }));
        settle();
        // The current row of the column list chooses the column to search.
        f->at(app::kVsfColumns).as<QTableWidget>()->setCurrentCell(k.column, 0);
        auto* e = f->at(app::kVsfValue).as<QLineEdit>();
        // Cleared before typing, so no earlier value is left in front of the new one.
        e->clear();
        QTest::keyClicks(e, k.value);
        settle();
        QTest::mouseClick(f->at(app::kVsfFind).as<QPushButton>(), Qt::LeftButton);
        idle(r);
        EXPECT_EQ(selected(w, 0), k.selected);
        // Each find succeeds without a message.
        EXPECT_TRUE(presenter.empty());
    }
    click(w, app::kBrowseClose);
    ASSERT_TRUE(waitDone(r));
}

// ---------------------------------------------------------------- the bar-code list

TEST_F(ArticleListTest, TheBarcodeListPicksThroughTheAliasAndActsOnTheHighlightedArticle) {
    seedFour();
    // The caller's buffer holds article 20, which has no bar code and is not listed.
    ProcRun& r = start(BrowseArticuloBarras, kSelect, readArticle(20));
    ui::Window* w = openList(r);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->at(app::kBrowseSheet).as<QTabWidget>()->tabText(0), QStringLiteral("Por Cod. Barras"));
    // Codes as texts, in text order; the article without a code is not listed.
    EXPECT_EQ(column(w, 0), (std::vector<std::string>{"00123", "9", "AB-77"}));
    EXPECT_EQ(column(w, 2), (std::vector<std::string>{"10", "40", "30"}));

    // "&Ver" and "&Cambiar" open the form on the highlighted row's article.
    struct Case {
        int row;
        int button;
        const char* caption;
        const char* noArt;
    };
    // Rows map to articles 10, 40 and 30 in the bar-code order above.
    const Case cases[] = {
        {2, app::kBrowseView, "Consulta", "30"},
        {1, app::kBrowseChange, "Modificaciones", "40"},
        {0, app::kBrowseView, "Consulta", "10"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.noArt);
        clickRow(w, k.row);
        click(w, k.button);
        ui::Window* f = waitTop(r, QString::fromUtf8(k.caption), w);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->at(af::kNoArt).text(), QString::fromUtf8(k.noArt));
        if (k.button == app::kBrowseChange) {
            type(f, af::kDescripcion, QStringLiteral("Brocha ancha"));
            click(f, af::kOk);
        } else {
            click(f, af::kCancel);
        }
        ASSERT_NE(waitTop(r, QStringLiteral("Articulo registrados")), nullptr);
        // After each form closes, the bar-code list is the top window again.
        ASSERT_EQ(r.top(), w);
    }
    // Only the change case, on row 1, edits article 40.
    EXPECT_EQ(stored(40, "ART:Descripcion"), "Brocha ancha");
    EXPECT_EQ(column(w, 1)[1], "Brocha ancha");

    // "&Agregar": the form adds; a cancelled insert leaves nothing behind.
    const int64_t before = count(TableId::Articulo);
    click(w, app::kBrowseInsert);
    ui::Window* f = waitTop(r, QStringLiteral("Altas"), w);
    ASSERT_NE(f, nullptr);
    click(f, af::kCancel);
    ASSERT_NE(waitTop(r, QStringLiteral("Articulo registrados")), nullptr);
    EXPECT_EQ(count(TableId::Articulo), before);
    EXPECT_TRUE(presenter.empty());

    // "&Borrar" deletes the highlighted article after question 11.
    clickRow(w, 1);
    // The answer is set before the click so the delete question is answered Yes.
    presenter.answer(Answer::Yes);
    click(w, app::kBrowseDelete);
    idle(r);
    // Question 11 is the only message shown.
    EXPECT_EQ(shownNumbers(), std::vector<int>{11});
    // Article 40 is gone from the table while article 30 is untouched.
    EXPECT_EQ(stored(40, "ART:Descripcion"), "<none>");
    EXPECT_EQ(stored(30, "ART:Descripcion"), "Martillo");
    // The deleted article's "9" row leaves the list.
    EXPECT_EQ(column(w, 0), (std::vector<std::string>{"00123", "AB-77"}));

    // A pick leaves the article in AliasArticulos; the caller's Articulo stays.
    clickRow(w, 1);
    click(w, app::kBrowseSelect);
    ASSERT_TRUE(waitDone(r));
    EXPECT_EQ(r.response, kCompleted);
    const data::TableDecl& aar = data::decl(TableId::AliasArticulos);
    // The picked article is read from the AliasArticulos buffer, not from Articulo.
    EXPECT_EQ(r.alias->number(aar.fieldIndex("AAR:NoArt")).toInt64(), 30);
    EXPECT_EQ(trimmed(r.alias->get(aar.fieldIndex("AAR:CodigoBarras")).asText()), "AB-77");
    EXPECT_EQ(r.art->number(artField("ART:NoArt")).toInt64(), 20) << "the caller's article is untouched";
}

// Uses the base fixture, since no list window is opened.
TEST_F(ArticlesTest, TheArticleOfABarcodeRowIsReadByItsNumberAndAGoneOneLeavesTheBufferAlone) {
    seed({30, "Martillo", "AB-77"});
    // The tables belong to a thread, so the reads run inside onThread.
    onThread([] {
        data::ThreadTableSet& t = data::tables();
        const int aarNo = data::decl(TableId::AliasArticulos).fieldIndex("AAR:NoArt");
        struct Case {
            long long row;  // AAR:NoArt of the row
            bool found;
            const char* description;  // in Articulo afterwards
        };
        // Article 30 exists and is read into Articulo. Number 999 does not exist, so Articulo
        // keeps the caller's "del llamador" description.
        for (const Case& k : {Case{30, true, "Martillo"}, Case{999, false, "del llamador"}}) {
            // Articulo is cleared and marked with a known description, so an unread buffer can be
            // told from a read one.
            t.Articulo().clear();
            t.Articulo().set(artField("ART:Descripcion"), Value("del llamador"));
            t.AliasArticulos().set(aarNo, Value(k.row));
            EXPECT_EQ(ReadArticleOfAlias(t), k.found) << k.row;
            EXPECT_EQ(trimmed(t.Articulo().get(artField("ART:Descripcion")).asText()), k.description);
        }
    });
    // The message names the missing article's number.
    EXPECT_EQ(ArticleGoneMessage(Decimal(999)), "El artículo 999 ya no existe en el archivo de artículos.");
}

}  // namespace
}  // namespace tv::catalog
