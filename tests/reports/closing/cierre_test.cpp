// "Cierre de período" as a user meets it: started from the frame's menu, its
// progress while it runs, Cancel, a second start, and a failure.
#include "reports/closing/cierre.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <set>

#include <gtest/gtest.h>

#include "app/frame/main_frame.h"
#include "app/frame/procedures.h"
#include "app/globals.h"
#include "data/transaction.h"
#include "platform/errors/scripted_presenter.h"
#include "platform/threads/logical_thread.h"
#include "tests/reports/closing/closing_fixture.h"
#include "tests/support/fiber_helpers.h"
#include "tests/support/scratch_dir.h"

namespace tv::reports::test {
namespace {

using tv::test::runFor;
using tv::test::settle;

// What the progress bar showed each time it was painted: its range and value.
struct PaintSpy : QObject {
    std::vector<std::pair<int, int>> shown;  // maximum, value
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            auto* bar = static_cast<QProgressBar*>(o);
            shown.emplace_back(bar->maximum(), bar->value());
        }
        return false;
    }
};

// Each test gets a scratch folder as working directory and database, a scripted presenter in
// scope, the closing procedures registered and a Login stub. TearDown undoes all of it so the next
// test starts from nothing.
class CierreTest : public ::testing::Test {
protected:
    // The database path is set before anything can open a connection, and the presenter scope
    // exists before any registered procedure can show a message.
    void SetUp() override {
        storage::setDatabasePath(dir.file("talvor.db"));
        scope_.emplace(presenter);
        RegisterClosingProcedures();
        app::RegisterProcedure("Login", [] {
            // Login first clears every right and then grants only entry 60, so the menu item's
            // state depends on that entry alone. The last test registers its own stub in place of
            // this one.
            app::globals().UserPermissions.fill(0);
            app::globals().UserPermissions[60] = 1;
        });
    }
    // The closing window is closed first and awaited, then the frame if it was started and has not
    // ended. Only after that are the running procedures cleared and Login unregistered, so no
    // thread still uses them.
    void TearDown() override {
        if (ui::Window* w = cierre()) w->post({ui::EventKind::CloseWindow, 0});
        // This waits until the window has gone from the open windows, because the post only queues
        // the close.
        runFor([this] { return cierre() == nullptr; });
        if (frameThread_ != 0 && !frameDone_) {
            app::FrameWindow()->widget()->close();
            // This waits for app::Main to return on the frame's thread, which sets frameDone_.
            EXPECT_TRUE(runFor([this] { return frameDone_; }));
        }
        app::globals().RunningProcedures.clear();
        app::RegisterProcedure("Login", nullptr);
        scope_.reset();
        // The default database path is restored so that later tests do not use the scratch file.
        storage::setDatabasePath("talvor.db");
    }

    // The rows of a small period: articles with stock, last period's
    // ledger, receipts, an issue and a completed order.
    void seedPeriod(int articles) {
        // Each helper opens a connection of its own, apart from the frame's, so it reads only
        // committed rows.
        const std::unique_ptr<storage::Connection> opened = storage::Connection::open(dir.file("talvor.db"));
        storage::Connection& c = *opened;
        data::ThreadTableSet set(c);
        data::DataTransaction tx(set);
        Seeder s(set);
        for (int i = 1; i <= articles; ++i) s.article(i, "150.50", "40.25", "17.80");
        // This makes two ledger rows per article: i % articles + 1 runs 1..articles twice, so 400
        // articles give the 800 rows the first test expects.
        for (int i = 0; i < 2 * articles; ++i) s.ledgerRow(i % articles + 1, "ENT-1", "1.00", "0");
        for (int f = 1; f <= 30; ++f) s.receipt(f, 2);
        s.issue(1, 3);
        // The order at 100 percent and the one at 20 percent are why a single Ordenes row is
        // expected after a closing.
        s.order(1, 100, {{"1.00", "1.00"}});
        s.order(2, 20, {{"5.00", "1.00"}});
        ASSERT_TRUE(tx.commit());
        // Tables are created after the commit so that every table exists, as it does once the
        // program has run.
        createEveryTable(set);
    }
    std::string dumpNow(const std::vector<std::string>& skip = {}) {
        const std::unique_ptr<storage::Connection> opened = storage::Connection::open(dir.file("talvor.db"));
        storage::Connection& c = *opened;
        return dumpDatabase(c, skip);
    }
    int64_t countNow(TableId t) {
        const std::unique_ptr<storage::Connection> opened = storage::Connection::open(dir.file("talvor.db"));
        storage::Connection& c = *opened;
        data::ThreadTableSet set(c);
        return set.gateway(t).RecordCount();
    }

