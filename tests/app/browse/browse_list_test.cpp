// The list: its orders, locators and header sort, its page and thumb, lists
// that follow another, its format and popup menu.
#include "tests/app/browse/browse_fixture.h"

namespace tv::app {
namespace {

using namespace browse_test;

// ---------------------------------------------------------------- orders

TEST_F(BrowseTest, TabsChooseTheirOrderAndTheFirstTabIsTheDefault) {
    // The names are seeded out of alphabetical order so that the by-code and by-name tabs list
    // them differently. The code column expected after the loop, 1 to 4, shows that codes follow
    // the seeding order.
    seed({"Tornillos", "Brocas", "Martillos", "Anclas"});
    ListRun& r = run();
    start(r);
    struct Case {
        int tab;
        int order;
        std::vector<std::string> names;
    };
    // The tab index and the order number differ: tab 0 is order 2 and tab 1 is order 1. The third
    // case returns to tab 0 to check that leaving the name order brings back order 2 and the
    // seeded sequence, not just the order a tab starts with.
    const std::vector<Case> cases = {
        {0, 2, {"Tornillos", "Brocas", "Martillos", "Anclas"}},  // "Por Código": order 2
        {1, 1, {"Anclas", "Brocas", "Martillos", "Tornillos"}},  // "Por Descripción": order 1
        {0, 2, {"Tornillos", "Brocas", "Martillos", "Anclas"}},
    };
    for (const Case& c : cases) {
        chooseTab(r, c.tab);
        EXPECT_EQ(r.list().currentOrder(), c.order) << "tab " << c.tab;
        EXPECT_EQ(column(r, 1), c.names) << "tab " << c.tab;
    }
    EXPECT_EQ(column(r, 0), (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST_F(BrowseTest, StepLocatorStepsThroughRecordsThatStartWithTheLetter) {
    seed({"Motores", "Brocas", "Martillos", "Anclas", "Tuercas", "Mazos"});
    ListRun& r = run();
    start(r);
    chooseTab(r, 1);  // by name: Anclas Brocas Martillos Mazos Motores Tuercas
    struct Case {
        char typed;
        const char* selected;
    };
    // Repeated presses of one letter walk through its matches in name order: three 'm' presses
    // give Martillos, then Mazos, then Motores. A different letter jumps straight to its first
    // match, whatever row was current.
    const std::vector<Case> cases = {
        {'m', "Martillos"}, {'m', "Mazos"}, {'m', "Motores"}, {'b', "Brocas"}, {'t', "Tuercas"}, {'a', "Anclas"},
    };
    for (const Case& c : cases) {
        typeChar(r, c.typed);
        EXPECT_EQ(selectedName(r), c.selected) << "typed " << c.typed;
    }
    // By code a digit positions on the first code at or after its value.
    chooseTab(r, 0);
    // Seeded as Motores, Brocas, Martillos, Anclas, Anclas holds code 4, so typing '4' on the code
    // tab lands on it.
    typeChar(r, '4');
    EXPECT_EQ(selectedName(r), "Anclas");
}

TEST_F(BrowseTest, EntryLocatorTakesTheTypedTextAndRepositionsWhenAccepted) {
    seed({"Motores", "Brocas", "Martillos", "Anclas", "Tuercas", "Mazos"});
    // The same id, 40, names the order's entry locator and the entry control that prepare adds to
    // the window before the list starts.
    StandardBrowseSetup setup = categorySpec();
    setup.list.orders[0].locator = LocatorKind::Entry;
    setup.list.orders[0].locatorEntry = 40;
    setup.prepare = [](BrowseController&, ui::Window& w) {
        w.add({ControlKind::Entry, 40, "?Locator", {}, QRect(300, 4, 120, 22)});
    };
    ListRun& r = run();
    start(r, setup);
    chooseTab(r, 1);
    // Motores is code 1, the first row on the code tab at start, so it is what stays selected
    // after switching to names.
    EXPECT_EQ(selectedName(r), "Motores") << "a tab change keeps the selected record";
    typeChar(r, 'm');
    auto* entry = r.window->at(40).as<QLineEdit>();
    EXPECT_EQ(entry->text().toStdString(), "M") << "the character went to the entry";
    EXPECT_EQ(selectedName(r), "Motores") << "typing alone does not move the list";
    // Only the Accepted event repositions the list. The text "maz" picks Mazos over Martillos,
    // which shares only its first letter.
    entry->setText(QStringLiteral("maz"));
    r.window->post({EventKind::Accepted, 40});
    settle();
    EXPECT_EQ(selectedName(r), "Mazos");
    // A tab change blanks the entry.
    chooseTab(r, 0);
    chooseTab(r, 1);
    EXPECT_TRUE(entry->text().isEmpty());
}

TEST_F(BrowseTest, HeaderSortIsClearedByATabSwitch) {
    seed({"Tornillos", "Brocas", "Martillos", "Anclas"});
    ListRun& r = run();
    start(r);
    // Each click on the same header flips direction, and the header sort overrides the tab's order
    // while it is active.
    clickHeader(r, 1);  // by name, ascending
    EXPECT_TRUE(r.list().headerSort().active());
    EXPECT_EQ(column(r, 1), (std::vector<std::string>{"Anclas", "Brocas", "Martillos", "Tornillos"}));
    clickHeader(r, 1);  // again: descending
    EXPECT_EQ(column(r, 1), (std::vector<std::string>{"Tornillos", "Martillos", "Brocas", "Anclas"}));
    // The tab switch drops the descending header sort. The rows fall back to tab 1's own name
    // order, which happens to match the earlier ascending header sort.
    chooseTab(r, 1);
    EXPECT_FALSE(r.list().headerSort().active());
    EXPECT_EQ(column(r, 1), (std::vector<std::string>{"Anclas", "Brocas", "Martillos", "Tornillos"}));
    // Two clicks give descending codes under tab 1. Going back to tab 0 must clear that as well
    // and show ascending codes again.
    clickHeader(r, 0);
    clickHeader(r, 0);  // by code, descending
    EXPECT_EQ(column(r, 0), (std::vector<std::string>{"4", "3", "2", "1"}));
    chooseTab(r, 0);
    EXPECT_FALSE(r.list().headerSort().active());
    EXPECT_EQ(column(r, 0), (std::vector<std::string>{"1", "2", "3", "4"}));
}

// ---------------------------------------------------------------- page and stripes

TEST_F(BrowseTest, PageHoldsOnlyVisibleRowsAndStripesStayOnScreenRows) {
    // names(40) yields "Categoria 01" to "Categoria 40" with codes 1 to 40, as the cases below
    // expect.
    seed(names(40));
    ListRun& r = run();
    start(r);
    // The page size is read from the list rather than fixed. It must be at least 3 and below 40 so
    // that the single-row scroll and PageDown both have room to move.
    const int n = r.list().pageSize();
    ASSERT_GE(n, 3);
    ASSERT_LT(n, 40);
    EXPECT_EQ(r.table()->rowCount(), n) << "only the visible page is read";
    // A screen row counts as striped when column 0 carries the stripe colour and column 1 has any
    // brush. The check below expects even screen rows striped after a scroll, so stripes follow
    // screen position, not the record.
    auto striped = [&](int row) {
        return r.table()->item(row, 0)->background().color() == ui::fromBgr(ui::colors::kListStripe) &&
               r.table()->item(row, 1)->background().style() != Qt::NoBrush;
    };
    // n - 1 Down presses move the selection to the last visible row without scrolling. One more
    // press shifts the page by a single row: with n = 10 the rows then hold codes 2 to 11.
    for (int i = 0; i < n - 1; ++i) key(r, Qt::Key_Down);
    EXPECT_EQ(r.table()->currentRow(), n - 1);
    EXPECT_EQ(r.table()->item(0, 0)->text(), "1");
    key(r, Qt::Key_Down);  // scrolls by one row
    EXPECT_EQ(r.table()->item(0, 0)->text(), "2");
    EXPECT_EQ(r.table()->item(n - 1, 0)->text().toInt(), n + 1);
    for (int row = 0; row < n; ++row)
        EXPECT_EQ(striped(row), row % 2 == 0) << "screen row " << row << " after scrolling one row";
    struct Case {
        Qt::Key key;
        int firstCode;
        std::string selected;
    };
    // End shows the last page, whose first code is 40 - n + 1 (31 when n is 10). PageDown from the
    // top starts the page at code n + 1. An empty name means the selection is not checked for that
    // key.
    const std::vector<Case> cases = {
        {Qt::Key_End, 40 - n + 1, "Categoria 40"},
        {Qt::Key_Home, 1, "Categoria 01"},
        {Qt::Key_PageDown, n + 1, ""},
        {Qt::Key_PageUp, 1, ""},
        {Qt::Key_Up, 1, "Categoria 01"},  // at the top nothing moves
    };
    for (const Case& c : cases) {
        key(r, c.key);
        EXPECT_EQ(r.table()->item(0, 0)->text().toInt(), c.firstCode) << "key " << c.key;
        if (!c.selected.empty()) {
            EXPECT_EQ(selectedName(r), c.selected) << "key " << c.key;
        }
        // Every move reads exactly one page, never more rows than fit.
        EXPECT_EQ(r.table()->rowCount(), n);
    }
}

TEST_F(BrowseTest, ThumbFollowsTheSelectionAndRepositionsWhenDragged) {
    seed(names(40));
    ListRun& r = run();
    start(r);
    QScrollBar* bar = r.list().thumb();
    ASSERT_NE(bar, nullptr);
    // The thumb spans 0 to list::kThumbRange: the first record puts it at 0, and End puts it at
    // the top of the range.
    EXPECT_EQ(bar->value(), 0);
    key(r, Qt::Key_End);
    EXPECT_EQ(bar->value(), list::kThumbRange);
    // Dragged to the middle: the list goes to about the middle code.
    r.window->post([&] {
        // The drag is posted as a User event on the list control: key carries kTagThumb, row
        // carries the slider action, and value carries the position. Half the range should bring
        // the list to the middle of the 40 codes.
        ui::WindowEvent e{EventKind::User, kBrowseList};
        e.key = BrowseList::kTagThumb;
        e.row = QAbstractSlider::SliderMove;
        e.value = list::kThumbRange / 2;
        return e;
    }());
    settle();
    const int first = r.table()->item(0, 0)->text().toInt();
    // Any first code from 15 to 25 is accepted, not exactly 20.
    EXPECT_GE(first, 15);
    EXPECT_LE(first, 25);
}

TEST_F(BrowseTest, EmptyListDisablesRowButtonsButInsertStillWorks) {
    ListRun& r = run();
    start(r);
    EXPECT_EQ(r.table()->rowCount(), 0);
    struct Case {
        int control;
        bool enabled;
    };
    // With no records, only the controls that need no current row, Insert and Close, stay enabled.
    for (const Case& c : std::vector<Case>{{kBrowseInsert, true},
                                           {kBrowseChange, false},
                                           {kBrowseDelete, false},
                                           {kBrowseView, false},
                                           {kBrowseClose, true}})
        EXPECT_EQ(enabled(r, c.control), c.enabled) << "control " << c.control;
    // The Insert key reaches the same insert request as the button, so the log's last request is
    // kInsert.
    key(r, Qt::Key_Insert);
    ASSERT_NE(form(), nullptr) << "Insert opens the form";
    EXPECT_EQ(log.requests.back(), kInsert);
    QTest::keyClicks(log.window->at(kFormName).as<QLineEdit>(), "Brocas");
    formClick(kFormOk);
    EXPECT_EQ(column(r, 1), (std::vector<std::string>{"Brocas"}));
    // Once the form saves a record, the row buttons turn back on without restarting the list.
    EXPECT_TRUE(enabled(r, kBrowseChange));
    EXPECT_TRUE(enabled(r, kBrowseDelete));
    EXPECT_TRUE(enabled(r, kBrowseView));
}

// ---------------------------------------------------------------- two lists

TEST_F(BrowseTest, LineListFollowsTheHeaderSelection) {
    const std::vector<long long> cats = seed({"Anclas", "Brocas"});
    // The articles are inserted from inside onThread. Categoria values 1 and 2 match the codes of
    // Anclas and Brocas, the first two seeded categories.
    onThread([&] {
        data::TableGateway& g = data::tables().ArticuloTableGateway();
        const data::TableDecl& d = data::decl(TableId::Articulo);
        const char* items[][2] = {
            {"Ancla 1", "1"}, {"Broca 1", "2"}, {"Ancla 2", "1"}, {"Broca 2", "2"}, {"Broca 3", "2"}};
        for (auto& it : items) {
            ASSERT_EQ(g.PrepareNewRecord(), data::kDone);
            g.BUFFER.set(d.fieldIndex("ART:Descripcion"), Value(it[0]));
            g.BUFFER.set(d.fieldIndex("ART:categoria"), Value(std::stoi(it[1])));
            ASSERT_EQ(g.InsertRecord(), data::kDone);
        }
    });
    StandardBrowseSetup setup = categorySpec();
    // The taller window leaves room for the second list, placed at y 340 below the first.
    setup.size = QSize(560, 520);
    BrowseList* lines = nullptr;
    // Control 50 holds a list over Articulo, keyed by category and ranged by the CatArticulos
    // header. AddDependent ties it to list 0, so its rows change with the header selection.
    setup.prepare = [&lines](BrowseController& c, ui::Window& w) {
        w.add({ControlKind::List, 50, "?BROWSE:2", {}, QRect(12, 340, 500, 120)});
        BrowseListSetup ls;
        ls.listControl = 50;
        ls.primary = TableId::Articulo;
        ls.format = "200L(2)|M*~Descripción~@s70@";
        ls.columns = {{"ART:Descripcion"}};
        BrowseOrderSetup o("ART:KeyCategoria", ScrollStepKind::Integer, "ART:categoria");
        o.rangeHeader = TableId::CatArticulos;
        ls.orders = {o};
        ls.findColumns = "Descripción|@s70|ART:Descripcion|";
        lines = &c.AddList(ls);
        c.List(0).AddDependent(*lines);
    };
    ListRun& r = run();
    start(r, setup);
    ASSERT_NE(lines, nullptr);
    // The names are sorted because only which lines show is checked, not their order within a
    // category.
    auto lineNames = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < lines->table()->rowCount(); ++i)
            out.push_back(lines->table()->item(i, 0)->text().toStdString());
        std::sort(out.begin(), out.end());
        return out;
    };
    // At start Anclas, code 1, is selected, so only its two lines show. One Down selects Brocas
    // and shows its three.
    EXPECT_EQ(lineNames(), (std::vector<std::string>{"Ancla 1", "Ancla 2"}));
    key(r, Qt::Key_Down);
    EXPECT_EQ(lineNames(), (std::vector<std::string>{"Broca 1", "Broca 2", "Broca 3"}));
    (void)cats;
}

// ---------------------------------------------------------------- the list format and the popup

TEST_F(BrowseTest, ColumnsFollowTheListFormat) {
    seed({"Anclas"});
    StandardBrowseSetup setup = categorySpec();
    // A fixed-width first column (wide enough for the largest code its field
    // holds), a resizable second one under a group header.
    setup.list.format = "70R(3)~Código~@n_4@[80L(1)|M*~Descripcion~@s40@](90)|M~Grupo~";
    // The format asks for 70 on the first column, yet the case below expects 105 on screen, so
    // widths are checked in pixels rather than format units.
    ListRun& r = run();
    start(r, setup);
    QTableWidget* t = r.table();
    ASSERT_EQ(t->columnCount(), 2);
    QHeaderView* h = t->horizontalHeader();
    struct Case {
        int column;
        QString header;
        QHeaderView::ResizeMode mode;
        Qt::Alignment align;
        int width;
        bool striped;
    };
    // The group header "(90)" puts "Grupo" on a line above the column's own "Descripcion".
    const std::vector<Case> cases = {
        {0, QStringLiteral("Código"), QHeaderView::Fixed, Qt::AlignRight | Qt::AlignVCenter, 105, false},
        {1, QStringLiteral("Grupo\nDescripcion"), QHeaderView::Interactive, Qt::AlignLeft | Qt::AlignVCenter, 120,
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t->horizontalHeaderItem(c.column)->text(), c.header) << c.column;
        EXPECT_EQ(h->sectionResizeMode(c.column), c.mode) << c.column;
        EXPECT_EQ(Qt::Alignment(t->item(0, c.column)->textAlignment()), c.align) << c.column;
        // Only a column that is not last is checked exactly. The last one is only required to be
        // at least its width because it stretches to the list's edge.
        if (c.column + 1 < t->columnCount())
            EXPECT_EQ(h->sectionSize(c.column), c.width) << c.column;
        else
            EXPECT_GE(h->sectionSize(c.column), c.width) << "the last one runs to the edge";
        EXPECT_EQ(t->item(0, c.column)->background().style() != Qt::NoBrush, c.striped)
            << c.column << ": only \"*\" columns carry colours";
    }
    // Column 0 is right-aligned and column 1 left-aligned, following R and L in the format.
    EXPECT_EQ(t->item(0, 0)->text(), "1") << "the picture n_4 shows the code";
}

TEST_F(BrowseTest, TheLastColumnRunsToTheListsRightEdge) {
    // "Descripcion" is 80 units wide in the format; a long name must not be
    // cut off while the rest of the list stands empty beside it.
    seed({"Herramientas electricas de mano y banco"});
    // This uses categorySpec's own format, not the one from the previous test, so its first column
    // is 120 wide.
    ListRun& r = run();
    start(r);
    QTableWidget* t = r.table();
    QHeaderView* h = t->horizontalHeader();
    EXPECT_EQ(h->sectionSize(0), 120) << "the other columns keep their widths";
    // The last column ends exactly at the viewport's right edge and is at least as wide as the
    // long name's text.
    EXPECT_EQ(h->sectionPosition(1) + h->sectionSize(1), t->viewport()->width());
    EXPECT_GE(h->sectionSize(1), t->fontMetrics().horizontalAdvance(t->item(0, 1)->text()));
}

TEST_F(BrowseTest, BadListFormatIsReportedAndTheListStillOpens) {
    seed({"Anclas"});
    StandardBrowseSetup setup = categorySpec();
    // Compared with the good format "@n_4@", this one leaves the final picture without its closing
    // "@".
    setup.list.format = "80R(1)|M*~Código~@n_4";
    ListRun& r = run();
    start(r, setup);
    // The list still starts (done stays false), and at least one shown message mentions "Formato
    // de lista".
    ASSERT_FALSE(r.done);
    ASSERT_GE(presenter.count(), 1u);
    EXPECT_NE(presenter.shown().front().box.text.find("Formato de lista"), std::string::npos);
}

TEST_F(BrowseTest, PopupMenuOffersTheBoundActions) {
    seed({"Anclas", "Brocas"});
    ListRun& r = run();
    start(r);
    // The right click lands on row 1, not on the current row 0, to show that the click moves the
    // selection before the menu opens.
    const QRect rect = r.table()->visualRect(r.table()->model()->index(1, 0));
    QTest::mouseClick(r.table()->viewport(), Qt::RightButton, {}, rect.center());
    QMenu* menu = nullptr;
    // The lambda keeps the last QMenu found among the open dialogs; returning true ends runFor's
    // wait.
    runFor([&menu] {
        for (QWidget* w : ui::openDialogs())
            if (auto* m = qobject_cast<QMenu*>(w)) menu = m;
        return menu != nullptr;
    });
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(selectedName(r), "Brocas") << "the right button selects the row first";
    QStringList items;
    QAction* change = nullptr;
    // Separators are skipped so that only the four bound actions are compared; "&" marks each
    // accelerator.
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        items << a->text();
        if (a->text() == QStringLiteral("&Cambiar")) change = a;
    }
    EXPECT_EQ(items, (QStringList{"&Agregar", "&Cambiar", "&Borrar", "&Ver"}));
    ASSERT_NE(change, nullptr);
    // Cambiar acts on the row the right click selected, so the change form logs kChange with
    // Brocas.
    change->trigger();
    menu->hide();
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(log.requests.back(), kChange);
    EXPECT_EQ(log.names.back(), "Brocas");
    // Cancelling closes the form without saving.
    formClick(kFormCancel);
}

}  // namespace
}  // namespace tv::app
