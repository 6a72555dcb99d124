// Every list window the program registers, opened as the frame opens it
// over a database with a record in every table: at its designed size and
// grown, on every tab, each list shows every column whole (inside the list,
// its heading, every line of it, and what its row holds); so does the window
// each list views its record in ("&Ver", with the lists a form holds) and
// the find window. Over a database without records each list shows its
// headings whole and no row at all.
// Inside a frame, the mouse over each list or button shows its tip in the
// frame's status bar. The windows are found by name, so a list added later
// is checked too.
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include "platform/ui/layout_audit.h"
#include "platform/ui/list_columns.h"
#include "tests/app/lists/list_windows.h"
#include "tests/support/frame_area.h"

namespace tv::app {
namespace {

class ListWindows : public EveryListWindow {
protected:
    // Every visible list of `w` on every tab, and every number it shows, at
    // its present size.
    void expectColumnsWhole(ui::Window& w, const QString& where) {
        std::vector<QTabWidget*> sheets;
        for (const ui::Control* c : w.controls())
            if (auto* s = c->as<QTabWidget>()) sheets.push_back(s);
        auto check = [&](const QString& tab) {
            for (const ui::Control* c : w.controls()) {
                const auto* t = c->as<QTableView>();
                if (t == nullptr || !t->isVisible()) continue;
                ++listsChecked;
                for (const QString& f : ui::columnFaults(*t))
                    ADD_FAILURE() << qPrintable(where) << " \"" << qPrintable(w.caption()) << "\" " << qPrintable(tab)
                                  << " " << c->name() << ": " << qPrintable(f);
            }
        };
        check(QString());
        for (const QString& f : ui::numberDisplayFaults(w))
            ADD_FAILURE() << qPrintable(where) << " \"" << qPrintable(w.caption()) << "\": " << qPrintable(f);
        for (QTabWidget* s : sheets) {
            const int was = s->currentIndex();
            for (int i = 0; i < s->count(); ++i) {
                s->setCurrentIndex(i);
                settle();
                check(QStringLiteral("tab \"") + s->tabText(i) + QStringLiteral("\""));
            }
            s->setCurrentIndex(was);
            settle();
        }
    }

    // At the designed size, then grown by a quarter each way.
    void expectWholeAtSizes(ui::Window& w, const QString& where) {
        expectColumnsWhole(w, where + QStringLiteral(" at its designed size"));
        w.topWidget()->resize(w.designedSize() * 5 / 4);
        settle();
        expectColumnsWhole(w, where + QStringLiteral(" grown"));
        w.topWidget()->resize(w.designedSize());
        settle();
    }

    // F3 on the window's first list: the find window with its columns.
    void expectFindWhole(threads::ThreadNo thread, ui::Window& list, const std::string& name) {
        for (const ui::Control* c : list.controls()) {
            auto* t = c->as<QTableView>();
            if (t == nullptr || !t->isVisible()) continue;
            t->setFocus();
            QTest::keyClick(t, Qt::Key_F3);
            ui::Window* find = formOn(thread, &list);
            if (find == nullptr) return;  // a list without find
            expectColumnsWhole(*find, QString::fromStdString(name + " find"));
            find->post({ui::EventKind::CloseWindow, 0});
            ASSERT_EQ(formOn(thread, find), &list) << name;
            return;
        }
    }

