// A message box as a user meets it on an X server: over the window that
// asked it, with the keys (a Return pressed on the keyboard answers it),
// however the asking thread's windows come forward while it waits. A report
// that found no record raised "No hay Registros" under its progress window
// "Imprimiendo...", which took the keys back over it, and only a click
// reached it. Run without a window manager and again under openbox, as the
// program is served without a display; skipped where Xvfb cannot run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "platform/threads/logical_thread.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/placement.h"
#include "platform/ui/window.h"
#include "tests/platform/ui/window_recorder.h"
#include "tests/support/fiber_helpers.h"
#include "tests/support/frame_area.h"
#include "tests/support/x_display.h"

namespace tv::ui {
namespace {

using test::runFor;
using test::settle;

#ifdef TV_TEST_UNDER_OPENBOX
constexpr bool kUnderManager = true;
#else
constexpr bool kUnderManager = false;
#endif

xcb_connection_t* x() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// The root window's child that holds `w` (the window itself, or the frame a
// window manager put around it).
xcb_window_t onRoot(xcb_window_t w) {
    for (;;) {
        xcb_query_tree_reply_t* r = xcb_query_tree_reply(x(), xcb_query_tree(x(), w), nullptr);
        if (r == nullptr) return XCB_WINDOW_NONE;
        const xcb_window_t parent = r->parent, root = r->root;
        std::free(r);
        if (parent == root || parent == XCB_WINDOW_NONE) return w;
        w = parent;
    }
}

// Where `w` lies among the screen's windows as the X server stacks them,
// bottom first; -1: not among them.
int stackPlace(const QWidget& w) {
    const xcb_window_t mine = onRoot(static_cast<xcb_window_t>(w.winId()));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x())).data->root;
    xcb_query_tree_reply_t* r = xcb_query_tree_reply(x(), xcb_query_tree(x(), root), nullptr);
    if (r == nullptr) return -1;
    const xcb_window_t* children = xcb_query_tree_children(r);
    int at = -1;
    for (int i = 0; i < xcb_query_tree_children_length(r); ++i)
        if (children[i] == mine) at = i;
    std::free(r);
    return at;
}

// The window the X server sends the keyboard to.
xcb_window_t inputFocus() {
    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(x(), xcb_get_input_focus(x()), nullptr);
    const xcb_window_t f = r != nullptr ? r->focus : XCB_WINDOW_NONE;
    std::free(r);
    return f;
}

// `box` lies over `asker` on the screen and has the keys, as the X server
// sees it and as the program does.
bool overWithKeys(const QWidget& box, const QWidget& asker) {
    return stackPlace(box) > stackPlace(asker) && inputFocus() == static_cast<xcb_window_t>(box.winId()) &&
           QApplication::activeWindow() == &box;
}

std::string whereIs(const QWidget& box, const QWidget& asker) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "box at stack place %d, the window that asked it at %d; keys on 0x%x, the box 0x%x", stackPlace(box),
                  stackPlace(asker), inputFocus(), static_cast<unsigned>(box.winId()));
    return text;
}

xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(x(), xcb_intern_atom(x(), 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r != nullptr ? r->atom : XCB_ATOM_NONE;
    std::free(r);
    return a;
}

// Until the window manager has handled what it was asked before now: it
// answers a request for a window's frame extents in its turn.
void waitForManager() {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x())).data->root;
    const xcb_window_t probe = xcb_generate_id(x());
    xcb_create_window(x(), XCB_COPY_FROM_PARENT, probe, root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
    xcb_client_message_event_t ask{};
    ask.response_type = XCB_CLIENT_MESSAGE;
    ask.format = 32;
    ask.window = probe;
    ask.type = atom("_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(x(), 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ask));
    xcb_flush(x());
    const bool answered = runFor([&] {
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(x(), xcb_get_property(x(), 0, probe, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        const bool set = r != nullptr && xcb_get_property_value_length(r) > 0;
        std::free(r);
        return set;
    });
    EXPECT_TRUE(answered) << "the window manager answers";
    xcb_destroy_window(x(), probe);
    xcb_flush(x());
}

// Until the program has handled every event the X server sent it before
// now: a change of a window's property comes back to it in its turn.
void waitForOwnEvents() {
    struct Seen : QAbstractNativeEventFilter {
        xcb_window_t probe = XCB_WINDOW_NONE;
        bool seen = false;
        bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
            if (type != "xcb_generic_event_t") return false;
            auto* e = static_cast<xcb_generic_event_t*>(message);
            if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                reinterpret_cast<xcb_property_notify_event_t*>(e)->window == probe)
                seen = true;
            return false;
        }
    } filter;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x())).data->root;
    filter.probe = xcb_generate_id(x());
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(x(), XCB_COPY_FROM_PARENT, filter.probe, root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    qApp->installNativeEventFilter(&filter);
    const uint32_t value = 1;
    xcb_change_property(x(), XCB_PROP_MODE_REPLACE, filter.probe, XCB_ATOM_WM_NAME, XCB_ATOM_CARDINAL, 32, 1, &value);
    xcb_flush(x());
    EXPECT_TRUE(runFor([&filter] { return filter.seen; })) << "the X server answers";
    qApp->removeNativeEventFilter(&filter);
    xcb_destroy_window(x(), filter.probe);
    xcb_flush(x());
}