    void startFrame() {
        // app::Main runs on a new logical thread with the ThreadNo kept in frameThread_. A value
        // of 0 there tells TearDown that no frame was started.
        frameThread_ = threads::start(
            [this] {
                app::Main();
                frameDone_ = true;
            },
            0);
        // Because this is an ASSERT in a void helper, a failure only leaves the helper. The test
        // goes on with no frame window.
        ASSERT_TRUE(runFor([] { return app::FrameWindow() != nullptr && app::FrameWindow()->isOpen(); }));
        settle();
    }
    QAction* item() { return app::FrameWindow()->at(-34).action(); }
    // Static so that lambdas can call it without capturing the fixture; the window is found by its
    // caption alone.
    static ui::Window* cierre() {
        for (ui::Window* w : ui::Window::openWindows())
            if (w->caption() == QStringLiteral("Cierre de período")) return w;
        return nullptr;
    }
    ui::Window* openFromMenu() {
        item()->trigger();
        ui::Window* w = nullptr;
        // This waits until the window exists and its event queue is drained, so its controls are
        // built before the test reads them.
        runFor([&] { return (w = cierre()) != nullptr && !w->hasEvents(); });
        settle();
        return w;
    }
    void click(ui::Window* w, int control) { QTest::mouseClick(w->at(control).as<QPushButton>(), Qt::LeftButton); }

    tv::test::ScratchDir dir;
    tv::test::WorkingDir wd{dir.path()};
    ScriptedPresenter presenter;
    threads::ThreadNo frameThread_ = 0;
    bool frameDone_ = false;

private:
    // Optional so that the scope begins in SetUp and ends in TearDown, before the default database
    // path is restored.
    std::optional<ScopedPresenter> scope_;
};

