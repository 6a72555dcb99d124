// Controls, window events, keys and input blocking, drawings.
#include "platform/ui/window.h"

#include <chrono>
#include <memory>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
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

// Each case pairs a packed integer with its three channels. The low byte is red and the third byte
// blue, so 0x0000FF gives red 0xFF with green and blue 0. toBgr must rebuild the same integer, so
// the two conversions are checked as inverses on every row.
TEST(Colors, BlueGreenRedValuesConvertBothWays) {
    struct Case {
        int32_t bgr;
        int r, g, b;
    } cases[] = {{0xCDF5F5, 0xF5, 0xF5, 0xCD},
                 {0x00FFFF, 0xFF, 0xFF, 0x00},
                 {0x0000FF, 0xFF, 0, 0},
                 {0x808080, 0x80, 0x80, 0x80},
                 {0xA2ECA7, 0xA7, 0xEC, 0xA2}};
    for (const Case& c : cases) {
        const QColor q = fromBgr(c.bgr);
        // Only the red check prints the packed value in hex, which is enough to tell which row
        // failed.
        EXPECT_EQ(q.red(), c.r) << std::hex << c.bgr;
        EXPECT_EQ(q.green(), c.g);
        EXPECT_EQ(q.blue(), c.b);
        EXPECT_EQ(toBgr(q), c.bgr);
    }
}

TEST(Controls, AddressedByNumberAndNameWithTheirProperties) {
    Window w(QStringLiteral("Controles"), QSize(400, 300));
    // The last field of a control description is its parent number. Entry 12, drop list 13 and
    // combo 14 sit on tab 11, and tab 11 sits on sheet 10. The checkbox 15 gives no parent.
    w.add({ControlKind::Sheet, 10, "?CURRENTTAB", "", QRect(5, 5, 390, 200)});
    w.add({ControlKind::Tab, 11, "?TAB1", "General", {}, 10});
    w.add({ControlKind::Entry, 12, "?ART:NoArt", "", QRect(80, 20, 100, 22), 11});
    w.add({ControlKind::DropList, 13, "?ART:Tipo", "A|B|C", QRect(80, 50, 100, 22), 11});
    w.add({ControlKind::Combo, 14, "?COMBO", "x|y", QRect(80, 80, 100, 22), 11});
    w.add({ControlKind::CheckBox, 15, "?ACTIVO", "Activo", QRect(10, 220, 100, 22)});
    // A second control numbered 12 is refused with invalid_argument, so numbers stay unique within
    // one window.
    EXPECT_THROW(w.add({ControlKind::Entry, 12, "?DUP"}), std::invalid_argument);

    // Looking up an unknown name yields 0 rather than throwing. at() with an unknown number throws
    // out_of_range, as the check below shows.
    EXPECT_EQ(w.numberOf("?ART:NoArt"), 12);
    EXPECT_EQ(w.numberOf("?NADA"), 0);
    Control& entry = w.at(12);
    EXPECT_EQ(w.control("?ART:NoArt"), &entry);
    EXPECT_EQ(entry.kind(), ControlKind::Entry);
    EXPECT_THROW(w.at(99), std::out_of_range);

    // Whitespace-only text counts as blank: three spaces are blank, while "A-1" is not.
    entry.setText(QStringLiteral("   "));
    EXPECT_TRUE(entry.isBlank());
    entry.setText(QStringLiteral("A-1"));
    EXPECT_EQ(entry.as<QLineEdit>()->text(), QStringLiteral("A-1"));
    EXPECT_FALSE(entry.isBlank());
    entry.setReadOnly(true);
    EXPECT_TRUE(entry.as<QLineEdit>()->isReadOnly());
    // The background takes the same packed order as fromBgr. 0x00FFFF sets the Base palette role
    // to red 255, green 255, blue 0, and background() hands back the packed value unchanged.
    entry.setBackground(0x00FFFF);
    EXPECT_EQ(entry.widget()->palette().color(QPalette::Base), QColor(255, 255, 0));
    EXPECT_EQ(entry.background(), 0x00FFFF);
    entry.setTip(QStringLiteral("Número"));
    EXPECT_EQ(entry.widget()->toolTip(), QStringLiteral("Número"));

    // A drop list built from "A|B|C" starts on its first item. Setting the text "C" selects that
    // item, which is index 2.
    EXPECT_EQ(w.at(13).text(), QStringLiteral("A"));
    w.at(13).setText(QStringLiteral("C"));
    EXPECT_EQ(w.at(13).as<QComboBox>()->currentIndex(), 2);
    // dropRows tells the two combo kinds apart: the drop list reports 10 rows of drop-down and the
    // plain combo 0.
    EXPECT_EQ(w.at(13).dropRows(), 10) << "a drop list drops down";
    EXPECT_EQ(w.at(14).dropRows(), 0) << "a plain combo does not";
    // For a tab, text() is its caption.
    EXPECT_EQ(w.at(11).text(), QStringLiteral("General"));

    // Position in window units: a control on a tab is placed inside the sheet.
    w.open();
    // Positions are read after open(). The entry was placed at (80, 20) on the tab, but it reports
    // larger coordinates because the sheet and the tab offset it. Its size stays 100 by 22.
    const QRect p = entry.position();
    EXPECT_GT(p.x(), 80);
    EXPECT_GT(p.y(), 20);
    EXPECT_EQ(p.size(), QSize(100, 22));

    w.at(15).setDisabled(true);
    EXPECT_TRUE(w.at(15).disabled());
    // Hiding the sheet also hides the entry on its tab, without touching the entry itself.
    w.at(10).setHidden(true);
    EXPECT_TRUE(entry.hidden()) << "hidden with its sheet";
    w.close();
}

