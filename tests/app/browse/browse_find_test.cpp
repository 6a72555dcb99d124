// The list's search keys: F3 finds, F6 finds the next, F4 filters.
#include "tests/app/browse/browse_fixture.h"

namespace tv::app {
namespace {

using namespace browse_test;

// ---------------------------------------------------------------- find: F3, F6, F4

ui::Window* findWindow() {
    ui::Window* found = nullptr;
    runFor([&found] {
        for (ui::Window* w : ui::Window::openWindows())
            if (w->caption() == QStringLiteral("Buscar:")) found = w;
        return found != nullptr;
    });
    settle();
    return found;
}

// Answers the find window: the column by its row, the value, then a button.
void answerFind(int columnRow, const QString& value, int button) {
    ui::Window* w = findWindow();
    ASSERT_NE(w, nullptr) << "the find window opened";
    if (columnRow >= 0) w->at(kVsfColumns).as<QTableWidget>()->setCurrentCell(columnRow, 0);
    if (!value.isNull()) {
        auto* e = w->at(kVsfValue).as<QLineEdit>();
        e->clear();
        QTest::keyClicks(e, value);
    }
    settle();
    QTest::mouseClick(w->at(button).as<QPushButton>(), Qt::LeftButton);
    settle();
}

TEST_F(BrowseTest, FindNextAndFilter) {
    seed({"Tornillo", "MOTOR", "Broca", "factor", "Tuerca", "Rotor grande"});
    ListRun& r = run();
    start(r);
    // F3 "tor" in Descripcion, "&Encontrar": from the top, contains, any case.
    QTest::keyClick(r.table(), Qt::Key_F3);
    answerFind(1, QStringLiteral("tor"), kVsfFind);
    EXPECT_EQ(selectedName(r), "Tornillo");
    EXPECT_EQ(r.list().search().expression(), "MATCH(car:Descripcion,'*tor*',17)");
    struct Step {
        const char* selected;
        const char* message;  // "" none
    };
    const std::vector<Step> steps = {
        {"MOTOR", ""},
        {"factor", ""},
        {"Rotor grande", ""},
        {"Rotor grande", "No se encontraron más coincidencias."},  // never wraps
    };
    for (const Step& s : steps) {
        presenter.clear();
        key(r, Qt::Key_F6);
        EXPECT_EQ(selectedName(r), s.selected);
        if (*s.message == 0) {
            EXPECT_TRUE(presenter.empty());
        } else {
            ASSERT_EQ(presenter.count(), 1u);
            EXPECT_EQ(presenter.last().text, s.message);
            EXPECT_EQ(presenter.last().caption, "Búsqueda");
            EXPECT_EQ(presenter.last().icon, MessageBox::Icon::Information);
        }
    }
    // F3 "&Siguiente" starts after the selected row; the window shows the last criterion.
    key(r, Qt::Key_Home);
    QTest::keyClick(r.table(), Qt::Key_F3);
    {
        ui::Window* w = findWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->at(kVsfValue).text(), QStringLiteral("tor"));
        EXPECT_EQ(w->at(kVsfColumns).as<QTableWidget>()->currentRow(), 1);
    }
    answerFind(-1, QString(), kVsfFindNext);
    EXPECT_EQ(selectedName(r), "MOTOR");

    // F4 filters at once; F4 with "Cancelar" shows every record again.
    QTest::keyClick(r.table(), Qt::Key_F4);
    answerFind(1, QStringLiteral("tor"), kVsfFind);
    EXPECT_EQ(column(r, 1), (std::vector<std::string>{"Tornillo", "MOTOR", "factor", "Rotor grande"}));
    QTest::keyClick(r.table(), Qt::Key_F4);
    answerFind(-1, QString(), kVsfCancel);
    EXPECT_EQ(r.table()->rowCount(), 6);

    // F3 then "Cancelar": no criterion.
    presenter.clear();
    QTest::keyClick(r.table(), Qt::Key_F3);
    answerFind(-1, QString(), kVsfCancel);
    ASSERT_EQ(presenter.count(), 1u);
    EXPECT_EQ(presenter.last().text, "No search criteria specified.");
    EXPECT_EQ(presenter.last().caption, "Error");
}

TEST_F(BrowseTest, FindOnANumberColumnMatchesTheWholeValue) {
    seed(names(13));
    ListRun& r = run();
    start(r);
    QTest::keyClick(r.table(), Qt::Key_F3);
    answerFind(0, QStringLiteral("12"), kVsfFind);
    EXPECT_EQ(selectedName(r), "Categoria 12");
    presenter.clear();
    key(r, Qt::Key_F6);
    EXPECT_EQ(presenter.count(), 1u) << "1 and 112 would not match 12";
    // On an empty filter result F3 reports nothing more.
}

TEST_F(BrowseTest, FindWindowWithoutAColumnAsksForOne) {
    seed({"Anclas"});
    ListRun& r = run();
    start(r);
    QTest::keyClick(r.table(), Qt::Key_F3);
    ui::Window* w = findWindow();
    ASSERT_NE(w, nullptr);
    w->at(kVsfColumns).as<QTableWidget>()->setCurrentCell(-1, -1);
    settle();
    presenter.clear();
    QTest::mouseClick(w->at(kVsfFind).as<QPushButton>(), Qt::LeftButton);
    settle();
    ASSERT_EQ(presenter.count(), 1u);
    EXPECT_EQ(presenter.last().text, "Select a field first.");
    EXPECT_NE(findWindow(), nullptr) << "the find window stays open";
    answerFind(-1, QString(), kVsfCancel);
}

// A second start of a list that is open elsewhere opens nothing and ends
// cleanly (its lists never set up their views).
TEST_F(BrowseTest, AListOpenElsewhereEndsWithoutOpening) {
    AddRunningProcedure("BrowseCatTest", 999);
    ListRun& r = run();
    start(r);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.response, kCancelled);
    RemoveRunningProcedure("BrowseCatTest");
}

TEST_F(BrowseTest, RefusedFindWindowLeavesSearchAndFilterUntouched) {
    seed({"Tornillo", "MOTOR", "Broca"});
    ListRun& r = run();
    start(r);
    QTest::keyClick(r.table(), Qt::Key_F4);
    answerFind(1, QStringLiteral("o"), kVsfFind);
    ASSERT_EQ(r.table()->rowCount(), 3);
    QTest::keyClick(r.table(), Qt::Key_F4);
    answerFind(1, QStringLiteral("tor"), kVsfFind);
    ASSERT_EQ(r.table()->rowCount(), 2);
    const std::string expression = r.list().search().expression();
    AddRunningProcedure("vsFind", 999);  // open on another thread
    presenter.clear();
    key(r, Qt::Key_F4);
    EXPECT_EQ(r.table()->rowCount(), 2) << "the filter stays";
    EXPECT_EQ(r.list().search().filterText(), expression);
    key(r, Qt::Key_F3);
    EXPECT_EQ(r.list().search().expression(), expression);
    EXPECT_TRUE(presenter.empty());
    RemoveRunningProcedure("vsFind");
}

TEST_F(BrowseTest, FindsAValueWithASingleQuote) {
    seed({"Llave 1/2", "Llave 3/4'", "Llave 3/4"});
    ListRun& r = run();
    start(r);
    QTest::keyClick(r.table(), Qt::Key_F3);
    answerFind(1, QStringLiteral("3/4'"), kVsfFind);
    EXPECT_EQ(selectedName(r), "Llave 3/4'");
    EXPECT_EQ(r.list().search().expression(), "MATCH(car:Descripcion,'*3/4''*',17)");
}

}  // namespace
}  // namespace tv::app