// Holds once the box lies over the window that asked it with the keys, and
// still does when what came of it has played out: each of the program's
// answers to the window manager and the window manager's to the program.
::testing::AssertionResult comesUpOver(const QWidget& box, const QWidget& asker) {
    if (!runFor([&] { return overWithKeys(box, asker); })) return ::testing::AssertionFailure() << whereIs(box, asker);
    for (int round = 0; round < 4; ++round) {
        settle();
        if (kUnderManager) waitForManager();
        waitForOwnEvents();
    }
    settle();
    if (!overWithKeys(box, asker)) return ::testing::AssertionFailure() << "then " << whereIs(box, asker);
    return ::testing::AssertionSuccess();
}

// Return on the keyboard, through the X server to whichever window has
// the keys.
void pressReturn() {
    const int code = std::system("xdotool key Return");
    EXPECT_EQ(code, 0) << "xdotool (scripts/deps.sh installs it)";
}

class MessagesOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = test::withoutXDisplay(); !why.empty()) GTEST_SKIP() << why;
        placeWindowsAsTheyOpen();  // as the window layer does in the program
        ASSERT_EQ(windowManagerRuns(), kUnderManager);
        frame_ = std::make_unique<test::FrameArea>(QSize(1000, 700));
        frame_->main.move(40, 60);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame_->main));
    }
    void TearDown() override { frame_.reset(); }

    std::unique_ptr<test::FrameArea> frame_;
};

// A report as the program runs it: the filter window, then on the same
// thread its progress window, the printer choice asked at once, and the
// message that no record was found.
struct Report {
    std::unique_ptr<Window> filter, progress;
    threads::ThreadNo thread = 0;
    bool run = false, answered = false, stop = false, done = false;

    void start() {
        thread = threads::start(
            [this] {
                filter = std::make_unique<Window>(QString::fromUtf8("Impresión de existencias"), QSize(520, 440));
                filter->open();
                waitUntil([this] { return run; });
                progress = std::make_unique<Window>(QStringLiteral("Imprimiendo..."), QSize(260, 130));
                progress->open();
                {
                    QDialog printer(progress->topWidget());
                    printer.setWindowTitle(QStringLiteral("Choose Printer"));
                    printer.resize(420, 160);
                    runDialog(&printer);
                }
                MessageBox box;
                box.caption = "No hay Registros";
                box.text = "No se encontraron registros disponibles para procesar.";
                box.icon = MessageBox::Icon::Information;
                QtMessagePresenter().show(box);
                answered = true;
                progress->close();
                waitUntil([this] { return stop; });
                filter->close();
                done = true;
            },
            0);
    }
    ~Report() {
        stop = true;
        if (thread != 0) threads::wake(thread);
        runFor([this] { return done || !threads::isAlive(thread); });
    }
};

TEST_F(MessagesOnX, NoRecordsComesUpOverTheProgressWindowWithTheKeysWhateverComesForward) {
    Report r;
    r.start();
    ASSERT_TRUE(runFor([&] { return r.filter != nullptr && r.filter->isOpen(); }));
    QWidget* filter = r.filter->widget();
    ASSERT_TRUE(QTest::qWaitForWindowActive(filter));
    r.run = true;
    threads::wake(r.thread);
    QDialog* printer = nullptr;
    ASSERT_TRUE(runFor([&] {
        for (QWidget* d : openDialogs())
            if (d->windowTitle() == QStringLiteral("Choose Printer") && d->isVisible())
                printer = qobject_cast<QDialog*>(d);
        return printer != nullptr;
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(printer));
    printer->reject();
    QMessageBox* box = waitForBox();
    ASSERT_NE(box, nullptr);
    QWidget* progress = r.progress->widget();
    EXPECT_TRUE(comesUpOver(*box, *progress)) << "as it opens";

    // While it waits, the report's windows come forward as the user or the
    // program brings them: the message stays over them with the keys.
    const struct {
        const char* what;
        std::function<void()> step;
    } steps[] = {
        {"the filter window under the progress window takes the keys", [&] { filter->activateWindow(); }},
        {"the progress window takes the keys", [&] { progress->activateWindow(); }},
        {"the progress window is raised", [&] { progress->raise(); }},
        {"the filter window is raised and takes the keys",
         [&] {
             filter->raise();
             filter->activateWindow();
         }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        EXPECT_TRUE(comesUpOver(*box, *progress));
    }

    pressReturn();
    EXPECT_TRUE(runFor([&] { return r.answered; })) << "Return answered it";
    EXPECT_TRUE(runFor([&] { return filter->isActiveWindow(); })) << "the filter window has the keys again";
}

// A window inside the frame asks: its message stays over the frame as the
// frame comes forward (another window's thread raises it).
TEST_F(MessagesOnX, AFrameChildsMessageStaysOverTheFrame) {
    std::unique_ptr<Window> child;
    bool answered = false, done = false;
    threads::start(
        [&] {
            child =
                std::make_unique<Window>(QStringLiteral("Artículos"), QSize(420, 300), Window::Placement::FrameChild);
            child->open();
            MessageBox box;
            box.caption = "Aviso";
            box.text = "El registro ya existe.";
            QtMessagePresenter().show(box);
            answered = true;
            child->close();
            done = true;
        },
        0);
    QMessageBox* box = waitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(comesUpOver(*box, frame_->main)) << "as it opens";
    frame_->main.raise();
    EXPECT_TRUE(comesUpOver(*box, frame_->main)) << "the frame raised";
    pressReturn();
    EXPECT_TRUE(runFor([&] { return answered && done; }));
    child.reset();
}

}  // namespace
}  // namespace tv::ui
