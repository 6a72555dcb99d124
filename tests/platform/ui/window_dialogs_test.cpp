// Message boxes and dialogs without nested loops.
#include "platform/ui/window.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QAbstractFileIconProvider>
#include <QCalendarWidget>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTextCharFormat>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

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

// Each Recorder's window raises its box from inside its own event handler, so A's logical thread
// stops inside presenter.show() while the Qt loop the test runs goes on serving B's window and the
// box itself.
TEST(MessageBoxes, TwoThreadsKeepWorkingWhileOneWaitsInABox) {
    QtMessagePresenter presenter;
    Recorder a, b;
    Answer answer = Answer::Ok;
    bool asked = false, answered = false;
    a.build = addEntryForm;
    b.build = addEntryForm;
    // `asked` is set before show() and `answered` only after it returns, so seeing the first true
    // and the second false proves A is parked inside the box.
    a.onEvent = [&](Window&, const WindowEvent& e) {
        if (e.kind == EventKind::Accepted && e.control == 4) {
            asked = true;
            MessageBox box;
            box.caption = "Confirmar Borrado";
            box.text = "¿ Está seguro que desea eliminar el registro seleccionado?";
            box.buttons = MessageBox::Buttons::YesNo;
            box.preset = Answer::No;
            box.icon = MessageBox::Icon::Question;
            // Starts as Answer::Ok, which is none of the box's buttons, so the final Yes can only
            // have come from the click on "&Sí".
            answer = presenter.show(box);
            answered = true;
        }
    };
    a.start();
    b.start();
    QTest::mouseClick(a.window->at(4).widget(), Qt::LeftButton);
    QMessageBox* mb = waitForBox();
    ASSERT_NE(mb, nullptr);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(answered);
    EXPECT_EQ(mb->windowTitle(), QStringLiteral("Confirmar Borrado"));
    EXPECT_EQ(mb->icon(), QMessageBox::Question);
    ASSERT_NE(buttonNamed(mb, QStringLiteral("&Sí")), nullptr);
    ASSERT_NE(buttonNamed(mb, QStringLiteral("&No")), nullptr);
    // The preset No becomes the default button, so Return in this box would answer No rather than
    // Yes.
    EXPECT_EQ(mb->defaultButton(), buttonNamed(mb, QStringLiteral("&No"))) << "the preset";

    // A waits: its window takes nothing; B goes on.
    EXPECT_FALSE(a.window->takesInput());
    // The count taken before the second click on A's button lets the test show the click added no
    // Accepted event while A waits.
    const int aBefore = a.count(EventKind::Accepted);
    QTest::mouseClick(a.window->at(4).widget(), Qt::LeftButton);
    QTest::mouseClick(b.window->at(4).widget(), Qt::LeftButton);
    // A is checked only after B's event has arrived, which gives the loop time to deliver A's
    // click as well, had the window taken it.
    ASSERT_TRUE(runFor([&] { return b.count(EventKind::Accepted, 4) == 1; }));
    EXPECT_EQ(a.count(EventKind::Accepted), aBefore);

    // Clicking "&Sí" ends A's wait with Yes, not the preset No, and A's window takes input again.
    QTest::mouseClick(buttonNamed(mb, QStringLiteral("&Sí")), Qt::LeftButton);
    ASSERT_TRUE(runFor([&] { return answered; }));
    EXPECT_EQ(answer, Answer::Yes);
    EXPECT_TRUE(a.window->takesInput());
}

