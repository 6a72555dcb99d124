// Windows of their own and dialogs as a user meets them: they open centred
// over the window that raised them (the frame when nothing of theirs is
// open) and whole on the screen, each time they open, and the frame takes
// the keys back when the login closes. Run on an X server of the test's own
// without a window manager, where nothing else places them (they opened at
// the screen's top-left corner, over the frame's menu bar) and nothing
// hands the keys on; offscreen where Xvfb cannot run.
#include "platform/ui/placement.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QFontMetrics>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/threads/logical_thread.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/window.h"
#include "tests/platform/ui/window_recorder.h"
#include "tests/support/fiber_helpers.h"
#include "tests/support/frame_area.h"
#include "tests/support/x_display.h"

namespace tv::ui {
namespace {

using test::runFor;

TEST(CentredPlace, OverTheWindowThatRaisedItAndWholeOnTheScreen) {
    const QRect screen(0, 0, 1280, 1024);
    struct Case {
        const char* what;
        QSize size;
        QRect over;
        QPoint expected;
    } cases[] = {
        {"centred over the frame", {300, 170}, {0, 0, 1240, 700}, {470, 265}},
        {"over a window away from the corner", {200, 100}, {500, 400, 400, 300}, {600, 500}},
        {"nothing to stand over: the screen's centre", {300, 200}, {}, {490, 412}},
        {"over a window near the left edge: kept on the screen", {500, 140}, {0, 0, 300, 170}, {0, 15}},
        {"over a window past the bottom-right corner", {360, 124}, {1100, 950, 400, 300}, {920, 900}},
        {"bigger than the screen: its top-left corner shows", {1400, 1100}, {0, 0, 800, 600}, {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(centredPlace(c.size, c.over, screen), c.expected) << c.what;
    // A screen that does not start at 0,0 (the second of two).
    EXPECT_EQ(centredPlace({100, 100}, {}, QRect(1280, 0, 1024, 768)), QPoint(1280 + 462, 334));
}

// Where windows open and which has the keys is the window system's to
// say: these tests read it from an X server, and elsewhere say why not.
class OwnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = test::withoutXDisplay(); !why.empty()) GTEST_SKIP() << why;
    }
};

// Where `w` lies on the screen.
QRect shownAt(const QWidget& w) { return QRect(w.mapToGlobal(QPoint(0, 0)), w.size()); }

bool centredOver(const QRect& r, const QRect& over) {
    const QPoint d = r.center() - over.center();
    return std::abs(d.x()) <= 1 && std::abs(d.y()) <= 1;
}

QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// The frame, placed where a user left it.
struct Frame : test::FrameArea {
    explicit Frame(QRect at) : FrameArea(at.size()) {
        main.move(at.topLeft());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&main));
        EXPECT_TRUE(runFor([this, at] { return main.pos() == at.topLeft(); }));
    }
};

// A window on a logical thread of its own; `User` events ask it to raise a
// message box.
struct Procedure {
    std::unique_ptr<Window> window;
    Window::Placement placement = Window::Placement::Own;
    QSize size{360, 124};
    threads::ThreadNo thread = 0;
    bool done = false;
    bool answered = false;
    std::string caption = "Soporte técnico";

    void start() {
        thread = threads::start(
            [this] {
                window = std::make_unique<Window>(QString::fromStdString(caption), size, placement);
                window->open();
                for (;;) {
                    const WindowEvent e = window->nextEvent();
                    if (e.kind == EventKind::CloseWindow) break;
                    if (e.kind == EventKind::User) {
                        answered = false;
                        MessageBox box;
                        box.caption = "Aviso";
                        box.text = "El proceso ha terminado.";
                        QtMessagePresenter().show(box);
                        answered = true;
                    }
                }
                window->close();
                done = true;
            },
            0);
        ASSERT_TRUE(runFor([this] { return window != nullptr && window->isOpen(); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->topWidget()->window()));
    }
    void finish() {
        if (window == nullptr || done) return;
        window->post({EventKind::CloseWindow, 0});
        EXPECT_TRUE(runFor([this] { return done; }));
    }
    ~Procedure() {
        finish();
        window.reset();
    }
};

void answer(QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }

TEST_F(OwnWindows, AWindowOfItsOwnOpensCentredOverTheFrameEveryTime) {
    Frame frame(QRect(120, 160, 900, 600));
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE("opened " + std::to_string(time) + " times");
        Procedure p;
        p.start();
        QWidget& shown = *p.window->widget();
        EXPECT_TRUE(shown.isWindow());
        EXPECT_TRUE(centredOver(shownAt(shown), shownAt(frame.main)))
            << "at " << shown.x() << "," << shown.y() << "; the frame at " << frame.main.x() << "," << frame.main.y();
    }
}