    int listsChecked = 0;
};

TEST_F(ListWindows, EveryColumnShowsWholeAtTheDesignedSizeAndGrown) {
    seedEveryTable();
    const std::vector<std::string> opened =
        forEachListWindow([this](threads::ThreadNo thread, ui::Window& w, const std::string& name) {
            expectWholeAtSizes(w, QString::fromStdString(name));
            forEachViewed(thread, w, name, [this](ui::Window& form, const std::string& viewing) {
                expectWholeAtSizes(form, QString::fromStdString(viewing));
            });
            expectFindWhole(thread, w, name);
        });
    // The lists of every part are among them.
    for (const char* name : {"BrowseArticulo", "BrowseProveedores", "BrowseEntradas", "BrowseSalidas", "BrowseOrdenes",
                             "BrowseFisico", "BrowseConsultaExistencias", "Asistente"})
        EXPECT_NE(std::find(opened.begin(), opened.end(), name), opened.end()) << name;
}

// Every number at the largest its field holds: each list, and the window
// each list views its record in, shows every number whole, however narrow
// the picture it was designed with (the ledger query's 999,999,999.99
// "Entradas", an article number or a folio of 11 digits, a unit's code of
// 2147483647, an order's "% Surtido"), at the designed size and grown; so
// does every number a window shows outside its lists (the order's totals).
TEST_F(ListWindows, TheWidestNumbersShowWholeAtTheDesignedSizeAndGrown) {
    seedEveryTable(true);
    const std::vector<std::string> opened =
        forEachListWindow([this](threads::ThreadNo thread, ui::Window& w, const std::string& name) {
            expectWholeAtSizes(w, QString::fromStdString(name) + QStringLiteral(" with the widest numbers"));
            forEachViewed(thread, w, name, [this](ui::Window& form, const std::string& viewing) {
                expectWholeAtSizes(form, QString::fromStdString(viewing) + QStringLiteral(" with the widest numbers"));
            });
        });
    for (const char* name : {"BrowseConsultaKardex", "BrowseConsultaExistencias", "BrowseOrdenes", "BrowseEntradas"})
        EXPECT_NE(std::find(opened.begin(), opened.end(), name), opened.end()) << name;
}

TEST_F(ListWindows, TheMouseOverAListOrAButtonShowsItsTipInTheFramesStatusBar) {
    seedEveryTable();
    test::FrameArea area(QSize(1240, 700));
    QMainWindow& frame = area.main;
    int shown = 0;
    const std::vector<std::string> opened =
        forEachListWindow([&](threads::ThreadNo, ui::Window& w, const std::string& name) {
            w.topWidget()->move(0, 0);  // whole inside the frame, wherever it opened
            settle();
            for (const ui::Control* c : w.controls()) {
                const bool button = c->as<QPushButton>() != nullptr;
                // A disabled button takes no mouse, so it shows nothing.
                if ((!button && c->as<QTableView>() == nullptr) || c->hidden() || c->disabled() || c->tip().isEmpty())
                    continue;
                // From outside the window, so the mouse enters the control.
                QTest::mouseMove(frame.statusBar(), frame.statusBar()->rect().center());
                settle();
                frame.statusBar()->clearMessage();
                QTest::mouseMove(c->widget(), c->widget()->rect().center());
                settle();
                EXPECT_EQ(frame.statusBar()->currentMessage().toStdString(), c->tip().toStdString())
                    << name << " " << c->name() << " \"" << qPrintable(c->text()) << "\"";
                ++shown;
            }
        });
    EXPECT_GT(shown, 0);
    for (const char* name : {"BrowseEntradas", "BrowseSalidas", "BrowseOrdenes", "BrowseFisico"})
        EXPECT_NE(std::find(opened.begin(), opened.end(), name), opened.end()) << name;
}

// Over a database without records: every list shows its headings whole
// and no row at all, none selected, at the designed size and grown.
TEST_F(ListWindows, WithoutRecordsEveryListShowsItsHeadingsWholeAndNoRow) {
    const std::vector<std::string> opened =
        forEachListWindow([this](threads::ThreadNo, ui::Window& w, const std::string& name) {
            expectWholeAtSizes(w, QString::fromStdString(name) + QStringLiteral(" without records"));
            for (const ui::Control* c : w.controls())
                if (const auto* t = c->as<QTableView>()) {
                    EXPECT_EQ(t->model()->rowCount(), 0) << name << " " << c->name();
                    EXPECT_FALSE(t->selectionModel()->hasSelection()) << name << " " << c->name();
                }
        });
    for (const char* name : {"BrowseEntradas", "BrowseSalidas", "BrowseOrdenes", "BrowseFisico", "BrowseProveedores"})
        EXPECT_NE(std::find(opened.begin(), opened.end(), name), opened.end()) << name;
}

}  // namespace
}  // namespace tv::app