// Both threads stop in a box at the same time; answering B must release only B's show() while A
// keeps waiting, and A's answer still reaches A afterwards.
TEST(MessageBoxes, BothThreadsWaitAtOnceAndAnswersArriveInAnyOrder) {
    QtMessagePresenter presenter;
    Recorder a, b;
    std::vector<std::string> answered;
    // Builds one handler per caller. `who` is copied because each handler outlives the call to
    // asker, while `answered` and `presenter` live for the whole test. For example, B answering No
    // appends "B:no".
    auto asker = [&](const std::string& who) {
        return [&answered, &presenter, who](Window&, const WindowEvent& e) {
            if (e.kind != EventKind::Accepted || e.control != 4) return;
            MessageBox box;
            box.caption = who;
            box.text = "¿Seguro?";
            box.buttons = MessageBox::Buttons::YesNo;
            box.preset = Answer::Yes;
            const Answer got = presenter.show(box);
            answered.push_back(who + (got == Answer::Yes ? ":si" : ":no"));
        };
    };
    a.build = addEntryForm;
    b.build = addEntryForm;
    a.onEvent = asker("A");
    b.onEvent = asker("B");
    a.start();
    b.start();
    QTest::mouseClick(a.window->at(4).widget(), Qt::LeftButton);
    QTest::mouseClick(b.window->at(4).widget(), Qt::LeftButton);
    QMessageBox *boxA = nullptr, *boxB = nullptr;
    // Both dialogs are QMessageBoxes, so they are told apart by the caption each caller gave; the
    // loop runs until both are open.
    ASSERT_TRUE(runFor([&] {
        for (QWidget* d : openDialogs()) {
            auto* mb = qobject_cast<QMessageBox*>(d);
            if (mb == nullptr) continue;
            if (mb->windowTitle() == QStringLiteral("A")) boxA = mb;
            if (mb->windowTitle() == QStringLiteral("B")) boxB = mb;
        }
        return boxA != nullptr && boxB != nullptr;
    }));
    EXPECT_FALSE(a.window->takesInput());
    EXPECT_FALSE(b.window->takesInput());
    QTest::mouseClick(buttonNamed(boxB, QStringLiteral("&No")), Qt::LeftButton);
    ASSERT_TRUE(runFor([&] { return answered.size() == 1; }));
    EXPECT_EQ(answered[0], "B:no");
    EXPECT_TRUE(b.window->takesInput());
    EXPECT_FALSE(a.window->takesInput()) << "A still waits";
    // Return presses the default button, here the preset Yes, so A's entry reads "A:si".
    QTest::keyClick(boxA, Qt::Key_Return);  // the preset
    ASSERT_TRUE(runFor([&] { return answered.size() == 2; }));
    EXPECT_EQ(answered[1], "A:si");
}

// Escape answers Cancel when the box has one, whatever the preset, and No when it has only Yes and
// No: the third case gives Cancel and the fourth gives No. A key of 0 means the button named in
// `click` is clicked instead.
TEST(MessageBoxes, AnswersReachTheCallerWithThePresetHonoured) {
    QtMessagePresenter presenter;
    struct Case {
        MessageBox::Buttons buttons;
        Answer preset;
        int key;  // key pressed in the box (0: click `click`)
        const char* click;
        Answer expected;
    } cases[] = {
        {MessageBox::Buttons::YesNoCancel, Answer::Cancel, Qt::Key_Return, nullptr, Answer::Cancel},
        {MessageBox::Buttons::YesNoCancel, Answer::Yes, Qt::Key_Return, nullptr, Answer::Yes},
        {MessageBox::Buttons::YesNoCancel, Answer::Yes, Qt::Key_Escape, nullptr, Answer::Cancel},
        {MessageBox::Buttons::YesNo, Answer::Yes, Qt::Key_Escape, nullptr, Answer::No},
        {MessageBox::Buttons::YesNoCancel, Answer::Cancel, 0, "&No", Answer::No},
        {MessageBox::Buttons::Ok, Answer::Ok, 0, "Aceptar", Answer::Ok},
    };
    for (const Case& c : cases) {
        // The lambda captures these by reference; waiting for `done` before the iteration ends
        // keeps them alive for as long as the thread uses them.
        Answer got = Answer::Ok;
        bool done = false;
        threads::start(
            [&] {
                MessageBox box;
                box.caption = "Error al Actualizar";
                box.text = "texto";
                box.buttons = c.buttons;
                box.preset = c.preset;
                got = presenter.show(box);
                done = true;
            },
            0);
        QMessageBox* mb = waitForBox();
        ASSERT_NE(mb, nullptr);
        // With YesNoCancel the box must show a "Cancelar" button, so the Escape cases map onto a
        // real button.
        if (c.buttons == MessageBox::Buttons::YesNoCancel) {
            EXPECT_NE(buttonNamed(mb, QStringLiteral("Cancelar")), nullptr);
        }
        if (c.key != 0) {
            QTest::keyClick(mb, static_cast<Qt::Key>(c.key));
        } else {
            QAbstractButton* b = buttonNamed(mb, QString::fromUtf8(c.click));
            ASSERT_NE(b, nullptr) << c.click;
            QTest::mouseClick(b, Qt::LeftButton);
        }
        ASSERT_TRUE(runFor([&] { return done; }));
        EXPECT_EQ(got, c.expected) << "buttons " << static_cast<int>(c.buttons) << " key " << c.key;
    }
}

