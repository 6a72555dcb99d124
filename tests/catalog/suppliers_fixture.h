/*
 * Runs the supplier procedures against a scratch database and drives their windows through Qt test
 * input. SetUp points storage at the scratch directory, installs the scripted presenter and grants
 * every permission. `start` runs a procedure on its own logical thread and records in a ProcRun
 * what the thread leaves behind. The other helpers wait for that thread's windows, type and click
 * into them, and read or seed tables from a thread through onThread. TearDown closes whatever is
 * still running before it restores the global state.
 */
#pragma once
// The suppliers, their contacts and the supplier price query, driven as a
// user drives them: the real procedures on logical threads over a scratch
// database, the questions answered by a scripted presenter. The fixture
// their tests share.
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "app/browse/browse_controller.h"
#include "app/frame/procedures.h"
#include "app/globals.h"
#include "catalog/catalogue.h"
#include "catalog/catalogues.h"
#include "catalog/supplier_prices.h"
#include "catalog/suppliers.h"
#include "data/thread_table_set.h"
#include "platform/errors/scripted_presenter.h"
#include "platform/ini/ini_store.h"
#include "platform/storage/storage.h"
#include "platform/threads/logical_thread.h"
#include "platform/threads/thread_state.h"
#include "platform/types/text.h"
#include "platform/ui/window.h"
#include "tests/support/fiber_helpers.h"
#include "tests/support/scratch_dir.h"

namespace tv::catalog::suppliers_test {

namespace fs = std::filesystem;
using data::TableId;
using test::onThread;
using test::runFor;
using test::settle;
using ui::EventKind;
using namespace supplier_ui;
using Row = std::vector<std::pair<std::string, Value>>;

// Resolves the column by name through the table's declaration, so the tests never hard-code field
// positions.
inline int field(TableId t, const char* name) { return data::decl(t).fieldIndex(name); }
// Returns the field's text with padding trimmed, so stored values compare equal to what was typed.
inline std::string text(const Record& r, TableId t, const char* name) {
    return std::string(trim(r.get(field(t, name)).asText()));
}

// Only the procedure's thread writes these fields, and `done` is written last.
struct ProcRun {
    threads::ThreadNo thread = 0;
    bool done = false;
    uint8_t response = 0;
    std::optional<Record> supplier;  // the thread's Proveedores buffer when the procedure returned
    // This is null when the thread shows no window.
    ui::Window* top() const { return ui::Window::topOf(thread); }
};

class SuppliersTest : public ::testing::Test {
protected:
    // The database path is redirected into the scratch directory before any table is opened.
    void SetUp() override {
        storage::setDatabasePath(dir.file("talvor.db"));
        ErrorReporter::instance().setUp();
        scope_.emplace(presenter);
        app::globals().UserPermissions.fill(1);
    }
    // Each unfinished run gets up to five rounds of closing its top window. Every round also
    // queues a Yes, so any confirmation the close raises is accepted. After that the global state
    // changed by SetUp and by the procedures is put back.
    void TearDown() override {
        for (ProcRun& r : runs_) {
            for (int i = 0; i < 5 && !r.done; ++i) {
                if (ui::Window* w = r.top()) w->post({EventKind::CloseWindow, 0});
                presenter.answer(Answer::Yes);
                settle();
            }
            EXPECT_TRUE(runFor([&r] { return r.done; })) << "the procedure's thread ended";
        }
        app::globals().RunningProcedures.clear();
        SetSupplierQueryStore(nullptr);
        scope_.reset();
        storage::setDatabasePath("talvor.db");
    }

    void put(TableId t, const std::vector<Row>& rows) {
        onThread([&] {
            data::TableGateway& g = data::tables().gateway(t);
            for (const Row& row : rows) {
                ASSERT_EQ(g.PrepareNewRecord(), data::kDone);
                for (const auto& [f, v] : row) g.BUFFER.set(field(t, f.c_str()), v);
                ASSERT_EQ(g.InsertRecord(), data::kDone);
            }
        });
    }
    // Every stored record's field, in record order.
    std::vector<std::string> stored(TableId t, const char* f) {
        std::vector<std::string> out;
        onThread([&] {
            data::TableGateway& g = data::tables().gateway(t);
            // Scans from the start until ReadNext stops returning kDone, which gives record order.
            g.SetPositionToStart();
            while (g.ReadNext() == data::kDone) out.push_back(text(g.BUFFER, t, f));
        });
        return out;
    }
    // The stored supplier with that code (read by its key).
    std::optional<Record> supplier(const std::string& code) {
        std::optional<Record> out;
        onThread([&] {
            data::TableGateway& g = data::tables().gateway(TableId::Proveedores);
            // The buffer is cleared so the key read sees only the code. An unknown code leaves the
            // result empty.
            g.BUFFER.clear();
            g.BUFFER.set(field(TableId::Proveedores, "PVD:Codigo"), Value(code));
            if (g.ReadByKey("PVD:KeyCodigo") == data::kDone) out = g.BUFFER;
        });
        return out;
    }
    // Builds a `before` step that loads the supplier into the thread's buffer. A change request
    // then starts on that record.
    static std::function<void()> readSupplier(std::string code) {
        return [code] {
            data::TableGateway& g = data::tables().gateway(TableId::Proveedores);
            g.BUFFER.clear();
            g.BUFFER.set(field(TableId::Proveedores, "PVD:Codigo"), Value(code));
            ASSERT_EQ(g.ReadByKey("PVD:KeyCodigo"), data::kDone);
        };
    }
    static std::function<void()> prepareInsert() {
        return [] { ASSERT_EQ(data::tables().gateway(TableId::Proveedores).PrepareNewRecord(), data::kDone); };
    }