TEST(WindowEvents, TypedInputBecomesEventsOnTheOwningThread) {
    // The recorder's window lives on another thread, so the test types with QTest on the widgets
    // and then polls with runFor until the matching event has been recorded.
    Recorder r;
    r.build = addEntryForm;
    r.start();
    activate(*r.window);
    auto* name = r.window->at(2).as<QLineEdit>();
    name->setFocus();
    // Typing and then Tab leaves the name entry. This must give exactly one Accepted for control 2
    // and at least one Selected for control 3, the next field.
    QTest::keyClicks(name, QStringLiteral("Juan"));
    QTest::keyClick(name, Qt::Key_Tab);
    ASSERT_TRUE(runFor([&] { return r.count(EventKind::Accepted, 2) == 1; }));
    EXPECT_TRUE(runFor([&] { return r.count(EventKind::Selected, 3) >= 1; })) << "the focus moved to the city";
    // A mouse click on control 4 accepts it. By then exactly one OpenWindow event has been
    // recorded.
    QTest::mouseClick(r.window->at(4).widget(), Qt::LeftButton);
    EXPECT_TRUE(runFor([&] { return r.count(EventKind::Accepted, 4) == 1; }));
    EXPECT_EQ(r.count(EventKind::OpenWindow), 1);

    // The close box asks; the window stays until its procedure closes it.
    r.window->widget()->close();
    EXPECT_TRUE(runFor([&] { return r.done; }));
    EXPECT_EQ(r.events.back().kind, EventKind::CloseWindow);
}