TEST_F(OwnWindows, AWindowOfItsOwnStaysWholeOnTheScreen) {
    // The frame pushed past the screen's bottom-right corner.
    const QRect screen = screenArea();
    Frame frame(QRect(screen.right() - 200, screen.bottom() - 100, 900, 600));
    Procedure p;
    p.start();
    EXPECT_TRUE(screen.contains(shownAt(*p.window->widget())))
        << "at " << p.window->widget()->x() << "," << p.window->widget()->y();
}

TEST_F(OwnWindows, AMessageBoxStandsOverTheWindowThatRaisedIt) {
    Frame frame(QRect(40, 60, 1000, 700));

    // A child of the frame in the area's top-left corner: over the child.
    {
        Procedure child;
        child.placement = Window::Placement::FrameChild;
        child.size = QSize(420, 300);
        child.start();
        QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(child.window->topWidget());
        ASSERT_NE(sub, nullptr);
        sub->move(0, 0);
        child.window->post({EventKind::User, 0});
        QMessageBox* box = waitForBox();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(centredOver(shownAt(*box), shownAt(*sub))) << "at " << box->x() << "," << box->y();
        answer(box);
        ASSERT_TRUE(runFor([&] { return child.answered; }));
    }

    // A window of its own the user moved aside: over that window.
    {
        Procedure own;
        own.start();
        QWidget& shown = *own.window->widget();
        shown.move(frame.main.x() + 20, frame.main.y() + 300);
        ASSERT_TRUE(runFor([&] { return shown.pos() == QPoint(frame.main.x() + 20, frame.main.y() + 300); }));
        own.window->post({EventKind::User, 0});
        QMessageBox* box = waitForBox();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(centredOver(shownAt(*box), shownAt(shown))) << "at " << box->x() << "," << box->y();
        EXPECT_TRUE(screenArea().contains(shownAt(*box)));
        answer(box);
        ASSERT_TRUE(runFor([&] { return own.answered; }));
    }

    // A thread with no window open: over the frame.
    bool answered = false;
    threads::start(
        [&answered] {
            MessageBox box;
            box.caption = "Tal-Vor";
            box.text = "Acceso negado";
            box.icon = MessageBox::Icon::Error;
            QtMessagePresenter().show(box);
            answered = true;
        },
        0);
    QMessageBox* box = waitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(centredOver(shownAt(*box), shownAt(frame.main))) << "at " << box->x() << "," << box->y();
    answer(box);
    ASSERT_TRUE(runFor([&] { return answered; }));
}