    // The thread lambda keeps a reference to `r`, which stays valid because `runs_` is a deque.
    // The order inside it matters. `before` prepares the buffer, and the request is set before the
    // procedure reads it. The response and buffer are copied before `done` is set, so a waiter
    // that sees `done` also sees them. The thread's stack is 512 KiB.
    ProcRun& start(std::function<void()> procedure, uint8_t request, std::function<void()> before = {}) {
        ProcRun& r = runs_.emplace_back();
        r.thread = threads::start(
            [&r, procedure, request, before] {
                if (before) before();
                threadState().callRequest = request;
                procedure();
                r.response = threadState().callResponse;
                r.supplier = data::tables().buffer(TableId::Proveedores);
                r.done = true;
            },
            512 * 1024);
        return r;
    }
    // Waits for an open window with that caption and an empty event queue, other than `notThis`.
    // The contact form and the supplier form are both captioned "Altas". Passing the contact form
    // as `notThis` therefore waits for the return to the supplier form. It returns null on timeout
    // or when the thread ended, and otherwise activates the window so that keys reach it.
    ui::Window* waitTop(ProcRun& r, const QString& caption, ui::Window* notThis = nullptr) {
        const bool ok = runFor([&] {
            ui::Window* w = r.top();
            return r.done ||
                   (w != nullptr && w != notThis && w->isOpen() && !w->hasEvents() && w->caption() == caption);
        });
        if (!ok || r.done) return nullptr;
        settle();
        ui::Window* w = r.top();
        QWidget* top = w->topWidget()->window();
        top->activateWindow();
        QApplication::setActiveWindow(top);
        return w;
    }
    ui::Window* openList(ProcRun& r) { return waitTop(r, QStringLiteral("Proveedores")); }
    bool waitDone(ProcRun& r) {
        return runFor([&r] { return r.done; });
    }
    // Waits until the thread ends or its top window has no events left. A timeout is ignored.
    void idle(ProcRun& r) {
        runFor([&r] { return r.done || (r.top() != nullptr && !r.top()->hasEvents()); });
        settle();
    }
    // Selecting all first makes the typed keys replace the current text instead of adding to it.
    void type(ui::Window* w, int control, const QString& t) {
        ui::Control& c = w->at(control);
        c.focus();
        ASSERT_TRUE(runFor([&] { return c.hasFocus(); }));
        if (auto* e = c.as<QLineEdit>()) e->selectAll();
        if (auto* cb = c.as<QComboBox>(); cb != nullptr && cb->lineEdit() != nullptr) cb->lineEdit()->selectAll();
        QTest::keyClicks(c.widget(), t);
    }
    void click(ui::Window* w, int control) {
        QTest::mouseClick(w->at(control).widget(), Qt::LeftButton);
        settle();
    }
    static QTableWidget* table(ui::Window* w, int control = app::kBrowseList) {
        return w->at(control).as<QTableWidget>();
    }
    static std::vector<std::string> column(ui::Window* w, int c, int control = app::kBrowseList) {
        std::vector<std::string> out;
        QTableWidget* t = table(w, control);
        for (int i = 0; i < t->rowCount(); ++i) out.push_back(t->item(i, c)->text().trimmed().toStdString());
        return out;
    }
    void clickRow(ui::Window* w, int row, int control = app::kBrowseList) {
        QTableWidget* t = table(w, control);
        // Clicks the centre of the row's first cell on the viewport, the widget that receives the
        // table's mouse events.
        const QRect cell = t->visualRect(t->model()->index(row, 0));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        settle();
    }
    // Returns the number of each message the presenter showed, in the order shown.
    std::vector<int> shownNumbers() const {
        std::vector<int> v;
        for (const auto& s : presenter.shown()) v.push_back(messageNumber(s.box));
        return v;
    }
    // Stores ACME, with an email and a 150.25 balance, and then BETA, with a trade name, in that
    // order.
    void seedTwo() {
        put(TableId::Proveedores,
            {{{"PVD:Codigo", "ACME"},
              {"PVD:Nombre", "Acme SA"},
              {"PVD:EMAIL", "ventas@acme.mx"},
              {"PVD:SALDO", Value(*Decimal::parse("150.25"))}},
             {{"PVD:Codigo", "BETA"}, {"PVD:Nombre", "Beta y Cia"}, {"PVD:NombreComercial", "Beta"}}});
    }

    // `wd` is built from `dir.path()`, so `dir` must stay declared before it.
    test::ScratchDir dir;
    test::WorkingDir wd{dir.path()};
    ScriptedPresenter presenter;

private:
    std::optional<ScopedPresenter> scope_;
    // A deque is used because emplace_back here never moves the existing elements, which running
    // threads still reference.
    std::deque<ProcRun> runs_;
};

}  // namespace tv::catalog::suppliers_test