TEST(Controls, APromptsKeyIsUnderlinedWhetherItsControlIsTypedOrOnlyShown) {
    // "&Código:" before the code shown and "&Nombre:" before an entry: both
    // show the key letter underlined, neither a literal "&".
    Window w(QStringLiteral("Prompts"), QSize(300, 120));
    w.add({ControlKind::Prompt, 1, "?CODE:PROMPT", QStringLiteral("&Código:"), QRect(8, 10, 100, 20)});
    w.add({ControlKind::DisplayString, 2, "?CODE", QStringLiteral("12"), QRect(112, 10, 60, 20)});
    w.add({ControlKind::Prompt, 3, "?NAME:PROMPT", QStringLiteral("&Nombre:"), QRect(8, 40, 100, 20)});
    w.add({ControlKind::Entry, 4, "?NAME", {}, QRect(112, 40, 150, 22)});
    // Each prompt's buddy is the control added right after it, whether that is a display string or
    // an entry. This gives the underlined key letter a target.
    EXPECT_EQ(w.at(1).as<QLabel>()->buddy(), w.at(2).widget());
    EXPECT_EQ(w.at(3).as<QLabel>()->buddy(), w.at(4).widget());
    // Being a buddy does not give the display string tab focus.
    EXPECT_FALSE(w.at(2).widget()->focusPolicy() & Qt::TabFocus) << "the code still takes no focus";
}

TEST(WindowEvents, TypingIntoAFieldGivenTheFocusReplacesItsValue) {
    // A form gives its first field the focus; a new record shows 0 there and
    // the user types the article number at once.
    Recorder r;
    r.build = addEntryForm;
    r.start();
    activate(*r.window);
    Control& name = r.window->at(2);
    // The field shows "0" when it gets the focus. Typing "100" must replace that value, giving
    // "100" rather than "0100".
    name.setText(QStringLiteral("0"));
    name.focus();
    ASSERT_TRUE(runFor([&] { return name.hasFocus(); }));
    QTest::keyClicks(name.widget(), QStringLiteral("100"));
    EXPECT_EQ(name.text(), QStringLiteral("100"));
}

TEST(WindowEvents, AWindowOpenedOnAPromptTakesTypingInTheFieldAfterIt) {
    // The administrator login names its first prompt as its first field:
    // the name typed at once must land in the name entry, not be lost.
    Recorder r;
    // Here the prompt comes first, the name entry second and the password entry third.
    r.build = [](Window& w) {
        w.add({ControlKind::Prompt, 1, "?NAME:PROMPT", QStringLiteral("&Nombre:"), QRect(10, 10, 60, 20)});
        w.add({ControlKind::Entry, 2, "?NAME", "", QRect(80, 10, 120, 22)});
        w.add({ControlKind::Entry, 3, "?PASSWORD", "", QRect(80, 40, 120, 22)});
    };
    // This thread opens the window itself with open(1), naming the prompt as the first field. It
    // then records events until stop is set, and only then closes the window and sets done.
    r.thread = threads::start(
        [&r] {
            r.window = std::make_unique<Window>(QStringLiteral("Acceso"), QSize(300, 200));
            r.build(*r.window);
            r.window->open(1);
            while (!r.stop) {
                WindowEvent e = r.window->nextEvent();
                r.events.push_back(e);
            }
            r.window->close();
            r.done = true;
        },
        0);
    // The window is created on the other thread, so the test waits until it exists and is open
    // before touching it.
    ASSERT_TRUE(runFor([&] { return r.window != nullptr && r.window->isOpen(); }));
    activate(*r.window);
    // Focus asked for prompt 1 must land on entry 2, the control after it.
    ASSERT_TRUE(runFor([&] { return r.window->at(2).hasFocus(); }));
    // Keys go to whatever widget holds the focus, so "kvz" reaching entry 2 proves the prompt
    // passed the focus on.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("kvz"));
    EXPECT_EQ(r.window->at(2).text(), QStringLiteral("kvz"));
    // Selecting a prompt later works the same way.
    r.window->at(1).focus();
    EXPECT_TRUE(r.window->at(2).hasFocus());
}

TEST(WindowEvents, ControlOrderIsTheTabOrder) {
    Recorder r;
    r.build = [](Window& w) {
        addEntryForm(w);
        // setControlOrder({3, 2}) puts the city before the name, both in controls() and in the Tab
        // chain. Tab from 3 therefore lands on 2.
        w.setControlOrder({3, 2});
    };
    r.start();
    activate(*r.window);
    EXPECT_EQ(r.window->controls()[0]->number(), 3);
    EXPECT_EQ(r.window->controls()[1]->number(), 2);
    r.window->at(3).focus();
    ASSERT_TRUE(runFor([&] { return r.window->at(3).hasFocus(); }));
    QTest::keyClick(r.window->at(3).widget(), Qt::Key_Tab);
    EXPECT_TRUE(r.window->at(2).hasFocus());
}

