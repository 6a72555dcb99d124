/*
 * Drives the list window on a logical thread over a scratch database, with a small category form
 * run by the list on that same thread and questions answered by a scripted presenter. The test
 * thread seeds and counts records through onThread, starts a list with start(), which waits for
 * its page, then presses keys and buttons on the real widgets and settles the event loop after
 * each. The form procedure writes every call into the fixture's FormLog through the global formLog
 * pointer, and that log is how the tests see which request, code and name the list passed.
 * TearDown closes any list still open and waits for its thread to end before the log and presenter
 * go away.
 */
#pragma once
// The list window template driven as a user drives it: real widgets
// offscreen, the list on a logical thread over a scratch database, a tiny
// form of the test's own on the list's thread, questions answered by a
// scripted presenter. The fixture the list's tests share.
#include "app/browse/browse_controller.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "app/browse/vs_find.h"
#include "app/globals.h"
#include "app/window/running_procedures.h"
#include "data/thread_table_set.h"
#include "platform/errors/scripted_presenter.h"
#include "platform/storage/storage.h"
#include "platform/threads/logical_thread.h"
#include "platform/threads/thread_state.h"
#include "platform/types/text.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "tests/support/fiber_helpers.h"
#include "tests/support/scratch_dir.h"

namespace tv::app::browse_test {

using test::onThread;
using test::runFor;
using test::settle;

using namespace std::chrono_literals;
using data::TableId;
using ui::ControlKind;
using ui::EventKind;

// Drops trailing blanks from stored text so that it compares equal to the plain seeded names.
inline std::string trimmed(const std::string& s) { return std::string(rtrim(s)); }

// ----- the test's form of categories: the name, OK and Cancel; delete asks
// message 11 without a window; the frame's record buttons leave a
// navigation request and close it.

enum : int { kFormName = 1, kFormOk = 2, kFormCancel = 3 };

// There is one entry per form call in requests, codes and names, in call order.
struct FormLog {
    std::vector<int> requests;
    std::vector<long long> codes;    // CAR:Codigo in the buffer when called
    std::vector<std::string> names;  // CAR:Descripcion when called
    ui::Window* window = nullptr;    // while open
    WindowController* controller = nullptr;
};
// This points at the fixture's log from SetUp to TearDown, and the form code on the list's thread
// writes through it.
inline FormLog* formLog = nullptr;

class TestForm : public WindowController {
public:
    explicit TestForm(ui::Window& w) : WindowController("UpdateCatTest", w) {
        CloseButtons = {kFormCancel};
        FIRSTFIELD = kFormName;
    }

protected:
    // The entry is filled from the current buffer and made read-only in view mode; publishing the
    // window is what lets form() find it.
    void SetUpAfterOpen() override {
        Record& r = data::tables().CatArticulos();
        Win().at(kFormName).setText(QString::fromStdString(trimmed(r.get(1).asText())));
        Win().at(kFormName).setReadOnly(REQUEST == kView);
        formLog->window = &Win();
        formLog->controller = this;
    }
    int OnAccepted(int control) override {
        // Ids 3001 to 3013 are taken as the frame's record buttons: the id is left in VCRREQUEST
        // and the form closes cancelled, so the list can move and call the form again.
        if (control >= 3001 && control <= 3013) {
            *VCRREQUEST = control;
            CloseWithResponse(kCancelled);
            return 0;
        }
        // In view mode OK just closes. Otherwise the typed name is written and the record is
        // inserted or updated, and the form closes completed only when the write returns kDone; on
        // failure it stays open.
        if (control == kFormOk) {
            if (REQUEST == kView) {
                CloseWithResponse(kCancelled);
                return 0;
            }
            data::TableGateway& g = data::tables().CatArticulosTableGateway();
            g.BUFFER.set(1, Value(Win().at(kFormName).text().toStdString()));
            const int r = REQUEST == kInsert ? g.InsertRecord() : g.UpdateRecord();
            if (r == data::kDone) CloseWithResponse(kCompleted);
            return 0;
        }
        // Cancelling an insert drops the pending record so that its reserved number is given back.
        if (control == kFormCancel && REQUEST == kInsert)
            data::tables().CatArticulosTableRelations().CancelPendingInsert();
        return WindowController::OnAccepted(control);
    }
    // The log's pointers are cleared before the base teardown, so form() stops seeing a window
    // that is closing.
    int TearDown() override {
        formLog->window = nullptr;
        formLog->controller = nullptr;
        return WindowController::TearDown();
    }
};

// The call is logged before anything else, so refused or delete-only calls are logged as well.
inline void UpdateCatTest() {
    ThreadState& ts = threadState();
    Record& r = data::tables().CatArticulos();
    formLog->requests.push_back(ts.callRequest);
    formLog->codes.push_back(r.get(0).asNumber().toInt64());
    formLog->names.push_back(trimmed(r.get(1).asText()));
    // A delete needs no window: the request is reset, the record is deleted with its related
    // records, and the response is kCompleted only on kDone.
    if (ts.callRequest == kDelete) {
        ts.callRequest = 0;
        const int d = data::tables().CatArticulosTableRelations().DeleteWithRelated(true);
        ts.callResponse = d == data::kDone ? kCompleted : kCancelled;
        return;
    }
    ui::Window w(QStringLiteral("Form CatArticulos"), QSize(300, 120), ui::Window::Placement::Own);
    w.add({ControlKind::Entry, kFormName, "?CAR:Descripcion", {}, QRect(10, 10, 200, 22)});
    w.add({ControlKind::Button, kFormOk, "?OK", QStringLiteral("Aceptar"), QRect(10, 60, 80, 26)});
    w.add({ControlKind::Button, kFormCancel, "?CANCEL", QStringLiteral("Cancelar"), QRect(100, 60, 80, 26)});
    TestForm c(w);
    // RunProcedure runs the form, and it is here that a form already running elsewhere is refused.
    RunProcedure(c);
}

// ----- a list running on its own thread

struct ListRun {
    // The controller and window are set by the prepare hook start() installs and cleared when the
    // thread ends; done is set last, after the response.
    BrowseController* controller = nullptr;
    ui::Window* window = nullptr;
    threads::ThreadNo thread = 0;
    bool done = false;
    uint8_t response = 0;
    BrowseList& list() const { return controller->List(0); }
    QTableWidget* table() const { return list().table(); }
};

inline StandardBrowseSetup categorySpec() {
    StandardBrowseSetup b;
    b.procedure = "BrowseCatTest";
    b.caption = QStringLiteral("Categorías de artículos");
    b.listTip = QStringLiteral("Categorías de artículos");
    b.placement = ui::Window::Placement::Own;
    b.list.primary = TableId::CatArticulos;
    b.list.format = "80R(1)|M*~Código~@n_4@80L(1)|M*~Descripcion~@s40@";
    b.list.columns = {{"CAR:Codigo"}, {"CAR:Descripcion"}};
    // Two orders, by description and by code, each with its own scroll step kind.
    b.list.orders = {{"CAR:KeyDescripcion", ScrollStepKind::Text, "CAR:Descripcion"},
                     {"CAR:KeyId", ScrollStepKind::Integer, "CAR:Codigo"}};
    // Find columns come as caption, picture and field triples separated by bars.
    b.list.findColumns = "Código|@n_4|car:Codigo|Descripcion|@s40|car:Descripcion|";
    b.tabs = {QStringLiteral("Por Código"), QStringLiteral("Por Descripción")};
    b.form = UpdateCatTest;
    return b;
}

class BrowseTest : public ::testing::Test {
protected:
    // Each test uses its own database file in a scratch directory, and the scripted presenter is
    // installed for its duration.
    void SetUp() override {
        storage::setDatabasePath(dir.file("talvor.db"));
        ErrorReporter::instance().setUp();
        scope_.emplace(presenter);
        formLog = &log;
    }
    void TearDown() override {
        // Lists still open are asked to close first, then each thread is waited for, so no list
        // outlives the log or presenter it uses.
        for (ListRun* r : runs_)
            if (!r->done && r->window != nullptr) r->window->post({EventKind::CloseWindow, 0});
        for (ListRun* r : runs_) EXPECT_TRUE(runFor([r] { return r->done; })) << "the list's thread ended";
        // Clearing the running procedures keeps a registration from one test from blocking the
        // next.
        globals().RunningProcedures.clear();
        formLog = nullptr;
        scope_.reset();
        storage::setDatabasePath("talvor.db");
    }