// pickDate runs on a logical thread and returns only when a day is picked; the test finds the
// calendar through the dialog's title.
TEST(Dialogs, CalendarPicksADayWithoutANestedLoop) {
    std::optional<QDate> picked;
    bool done = false;
    threads::start(
        [&] {
            picked = pickDate(QDate(2024, 3, 15));
            done = true;
        },
        0);
    QCalendarWidget* cal = nullptr;
    ASSERT_TRUE(runFor([&] {
        for (QWidget* d : openDialogs())
            if (d->windowTitle() == QStringLiteral("Elija una fecha")) cal = d->findChild<QCalendarWidget*>();
        return cal != nullptr;
    }));
    // The week starts on Sunday, Saturday and Sunday are drawn in red and Monday in black.
    EXPECT_EQ(cal->firstDayOfWeek(), Qt::Sunday);
    EXPECT_EQ(cal->weekdayTextFormat(Qt::Sunday).foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(cal->weekdayTextFormat(Qt::Saturday).foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(cal->weekdayTextFormat(Qt::Monday).foreground().color(), QColor(0, 0, 0));
    // The month names are the program's ("Marzo", not Qt's "marzo"), also
    // after a change of page, and in the month menu.
    auto* month = cal->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text(), QStringLiteral("Marzo"));
    // Moving to August; the month button is renamed after the page change, so the test waits for
    // the new name rather than reading it at once.
    cal->setCurrentPage(2024, 8);
    ASSERT_TRUE(runFor([&] { return month->text() == QStringLiteral("Agosto"); })) << month->text().toStdString();
    ASSERT_NE(month->menu(), nullptr);
    EXPECT_EQ(month->menu()->actions().value(0)->text(), QStringLiteral("Enero"));
    cal->setSelectedDate(QDate(2024, 3, 20));
    // The signal is emitted directly, as choosing a day in the calendar would emit it, after
    // selecting the same day so the two agree; pickDate then returns 20 March.
    emit cal->activated(QDate(2024, 3, 20));
    ASSERT_TRUE(runFor([&] { return done; }));
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, QDate(2024, 3, 20));
    // The pick turned the page back as the dialog closed: the month name
    // due then is never written into the calendar that is gone.
    test::settle();
}