TEST(WindowEvents, AlertKeysAndPressedKeys) {
    Recorder r;
    r.build = [](Window& w) {
        addEntryForm(w);
        w.add({ControlKind::MultiLineText, 5, "?NOTAS", "", QRect(10, 120, 200, 60)});
        // Enter is armed for the whole window, while F3 is armed only for control 3.
        w.alertKey(kEnterKey);
        w.alertKey(keyCode(Qt::Key_F3), 3);  // only in the city entry
    };
    // The handler turns the alerted Enter into Tab in most controls. In the notes control it
    // presses Shift+Enter followed by the Shift key, so the text still gets its line break.
    r.onEvent = [](Window& w, const WindowEvent& e) {
        if (e.kind == EventKind::AlertKey && e.key == kEnterKey) {
            if (e.control == 5) {
                w.pressKeys({kShiftEnterKey, kShiftKey});
            } else {
                w.pressKey(kTabKey);
            }
        }
    };
    r.start();
    activate(*r.window);
    auto* name = r.window->at(2).as<QLineEdit>();
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("ab"));
    // F3 in control 2 is not armed, so it raises no alert. Only the Enter counts, and the alert
    // count after Return is 1.
    QTest::keyClick(name, Qt::Key_F3);  // not armed here: the entry keeps it
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(runFor([&] { return r.window->at(3).hasFocus(); })) << "Enter was turned into Tab";
    EXPECT_EQ(r.count(EventKind::AlertKey), 1);
    // In control 3 the same F3 is armed, so it comes back as an AlertKey carrying control 3 and
    // the F3 key code.
    QTest::keyClick(r.window->at(3).widget(), Qt::Key_F3);
    ASSERT_TRUE(runFor([&] { return r.count(EventKind::AlertKey) == 2; }));
    EXPECT_EQ(r.events.back().control, 3);
    EXPECT_EQ(r.events.back().key, keyCode(Qt::Key_F3));

    auto* notes = r.window->at(5).as<QPlainTextEdit>();
    notes->setFocus();
    QTest::keyClicks(notes, QStringLiteral("uno"));
    QTest::keyClick(notes, Qt::Key_Enter);  // keypad Enter counts as Enter
    QTest::keyClicks(notes, QStringLiteral("dos"));
    // "uno", a line break and "dos" make 7 characters. The wait also needs the third alert, which
    // the keypad Enter raised.
    ASSERT_TRUE(runFor([&] { return notes->toPlainText().size() == 6 + 1 && r.count(EventKind::AlertKey) == 3; }));
    EXPECT_TRUE(notes->hasFocus()) << "the line break stays in the text";
    // Pending events are flushed first, so the length check also shows that nothing queued by the
    // pressed keys added a second break.
    QCoreApplication::processEvents();
    EXPECT_EQ(notes->toPlainText().size(), 7);
    EXPECT_TRUE(notes->toPlainText().startsWith(QStringLiteral("uno")));
}