TEST(MessageBoxes, AreWideEnoughToShowTheirCaptionWhole) {
    Frame frame(QRect(40, 60, 1000, 700));
    struct Case {
        const char* caption;
        const char* text;
    } cases[] = {
        {"Cambios no seran Realizados!", "¿Desea Ud.cancelar?"},
        {"Error en Borrar Registro",
         "Un error fue experimentado al borrar el registro. ¿Desea intentar borrar nuevamente?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        bool answered = false;
        threads::start(
            [&answered, &c] {
                MessageBox box;
                box.caption = c.caption;
                box.text = c.text;
                box.buttons = MessageBox::Buttons::YesNo;
                box.icon = MessageBox::Icon::Question;
                QtMessagePresenter().show(box);
                answered = true;
            },
            0);
        QMessageBox* box = waitForBox();
        ASSERT_NE(box, nullptr);
        const QString caption = QString::fromUtf8(c.caption);
        EXPECT_GE(box->width(), captionWidth(caption));
        // More than the caption itself: the title bar's buttons take room.
        QFont bold = QApplication::font("QMdiSubWindowTitleBar");
        bold.setBold(true);
        EXPECT_GT(captionWidth(caption), QFontMetrics(bold).horizontalAdvance(caption) + 60);
        EXPECT_TRUE(box->text().contains(QString::fromUtf8(c.text)));
        answer(box);
        ASSERT_TRUE(runFor([&] { return answered; }));
    }
}

TEST_F(OwnWindows, TheFrameTakesTheKeysBackWhenTheLoginCloses) {
    std::unique_ptr<Window> frame, login;
    bool closeLogin = false, stop = false, done = false;
    const threads::ThreadNo thread = threads::start(
        [&] {
            frame = std::make_unique<Window>(QStringLiteral("Tal-Vor"), QSize(900, 600), Window::Placement::Frame);
            frame->open();
            login = std::make_unique<Window>(QStringLiteral("Acceso"), QSize(300, 170));
            login->add({ControlKind::Entry, 1, "?LOC:NOMBRE", "", QRect(100, 16, 160, 22)});
            login->open(1);
            waitUntil([&] { return closeLogin; });
            login->close();
            waitUntil([&] { return stop; });
            frame->close();
            done = true;
        },
        0);
    ASSERT_TRUE(runFor([&] { return login != nullptr && login->isOpen(); }));
    QWidget* frameSurface = frame->widget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frameSurface));
    ASSERT_TRUE(QTest::qWaitForWindowActive(login->widget()));
    EXPECT_TRUE(centredOver(shownAt(*login->widget()), shownAt(*frameSurface)));
    closeLogin = true;
    threads::wake(thread);
    EXPECT_TRUE(runFor([&] { return frameSurface->isActiveWindow(); })) << "the frame has the keys";
    stop = true;
    threads::wake(thread);
    EXPECT_TRUE(runFor([&] { return done; }));
    login.reset();
    frame.reset();
}

// Nothing else hands the keys on when a window that had them closes: a
// window of its own on a thread of its own (a report filter, the period
// closing, the administrator's login), one over another, a dialog over one
// (the printer dialog). They go back to the window that had them before,
// the frame last, with no click.
TEST_F(OwnWindows, TheKeysGoBackWhenAWindowThatHadThemCloses) {
    Frame frame(QRect(40, 60, 1000, 700));
    frame.main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame.main));
    auto frameHasKeys = [&frame] { return runFor([&frame] { return frame.main.isActiveWindow(); }); };

    {
        Procedure filter;
        filter.caption = "Existencias";
        filter.start();
        ASSERT_TRUE(QTest::qWaitForWindowActive(filter.window->widget()));
        filter.finish();
        EXPECT_TRUE(frameHasKeys()) << "a window of its own closed";
    }
    {
        Procedure closing, over;
        closing.caption = "Cierre de período";
        closing.start();
        ASSERT_TRUE(QTest::qWaitForWindowActive(closing.window->widget()));
        over.start();
        ASSERT_TRUE(QTest::qWaitForWindowActive(over.window->widget()));
        over.finish();
        EXPECT_TRUE(runFor([&] { return closing.window->widget()->isActiveWindow(); }))
            << "the window under the one closed";
        closing.finish();
        EXPECT_TRUE(frameHasKeys()) << "the last window of its own closed";
    }
    {
        Procedure filter;
        filter.start();
        ASSERT_TRUE(QTest::qWaitForWindowActive(filter.window->widget()));
        filter.window->post({EventKind::User, 0});
        QMessageBox* box = waitForBox();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(box));
        answer(box);
        ASSERT_TRUE(runFor([&] { return filter.answered; }));
        EXPECT_TRUE(runFor([&] { return filter.window->widget()->isActiveWindow(); })) << "the dialog closed";
        filter.finish();
        EXPECT_TRUE(frameHasKeys()) << "the window under the dialog closed";
    }
}

}  // namespace
}  // namespace tv::ui