TEST_F(CierreTest, RunFromTheMenuItsProgressAdvancesThroughEveryPassToTheEnd) {
    seedPeriod(400);
    startFrame();
    // Login's stub grants right 60, which the frame's item needs to be enabled.
    ASSERT_TRUE(item()->isEnabled()) << "right 60 granted";
    ui::Window* w = openFromMenu();
    ASSERT_NE(w, nullptr);

    // The window as designed.
    EXPECT_EQ(w->at(kCierreText).text(), QStringLiteral("Presione Aceptar para realizar el cierre de período"));
    EXPECT_EQ(w->at(kCierreOk).text(), QStringLiteral("&Aceptar"));
    EXPECT_EQ(w->at(kCierreOk).tip(), QStringLiteral("Acepta la operacion"));
    EXPECT_EQ(w->at(kCierreCancel).text(), QStringLiteral("&Cancelar"));
    EXPECT_EQ(w->at(kCierreCancel).tip(), QStringLiteral("Cancela la operacion"));
    auto* bar = w->at(kCierreProgress).as<QProgressBar>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(w->owner() == frameThread_, false) << "a thread of its own";

    PaintSpy spy;
    // The spy records every repaint of the bar, so values too brief for a later check still show.
    bar->installEventFilter(&spy);
    // While the closing runs, the main loop is served (timers fire, windows
    // repaint) but no other logical thread gets the turn.
    auto busy = [&] { return cierre() != nullptr && !w->at(kCierreOk).widget()->isEnabled(); };
    bool servedWhileBusy = false, otherThreadStarted = false, otherRanWhileBusy = false, otherRan = false;
    QTimer tick;
    // A zero-interval timer fires whenever the main loop runs. The first time it finds the closing
    // busy, it starts one other logical thread. That thread notes whether the closing was still
    // busy when it first ran, and it must not have been.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!busy()) return;
        servedWhileBusy = true;
        if (otherThreadStarted) return;
        otherThreadStarted = true;
        threads::start(
            [&] {
                otherRanWhileBusy = busy();
                otherRan = true;
            },
            0);
    });
    tick.start(0);
    click(w, kCierreOk);
    // The window closes by itself once the closing ends; the test never closes it.
    ASSERT_TRUE(runFor([] { return cierre() == nullptr; })) << "closes when the closing has ended";
    tick.stop();
    EXPECT_TRUE(presenter.empty()) << "no question before, no message after";
    EXPECT_TRUE(servedWhileBusy);
    ASSERT_TRUE(otherThreadStarted);
    ASSERT_TRUE(runFor([&] { return otherRan; }));
    EXPECT_FALSE(otherRanWhileBusy);

    // Each pass showed its own count, from the start to the end: the
    // ledger's 800 rows (deleted at once), the 30 receipts, 1 issue, 2
    // orders, 400 articles (a percent every 4).
    struct Pass {
        int total;
        size_t shownAtLeast;  // distinct values painted
    };
    // Passes are told apart by the bar's maximum. The receipts must paint at least 30 values out
    // of 0..30, while 800 needs only 2 because the ledger goes at once. For 400 articles at a
    // percent every 4 rows, about 100 updates are made, and at least 90 must have been painted.
    for (const Pass& p : {Pass{800, 2}, Pass{30, 30}, Pass{1, 2}, Pass{2, 3}, Pass{400, 90}}) {
        SCOPED_TRACE(p.total);
        std::set<int> values;
        for (const auto& [max, value] : spy.shown)
            if (max == p.total) values.insert(value);
        EXPECT_EQ(values.count(0), 1u);
        EXPECT_EQ(values.count(p.total), 1u);
        EXPECT_GE(values.size(), p.shownAtLeast) << "advances through the pass";
    }

    // After the closing, each of the 400 articles has one ledger row, receipts and issues are
    // empty, and one of the two orders remains.
    EXPECT_EQ(countNow(TableId::Kardex), 400);
    EXPECT_EQ(countNow(TableId::Entradas), 0);
    EXPECT_EQ(countNow(TableId::Salidas), 0);
    EXPECT_EQ(countNow(TableId::Ordenes), 1);
    // The item can be used again: a new window, a new closing.
    ASSERT_NE(openFromMenu(), nullptr);
}

TEST_F(CierreTest, CancelChangesNothingAndASecondStartBringsTheOpenWindowBack) {
    seedPeriod(20);
    const std::string before = dumpNow();
    startFrame();
    ui::Window* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    // The window is minimized and the item triggered again. The existing window must come back,
    // and exactly one window with that caption may be open.
    w->topWidget()->showMinimized();
    item()->trigger();
    ASSERT_TRUE(runFor([&] { return !w->isMinimized(); }));
    settle();
    int open = 0;
    for (ui::Window* o : ui::Window::openWindows()) open += o->caption() == QStringLiteral("Cierre de período");
    EXPECT_EQ(open, 1);
    // Made larger (maximised), the bar takes the width and the buttons keep
    // to the bottom right corner, below the sheet.
    w->topWidget()->resize(900, 600);
    settle();
    const QRect sheet = w->at(kCierreSheet).widget()->geometry();
    const QRect ok = w->at(kCierreOk).widget()->geometry();
    const QRect cancel = w->at(kCierreCancel).widget()->geometry();
    // Resized to 900 by 600, the Cancel button's geometry must end at right 893 and bottom 591,
    // with OK left of it and the sheet above both.
    EXPECT_EQ(cancel.right(), 900 - 7);
    EXPECT_EQ(cancel.bottom(), 600 - 9);
    EXPECT_LT(ok.right(), cancel.left());
    EXPECT_LT(sheet.bottom(), ok.top());
    EXPECT_GT(w->at(kCierreProgress).widget()->width(), 800);
    // Enter moves on; it never presses a button of this window.
    w->at(kCierreOk).focus();
    // Return on the focused OK button must leave the window open and start nothing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_NE(cierre(), nullptr);
    click(w, kCierreCancel);
    ASSERT_TRUE(runFor([] { return cierre() == nullptr; }));
    // The dump is compared with one taken before the frame started, so Cancel must have written
    // nothing at all.
    EXPECT_EQ(dumpNow(), before);
    EXPECT_TRUE(presenter.empty());
}