// Esc closes a window as its close box does, unless the window alerts it;
// in an open drop-down list it only closes the list.
TEST(WindowEvents, EscClosesTheWindowUnlessAlerted) {
    {
        // With Esc not armed, Esc inside an open drop-down popup closes only the list. A later Esc
        // in an entry reaches the window as CloseWindow, and the recorder's thread finishes.
        Recorder r;
        r.build = [](Window& w) {
            addEntryForm(w);
            w.add({ControlKind::DropCombo, 6, "?COMBO", "uno|dos", QRect(10, 120, 120, 22)});
        };
        r.start();
        activate(*r.window);
        auto* combo = r.window->at(6).as<QComboBox>();
        combo->setFocus();
        combo->showPopup();
        QApplication::processEvents();
        QWidget* popup = combo->view();
        QTest::keyClick(popup, Qt::Key_Escape);
        // The test settles before counting, so that a CloseWindow sent by mistake would already
        // appear in the count.
        test::settle();
        EXPECT_EQ(r.count(EventKind::CloseWindow), 0) << "only the list closed";
        QTest::keyClick(r.window->at(2).widget(), Qt::Key_Escape);
        ASSERT_TRUE(runFor([&] { return r.done; }));
        EXPECT_EQ(r.count(EventKind::CloseWindow), 1);
    }
    {
        Recorder r;
        r.build = [](Window& w) {
            addEntryForm(w);
            // With Esc armed as an alert key, Esc yields AlertKey and the window gets no
            // CloseWindow.
            w.alertKey(keyCode(Qt::Key_Escape));
        };
        r.start();
        activate(*r.window);
        QTest::keyClick(r.window->at(2).widget(), Qt::Key_Escape);
        ASSERT_TRUE(runFor([&] { return r.count(EventKind::AlertKey) == 1; }));
        EXPECT_EQ(r.count(EventKind::CloseWindow), 0);
    }
}

TEST(WindowEvents, PostedEventsReachAnotherThreadsTopWindow) {
    // Each recorder runs its own thread, and topOf maps a thread to the window on top of it.
    Recorder a, b;
    a.start();
    b.start();
    EXPECT_EQ(Window::topOf(a.thread), a.window.get());
    // The last field of the event, 42, arrives as its value. The post reaches b only, as a's count
    // of zero shows.
    EXPECT_TRUE(Window::postTo(b.thread, {EventKind::User, 0, 0, -1, -1, Qt::NoButton, 0, 42}));
    ASSERT_TRUE(runFor([&] { return b.count(EventKind::User) == 1; }));
    EXPECT_EQ(b.events.back().value, 42);
    EXPECT_EQ(a.count(EventKind::User), 0);
    // Posting to a thread number that has no window returns false.
    EXPECT_FALSE(Window::postTo(9999, {EventKind::User}));
}

TEST(WindowEvents, ListsReportMouseAndKeysAndSelection) {
    Recorder r;
    r.build = [](Window& w) {
        // The list is a one-column table of three rows, numbered 0 to 2.
        Control& l = w.add({ControlKind::List, 1, "?BROWSE:1", "", QRect(5, 5, 290, 150)});
        auto* t = l.as<QTableWidget>();
        t->setColumnCount(1);
        t->setRowCount(3);
        for (int i = 0; i < 3; ++i) t->setItem(i, 0, new QTableWidgetItem(QString::number(i)));
    };
    r.start();
    activate(*r.window);
    auto* t = r.window->at(1).as<QTableWidget>();
    // The centre of row 1's cell is used as the click point inside the viewport.
    const QRect cell = t->visualRect(t->model()->index(1, 0));
    // A double click as a user makes it: press, release, double click.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    ASSERT_TRUE(runFor([&] { return r.count(EventKind::ListMouse) == 2; }));
    WindowEvent last;
    for (const auto& e : r.events)
        if (e.kind == EventKind::ListMouse) last = e;
    EXPECT_EQ(last.row, 1);
    EXPECT_EQ(last.clicks, 2);
    EXPECT_GE(r.count(EventKind::NewSelection, 1), 1);
    // Insert is reported as a ListKey. Down stays with the table and moves it from row 1 to row 2,
    // so only one ListKey is recorded.
    QTest::keyClick(t, Qt::Key_Insert);
    QTest::keyClick(t, Qt::Key_Down);  // moving keys stay with the list
    ASSERT_TRUE(runFor([&] { return r.count(EventKind::ListKey) == 1; }));
    for (const auto& e : r.events) {
        if (e.kind == EventKind::ListKey) {
            EXPECT_EQ(e.key, keyCode(Qt::Key_Insert));
        }
    }
    EXPECT_EQ(t->currentRow(), 2);
}

