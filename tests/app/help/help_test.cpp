/*
 * Tests the two help windows by starting each on a logical thread, finding it by its caption,
 * clicking its fourth control, and then checking what a RecordingOpener was asked to open and what
 * a ScriptedPresenter was told. Each case installs its opener with setDesktopOpener before the
 * window starts, and clears it again while the opener is still alive. The manual cases run in a
 * Folder of their own, so the full path expected in a message is built from that folder.
 */
#include "app/help/help.h"

#include <chrono>
#include <functional>
#include <vector>

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "tests/app/help/help_driver.h"
#include "tests/support/fiber_helpers.h"
#include "tests/support/scratch_dir.h"

#include "platform/errors/scripted_presenter.h"
#include "platform/threads/logical_thread.h"
#include "platform/ui/desktop.h"
#include "platform/ui/window.h"

namespace tv::app {
namespace {

using test::runFor;

using namespace std::chrono_literals;

using test_support::ManualWindow;
using test_support::RecordingOpener;
using test_support::windowCaptioned;

// A working folder of the test's own, with or without a manual in it.
struct Folder {
    test::ScratchDir dir;
    // Declared after dir, so the scratch folder already exists when its path is handed to
    // WorkingDir.
    test::WorkingDir here{dir.path()};
    // Only a PDF header line is written: the opener never reads the file, so only its presence
    // matters.
    void putManual() { std::ofstream(dir.file("manual.pdf")) << "%PDF-1.4\n"; }
    std::string manualPath() const { return dir.file("manual.pdf").string(); }
};

TEST(Help, TheManualOpensEveryTimeAndItsWindowStays) {
    Folder folder;
    folder.putManual();
    ScriptedPresenter said;
    ScopedPresenter scope(said);
    RecordingOpener rec;
    // Set before ManualWindow starts the thread, so the first press already reaches rec.
    ui::setDesktopOpener(&rec);
    ManualWindow m;
    ASSERT_NE(m.w, nullptr);
    EXPECT_EQ(m.w->at(4).text(), QStringLiteral("&Consultar manual del usuario"));
    // Two presses: the test expects one open per press, with the window still up after each.
    m.press();
    m.press();
    // The opens happen on the window's thread, so the count is waited for rather than read at
    // once.
    ASSERT_TRUE(runFor([&] { return rec.opened.size() == 2; }));
    EXPECT_EQ(rec.opened[0], QStringLiteral("manual.pdf"));
    // The window has not returned after opening the manual twice; only close() ends it.
    EXPECT_FALSE(m.done);
    m.close();
    // With the opener reporting success, the presenter must have received no message at all.
    EXPECT_TRUE(said.empty()) << "opened: nothing to say";
    ui::setDesktopOpener(nullptr);
}

// The desktop cannot open the manual, or there is none to open: the user is
// told where it is (or should be), not left without a word.
TEST(Help, AManualThatCannotBeOpenedIsNamedWithItsPlace) {
    // opens is how often the opener is called: 0 when there is no manual, since it is then never
    // asked. says is a fragment that the one message must contain.
    struct Case {
        const char* what;
        bool manualThere;
        bool programForPdf;
        std::size_t opens;
        const char* says;
    } cases[] = {
        {"no program opens PDF files", true, false, 1, "No hay en este equipo un programa que abra archivos PDF"},
        {"no manual in the folder and none built", false, true, 0, "No se encontró el manual del usuario"},
    };
    for (const Case& c : cases) {
        Folder folder;
        if (c.manualThere) folder.putManual();
        ScriptedPresenter said;
        ScopedPresenter scope(said);
        RecordingOpener rec;
        rec.result = c.programForPdf;
        ui::setDesktopOpener(&rec);
        ManualWindow m;
        ASSERT_NE(m.w, nullptr);
        m.press();
        m.close();
        // Cleared straight after the window has finished, before the checks, while rec is still in
        // scope.
        ui::setDesktopOpener(nullptr);
        EXPECT_EQ(rec.opened.size(), c.opens) << c.what;
        ASSERT_EQ(said.count(), 1u) << c.what;
        EXPECT_EQ(said.last().caption, "Consulta del manual") << c.what;
        EXPECT_NE(said.last().text.find(c.says), std::string::npos) << c.what << ": " << said.last().text;
        // Both cases, including the one with no file, must give the full path and not just the
        // file's name.
        EXPECT_NE(said.last().text.find(folder.manualPath()), std::string::npos) << c.what << ": the full path";
    }
}

// The support page opens and the window closes; when nothing on this
// machine opens web pages the user is told so, with the page's address,
// before the window closes.
TEST(Help, SupportOpensTheAddressOrSaysWhereItIsAndCloses) {
    // The same click is tried twice: once with the opener succeeding and once with it failing.
    for (const bool browser : {true, false}) {
        SCOPED_TRACE(browser ? "a browser opens it" : "no program opens web pages");
        ScriptedPresenter said;
        ScopedPresenter scope(said);
        RecordingOpener rec;
        rec.result = browser;
        ui::setDesktopOpener(&rec);
        bool done = false;
        threads::start(
            [&] {
                Soporte();
                done = true;
            },
            0);
        ui::Window* w = nullptr;
        ASSERT_TRUE(runFor([&] { return (w = windowCaptioned(QStringLiteral("Soporte técnico"))) != nullptr; }));
        // The window's fourth control is this notice; the button that opens the page is the fifth.
        EXPECT_EQ(w->at(3).text(), QStringLiteral("Asegúrese de tener acceso a Internet"));
        QTest::mouseClick(w->at(4).widget(), Qt::LeftButton);
        // Soporte returns after the single click, so any message has already been shown when done
        // is read.
        ASSERT_TRUE(runFor([&] { return done; }));
        ui::setDesktopOpener(nullptr);
        ASSERT_EQ(rec.opened.size(), 1u);
        // Only the two ends of the address are fixed here; what lies between them is not checked.
        EXPECT_TRUE(rec.opened[0].startsWith(QStringLiteral("http://")));
        EXPECT_TRUE(rec.opened[0].endsWith(QStringLiteral("/CGI-BIN/soportephp.htm")));
        if (browser) {
            EXPECT_TRUE(said.empty()) << said.last().text;
            continue;
        }
        ASSERT_EQ(said.count(), 1u);
        EXPECT_EQ(said.last().caption, "Soporte técnico");
        EXPECT_NE(said.last().text.find("No hay en este equipo un programa que abra páginas web"), std::string::npos)
            << said.last().text;
        // The message must carry exactly the address that was passed to the opener.
        EXPECT_NE(said.last().text.find(rec.opened[0].toStdString()), std::string::npos) << "the address";
    }
}

}  // namespace
}  // namespace tv::app
