#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include "platform/threads/logical_thread.h"
#include "platform/ui/window.h"
#include "tests/support/fiber_helpers.h"

namespace tv::ui {
namespace {

using test::runFor;

// The frame takes the focus back (its GainFocus) while a window of the
// program's own has come in front of it meanwhile, as a print preview does
// when the printer dialog closes: the frame leaves that window in front.
// From an icon it still comes back.
TEST(FrameWindow, GettingTheFocusBackNeverCoversAWindowShownMeanwhile) {
    Window frame(QStringLiteral("Tal-Vor"), QSize(640, 480), Window::Placement::Frame);
    frame.open();
    QWidget preview;
    preview.setWindowTitle(QStringLiteral("Vista previa"));
    preview.resize(300, 200);
    preview.show();
    preview.activateWindow();
    QApplication::setActiveWindow(&preview);
    ASSERT_TRUE(runFor([&] { return QApplication::activeWindow() == &preview; }));
    frame.restoreAndActivate();
    test::settle();
    EXPECT_EQ(QApplication::activeWindow(), &preview) << "the preview stays in front";

    frame.widget()->showMinimized();
    ASSERT_TRUE(runFor([&] { return frame.isMinimized(); }));
    frame.restoreAndActivate();
    EXPECT_TRUE(runFor([&] { return !frame.isMinimized(); })) << "from an icon the frame comes back";
    frame.close();
}

// A window inside the frame whose own "&" keys share letters with the
// frame's menus: Alt and the letter does what the window shows (its button
// is pressed, its prompt's entry takes the focus, its tab comes forward);
// a letter only a menu has still opens that menu.
TEST(FrameWindow, AWindowsOwnKeysComeBeforeTheFramesMenus) {
    // The frame and its child on threads of their own, as the program runs them.
    std::unique_ptr<Window> frame, child;
    std::vector<WindowEvent> events;
    bool stop = false;
    int ended = 0;
    threads::start(
        [&] {
            frame = std::make_unique<Window>(QStringLiteral("Tal-Vor"), QSize(800, 600), Window::Placement::Frame);
            frame->add({ControlKind::Menu, -2, "?Tablas", "&Tablas del sistema"});
            frame->add({ControlKind::MenuItem, -3, "?Articulos", "&Artículos", {}, -2});
            frame->add({ControlKind::Menu, -4, "?Captura", "Ca&ptura"});
            frame->add({ControlKind::MenuItem, -5, "?Entradas", "&Entradas", {}, -4});
            frame->add({ControlKind::Menu, -6, "?Consultas", "C&onsultas"});
            frame->add({ControlKind::MenuItem, -7, "?Kardex", "&Kardex", {}, -6});
            frame->open();
            while (!stop) (void)frame->nextEvent();
            frame->close();
            ++ended;
        },
        0);
    ASSERT_TRUE(runFor([&] { return frame != nullptr && frame->isOpen(); }));
    threads::start(
        [&] {
            child =
                std::make_unique<Window>(QStringLiteral("Inventarios"), QSize(400, 260), Window::Placement::FrameChild);
            child->add({ControlKind::Sheet, 1, "?SHEET", "", QRect(4, 4, 390, 200)});
            child->add({ControlKind::Tab, 2, "?TAB1", "&Datos", {}, 1});
            child->add({ControlKind::Prompt, 3, "?PROMPT", "&Proveedor:", QRect(10, 10, 70, 20), 2});
            child->add({ControlKind::Entry, 4, "?PROV", "", QRect(90, 10, 120, 22), 2});
            child->add({ControlKind::Entry, 5, "?OTRO", "", QRect(90, 40, 120, 22), 2});
            child->add({ControlKind::Tab, 6, "?TAB2", "&Resumen", {}, 1});
            child->add({ControlKind::Button, 7, "?ACT", "Ac&tualizar el inventario", QRect(10, 220, 160, 26)});
            child->open(5);
            while (!stop) events.push_back(child->nextEvent());
            child->close();
            ++ended;
        },
        0);
    ASSERT_TRUE(runFor([&] { return child != nullptr && child->isOpen(); }));
    QWidget* top = child->topWidget()->window();
    top->activateWindow();
    QApplication::setActiveWindow(top);
    ASSERT_TRUE(runFor([&] { return QApplication::activeWindow() == top; }));
    QMenuBar* bar = frame->mainWindow()->menuBar();
    auto accepted = [&](int control) {
        return std::count_if(events.begin(), events.end(), [&](const WindowEvent& e) {
            return e.kind == EventKind::Accepted && e.control == control;
        });
    };
    auto menuOpen = [&] { return bar->activeAction() != nullptr || QApplication::activePopupWidget() != nullptr; };
    auto altKey = [&](Qt::Key k) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, k, Qt::AltModifier);
        test::settle();
    };

    child->at(5).focus();
    ASSERT_TRUE(runFor([&] { return child->at(5).hasFocus(); }));
    altKey(Qt::Key_T);
    EXPECT_TRUE(runFor([&] { return accepted(7) == 1; })) << "Alt+T presses \"Ac&tualizar el inventario\"";
    EXPECT_FALSE(menuOpen()) << "not \"&Tablas del sistema\"";

    child->at(5).focus();
    ASSERT_TRUE(runFor([&] { return child->at(5).hasFocus(); }));
    altKey(Qt::Key_P);
    EXPECT_TRUE(runFor([&] { return child->at(4).hasFocus(); })) << "Alt+P goes to the entry of \"&Proveedor:\"";
    EXPECT_FALSE(menuOpen()) << "not \"Ca&ptura\"";

    altKey(Qt::Key_R);
    auto* sheet = child->at(1).as<QTabWidget>();
    EXPECT_TRUE(runFor([&] { return sheet->currentIndex() == 1; })) << "Alt+R brings \"&Resumen\" forward";
    EXPECT_FALSE(menuOpen());

    altKey(Qt::Key_O);
    EXPECT_TRUE(runFor(menuOpen)) << "a letter only a menu has opens that menu";
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    bar->setActiveAction(nullptr);
    EXPECT_EQ(accepted(7), 1);

    // A letter nobody underlines types nothing into the entry.
    sheet->setCurrentIndex(0);
    child->at(5).focus();
    ASSERT_TRUE(runFor([&] { return child->at(5).hasFocus(); }));
    auto* entry = child->at(5).as<QLineEdit>();
    const QString before = entry->text();
    altKey(Qt::Key_C);
    altKey(Qt::Key_4);
    EXPECT_EQ(entry->text(), before) << "Alt+C and Alt+4 are keys nobody has";
    EXPECT_FALSE(menuOpen());
    QTest::keyClicks(entry, "c4");
    EXPECT_EQ(entry->text(), before + "c4") << "without Alt the letters are typed";

    stop = true;
    child->post({EventKind::User, 0});
    frame->post({EventKind::User, 0});
    ASSERT_TRUE(runFor([&] { return ended == 2; }));
    child.reset();
    frame.reset();
}

}  // namespace
}  // namespace tv::ui