// A cell editor over a list: the keys that leave the cell reach the list's
// thread (Esc too, without closing the window), every other key is the
// editor's; a click elsewhere leaves the cell with key 0.
TEST(WindowEvents, ACellEditorReportsTheKeysThatLeaveItsCell) {
    Recorder r;
    r.build = [](Window& w) {
        Control& l = w.add({ControlKind::List, 1, "?BROWSE:1", "", QRect(5, 5, 290, 120)});
        auto* t = l.as<QTableWidget>();
        t->setColumnCount(2);
        t->setRowCount(2);
        w.add({ControlKind::Button, 2, "?OK", "Aceptar", QRect(5, 150, 80, 26)});
    };
    r.start();
    activate(*r.window);
    // The editor is bound to list 1. It opens a spin box with a range of 1 to 99.99 and two
    // decimals on row 1, column 1, starting from "3".
    CellEditor editor(*r.window, 1);
    CellEditorShape spin;
    spin.kind = CellEditorShape::Kind::SpinBox;
    spin.minimum = 1;
    spin.maximum = 99.99;
    spin.decimals = 2;
    editor.open(1, 1, spin, QStringLiteral("3"));
    test::settle();
    ASSERT_TRUE(editor.hasFocus());
    EXPECT_EQ(CellEditor::listOf(editor.widget()), 1);
    // The typed digits replace the "3". The third digit would give 150, which is above the 99.99
    // maximum, so the text stays "15".
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("150"));  // more than it holds: 15
    EXPECT_EQ(editor.text(), QStringLiteral("15"));
    // Each of the six keys leaves the cell. Each is recorded, in order, as a CellLeft for list 1,
    // and none of them as a ListKey, an AlertKey or a CloseWindow.
    for (Qt::Key k : {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Return, Qt::Key_Up, Qt::Key_Down, Qt::Key_Escape})
        QTest::keyClick(QApplication::focusWidget(), k);
    ASSERT_TRUE(runFor([&] { return r.count(EventKind::CellLeft, 1) == 6; }));
    std::vector<int> keys;
    for (const auto& e : r.events)
        if (e.kind == EventKind::CellLeft) keys.push_back(QKeyCombination::fromCombined(e.key).key());
    EXPECT_EQ(keys, (std::vector<int>{Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Return, Qt::Key_Up, Qt::Key_Down,
                                      Qt::Key_Escape}));
    EXPECT_EQ(r.count(EventKind::CloseWindow), 0);
    EXPECT_EQ(r.count(EventKind::ListKey), 0);
    EXPECT_EQ(r.count(EventKind::AlertKey), 0);
    // An entry in the other cell, then a click on the button.
    editor.open(0, 0, CellEditorShape{}, QStringLiteral("abc"));
    test::settle();
    EXPECT_EQ(editor.text(), QStringLiteral("abc"));
    QTest::mouseClick(r.window->at(2).widget(), Qt::LeftButton);
    ASSERT_TRUE(runFor([&] { return r.count(EventKind::CellLeft, 1) == 7; }));
    EXPECT_EQ(r.events.back().kind == EventKind::CellLeft ? r.events.back().key : 0, 0);
    // After close() the editor reports that it is not open.
    editor.close();
    EXPECT_FALSE(editor.isOpen());
}

