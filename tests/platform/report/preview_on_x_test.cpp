// The report preview as the program opens it, on an X server of the test's
// own without a window manager: it opens maximised over the screen's free
// area (it opened at the screen's top-left corner, at its last size, over
// the frame's menu bar), and the place the user left it in is still the one
// kept. Offscreen where Xvfb cannot run.
#include <QApplication>
#include <QScreen>
#include <QTest>

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/report/preview_window.h"
#include "platform/ui/placement.h"
#include "tests/support/x_display.h"

namespace tv::report {
namespace {

class MemoryStore : public PlacementStore {
public:
    std::optional<std::string> read(std::string_view section, std::string_view key) const override {
        auto it = values.find(std::string(section) + "/" + std::string(key));
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    bool write(std::string_view section, std::string_view key, std::string_view value) override {
        values[std::string(section) + "/" + std::string(key)] = std::string(value);
        return true;
    }
    std::map<std::string, std::string> values;
};

TEST(PreviewOnX, OpensMaximisedOverTheScreenAndKeepsThePlaceTheUserLeftItIn) {
    const test::XDisplay* x = test::xDisplay();
    if (x == nullptr || !x->running())
        GTEST_SKIP() << "this test needs an X display of its own: "
                     << (x != nullptr ? x->reason() : std::string("the test program started none"));
    ui::placeWindowsAsTheyOpen();  // as the window layer does in the program
    ASSERT_FALSE(ui::windowManagerRuns());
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
        PreviewWindowController::Options o;
        o.store = &store;
        w.setOptions(o);
        w.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        const QRect screen = w.screen()->availableGeometry();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QRect(w.mapToGlobal(QPoint(0, 0)), w.size()) == screen; }))
            << "at " << w.x() << "," << w.y() << " " << w.width() << "x" << w.height();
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

}  // namespace
}  // namespace tv::report