TEST_F(CierreTest, AFailureIsToldAfterTheRollbackAndTheWindowStaysToTryAgain) {
    seedPeriod(20);
    {
        const std::unique_ptr<storage::Connection> opened = storage::Connection::open(dir.file("talvor.db"));
        storage::Connection& c = *opened;
        // The trigger raises 'disco lleno' when article 12 is updated, failing the closing partway
        // on either store. The server needs a plpgsql function, while SQLite raises it in the
        // trigger body.
        if (tv::storage::onServer(c)) {
            ASSERT_TRUE(c.exec("CREATE FUNCTION tv_test_fail() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                               "RAISE EXCEPTION 'disco lleno'; END $f$")
                            .ok());
            ASSERT_TRUE(c.exec("CREATE TRIGGER tv_test_fail BEFORE UPDATE ON \"Articulo\" FOR EACH ROW WHEN "
                               "(NEW.\"NoArt\" = 12) EXECUTE FUNCTION tv_test_fail()")
                            .ok());
        } else {
            ASSERT_TRUE(c.exec("CREATE TRIGGER tv_test_fail BEFORE UPDATE ON Articulo WHEN NEW.NoArt = 12 "
                               "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END")
                            .ok());
        }
    }
    const std::string before = dumpNow();
    startFrame();
    ui::Window* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    click(w, kCierreOk);
    // Two messages are expected: the store's error text first, then the notice that the closing
    // was not done.
    ASSERT_TRUE(runFor([&] { return presenter.count() == 2; }));
    settle();
    EXPECT_NE(presenter.shown()[0].box.text.find("disco lleno"), std::string::npos);
    EXPECT_NE(presenter.shown()[1].box.text.find("El cierre de período no se realizó"), std::string::npos);
    // The database must match the dump taken after the trigger was created, so the rollback undid
    // every pass.
    EXPECT_EQ(dumpNow(), before);
    ASSERT_EQ(cierre(), w) << "the window stays open";
    EXPECT_TRUE(w->at(kCierreOk).widget()->isEnabled());
    // Besides staying open, the window is ready for another try: OK is enabled again and the bar
    // is back at 0.
    EXPECT_EQ(w->at(kCierreProgress).as<QProgressBar>()->value(), 0);

    {
        const std::unique_ptr<storage::Connection> opened = storage::Connection::open(dir.file("talvor.db"));
        storage::Connection& c = *opened;
        ASSERT_TRUE(
            c.exec(tv::storage::onServer(c) ? "DROP TRIGGER tv_test_fail ON \"Articulo\"" : "DROP TRIGGER tv_test_fail")
                .ok());
    }
    click(w, kCierreOk);
    ASSERT_TRUE(runFor([] { return cierre() == nullptr; }));
    // The successful retry shows no further message, so the count stays at the two from the
    // failure.
    EXPECT_EQ(presenter.count(), 2u);
    EXPECT_EQ(countNow(TableId::Kardex), 20);
}

TEST_F(CierreTest, WithoutRightSixtyTheItemIsDisabled) {
    // This replaces SetUp's Login stub: every right is granted except 60.
    app::RegisterProcedure("Login", [] {
        app::globals().UserPermissions.fill(1);
        app::globals().UserPermissions[60] = 0;
    });
    startFrame();
    EXPECT_FALSE(item()->isEnabled());
}

}  // namespace
}  // namespace tv::reports::test