// The pages of a wizard: one shown at a time, back unavailable on the first,
// next on the last; a page the validator refuses keeps the user on it.
TEST(Controls, WizardPagesGoBackAndForth) {
    Window w(QStringLiteral("Asistente"), QSize(400, 300));
    w.add({ControlKind::Sheet, 10, "?SHEET", "", QRect(5, 5, 390, 200)});
    for (int i = 0; i < 3; ++i) w.add({ControlKind::Tab, 11 + i, "?TAB" + std::to_string(i), "Página", {}, 10});
    w.add({ControlKind::Entry, 20, "?E1", "", QRect(10, 10, 100, 22), 11});
    w.add({ControlKind::Entry, 21, "?E2", "", QRect(10, 10, 100, 22), 12});
    w.add({ControlKind::Button, 30, "?BACK", "&Regresar", QRect(5, 250, 80, 26)});
    w.add({ControlKind::Button, 31, "?NEXT", "&Siguiente", QRect(90, 250, 80, 26)});
    // The pager drives sheet 10 with 30 as its back button and 31 as its next button, and it
    // starts on page 0.
    WizardPages pages(w, 10, 30, 31);
    w.open();
    // The tab bar is hidden, so pages change only through the buttons.
    EXPECT_FALSE(w.at(10).as<QTabWidget>()->tabBar()->isVisible());
    EXPECT_EQ(pages.page(), 0);
    EXPECT_TRUE(w.at(30).disabled());
    EXPECT_FALSE(pages.back());
    bool valid = false;
    // Next asks the validator, which receives the page index. A false answer keeps page 0.
    pages.setValidator([&](int) { return valid; });
    EXPECT_FALSE(pages.next());
    EXPECT_EQ(pages.page(), 0);
    valid = true;
    // take() consumes an Accepted on the next button and moves on one page. On page 1 the back
    // button becomes available.
    EXPECT_TRUE(pages.take({EventKind::Accepted, 31}));
    EXPECT_EQ(pages.page(), 1);
    EXPECT_FALSE(w.at(30).disabled());
    // Next from page 1 reaches page 2, the last of the three tabs. There the next button is
    // disabled and a further next() fails.
    EXPECT_TRUE(pages.next());
    EXPECT_TRUE(w.at(31).disabled());
    EXPECT_FALSE(pages.next());
    EXPECT_TRUE(pages.take({EventKind::Accepted, 30}));
    EXPECT_EQ(pages.page(), 1);
    // An Accepted on an ordinary control such as 20 is not the pager's, so take() returns false
    // and leaves it to the caller.
    EXPECT_FALSE(pages.take({EventKind::Accepted, 20}));
    w.close();
}

// A region over other controls (the names of a document's supplier) is
// accepted by a click anywhere on it.
TEST(WindowEvents, AClickOnARegionAcceptsIt) {
    Recorder r;
    r.build = [](Window& w) {
        w.add({ControlKind::DisplayString, 1, "?PVD:NOMBRE", "Ferretería", QRect(10, 10, 120, 20)});
        // The region is added after the display string and covers it, with its rectangle (5, 5,
        // 140, 30) enclosing (10, 10, 120, 20).
        w.add({ControlKind::Region, 2, "?REGION", "", QRect(5, 5, 140, 30)});
    };
    r.start();
    activate(*r.window);
    // Of the left and right click, only the left click accepts, so the count is exactly 1.
    QTest::mouseClick(r.window->at(2).widget(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 12));
    QTest::mouseClick(r.window->at(2).widget(), Qt::RightButton, Qt::NoModifier, QPoint(20, 12));
    ASSERT_TRUE(runFor([&] { return r.count(EventKind::Accepted, 2) == 1; }));
    // Once the region is disabled, the same left click accepts nothing more.
    r.window->at(2).setDisabled(true);
    QTest::mouseClick(r.window->at(2).widget(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 12));
    test::settle();
    EXPECT_EQ(r.count(EventKind::Accepted, 2), 1);
}

