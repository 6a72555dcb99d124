// The frame and its children, the resizer, the desktop opener.
#include "platform/ui/window.h"

#include <chrono>
#include <memory>
#include <vector>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/support/fiber_helpers.h"
#include "tests/support/frame_area.h"
#include "tests/support/scratch_dir.h"

#include "platform/threads/logical_thread.h"
#include "platform/ui/cell_editor.h"
#include "platform/ui/colors.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/resizer.h"
#include "platform/ui/wizard_pages.h"

#include "tests/platform/ui/window_recorder.h"

namespace tv::ui {
namespace {

using test::runFor;

using namespace std::chrono_literals;

TEST(Frame, ChildWindowsOpenInsideTheFrameOthersOnTheirOwn) {
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    // Frame children open in whichever area is registered here. The area is a local of this test,
    // so it is unregistered again at the end, before it is destroyed.
    Window::setFrameArea(&area);
    // Each Recorder runs its window on a logical thread of its own. start returns once that window
    // is open, so the checks below can look at it at once.
    Recorder child, own;
    child.start(Window::Placement::FrameChild);
    own.start(Window::Placement::Own);
    // Only the FrameChild window becomes a sub-window; the Own window opens as a top-level window,
    // as the next check shows.
    ASSERT_EQ(area.subWindowList().size(), 1);
    EXPECT_EQ(area.subWindowList().front()->widget(), child.window->widget());
    EXPECT_TRUE(own.window->widget()->isWindow());
    // Minimising through the sub-window must show up in the Window's own state, and
    // restoreAndActivate must undo that and bring the child to the front.
    area.subWindowList().front()->showMinimized();
    EXPECT_TRUE(child.window->isMinimized());
    child.window->restoreAndActivate();
    EXPECT_FALSE(child.window->isMinimized());
    EXPECT_TRUE(child.window->isActive());
    child.finish();
    own.finish();
    // Finishing the child closes it, which takes its sub-window out of the area.
    EXPECT_TRUE(area.subWindowList().isEmpty());
    Window::setFrameArea(nullptr);
}

TEST(Frame, ChildWindowsOpenWhollyInsideTheFrame) {
    // A list, then a form larger than the room beside it, then small add
    // forms: each must open where all of it, its buttons too, can be seen.
    QMdiArea area;
    area.resize(1024, 620);
    area.show();
    Window::setFrameArea(&area);
    // The first window, 800 wide in a 1024-wide area, leaves only 224 beside it. That is too
    // little for the 600-wide second one, so the next window cannot simply go to the right of the
    // last.
    const QSize sizes[] = {{800, 440}, {600, 520}, {380, 150}, {380, 150}, {380, 150}};
    std::vector<std::unique_ptr<Recorder>> open;
    for (const QSize& s : sizes) {
        open.push_back(std::make_unique<Recorder>());
        open.back()->size = s;
        // The designed size becomes the minimum, so no window can be shrunk to make it fit.
        open.back()->designedIsSmallest = true;
        open.back()->start(Window::Placement::FrameChild);
        // The sub-window's geometry includes its frame and title bar. So it is only checked to be
        // at least the designed width, with the whole rectangle inside the viewport.
        const QRect g = open.back()->window->topWidget()->geometry();
        EXPECT_GE(g.width(), s.width());
        EXPECT_TRUE(area.viewport()->rect().contains(g))
            << "window " << open.size() << " at " << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
    }
    // The windows close newest first, the reverse of how they opened.
    for (auto r = open.rbegin(); r != open.rend(); ++r) (*r)->finish();
    Window::setFrameArea(nullptr);
}

// A look-up list closing over a form: the form comes back to the front,
// not the list the form was opened from.
TEST(Frame, AChildThatClosesHandsTheFrontToTheOneUsedBeforeIt) {
    Recorder frame;
    frame.size = QSize(1000, 700);
    frame.start(Window::Placement::Frame);
    Recorder list, form, picker;
    // Each child is activated and waited for in turn, so list, form and picker are used in that
    // order and the picker is the last active.
    for (Recorder* r : {&list, &form, &picker}) {
        r->size = QSize(400, 300);
        r->start(Window::Placement::FrameChild);
        r->window->restoreAndActivate();
        ASSERT_TRUE(runFor([r] { return r->window->isActive(); }));
    }
    picker.finish();
    ASSERT_TRUE(runFor([&] { return form.window->isActive(); }));
    EXPECT_FALSE(list.window->isActive());
    // StackingOrder lists sub-windows from back to front. With the picker gone, two remain, and
    // the form must be last, on top.
    const QList<QMdiSubWindow*> stacking = frame.window->mdiArea()->subWindowList(QMdiArea::StackingOrder);
    ASSERT_EQ(stacking.size(), 2);
    EXPECT_EQ(stacking.back()->widget(), form.window->widget());
    form.finish();
    list.finish();
    frame.finish();
}

TEST(Frame, AWindowUnderAChildOfItsThreadSendsTheUserToTheFrame) {
    // The administrator login (a window of its own) under the user list (a
    // child of the frame): the user clicks the login, which takes no input;
    // the frame must come forward with the list, or every key is lost.
    test::FrameArea frame(QSize(800, 600));
    QMainWindow& top = frame.main;
    // Both windows are made, opened and closed on the logical thread below. The main stack only
    // reads them, and destroys them once that thread is done.
    std::unique_ptr<Window> login, list;
    bool stop = false, done = false;
    const threads::ThreadNo t = threads::start(
        [&] {
            login = std::make_unique<Window>(QStringLiteral("Acceso"), QSize(300, 170));
            login->open();
            list = std::make_unique<Window>(QStringLiteral("Usuarios del sistema"), QSize(300, 200),
                                            Window::Placement::FrameChild);
            list->open();
            while (!stop) threads::suspend();
            // The windows are closed in reverse of opening: the list before the login.
            list->close();
            login->close();
            done = true;
        },
        0);
    // list is set on the other thread, so it is checked for null before it is asked whether it is
    // open.
    ASSERT_TRUE(runFor([&] { return list != nullptr && list->isOpen(); }));
    EXPECT_TRUE(runFor([&] { return top.isActiveWindow(); })) << "the list opened in front, taking the keys";
    // Activating the login by hand plays the user's click on it.
    login->widget()->activateWindow();
    QApplication::setActiveWindow(login->widget());
    // This waits until activation has really left the frame. The check after the second activation
    // then sees the frame come back, not a frame that never lost it.
    ASSERT_TRUE(runFor([&] { return QApplication::activeWindow() != &top; }));
    login->widget()->activateWindow();
    QApplication::setActiveWindow(login->widget());
    EXPECT_TRUE(runFor([&] { return top.isActiveWindow(); })) << "the frame came forward";
    // The list, a child of the same thread, must be active inside the frame too.
    EXPECT_TRUE(list->isActive());
    // The thread is suspended, so it is woken to see stop, close both windows and set done. Only
    // then are the windows destroyed here.
    stop = true;
    threads::wake(t);
    ASSERT_TRUE(runFor([&] { return done; }));
    list.reset();
    login.reset();
}

TEST(Frame, MenusToolbarAndChildrenOfOtherThreadsWorkWhileTheFrameWaits) {
    // The frame on its own thread with a menu, a submenu and a toolbar.
    Recorder frame;
    // Each entry is kind, id, name, text, then an optional rectangle and a parent id. Items -3 and
    // -35 hang under menu -2, item -36 under submenu -35, and button 3001 under toolbar -41.
    frame.build = [](Window& w) {
        w.add({ControlKind::Menu, -2, "?Tablas", "&Tablas del sistema"});
        Control& item = w.add({ControlKind::MenuItem, -3, "?Articulos", "&Artículos", {}, -2});
        item.setStatusText(QStringLiteral("Tabla de artículos"));
        w.add({ControlKind::Menu, -35, "?Excel", "Conversiones a E&xcel", {}, -2});
        w.add({ControlKind::MenuItem, -36, "?ExcelArt", "Artículos", {}, -35});
        w.add({ControlKind::Toolbar, -41, "?Toolbar", "Barra"});
        w.add({ControlKind::ToolbarButton, 3001, "?TOOLBAR:INSERT", "Insertar", {}, -41});
    };
    frame.start(Window::Placement::Frame);
    Window& fw = *frame.window;
    ASSERT_NE(fw.mainWindow(), nullptr);
    // Opening a Frame window registers its area as the one frame children open in. It is checked
    // to be cleared again once the frame window is destroyed at the end.
    EXPECT_EQ(Window::frameArea(), fw.mdiArea());
    // Only the top-level menu -2 sits on the menu bar; -35 is a submenu inside it.
    EXPECT_EQ(fw.mainWindow()->menuBar()->actions().size(), 1);
    EXPECT_EQ(fw.at(-35).action()->menu()->actions().size(), 1);
    // Triggering the actions from the main stack must reach the frame's thread as exactly one
    // Accepted event each, carrying the control id.
    fw.at(-3).action()->trigger();
    fw.at(3001).action()->trigger();
    ASSERT_TRUE(runFor(
        [&] { return frame.count(EventKind::Accepted, -3) == 1 && frame.count(EventKind::Accepted, 3001) == 1; }));

    Recorder child;
    child.build = addEntryForm;
    child.start(Window::Placement::FrameChild);
    ASSERT_EQ(fw.mdiArea()->subWindowList().size(), 1);

    // The frame's thread waits in a box: the frame is deaf, its child is not.
    bool answered = false;
    // onEvent runs on the frame's thread inside the Recorder loop. Showing the box there keeps
    // that thread waiting until the box is answered, and answered is set only after that.
    frame.onEvent = [&](Window&, const WindowEvent& e) {
        if (e.kind == EventKind::Accepted && e.control == -36) {
            MessageBox box;
            box.caption = "Aviso";
            box.text = "texto";
            QtMessagePresenter().show(box);
            answered = true;
        }
    };
    fw.at(-36).action()->trigger();
    // waitForBox gives nullptr if no visible message box appears in time.
    QMessageBox* mb = waitForBox();
    ASSERT_NE(mb, nullptr);
    auto* bar = fw.mainWindow()->menuBar();
    // These are the events the frame has had so far. Nothing done to the frame while the box is up
    // may add to them.
    int before = frame.count(EventKind::Accepted);
    // A click on the bar's first menu and a close request on the frame, both while the frame's
    // thread waits in the box.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(bar->actions().front()).center());
    fw.widget()->close();
    // Control 4 is the Aceptar button that addEntryForm gives the child. The child's thread is
    // free, so the click must come through.
    QTest::mouseClick(child.window->at(4).widget(), Qt::LeftButton);
    ASSERT_TRUE(runFor([&] { return child.count(EventKind::Accepted, 4) == 1; }));
    EXPECT_EQ(frame.count(EventKind::Accepted), before);
    EXPECT_EQ(frame.count(EventKind::CloseWindow), 0);
    // Answering the box lets the frame's thread return from show and set answered.
    QTest::mouseClick(buttonNamed(mb, QStringLiteral("Aceptar")), Qt::LeftButton);
    ASSERT_TRUE(runFor([&] { return answered; }));
    child.finish();
    frame.finish();
    // The Window is destroyed here, on the main stack, after its thread is done.
    frame.window.reset();
    EXPECT_EQ(Window::frameArea(), nullptr);
}

TEST(Resizer, DesignedSizeIsTheSmallestAndListsGrow) {
    Window w(QStringLiteral("Lista"), QSize(300, 200));
    w.add({ControlKind::List, 1, "?BROWSE:1", "", QRect(5, 5, 200, 150)});
    w.add({ControlKind::Button, 2, "?CLOSE", "Cerrar", QRect(220, 5, 70, 26)});
    w.add({ControlKind::Entry, 3, "?LOC", "", QRect(5, 170, 100, 22)});
    // The resizer is made before the window opens and is set up after it.
    WindowResizer r(w);
    w.open();
    r.setUp();
    EXPECT_EQ(w.widget()->minimumSize(), QSize(300, 200));
    // This grows the window by 100 x 60. The list takes all of it, going from 200 x 150 to 300 x
    // 210. The button to its right moves from 220 to 320, and the entry below moves down from 170
    // to 230; neither changes size.
    w.widget()->resize(400, 260);
    r.apply();
    EXPECT_EQ(w.at(1).widget()->geometry(), QRect(5, 5, 300, 210));
    EXPECT_EQ(w.at(2).widget()->geometry(), QRect(320, 5, 70, 26));
    EXPECT_EQ(w.at(3).widget()->geometry(), QRect(5, 230, 100, 22)) << "below the list, it moves down";
    EXPECT_GT(w.at(3).widget()->geometry().top(), w.at(1).widget()->geometry().bottom());
    w.close();
}

// Two lists one above the other (the lower one on a tab) share the growth;
// the buttons between and below them move along, so nothing overlaps.
TEST(Resizer, StackedListsShareTheGrowth) {
    Window w(QStringLiteral("Documentos"), QSize(400, 400));
    w.add({ControlKind::List, 1, "?BROWSE:1", "", QRect(5, 5, 390, 150)});
    w.add({ControlKind::Button, 2, "?INSERT", "Agregar", QRect(5, 160, 80, 26)});
    w.add({ControlKind::Sheet, 3, "?SHEET", "", QRect(5, 190, 390, 170)});
    w.add({ControlKind::Tab, 4, "?TAB", "Por fecha", {}, 3});
    w.add({ControlKind::Button, 5, "?BUTTON7", "Actualizar", QRect(5, 5, 100, 26), 4});
    w.add({ControlKind::List, 6, "?LIST", "", QRect(5, 35, 370, 100), 4});
    w.add({ControlKind::Button, 7, "?CLOSE", "Cerrar", QRect(315, 368, 80, 26)});
    WindowResizer r(w);
    w.open();
    r.setUp();
    // Going from 400 x 400 to 600 x 600 adds 200 each way. List 1 and list 6 on the tab split the
    // height, 100 each, so the sheet holding list 6 grows from 170 to 270. Button 2 and the sheet
    // move down by list 1's 100, while the close button below both moves 200 down and 200 right.
    w.widget()->resize(600, 600);
    r.apply();
    EXPECT_EQ(w.at(1).widget()->geometry(), QRect(5, 5, 590, 250));
    EXPECT_EQ(w.at(2).widget()->geometry(), QRect(5, 260, 80, 26));
    EXPECT_EQ(w.at(3).widget()->geometry(), QRect(5, 290, 590, 270));
    // Button 5 stands above list 6 inside the tab, so it neither moves nor grows. The list grows
    // from 100 to 200 high and from 370 to 570 wide.
    EXPECT_EQ(w.at(5).widget()->geometry(), QRect(5, 5, 100, 26));
    EXPECT_EQ(w.at(6).widget()->geometry(), QRect(5, 35, 570, 200));
    EXPECT_EQ(w.at(7).widget()->geometry(), QRect(515, 568, 80, 26));
    w.close();
}

// Lists one above the other share the extra height; what stands between
// and below them moves down; a sheet without a list keeps its height.
TEST(Resizer, StackedListsShareTheHeight) {
    Window w(QStringLiteral("Consulta"), QSize(300, 300));
    w.add({ControlKind::List, 1, "?BROWSE:1", "", QRect(5, 5, 290, 100)});
    w.add({ControlKind::Button, 2, "?VIEW", "Ver", QRect(5, 110, 70, 26)});
    w.add({ControlKind::List, 3, "?LIST", "", QRect(5, 140, 290, 100)});
    w.add({ControlKind::Sheet, 4, "?SHEET", "", QRect(5, 245, 290, 50)});
    w.add({ControlKind::Tab, 5, "?TAB", "Uno", {}, 4});
    w.add({ControlKind::Entry, 6, "?LOC", "", QRect(5, 5, 100, 22), 5});
    WindowResizer r(w);
    w.open();
    r.setUp();
    // Going from 300 x 300 to 400 x 500 gives 200 of height to two lists, 100 each. Button 2 and
    // list 3 move down by list 1's 100. The sheet, holding no list, moves by the full 200, from
    // 245 to 445, and keeps its height of 50.
    w.widget()->resize(400, 500);
    r.apply();
    EXPECT_EQ(w.at(1).widget()->geometry(), QRect(5, 5, 390, 200));
    EXPECT_EQ(w.at(2).widget()->geometry(), QRect(5, 210, 70, 26));
    EXPECT_EQ(w.at(3).widget()->geometry(), QRect(5, 240, 390, 200));
    EXPECT_EQ(w.at(4).widget()->geometry(), QRect(5, 445, 390, 50));
    w.close();
}

// This opener only records each path it is given and reports success, so nothing reaches the
// desktop.
struct RecordingOpener : DesktopOpener {
    std::vector<QString> opened;
    bool open(const QString& what) override {
        opened.push_back(what);
        return true;
    }
};

TEST(Desktop, OpenerCanBeReplacedAndBeepsAreCounted) {
    RecordingOpener rec;
    // This replaces the global opener. It is set back to nullptr before rec, a local, goes out of
    // scope.
    setDesktopOpener(&rec);
    EXPECT_TRUE(desktopOpener().open(QStringLiteral("manual.pdf")));
    setDesktopOpener(nullptr);
    EXPECT_EQ(rec.opened, std::vector<QString>{QStringLiteral("manual.pdf")});
    // beepCount is compared with the value read just before, since other tests may have beeped
    // already.
    const int before = beepCount();
    beep();
    EXPECT_EQ(beepCount(), before + 1);
    {
        // The override cursor lasts only while wc lives; leaving the block must remove it.
        WaitCursor wc;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(FrameChildren, ClosingTheTopWindowKeepsItsThreadsWindowsInOrder) {
    Recorder frame;
    frame.start(Window::Placement::Frame);
    QMdiArea* area = frame.window->mdiArea();
    ASSERT_NE(area, nullptr);
    std::vector<std::unique_ptr<Window>> stack;
    bool closeTop = false, done = false;
    const threads::ThreadNo thread = threads::start(
        [&] {
            // The windows are opened in this order, so the thread's own order is list, form, line,
            // look-up, with the look-up on top.
            for (const char* caption : {"Lista", "Forma", "Linea", "Busqueda"}) {
                stack.push_back(std::make_unique<Window>(QString::fromUtf8(caption), QSize(200, 100),
                                                         Window::Placement::FrameChild));
                stack.back()->open();
            }
            // The thread waits here until told to close the top window, then again until done,
            // before closing the rest newest first.
            ui::waitUntil([&] { return closeTop; });
            stack.back()->close();
            ui::waitUntil([&] { return done; });
            for (auto it = stack.rbegin(); it != stack.rend(); ++it) (*it)->close();
        },
        0);
    // stack is filled on the other thread, so this waits until all four exist and the last is
    // open.
    ASSERT_TRUE(runFor([&] { return stack.size() == 4 && stack.back()->isOpen(); }));
    // The user went back to the list meanwhile: the frame remembers it as
    // the last active child before the look-up.
    area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(stack[0]->topWidget()));
    // Activating the list and then the look-up makes the list the last child active before the
    // look-up. In the thread's own order, that place belongs to the line.
    area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(stack[3]->topWidget()));
    test::settle();
    closeTop = true;
    threads::wake(thread);
    ASSERT_TRUE(runFor([&] { return !stack[3]->isOpen(); }));
    test::settle();
    // StackingOrder runs back to front, so a smaller index means further back. at gives -1 for a
    // window that is not in the list.
    QList<QMdiSubWindow*> order = area->subWindowList(QMdiArea::StackingOrder);
    auto at = [&](int i) {
        return order.indexOf(qobject_cast<QMdiSubWindow*>(stack[static_cast<size_t>(i)]->topWidget()));
    };
    // The three left keep their opening order, and the front goes to the line, just below the
    // look-up in the thread's order, not to the list.
    EXPECT_LT(at(0), at(1));
    EXPECT_LT(at(1), at(2));
    EXPECT_EQ(area->activeSubWindow(), stack[2]->topWidget());
    done = true;
    threads::wake(thread);
    ASSERT_TRUE(runFor([&] { return !stack[0]->isOpen(); }));
    frame.finish();
}

// The frame, 1000 x 700, on its own thread: the area its children open in.
QMdiArea* startFrame(Recorder& frame) {
    frame.size = QSize(1000, 700);
    frame.start(Window::Placement::Frame);
    return frame.window->mdiArea();
}

// A list maximised in the frame and a form opened over it (Qt maximises the
// form and restores the list): when the form closes, the list comes back
// maximised, not at its small size. A form that was not maximised leaves
// the list as it stands.
TEST(FrameChildren, AMaximisedChildThatClosesLeavesTheOneBelowMaximised) {
    Recorder frame;
    QMdiArea* area = startFrame(frame);
    ASSERT_NE(area, nullptr);
    // Each pass runs its own thread with fresh windows and flags: first with the list maximised,
    // then without.
    for (const bool maximised : {true, false}) {
        std::unique_ptr<Window> list, form;
        bool openForm = false, closeForm = false, done = false;
        const threads::ThreadNo thread = threads::start(
            [&] {
                list =
                    std::make_unique<Window>(QStringLiteral("Lista"), QSize(400, 300), Window::Placement::FrameChild);
                list->open();
                // The thread waits between steps. This lets the main stack maximise the list
                // before the form exists, and check both after each step.
                ui::waitUntil([&] { return openForm; });
                form =
                    std::make_unique<Window>(QStringLiteral("Forma"), QSize(300, 200), Window::Placement::FrameChild);
                form->open();
                ui::waitUntil([&] { return closeForm; });
                form->close();
                ui::waitUntil([&] { return done; });
                list->close();
            },
            0);
        ASSERT_TRUE(runFor([&] { return list != nullptr && list->isOpen(); }));
        auto* listSub = qobject_cast<QMdiSubWindow*>(list->topWidget());
        ASSERT_NE(listSub, nullptr);
        if (maximised) listSub->showMaximized();
        test::settle();
        openForm = true;
        threads::wake(thread);
        ASSERT_TRUE(runFor([&] { return form != nullptr && form->isOpen(); }));
        test::settle();
        auto* formSub = qobject_cast<QMdiSubWindow*>(form->topWidget());
        ASSERT_NE(formSub, nullptr);
        // The form opens maximised only when the list under it was.
        EXPECT_EQ(formSub->isMaximized(), maximised);
        closeForm = true;
        threads::wake(thread);
        ASSERT_TRUE(runFor([&] { return !form->isOpen(); }));
        test::settle();
        EXPECT_EQ(area->activeSubWindow(), listSub) << maximised;
        EXPECT_EQ(listSub->isMaximized(), maximised);
        // Maximised here means filling the whole viewport, not just having the flag set.
        if (maximised) EXPECT_EQ(listSub->geometry(), area->viewport()->rect());
        done = true;
        threads::wake(thread);
        ASSERT_TRUE(runFor([&] { return !list->isOpen(); }));
        test::settle();
    }
    frame.finish();
}

// A form opened while the list under it is maximised opens maximised; when
// the user restores it, it stands wholly inside the frame, not where the
// frame would have put it beside the list.
TEST(FrameChildren, AChildOpenedOverAMaximisedOneIsRestoredInsideTheFrame) {
    Recorder frame;
    QMdiArea* area = startFrame(frame);
    ASSERT_NE(area, nullptr);
    Recorder list, form;
    // The list and the form both take their designed sizes as their minimums: 760 x 520 for the
    // list, 870 x 552 for the form.
    list.size = QSize(760, 520);
    list.designedIsSmallest = true;
    list.start(Window::Placement::FrameChild);
    auto* listSub = qobject_cast<QMdiSubWindow*>(list.window->topWidget());
    ASSERT_NE(listSub, nullptr);
    listSub->showMaximized();
    test::settle();
    form.size = QSize(870, 552);
    form.designedIsSmallest = true;
    form.build = addEntryForm;
    form.start(Window::Placement::FrameChild);
    test::settle();
    auto* formSub = qobject_cast<QMdiSubWindow*>(form.window->topWidget());
    ASSERT_NE(formSub, nullptr);
    EXPECT_TRUE(formSub->isMaximized());
    // Grown again (as a window that lays itself out does), it keeps the focus where it was.
    form.window->at(3).focus();
    form.window->setMinimumSize(QSize(880, 560));
    test::settle();
    EXPECT_TRUE(form.window->at(3).hasFocus());
    EXPECT_TRUE(formSub->isMaximized());
    // Once restored, the form must lie wholly inside the viewport and be no narrower than the
    // raised minimum of 880.
    formSub->showNormal();
    test::settle();
    const QRect g = formSub->geometry();
    EXPECT_TRUE(area->viewport()->rect().contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
    EXPECT_GE(g.width(), 880);
    // The windows are finished newest first: form, then list, then the frame.
    form.finish();
    list.finish();
    frame.finish();
}

}  // namespace
}  // namespace tv::ui