    // Inserts run on a logical thread of their own, and each stored code is read back from buffer
    // field 0 after its insert.
    std::vector<long long> seed(const std::vector<std::string>& names) {
        std::vector<long long> codes;
        onThread([&] {
            data::TableGateway& g = data::tables().CatArticulosTableGateway();
            for (const std::string& n : names) {
                EXPECT_EQ(g.PrepareNewRecord(), data::kDone);
                g.BUFFER.set(1, Value(n));
                EXPECT_EQ(g.InsertRecord(), data::kDone);
                codes.push_back(g.BUFFER.get(0).asNumber().toInt64());
            }
        });
        return codes;
    }
    int64_t count() {
        int64_t n = -1;
        // Stays -1 if the thread body never sets it.
        onThread([&] { n = data::tables().CatArticulosTableGateway().RecordCount(); });
        return n;
    }

    // Starts the list on a new thread and waits until it shows its page.
    void start(ListRun& run, StandardBrowseSetup setup = categorySpec(), uint8_t request = 0,
               std::function<void()> before = {}, std::function<void()> after = {}) {
        runs_.push_back(&run);
        // The setup's own prepare hook is kept and called after the controller and window are
        // captured.
        auto own = setup.prepare;
        setup.prepare = [&run, own](BrowseController& c, ui::Window& w) {
            run.controller = &c;
            run.window = &w;
            if (own) own(c, w);
        };
        // The thread body runs the caller's before hook, sets the request, runs the list, records
        // its response, runs the after hook, and only then marks the run done.
        run.thread = threads::start(
            [&run, setup, request, before, after] {
                if (before) before();
                threadState().callRequest = request;
                RunStandardBrowse(setup);
                run.response = threadState().callResponse;
                if (after) after();
                run.controller = nullptr;
                run.window = nullptr;
                run.done = true;
            },
            512 * 1024);
        // Waits either for the window to be open or for the thread to end, which covers a list
        // refused at start.
        ASSERT_TRUE(runFor([&run] { return run.done || (run.window != nullptr && run.window->isOpen()); }));
        settle();
    }

public:
    // A list run that lives as long as the test (its thread may outlive the body).
    ListRun& run() { return runsOwned_.emplace_back(); }
    std::vector<std::string> column(const ListRun& r, int c) {
        std::vector<std::string> out;
        QTableWidget* t = r.table();
        for (int i = 0; i < t->rowCount(); ++i) out.push_back(t->item(i, c)->text().toStdString());
        return out;
    }
    std::string selectedName(const ListRun& r) {
        const int row = r.table()->currentRow();
        return row < 0 ? std::string("<none>") : r.table()->item(row, 1)->text().toStdString();
    }
    void key(const ListRun& r, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(r.table(), k, m);
        settle();
    }
    void typeChar(const ListRun& r, char ch) {
        QTest::keyClick(r.table(), ch);
        settle();
    }
    void click(const ListRun& r, int control) {
        auto* b = r.window->at(control).as<QPushButton>();
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    bool enabled(const ListRun& r, int control) { return !r.window->at(control).disabled(); }
    void chooseTab(const ListRun& r, int index) {
        r.window->at(kBrowseSheet).as<QTabWidget>()->setCurrentIndex(index);
        settle();
    }
    void clickHeader(const ListRun& r, int column, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QHeaderView* h = r.table()->horizontalHeader();
        // The click lands five pixels inside the column's header section, at half the header's
        // height.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, m,
                          QPoint(h->sectionViewportPosition(column) + 5, h->height() / 2));
        settle();
    }
    void doubleClickRow(const ListRun& r, int row) {
        // The double-click hits the centre of the row's first cell.
        const QRect rect = r.table()->visualRect(r.table()->model()->index(row, 0));
        QTest::mouseDClick(r.table()->viewport(), Qt::LeftButton, {}, rect.center());
        settle();
    }
    // The form the list opened (waits for it).
    ui::Window* form() {
        // Waits until the form the list opened has its window open, and returns null if none
        // appears.
        runFor([this] { return log.window != nullptr && log.window->isOpen(); });
        settle();
        return log.window;
    }
    void formClick(int control) {
        ASSERT_NE(form(), nullptr);
        QTest::mouseClick(log.window->at(control).as<QPushButton>(), Qt::LeftButton);
        settle();
    }

    ScriptedPresenter presenter;
    FormLog log;
    test::ScratchDir dir;

private:
    std::optional<ScopedPresenter> scope_;
    std::vector<ListRun*> runs_;
    std::deque<ListRun> runsOwned_;
};

inline std::vector<std::string> names(int n) {
    std::vector<std::string> v;
    // Numbers below 10 get a leading zero, so names(12) ends with "Categoria 12" and names sort in
    // number order up to 99.
    for (int i = 1; i <= n; ++i) v.push_back("Categoria " + std::string(i < 10 ? "0" : "") + std::to_string(i));
    return v;
}

}  // namespace tv::app::browse_test