TEST(InputBlocking, AWindowUnderAnotherOfItsThreadTakesNoInput) {
    // A list (outer) calls a form (inner) on the same thread: while the form
    // is open, the list takes no clicks and no close; afterwards it does.
    std::unique_ptr<Window> outer, inner;
    std::vector<WindowEvent> outerEvents;
    bool innerOpen = false, closeInner = false, finished = false;
    // The thread opens outer and then inner. It serves inner until closeInner is set, then reads
    // outer's events until one is Accepted.
    threads::ThreadNo t = threads::start(
        [&] {
            outer = std::make_unique<Window>(QStringLiteral("Lista"), QSize(300, 200));
            outer->add({ControlKind::Button, 1, "?INSERT", "&Agregar", QRect(10, 10, 80, 26)});
            outer->open();
            inner = std::make_unique<Window>(QStringLiteral("Altas"), QSize(200, 100));
            inner->add({ControlKind::Button, 1, "?OK", "Aceptar", QRect(10, 10, 80, 26)});
            inner->open();
            innerOpen = true;
            while (!closeInner) inner->nextEvent();
            inner->close();
            innerOpen = false;
            for (;;) {
                WindowEvent e = outer->nextEvent();
                outerEvents.push_back(e);
                if (e.kind == EventKind::Accepted) break;
            }
            outer->close();
            finished = true;
        },
        0);
    ASSERT_TRUE(runFor([&] { return innerOpen; }));
    // While inner is open, outer takes no input and inner is the thread's top window.
    EXPECT_FALSE(outer->takesInput());
    EXPECT_TRUE(inner->takesInput());
    EXPECT_EQ(Window::topOf(t), inner.get());
    auto* add = static_cast<QPushButton*>(outer->at(1).widget());
    int clicks = 0;
    // Clicks are counted on the button itself, so a blocked click shows up at the widget and not
    // only as a missing event.
    QObject::connect(add, &QPushButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(add, Qt::LeftButton);
    // A close request on the busy outer window is ignored: the window stays visible, and no
    // CloseWindow is ever recorded.
    outer->widget()->close();
    EXPECT_TRUE(outer->widget()->isVisible()) << "a busy window cannot be closed";
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 0);

    closeInner = true;
    inner->post({EventKind::User});
    ASSERT_TRUE(runFor([&] { return !innerOpen; }));
    EXPECT_TRUE(outer->takesInput());
    // After inner closes, the same click goes through. It produces the Accepted that ends the
    // outer loop.
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(runFor([&] { return finished; }));
    EXPECT_EQ(clicks, 1);
    for (const auto& e : outerEvents) EXPECT_NE(e.kind, EventKind::CloseWindow);
    inner.reset();
    outer.reset();
}

TEST(Drawing, BoxesAndTextBehindTheControlsAndTheirErasure) {
    Window w(QStringLiteral("Dibujo"), QSize(200, 120));
    w.add({ControlKind::Entry, 1, "?E", "", QRect(50, 40, 100, 20)});
    w.setBackground(0xCDF5F5);
    w.open();
    // The box at (48, 38), 104 by 24, frames the entry at (50, 40), 100 by 20, with a two-pixel
    // margin. Pixel 48 is the black outline and pixel 49 the yellow fill, while the entry covers x
    // = 100.
    w.drawBox(QRect(48, 38, 104, 24), colors::kBlack, colors::kHighlight);
    w.drawText(QPoint(42, 40), QStringLiteral("»"), colors::kMarker);
    ASSERT_EQ(w.drawings().size(), 2u);
    QImage img = w.render();
    EXPECT_EQ(QColor(img.pixel(48, 50)), QColor(0, 0, 0)) << "outline";
    EXPECT_EQ(QColor(img.pixel(49, 50)), QColor(255, 255, 0)) << "fill shows around the control";
    // The window background 0xCDF5F5 renders as red 0xF5, green 0xF5, blue 0xCD, in the same
    // packed order as fromBgr.
    EXPECT_EQ(QColor(img.pixel(10, 10)), QColor(0xF5, 0xF5, 0xCD)) << "window background";
    // Nothing drawn over the control itself.
    EXPECT_NE(QColor(img.pixel(100, 50)), QColor(255, 255, 0));

    // The erased rectangle spans x from 42 to 158 and y from 38 to 62. It holds both the box and
    // the text at (42, 40), so both drawings go.
    w.erase(QRect(42, 38, 116, 24));
    EXPECT_TRUE(w.drawings().empty());
    img = w.render();
    EXPECT_EQ(QColor(img.pixel(49, 50)), QColor(0xF5, 0xF5, 0xCD));
    w.close();
}

}  // namespace
}  // namespace tv::ui
