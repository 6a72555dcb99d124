// The stock query and the ledger query as a user drives them: what each
// row shows, paging and locating, a find on a computed column, the view of
// an article (after which the query closes) and the print button.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableWidget>

#include "app/browse/vs_find.h"
#include "app/frame/procedures.h"
#include "app/globals.h"
#include "catalog/articles/articles.h"
#include "platform/ui/colors.h"
#include "platform/ui/list_columns.h"
#include "reports/kardex/kardex.h"
#include "reports/stock/stock.h"
#include "reports/template/article_query.h"
#include "tests/reports/report_ui.h"

namespace tv::reports {
namespace {

using test::runFor;
using test::settle;
using test_support::Art;

// Drives the stock and ledger queries through ReportWindowFixture. list_ is the query window, and
// each test closes it and then waits on done_ before going on.
class Queries : public test_support::ReportWindowFixture {
protected:
    void SetUp() override {
        ReportWindowFixture::SetUp();
        // Unit 1 is the only unit, so articles with unit 1 show PIEZA and the unit 9 used below
        // shows an empty cell.
        addUnits({{1, "PIEZA"}});
        // The two filter procedures are registered under these names before any query starts; the
        // print-button test expects their windows to open.
        app::RegisterProcedure("FiltroReporteExistencia", FiltroReporteExistencia);
        app::RegisterProcedure("FiltroReporteKardex", FiltroReporteKardex);
    }
    void TearDown() override {
        // Filter windows the print buttons started.
        for (ui::Window* w : ui::Window::openWindows())
            if (w != list_) w->post({ui::EventKind::CloseWindow, 0});
        // Waits until at most the query window is left, so no filter window outlives the fixture's
        // own teardown.
        runFor([] { return ui::Window::openWindows().size() <= 1; });
        ReportWindowFixture::TearDown();
    }
    QTableWidget* grid(int control) const { return list_->at(control).as<QTableWidget>(); }
    // The texts of every column of row r, read from the grid as shown; each cell is expected to
    // have an item.
    std::vector<std::string> row(int control, int r) const {
        std::vector<std::string> out;
        QTableWidget* t = grid(control);
        for (int c = 0; c < t->columnCount(); ++c) out.push_back(t->item(r, c)->text().toStdString());
        return out;
    }
    std::string cell(int control, int r, int c) const { return grid(control)->item(r, c)->text().toStdString(); }
    std::string selectedCell(int control, int c) const {
        const int r = grid(control)->currentRow();
        return r < 0 ? "<none>" : cell(control, r, c);
    }
    // Clicks the key on the grid and then lets events settle, so the query has answered the key
    // before the next check.
    void key(int control, Qt::Key k) {
        QTest::keyClick(grid(control), k);
        settle();
    }
    // Polls the open windows until one with this caption is open, keeping the last match. It
    // returns nullptr if none appears while runFor waits.
    ui::Window* windowNamed(const QString& caption) {
        ui::Window* found = nullptr;
        runFor([&] {
            for (ui::Window* w : ui::Window::openWindows())
                if (w->caption() == caption && w->isOpen()) found = w;
            return found != nullptr;
        });
        settle();
        return found;
    }
};

TEST_F(Queries, StockQueryShowsTheStockAndItsDistanceToEachLevel) {
    // The first three quantities give the stock: 10 + 5 − 3 = 12 for article 10 and 0 + 1 − 6 = −5
    // for article 20. The last three are the levels, and each difference is stock minus level, so
    // for article 10 it is 12 − 20 = −8, 12 − 4 = 8 and 12 − 12 = 0.
    addArticles({{10, "Tornillo", 1, 0, 0, "10", "5", "3", "0", "0", "0", "20", "4", "12"},
                 {20, "Clavo", 9, 0, 0, "0", "1", "6", "0", "0", "0", "2", "1", "1"}});
    start(BrowseConsultaExistencias);
    EXPECT_EQ(list_->caption(), QString::fromUtf8("Existencias de almacén"));
    EXPECT_EQ(row(kQueryList, 0), (std::vector<std::string>{"10", "Tornillo", "PIEZA", "12.00", "20.00", "-8.00",
                                                            "4.00", "8.00", "12.00", "0.00"}));
    // Below every level; the unit code matches no unit.
    EXPECT_EQ(row(kQueryList, 1), (std::vector<std::string>{"20", "Clavo", "", "-5.00", "2.00", "-7.00", "1.00",
                                                            "-6.00", "1.00", "-6.00"}));
    // The group heading stands once, over the first column of its group.
    EXPECT_EQ(grid(kQueryList)->horizontalHeaderItem(4)->text(), QString::fromUtf8("Stocl Máximo\nStock"));
    // Heading and title are split by a newline; the group's second column has an empty first line.
    EXPECT_EQ(grid(kQueryList)->horizontalHeaderItem(5)->text(), QStringLiteral("\nDiferencia"));
    // The stock query's rows carry no background brush, unlike the striped ledger query.
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(grid(kQueryList)->item(r, 1)->background().style(), Qt::NoBrush) << "no stripes, row " << r;
    EXPECT_FALSE(list_->at(kQueryPrint).hidden());
    // The second tab orders by description, so Clavo comes before Tornillo there.
    chooseTab(1);
    EXPECT_TRUE(list_->at(kQueryPrint).hidden()) << "the print button belongs to the first tab";
    EXPECT_EQ(cell(kQueryList, 0, 1), "Clavo") << "by description";
    chooseTab(0);
    EXPECT_FALSE(list_->at(kQueryPrint).hidden());
    list_->post({ui::EventKind::CloseWindow, 0});
    ASSERT_TRUE(runFor([this] { return done_; }));
}

// What the query works out shows whole however wide the articles' fields
// make it: a stock of 0 under a maximum of 999,999,999.99 (the difference
// one character wider than the designed picture), and the widest stock and
// differences the fields can give, at the designed size and maximised.
TEST_F(Queries, StockQueryShowsEveryStockAndDifferenceWholeThatTheFieldsGive) {
    // For article 20 the stock is −999,999,999.99 − 999,999,999.99 − 999,999,999.99 =
    // −2,999,999,999.97, and against the maximum it is −3,999,999,999.96. Both are wider than any
    // one field holds.
    addArticles(
        {{10, "Tornillo", 1, 0, 0, "0", "0", "0", "0", "0", "0", "999999999.99", "999999999.99", "999999999.99"},
         {20, "Clavo", 1, 0, 0, "-999999999.99", "-999999999.99", "999999999.99", "0", "0", "0", "999999999.99",
          "-999999999.99", "0"}});
    start(BrowseConsultaExistencias);
    EXPECT_EQ(row(kQueryList, 0),
              (std::vector<std::string>{"10", "Tornillo", "PIEZA", "0.00", "999,999,999.99", "-999,999,999.99",
                                        "999,999,999.99", "-999,999,999.99", "999,999,999.99", "-999,999,999.99"}));
    EXPECT_EQ(row(kQueryList, 1), (std::vector<std::string>{"20", "Clavo", "PIEZA", "-2,999,999,999.97",
                                                            "999,999,999.99", "-3,999,999,999.96", "-999,999,999.99",
                                                            "-1,999,999,999.98", "0.00", "-2,999,999,999.97"}));
    // Checked first at the designed size, then maximised. Any text columnFaults returns counts as
    // a failure, and cellNeed is the width a cell's text needs.
    for (const bool maximised : {false, true}) {
        if (maximised) list_->topWidget()->showMaximized();
        settle();
        for (const QString& fault : ui::columnFaults(*grid(kQueryList)))
            ADD_FAILURE() << maximised << ": " << qPrintable(fault);
        QTableWidget* t = grid(kQueryList);
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c)
                EXPECT_LE(ui::cellNeed(*t, r, c), t->columnWidth(c))
                    << maximised << ": \"" << cell(kQueryList, r, c) << "\" in column " << c;
    }
    list_->post({ui::EventKind::CloseWindow, 0});
    ASSERT_TRUE(runFor([this] { return done_; }));
}

TEST_F(Queries, StockQueryPagesLocatesAndFindsOnTheComputedStock) {
    std::vector<Art> many;
    std::vector<std::string> numbers;
    for (int i = 1; i <= 150; ++i) numbers.push_back(std::to_string(i));
    // Zero-padded descriptions keep description order the same as number order, and each article's
    // stock is its own number i.
    for (int i = 1; i <= 150; ++i)
        many.push_back({i,
                        "Articulo " +
                            std::string(i < 10    ? "00"
                                        : i < 100 ? "0"
                                                  : "") +
                            numbers[i - 1],
                        1, 0, 0, "0", numbers[static_cast<std::size_t>(i - 1)].c_str()});
    // The stock is the number itself, but article 77 has 500 more issued.
    many[76].salidas = "500";
    addArticles(many);
    start(BrowseConsultaExistencias);
    // The grid holds a page of rows, not all 150. End selects 150, and after Home and PageDown the
    // first row shown is no longer article 1.
    EXPECT_EQ(cell(kQueryList, 0, 0), "1");
    key(kQueryList, Qt::Key_End);
    EXPECT_EQ(selectedCell(kQueryList, 0), "150");
    key(kQueryList, Qt::Key_Home);
    key(kQueryList, Qt::Key_PageDown);
    EXPECT_NE(cell(kQueryList, 0, 0), "1") << "a page on";

    // Typing in the number locate field and pressing Return selects article 120.
    type(list_, kQueryLocateNoArt, QStringLiteral("120"));
    QTest::keyClick(list_->at(kQueryLocateNoArt).widget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(selectedCell(kQueryList, 0), "120");
    // Focus goes back to the grid so the keys that follow reach it.
    grid(kQueryList)->setFocus();
    settle();

    // F3 on "Existencia Actual" compares each article's own current stock.
    key(kQueryList, Qt::Key_Home);
    QTest::keyClick(grid(kQueryList), Qt::Key_F3);
    ui::Window* find = windowNamed(QStringLiteral("Buscar:"));
    ASSERT_NE(find, nullptr);
    auto* columns = find->at(app::kVsfColumns).as<QTableWidget>();
    // The find window lists the query's 10 columns, and its row 3 is the computed stock. The value
    // -423 can therefore only match article 77, whose stock is 77 − 500.
    ASSERT_EQ(columns->rowCount(), 10);
    EXPECT_EQ(columns->item(3, 0)->text(), QStringLiteral("Existencia Actual"));
    columns->setCurrentCell(3, 0);
    QTest::keyClicks(find->at(app::kVsfValue).as<QLineEdit>(), QStringLiteral("-423"));
    settle();
    QTest::mouseClick(find->at(app::kVsfFind).as<QPushButton>(), Qt::LeftButton);
    settle();
    EXPECT_EQ(selectedCell(kQueryList, 0), "77");
    EXPECT_TRUE(presenter.empty());
    list_->post({ui::EventKind::CloseWindow, 0});
    ASSERT_TRUE(runFor([this] { return done_; }));
}

// "C&onsultar artículo" shows the article read-only; once its form closes,
// the query closes too.
TEST_F(Queries, ViewingAnArticleEndsTheQuery) {
    addArticles({{10, "Tornillo", 1, 0, 0, "0", "5"}, {20, "Clavo", 1, 0, 0, "0", "7"}});
    // Both queries are run. Down selects the second article, and the view button opens the article
    // form captioned "Consulta" with the description control.
    for (void (*query)() : {BrowseConsultaExistencias, BrowseConsultaKardex}) {
        start(query);
        key(kQueryList, Qt::Key_Down);
        click(list_, kQueryView);
        ui::Window* f = form();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->caption(), QStringLiteral("Consulta"));
        EXPECT_NE(f->control("?ART:Descripcion"), nullptr);
        f->post({ui::EventKind::CloseWindow, 0});
        ASSERT_TRUE(runFor([this] { return done_; })) << "the query closed after the form";
        // Once the form has closed and the query has ended, no procedure is still recorded as
        // running.
        EXPECT_TRUE(app::globals().RunningProcedures.empty());
    }
}

// The print button starts the filter window on a thread of its own; a
// second press brings the open one forward.
TEST_F(Queries, ThePrintButtonStartsTheFilterWindowOnce) {
    addArticles({{10, "Tornillo", 1, 0, 0, "0", "5"}});
    struct Case {
        void (*query)();
        QString filterCaption;
    };
    for (const Case& c : {Case{BrowseConsultaExistencias, QString::fromUtf8("Impresión de existencias")},
                          Case{BrowseConsultaKardex, QString::fromUtf8("Impresión de kardex")}}) {
        start(c.query);
        click(list_, kQueryPrint);
        ui::Window* filter = windowNamed(c.filterCaption);
        ASSERT_NE(filter, nullptr);
        // The filter window must be owned by a thread other than thread_, while the query window
        // still takes input.
        EXPECT_NE(filter->owner(), thread_) << "a thread of its own";
        EXPECT_TRUE(list_->takesInput()) << "the query goes on";
        const std::size_t open = ui::Window::openWindows().size();
        // A second press must leave the count of open windows unchanged.
        click(list_, kQueryPrint);
        settle();
        EXPECT_EQ(ui::Window::openWindows().size(), open);
        filter->post({ui::EventKind::CloseWindow, 0});
        // Only the query window remains once the filter window closes.
        ASSERT_TRUE(runFor([&] { return ui::Window::openWindows().size() == 1; }));
        list_->post({ui::EventKind::CloseWindow, 0});
        ASSERT_TRUE(runFor([this] { return done_; }));
    }
}

TEST_F(Queries, LedgerQueryListsTheRowsOfTheHighlightedArticle) {
    // Article 10 gets 5 in and 3 out (stock 2), and article 20 gets 2 out (stock −2). Article 0
    // has a ledger row but is left out of the number order.
    addArticles(
        {{10, "Tornillo", 1, 0, 0, "0", "5", "3"}, {20, "Clavo", 1, 0, 0, "0", "0", "2"}, {0, "Sin número", 1, 0, 0}});
    addKardex({{10, "01/03/2024", "ENT-1", "COMPRA", "R-1", "5", "0", "5"},
               {20, "02/03/2024", "SAL-4", "CONSUMO", "", "0", "2", "-2"},
               {10, "03/03/2024", "SAL-1", "CONSUMO", "X", "0", "3", "2"},
               {0, "03/03/2024", "SAL-9", "CONSUMO", "", "0", "1", "0"}});
    start(BrowseConsultaKardex);
    EXPECT_EQ(list_->caption(), QString::fromUtf8("Kardex de almacén"));
    EXPECT_EQ(row(kQueryList, 0), (std::vector<std::string>{"10", "Tornillo", "PIEZA", "5.00", "3.00", "2.00"}));
    EXPECT_EQ(grid(kQueryList)->rowCount(), 2) << "article 0 is not in the number order";
    ASSERT_EQ(grid(kQuerySecondList)->rowCount(), 2);
    EXPECT_EQ(row(kQuerySecondList, 0),
              (std::vector<std::string>{"01/03/2024", "ENT-1", "COMPRA", "R-1", "5.00", "0.00", "5.00"}));
    EXPECT_EQ(cell(kQuerySecondList, 1, 1), "SAL-1") << "in the order they were posted";
    // The date is shown whole, never cut to "01/03/2...".
    const QFontMetrics fm(grid(kQuerySecondList)->font());
    // The date column must fit the full date text plus 8 pixels of room.
    EXPECT_GE(grid(kQuerySecondList)->columnWidth(0), fm.horizontalAdvance(QStringLiteral("01/03/2024")) + 8);
    // Moving to article 20 reloads the second list with its one row, and the first list shows its
    // stock of −2.
    key(kQueryList, Qt::Key_Down);
    ASSERT_EQ(grid(kQuerySecondList)->rowCount(), 1);
    EXPECT_EQ(row(kQuerySecondList, 0),
              (std::vector<std::string>{"02/03/2024", "SAL-4", "CONSUMO", "", "0.00", "2.00", "-2.00"}));
    EXPECT_EQ(row(kQueryList, 1)[5], "-2.00");

    // By description article 0 is listed; it has no ledger rows of its own.
    chooseTab(1);
    EXPECT_TRUE(list_->at(kQueryPrint).hidden());
    EXPECT_TRUE(list_->at(kQueryHint).hidden()) << "the hint belongs to the first tab";
    // By description all three articles are listed, article 0 included.
    ASSERT_EQ(grid(kQueryList)->rowCount(), 3);
    type(list_, kQueryLocateDesc, QStringLiteral("sin"));
    QTest::keyClick(list_->at(kQueryLocateDesc).widget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(selectedCell(kQueryList, 1), "Sin número");
    EXPECT_EQ(grid(kQuerySecondList)->rowCount(), 0);
    // Striped, like the other lists.
    chooseTab(0);
    // On the first tab the ledger query's first row carries the stripe color, converted from its
    // BGR value.
    EXPECT_EQ(grid(kQueryList)->item(0, 1)->background().color(), ui::fromBgr(ui::colors::kListStripe));
    list_->post({ui::EventKind::CloseWindow, 0});
    ASSERT_TRUE(runFor([this] { return done_; }));
}

// A ledger row of a receipt with the largest folio its field holds names
// its document whole ("ENT-" and 11 digits), beside an article number of 11
// digits, at the window's designed size.
TEST_F(Queries, LedgerQueryShowsTheDocumentOfTheLargestFolioWhole) {
    const std::string document = "ENT-99999999999";
    addArticles({{99999999999LL, "Tornillo", 1, 0, 0, "0", "999999999.99"}});
    addKardex({{99999999999LL, "28/12/2024", document, "COMPRA", "R-1", "999999999.99", "0", "999999999.99"}});
    start(BrowseConsultaKardex);
    EXPECT_EQ(cell(kQueryList, 0, 0), "99999999999");
    ASSERT_EQ(grid(kQuerySecondList)->rowCount(), 1);
    EXPECT_EQ(cell(kQuerySecondList, 0, 1), document);
    // Each cell of the single row, in both grids, is checked against its column width.
    for (const int control : {kQueryList, kQuerySecondList}) {
        QTableWidget* t = grid(control);
        for (int c = 0; c < t->columnCount(); ++c)
            EXPECT_LE(ui::cellNeed(*t, 0, c), t->columnWidth(c))
                << control << ": " << t->item(0, c)->text().toStdString();
    }
    list_->post({ui::EventKind::CloseWindow, 0});
    ASSERT_TRUE(runFor([this] { return done_; }));
}

// A second start brings the open query forward and opens nothing.
TEST_F(Queries, ASecondStartOpensNoSecondWindow) {
    addArticles({{10, "Tornillo", 1, 0, 0, "0", "5"}});
    for (void (*query)() : {BrowseConsultaExistencias, BrowseConsultaKardex}) {
        start(query);
        const std::size_t open = ui::Window::openWindows().size();
        bool second = false;
        // Runs the query again off the test thread. The call returns (second is set) while the
        // first query stays open and no window is added.
        test::onThread([&] {
            query();
            second = true;
        });
        EXPECT_TRUE(second);
        EXPECT_EQ(ui::Window::openWindows().size(), open);
        EXPECT_FALSE(done_);
        list_->post({ui::EventKind::CloseWindow, 0});
        ASSERT_TRUE(runFor([this] { return done_; }));
    }
}

TEST_F(Queries, AnEmptyCatalogueShowsEmptyLists) {
    // With no articles both lists are empty and the view button is disabled, since there is no
    // article to show.
    start(BrowseConsultaKardex);
    EXPECT_EQ(grid(kQueryList)->rowCount(), 0);
    EXPECT_EQ(grid(kQuerySecondList)->rowCount(), 0);
    EXPECT_TRUE(list_->at(kQueryView).disabled());
    // Esc closes the query as its close box does.
    QTest::keyClick(grid(kQueryList), Qt::Key_Escape);
    ASSERT_TRUE(runFor([this] { return done_; }));
}

}  // namespace
}  // namespace tv::reports