// Three dialogs are raised one after another on a single thread. `step` counts how many calls have
// returned, so the test knows which dialog comes next. `printed` starts true, so reading false
// proves choosePrinter answered false on reject.
TEST(Dialogs, FileDialogsAndThePrintDialogAnswerWithoutANestedLoop) {
    std::optional<QString> opened, saved;
    bool printed = true;
    int step = 0;
    threads::start(
        [&] {
            opened =
                askOpenFile(QStringLiteral("Imagen"), QDir::tempPath(), QStringLiteral("Imágenes (*.jpg *.bmp *.gif)"));
            ++step;
            saved = askSaveFile(QStringLiteral("Guardar"), QDir::tempPath(), QStringLiteral("PDF (*.pdf)"));
            ++step;
            QPrinter printer;
            printed = choosePrinter(printer);
            ++step;
        },
        0);
    // Matches by class name through inherits() and keeps the last visible match; it returns null
    // if none shows up before runFor gives up.
    auto waitDialog = [&](const char* type) {
        QDialog* found = nullptr;
        runFor([&] {
            for (QWidget* d : openDialogs())
                if (d->inherits(type) && d->isVisible()) found = static_cast<QDialog*>(d);
            return found != nullptr;
        });
        return found;
    };
    QFileDialog* open = static_cast<QFileDialog*>(waitDialog("QFileDialog"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->windowTitle(), QStringLiteral("Imagen"));
    open->reject();
    ASSERT_TRUE(runFor([&] { return step == 1; }));
    EXPECT_FALSE(opened.has_value());
    QFileDialog* save = nullptr;
    // The open dialog may still be listed for a moment after it is rejected, so the search repeats
    // until the dialog found is in save mode.
    ASSERT_TRUE(runFor([&] {
        save = static_cast<QFileDialog*>(waitDialog("QFileDialog"));
        return save != nullptr && save->acceptMode() == QFileDialog::AcceptSave;
    }));
    // Selecting a file and then accepting makes askSaveFile return that path, which ends in
    // reporte.pdf.
    save->selectFile(QDir::temp().filePath(QStringLiteral("reporte.pdf")));
    static_cast<QDialog*>(save)->done(QDialog::Accepted);
    ASSERT_TRUE(runFor([&] { return step == 2; }));
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->endsWith(QStringLiteral("reporte.pdf")));
    QDialog* print = waitDialog("QPrintDialog");
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->windowTitle(), QStringLiteral("Choose Printer"));
    print->reject();
    ASSERT_TRUE(runFor([&] { return step == 3; }));
    EXPECT_FALSE(printed);
}

// The print dialog offers a file in the working folder to print into, as
// it does on X11, never the folder itself (its "Imprimir" refused that as a
// folder), and takes it.
TEST(Dialogs, ThePrintDialogOffersAFileInTheWorkingFolder) {
    // HOME points at a scratch folder while the test runs and is set back at the end. The working
    // folder for the block is its talvor subfolder.
    test::ScratchDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    std::filesystem::create_directory(home.file("talvor"));
    {
        test::WorkingDir here(home.file("talvor"));
        QPrinter printer;
        bool printed = false, done = false;
        threads::start(
            [&] {
                printed = choosePrinter(printer);
                done = true;
            },
            0);
        QPrintDialog* print = nullptr;
        ASSERT_TRUE(runFor([&] {
            for (QWidget* d : openDialogs())
                if (auto* p = qobject_cast<QPrintDialog*>(d); p != nullptr && p->isVisible()) print = p;
            return print != nullptr;
        }));
        auto* file = print->findChild<QLineEdit*>(QStringLiteral("filename"));
        ASSERT_NE(file, nullptr);
        // The expected file is print.pdf inside the working folder, for example
        // <scratch>/talvor/print.pdf. Both sides are compared as std::string so a failure prints
        // both paths.
        EXPECT_EQ(file->text().toStdString(), QDir::current().filePath(QStringLiteral("print.pdf")).toStdString());
        EXPECT_FALSE(QFileInfo(file->text()).isDir());
        print->accept();
        ASSERT_TRUE(runFor([&] { return done; }));
        EXPECT_TRUE(printed);
    }
    qputenv("HOME", oldHome);
}

// The files of a folder opened since the watch began (the folder's own
// listing aside).
struct OpenWatch {
    int fd = -1;
    // The descriptor is non-blocking, so opened() can drain the queued events and stop once read()
    // finds none. If inotify cannot start, fd stays -1, which the test checks.
    explicit OpenWatch(const std::filesystem::path& dir) {
        fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0) inotify_add_watch(fd, dir.c_str(), IN_OPEN);
    }
    ~OpenWatch() {
        if (fd >= 0) ::close(fd);
    }
    std::vector<std::string> opened() const {
        std::vector<std::string> names;
        // Aligned so each record can be read in place. A record is an inotify_event header
        // followed by `len` bytes of name, and `i` moves past both.
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buf + i);
                // Events for directories, and events that carry no name, are dropped: that is how
                // the folder's own listing shows up.
                if ((ev->mask & IN_ISDIR) == 0 && ev->len > 0) names.emplace_back(ev->name);
                i += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            }
        }
        return names;
    }
};

