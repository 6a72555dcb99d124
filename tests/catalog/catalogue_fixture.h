/*
 * Sets up each catalogue UI test on a scratch database with a scripted presenter. It then runs a
 * list procedure on a logical thread of its own and drives that list and its forms through real Qt
 * input. start() records three things: the thread number, the list window, and a done flag that
 * the thread sets when the procedure returns. The table, button and form helpers all read list_
 * and thread_, so start() must come before them. TearDown closes whatever is still open on that
 * thread and waits for the flag before restoring the database path.
 */
#pragma once
// What the catalogue UI tests share: a scratch database, a scripted
// presenter, a list procedure run on a logical thread of its own, and the
// means to drive its window and the forms it opens as a user does.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "app/browse/browse_controller.h"
#include "app/globals.h"
#include "catalog/catalogue.h"
#include "data/thread_table_set.h"
#include "platform/errors/scripted_presenter.h"
#include "platform/storage/storage.h"
#include "platform/threads/logical_thread.h"
#include "platform/types/text.h"
#include "platform/ui/window.h"
#include "tests/support/fiber_helpers.h"
#include "tests/support/scratch_dir.h"

namespace tv::catalog::test_support {

using test::onThread;
using test::runFor;
using test::settle;

class CatalogueFixture : public ::testing::Test {
protected:
    // The database path points into the scratch directory before any table is touched, and scope_
    // installs the scripted presenter for the whole test. From then on, message boxes reach
    // presenter rather than the screen.
    void SetUp() override {
        storage::setDatabasePath(dir.file("talvor.db"));
        ErrorReporter::instance().setUp();
        scope_.emplace(presenter);
    }
    void TearDown() override {
        // Close events go only to a thread that has not finished: first to its top window (a form
        // left open by a failed assertion), then to the list itself. A test that stopped midway
        // still lets the procedure unwind this way.
        if (thread_ != 0 && !done_) {
            if (ui::Window* w = ui::Window::topOf(thread_)) w->post({ui::EventKind::CloseWindow, 0});
            if (ui::Window* w = list_) w->post({ui::EventKind::CloseWindow, 0});
        }
        if (thread_ != 0) {
            // The running procedures and the presenter scope are reset only after the thread is
            // seen to end. If runFor gives up, the test fails here instead of hanging.
            EXPECT_TRUE(runFor([this] { return done_; })) << "the list's thread ended";
        }
        app::globals().RunningProcedures.clear();
        scope_.reset();
        storage::setDatabasePath("talvor.db");
    }

    // Stores one record per value set: {field, value} pairs over a prepared
    // record (auto-numbered keys numbered). Returns the first field of each.
    std::vector<long long> insertRows(data::TableId t,
                                      const std::vector<std::vector<std::pair<std::string, Value>>>& rows) {
        // Each row goes through PrepareNewRecord, then its named fields are set by index, then
        // InsertRecord. The code is read back from field 0 after the insert, so the first row put
        // into an empty table returns 1. The work runs inside onThread, where data::tables() is
        // reached.
        std::vector<long long> codes;
        onThread([&] {
            data::TableGateway& g = data::tables().gateway(t);
            for (const auto& row : rows) {
                EXPECT_EQ(g.PrepareNewRecord(), data::kDone);
                for (const auto& [field, value] : row) g.BUFFER.set(data::decl(t).fieldIndex(field), value);
                EXPECT_EQ(g.InsertRecord(), data::kDone);
                codes.push_back(g.BUFFER.get(0).asNumber().toInt64());
            }
        });
        return codes;
    }
    std::vector<long long> seed(data::TableId t, const std::string& field, const std::vector<std::string>& names) {
        // One single-field row per name. For example, seed(Marcas, "MAR:Marca", {"Acme", "Acme"})
        // stores two records and returns {1, 2}.
        std::vector<std::vector<std::pair<std::string, Value>>> rows;
        for (const std::string& n : names) rows.push_back({{field, Value(n)}});
        return insertRows(t, rows);
    }
    // Every stored record as "<first field> <field>", in record order.
    std::vector<std::string> stored(data::TableId t, const std::string& field) {
        std::vector<std::string> out;
        onThread([&] {
            data::TableGateway& g = data::tables().gateway(t);
            // Reads from the start of key 0 until ReadNext stops returning kDone. The name is
            // right-trimmed, so a record with a blank name shows as "1 " and one named Primero
            // shows as "1 Primero".
            g.SetPositionToStart(0);
            while (g.ReadNext() == data::kDone)
                out.push_back(std::to_string(g.BUFFER.get(0).asNumber().toInt64()) + " " +
                              std::string(rtrim(g.BUFFER.get(data::decl(t).fieldIndex(field)).asText())));
        });
        return out;
    }

