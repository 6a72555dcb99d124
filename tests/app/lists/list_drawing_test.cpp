// Every list window the program registers, opened in a frame on a real X
// server without a window manager, shows on the screen what its lists hold:
// the headings and every row, as it opens. Each window is painted before its
// thread goes on to fill its lists, and on a server every read of a list
// gives the turn away meanwhile (the station waits for the answer), so the
// frame paints the window while its lists are still being filled, as the
// stations met it. So do the windows the lists view their records in
// ("&Ver"). What the X server shows is read back and compared with what
// each list draws when asked now.
#include <set>

#include <QCursor>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include "platform/ui/layout_audit.h"
#include "tests/app/lists/list_windows.h"
#include "tests/support/frame_area.h"
#include "tests/support/x_display.h"

namespace tv::app {
namespace {

// What the X server shows of `w`, read from its top-level window there.
QImage onScreen(QWidget& w) {
    QWidget* top = w.window();
    const QPoint at = w.mapTo(top, QPoint(0, 0));
    return top->screen()
        ->grabWindow(top->winId(), at.x(), at.y(), w.width(), w.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// What `w` draws when asked now.
QImage drawnNow(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The share of the pixels of `r` that differ between the two pictures.
double differing(const QImage& a, const QImage& b, const QRect& r) {
    const QRect in = r & a.rect() & b.rect();
    if (in.isEmpty()) return 0;
    long long n = 0;
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return static_cast<double>(n) / (static_cast<double>(in.width()) * in.height());
}

class ListDrawing : public EveryListWindow {
protected:
    void SetUp() override {
        EveryListWindow::SetUp();
        if (const std::string why = test::withoutXDisplay(); !why.empty()) GTEST_SKIP() << why;
        // The pointer away from the frame: no tip shows over a list.
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight() - QPoint(4, 4));
        // Each window, as it opens, is painted before its thread goes on
        // to fill its lists: the thread gives the turn away until then.
        // (A window is told of as it opens, then as it closes.)
        previous_ = ui::setLayoutObserver([this](ui::Window& w) {
            if (previous_) previous_(w);
            if (open_.erase(&w) != 0) return;
            open_.insert(&w);
            if (threads::current() != 0) paintBeforeGoingOn(w);
        });
        observing_ = true;
    }
    void TearDown() override {
        if (observing_) ui::setLayoutObserver(previous_);
        EveryListWindow::TearDown();
    }

    // Every visible list of `w`: its heading row and each of its rows on the
    // screen as the list draws them.
    void expectShownAsDrawn(ui::Window& w, const std::string& where) {
        settle();
        for (const ui::Control* c : w.controls()) {
            auto* t = c->as<QTableView>();
            if (t == nullptr || !t->isVisible()) continue;
            ++listsChecked;
            const QImage screen = onScreen(*t);
            const QImage drawn = drawnNow(*t);
            ASSERT_EQ(screen.size(), drawn.size()) << where << " " << c->name();
            const QString name = QString::fromStdString(where + " \"") + w.caption() + QStringLiteral("\" ") +
                                 QString::fromStdString(c->name());
            QHeaderView* h = t->horizontalHeader();
            if (h->isVisible()) {
                const QRect heading(h->mapTo(t, QPoint(0, 0)), h->size());
                EXPECT_LT(differing(screen, drawn, heading), 0.02)
                    << qPrintable(name) << ": its headings are not on the screen";
            }
            QWidget* v = t->viewport();
            const QRect rows(v->mapTo(t, QPoint(0, 0)), v->size());
            for (int r = 0; r < t->model()->rowCount(); ++r) {
                QRect row = t->visualRect(t->model()->index(r, 0));
                row = QRect(QPoint(rows.left(), rows.top() + row.top()), QSize(rows.width(), row.height())) & rows;
                if (row.isEmpty()) continue;
                ++rowsChecked;
                EXPECT_LT(differing(screen, drawn, row), 0.02)
                    << qPrintable(name) << ": row " << r + 1 << " is not on the screen";
            }
        }
    }

    // The frame where the window manager would put it, and the active
    // window, as a user has it when opening a list from its menu.
    static void showFrame(test::FrameArea& area) {
        area.main.move(0, 0);
        area.main.activateWindow();
        ASSERT_TRUE(runFor([&] { return area.main.isActiveWindow(); })) << "the frame never became active";
        settle();
    }

    int listsChecked = 0;
    int rowsChecked = 0;

private:
    // On the window's thread, as the window opens: gives the turn away
    // until the frame has painted some of the window.
    void paintBeforeGoingOn(ui::Window& w) {
        struct PaintCount : QObject {
            QWidget* window = nullptr;
            int paints = 0;
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Paint && o->isWidgetType() &&
                    (o == window || window->isAncestorOf(static_cast<QWidget*>(o))))
                    ++paints;
                return false;
            }
        } count;
        count.window = w.topWidget();
        qApp->installEventFilter(&count);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (count.paints == 0 && std::chrono::steady_clock::now() < giveUp) threads::yieldNow();
        qApp->removeEventFilter(&count);
        EXPECT_GT(count.paints, 0) << "\"" << qPrintable(w.caption()) << "\" was never painted";
    }

    std::function<void(ui::Window&)> previous_;
    std::set<ui::Window*> open_;
    bool observing_ = false;
};

TEST_F(ListDrawing, EveryListShowsItsHeadingsAndRowsOnTheScreenAsItOpens) {
    seedEveryTable();
    test::FrameArea area(QSize(1240, 700));
    showFrame(area);
    const std::vector<std::string> opened =
        forEachListWindow([this](threads::ThreadNo thread, ui::Window& w, const std::string& name) {
            expectShownAsDrawn(w, name);
            forEachViewed(thread, w, name,
                          [this](ui::Window& form, const std::string& viewing) { expectShownAsDrawn(form, viewing); });
        });
    for (const char* name : {"BrowseConsultaKardex", "BrowseEntradas", "BrowseArticulo", "BrowseOrdenes"})
        EXPECT_NE(std::find(opened.begin(), opened.end(), name), opened.end()) << name;
    EXPECT_GT(rowsChecked, listsChecked / 2);
}

// Over a database without records: each list shows its headings as it opens.
TEST_F(ListDrawing, AnEmptyListShowsItsHeadingsOnTheScreenAsItOpens) {
    test::FrameArea area(QSize(1240, 700));
    showFrame(area);
    const std::vector<std::string> opened = forEachListWindow(
        [this](threads::ThreadNo, ui::Window& w, const std::string& name) { expectShownAsDrawn(w, name); });
    EXPECT_NE(std::find(opened.begin(), opened.end(), "BrowseEntradas"), opened.end());
    EXPECT_EQ(rowsChecked, 0);
    EXPECT_GT(listsChecked, 0);
}

}  // namespace
}  // namespace tv::app