TEST(Dialogs, TheFileDialogNeverOpensTheFilesItLists) {
    // Opening and closing a file drops every lock this process holds on it:
    // a dialog that reads the database file to pick its icon would let
    // another program take the database's journal away from under us.
    test::ScratchDir dir;
    // Every file starts with the SQLite header text. The watch begins only after they are written,
    // so the writes do not count as opens.
    for (const char* name : {"talvor.db", "talvor.db-wal", "talvor.db-shm", "foto.jpg", "notas"}) {
        std::ofstream(dir.file(name)) << "SQLite format 3 and some bytes";
    }
    OpenWatch watch(dir.path());
    ASSERT_GE(watch.fd, 0);
    bool done = false;
    threads::start(
        [&] {
            askOpenFile(QStringLiteral("Select A File"), QString::fromStdString(dir.path().string()),
                        QStringLiteral("Imagenes (*.jpg)"));
            done = true;
        },
        0);
    QFileDialog* d = nullptr;
    ASSERT_TRUE(runFor([&] {
        for (QWidget* w : openDialogs())
            if (auto* f = qobject_cast<QFileDialog*>(w); f != nullptr && f->isVisible()) d = f;
        return d != nullptr;
    }));
    auto* model = d->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    // Each file's kind as the dialog shows it, which is what it looks at.
    const QModelIndex foto = model->index(QString::fromStdString(dir.file("foto.jpg").string()));
    // The model reports a type for foto.jpg only once it has read the folder. The other files are
    // then asked for their icon and type directly, as the dialog would ask while listing them.
    ASSERT_TRUE(runFor([&] { return !model->type(foto).isEmpty(); }));
    for (const char* name : {"talvor.db", "talvor.db-wal", "talvor.db-shm", "notas"}) {
        const QFileInfo info(QString::fromStdString(dir.file(name).string()));
        model->iconProvider()->icon(info);
        model->iconProvider()->type(info);
    }
    test::settle();
    // After the dialog has settled, no listed file may have been opened.
    EXPECT_EQ(watch.opened(), std::vector<std::string>{});
    d->reject();
    ASSERT_TRUE(runFor([&] { return done; }));
}

TEST(Dialogs, PopupMenuAnswersTheChosenItem) {
    // -2 is a value the test never expects, so a change shows that popupMenu returned. The "-"
    // entry counts as an index, so "&Ver" answers 2.
    int chosen = -2;
    threads::start(
        [&] {
            chosen =
                popupMenu({QStringLiteral("&Agregar"), QStringLiteral("-"), QStringLiteral("&Ver")}, QPoint(10, 10));
        },
        0);
    QMenu* menu = nullptr;
    ASSERT_TRUE(runFor([&] {
        for (QWidget* d : openDialogs())
            if (auto* m = qobject_cast<QMenu*>(d)) menu = m;
        return menu != nullptr && menu->isVisible();
    }));
    // "&Ver" is the last action; it is clicked at the centre of its own geometry within the menu.
    QAction* ver = menu->actions().back();
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(ver).center());
    ASSERT_TRUE(runFor([&] { return chosen != -2; }));
    EXPECT_EQ(chosen, 2);
}

TEST(Dialogs, ButtonCaptionsAreTheSpanishOnes) {
    // The captions are compared in the order buttonCaptions() returns them, joined with commas and
    // keeping their mnemonic ampersands.
    EXPECT_EQ(buttonCaptions().join(','),
              QString::fromUtf8("Aceptar,&Sí,&No,&Abortar,&Reintentar,&Ignorar,Cancelar,&Ayuda"));
}

// A list, its form and the form's line form on one thread, and a look-up
// over them: when the look-up closes, the frame's choice of the next child
// does not put the list over the form.

}  // namespace
}  // namespace tv::ui