    // Runs a list procedure on a thread of its own and waits for its window.
    void start(void (*procedure)()) {
        // done_ is reset before the thread starts, so the wait below cannot be satisfied by the
        // previous run's true.
        done_ = false;
        thread_ = threads::start(
            [this, procedure] {
                procedure();
                done_ = true;
            },
            512 * 1024);
        // The list counts as ready once it is the thread's top window, is open, and has no pending
        // events. done_ also ends the wait for a procedure that returns without showing a window;
        // then list_ may be null.
        ASSERT_TRUE(runFor([this] {
            ui::Window* w = ui::Window::topOf(thread_);
            return done_ || (w != nullptr && w->isOpen() && !w->hasEvents());
        }));
        list_ = ui::Window::topOf(thread_);
        settle();
    }
    void closeList() {
        click(list_, app::kBrowseClose);
        ASSERT_TRUE(runFor([this] { return done_; }));
    }
    QTableWidget* table() const { return list_->at(app::kBrowseList).as<QTableWidget>(); }
    std::vector<std::string> column(int c) const {
        std::vector<std::string> out;
        for (int i = 0; i < table()->rowCount(); ++i) out.push_back(table()->item(i, c)->text().toStdString());
        return out;
    }
    std::string selected(int c = 1) const {
        const int row = table()->currentRow();
        return row < 0 ? std::string("<none>") : table()->item(row, c)->text().toStdString();
    }
    void click(ui::Window* w, int control) {
        // ASSERT_NE inside a void helper returns from this helper only, not from the calling test.
        auto* b = w->at(control).as<QPushButton>();
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    void chooseTab(int index) {
        list_->at(app::kBrowseSheet).as<QTabWidget>()->setCurrentIndex(index);
        settle();
    }
    void clickHeader(int column) {
        QHeaderView* h = table()->horizontalHeader();
        // Clicks 5 pixels right of the section's left edge at half the header's height, so the
        // click lands inside the column's section rather than on the border before it.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + 5, h->height() / 2));
        settle();
    }
    bool enabled(int control) const { return !list_->at(control).disabled(); }
    // The form open on `thread` over `under` (waits for it); nullptr when none.
    ui::Window* formOn(threads::ThreadNo thread, ui::Window* under) {
        // runFor's result is not checked. After the wait, whatever is on top is returned unless it
        // is still `under`, so nullptr means no other window appeared in time.
        runFor([&] {
            ui::Window* w = ui::Window::topOf(thread);
            return w != nullptr && w != under && w->isOpen() && !w->hasEvents();
        });
        settle();
        ui::Window* w = ui::Window::topOf(thread);
        return w != under ? w : nullptr;
    }
    ui::Window* form() { return formOn(thread_, list_); }
    bool formOpen() const {
        // Does not wait: true as soon as anything other than the list is on top of the list's
        // thread.
        ui::Window* w = ui::Window::topOf(thread_);
        return w != nullptr && w != list_;
    }
    void type(ui::Window* f, int control, const QString& text) {
        auto* e = f->at(control).as<QLineEdit>();
        ASSERT_NE(e, nullptr);
        e->setFocus();
        // Selecting all before typing makes the typed text replace the field's content. An empty
        // text is sent as Delete over that selection, since typing nothing would leave the old
        // text.
        e->selectAll();
        if (text.isEmpty())
            QTest::keyClick(e, Qt::Key_Delete);
        else
            QTest::keyClicks(e, text);
        settle();
    }
    std::vector<int> shownNumbers() const {
        std::vector<int> v;
        // The message numbers of the boxes shown so far, in the order shown; two delete questions
        // give {11, 11}.
        for (const auto& s : presenter.shown()) v.push_back(messageNumber(s.box));
        return v;
    }

    test::ScratchDir dir;
    // Built from dir.path(), so dir must stay declared before wd.
    test::WorkingDir wd{dir.path()};
    ScriptedPresenter presenter;
    // 0 means no thread was started, and done_ starts true, so TearDown has nothing to close or
    // wait for in a test that never calls start().
    threads::ThreadNo thread_ = 0;
    bool done_ = true;
    ui::Window* list_ = nullptr;

private:
    // Optional so it is built in SetUp, once presenter exists, and dropped in TearDown after the
    // list's thread has ended.
    std::optional<ScopedPresenter> scope_;
};

}  // namespace tv::catalog::test_support
