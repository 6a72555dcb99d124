// The report preview as the program opens it, on an X server of the test's
// own without a window manager, and again under openbox as the program is
// served without a display: it opens maximised over the screen's free area
// (without a window manager it opened at the screen's top-left corner, at
// its last size, over the frame's menu bar), the place the user left it in
// is still the one kept, and restored it comes back there each time it
// opens. Skipped where Xvfb cannot run.
#include <QApplication>
#include <QScreen>
#include <QTest>

#include <cstdlib>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/report/preview_window.h"
#include "platform/ui/placement.h"
#include "tests/platform/report/memory_placement_store.h"
#include "tests/support/x_display.h"

namespace tv::report {
namespace {

#ifdef TV_TEST_UNDER_OPENBOX
constexpr bool kUnderManager = true;
#else
constexpr bool kUnderManager = false;
#endif

using test::MemoryStore;

class PreviewOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = tv::test::withoutXDisplay(); !why.empty()) GTEST_SKIP() << why;
        ui::placeWindowsAsTheyOpen();  // as the window layer does in the program
        ASSERT_EQ(ui::windowManagerRuns(), kUnderManager);
    }
};

// Opened as a report opens it (maximised), its place kept in `store`; true
// once it shows.
bool opens(PreviewWindowController& w, PlacementStore& store) {
    PreviewWindowController::Options o;
    o.store = &store;
    w.setOptions(o);
    w.open();
    return QTest::qWaitForWindowExposed(&w);
}

// Where the window lies on the screen, its frame (a window manager's title
// bar and borders) included.
QRect outline(const QWidget& w) { return w.frameGeometry(); }

TEST_F(PreviewOnX, OpensMaximisedOverTheScreenAndKeepsThePlaceTheUserLeftItIn) {
    const WindowPlacement left{100, 120, 640, 480, false, false};
    struct Case {
        const char* what;
        std::optional<WindowPlacement> stored;
    } cases[] = {{"first time", std::nullopt}, {"placed by the user before", left}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryStore store;
        if (c.stored) savePlacement(store, kPreviewSection, *c.stored);
        PreviewWindowController w(std::vector<Page>(1));
        ASSERT_TRUE(opens(w, store));
        const QRect screen = w.screen()->availableGeometry();
        EXPECT_TRUE(QTest::qWaitFor([&] { return outline(w) == screen; }))
            << "at " << outline(w).x() << "," << outline(w).y() << " " << outline(w).width() << "x"
            << outline(w).height();
        EXPECT_TRUE(w.isMaximized());
        w.close();
        const std::optional<WindowPlacement> kept = loadPlacement(store, kPreviewSection);
        ASSERT_TRUE(kept.has_value());
        EXPECT_TRUE(kept->maximized);
        if (c.stored) {
            EXPECT_EQ(QRect(kept->x, kept->y, kept->width, kept->height), QRect(100, 120, 640, 480));
        }
    }
}

#ifdef TV_TEST_UNDER_OPENBOX
// Restored from maximised with the window manager's button, the preview
// lies whole on the screen, centred the first time; opened again and
// again, it comes back where it was (it came back lower by its title bar
// each time, until its bottom left the screen).
TEST_F(PreviewOnX, RestoredItComesBackWhereItWasLeftEachTimeItOpens) {
    MemoryStore store;
    QRect first;
    for (int time = 1; time <= 3; ++time) {
        SCOPED_TRACE("opened " + std::to_string(time) + " times");
        PreviewWindowController w(std::vector<Page>(1));
        ASSERT_TRUE(opens(w, store));
        const QRect screen = w.screen()->availableGeometry();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.isMaximized() && outline(w) == screen; }));
        // As the title bar's button does: the window manager restores it.
        const std::string id = std::to_string(w.winId());
        ASSERT_EQ(std::system(("wmctrl -i -r " + id + " -b remove,maximized_vert,maximized_horz").c_str()), 0)
            << "wmctrl (scripts/deps.sh installs it)";
        if (time == 1) {
            // Restored to a size of its own, centred on the screen.
            auto centred = [&] {
                const QPoint off = outline(w).center() - screen.center();
                return !w.isMaximized() && outline(w).width() < screen.width() &&
                       std::abs(off.x()) + std::abs(off.y()) <= 30;
            };
            EXPECT_TRUE(QTest::qWaitFor(centred)) << "at " << outline(w).x() << "," << outline(w).y() << " "
                                                  << outline(w).width() << "x" << outline(w).height();
            first = outline(w);
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isMaximized() && outline(w) == first; }))
                << "at " << outline(w).x() << "," << outline(w).y() << ", first at " << first.x() << "," << first.y();
        }
        EXPECT_TRUE(screen.contains(outline(w))) << "whole on the screen";
        w.close();
    }
}
#endif

}  // namespace
}  // namespace tv::report
