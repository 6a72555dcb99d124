/*
 * Sets up the shared test fixture for the article procedures. SetUp points storage at a file in a
 * scratch folder that is also the working folder, installs the scripted presenter and sets every
 * user permission to 1. `start` runs a procedure on its own logical thread with a request code,
 * then records the response and the thread's article buffers. The helpers poll until that thread's
 * top window is idle, then type, click and read widgets. `seed`, `stored`, `storedIn` and `count`
 * reach the tables through `onThread`. TearDown closes whatever each run left open and waits for
 * every thread before restoring the default database path.
 */
#pragma once
// The article list, the article form and the bar-code list driven as a user
// drives them: real widgets offscreen, each procedure on a logical thread of
// its own over a scratch database, questions answered by a scripted
// presenter. The fixture their tests share.
#include "catalog/articles/articles.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "app/browse/browse_controller.h"
#include "app/browse/vs_find.h"
#include "app/frame/procedures.h"
#include "app/globals.h"
#include "catalog/articles/article_form.h"
#include "catalog/articles/article_list.h"
#include "catalog/articles/article_logic.h"
#include "catalog/catalogue.h"
#include "data/thread_table_set.h"
#include "platform/errors/scripted_presenter.h"
#include "platform/images/jpeg_codec.h"
#include "platform/images/picture_loader.h"
#include "platform/ini/ini_store.h"
#include "platform/storage/storage.h"
#include "platform/threads/logical_thread.h"
#include "platform/threads/thread_state.h"
#include "platform/types/text.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialogs.h"
#include "tests/support/fiber_helpers.h"
#include "tests/support/scratch_dir.h"

namespace tv::catalog::articles_test {

using test::onThread;
using test::runFor;
using test::settle;

using namespace std::chrono_literals;
using data::TableId;
using ui::EventKind;
namespace af = article_form;
namespace al = article_list;
namespace fs = std::filesystem;

// Strips only the right end, so trailing padding goes but leading spaces of a stored text still
// count in comparisons.
inline std::string trimmed(const std::string& s) { return std::string(rtrim(s)); }

// Looks the field's index up by its declared name in the Articulo declaration; the result is what
// `Record::set` and `get` take.
inline int artField(const char* name) { return data::decl(TableId::Articulo).fieldIndex(name); }

// The values `seed` writes. `opening`, `in` and `out` are decimal text that `Decimal::parse` must
// accept, because the parse result is dereferenced unchecked; each defaults to zero.
struct Art {
    long long no;
    std::string desc;
    std::string barcode = {};
    std::string foto = {};
    const char* opening = "0";
    const char* in = "0";
    const char* out = "0";
    std::string notes = {};
};

// ----- a procedure running on a thread of its own

struct ProcRun {
    // Zero until `start` stores the thread it launched.
    threads::ThreadNo thread = 0;
    // Set last on the procedure's thread, after `response` and the buffers, so a test that sees it
    // true reads complete results.
    bool done = false;
    uint8_t response = 0;
    std::optional<Record> art, alias;  // the thread's buffers when the procedure returned
    ui::Window* top() const { return ui::Window::topOf(thread); }
};

class ArticlesTest : public ::testing::Test {
protected:
    // The database path must be set before any table is touched. The presenter scope stays
    // installed until TearDown resets it.
    void SetUp() override {
        storage::setDatabasePath(dir.file("talvor.db"));
        ErrorReporter::instance().setUp();
        scope_.emplace(presenter);
        app::globals().UserPermissions.fill(1);
    }
    // A run still going gets up to five rounds: close its top window, answer Yes to any question
    // that close raises, and let events settle. A form with a catalogue add form open over it
    // needs one round per window before the procedure returns.
    void TearDown() override {
        for (ProcRun& r : runs_) {
            for (int i = 0; i < 5 && !r.done; ++i) {
                if (ui::Window* w = r.top()) w->post({EventKind::CloseWindow, 0});
                presenter.answer(Answer::Yes);
                settle();
            }
            EXPECT_TRUE(runFor([&r] { return r.done; })) << "the procedure's thread ended";
        }
        // Clears the running-procedure list and the query store only after every thread has ended.
        // The presenter scope is dropped before the path returns to its default.
        app::globals().RunningProcedures.clear();
        SetArticleQueryStore(nullptr);
        scope_.reset();
        storage::setDatabasePath("talvor.db");
    }

    // Inserts one article on a fixture thread and returns field 0 of the inserted buffer. If a
    // step fails, the ASSERT leaves only the lambda and 0 is returned.
    long long seed(const Art& a) {
        long long id = 0;
        onThread([&] {
            data::TableGateway& g = data::tables().ArticuloTableGateway();
            ASSERT_EQ(g.PrepareNewRecord(), data::kDone);
            Record& r = g.BUFFER;
            r.set(artField("ART:NoArt"), Value(a.no));
            r.set(artField("ART:Descripcion"), Value(a.desc));
            r.set(artField("ART:CodigoBarras"), Value(a.barcode));
            r.set(artField("ART:FOTOGRAFIA"), Value(a.foto));
            r.set(artField("ART:ExistenciaAnterior"), Value(*Decimal::parse(a.opening)));
            r.set(artField("ART:Entradas"), Value(*Decimal::parse(a.in)));
            r.set(artField("ART:Salidas"), Value(*Decimal::parse(a.out)));
            r.set(artField("ART:Notas"), Value(a.notes));
            ASSERT_EQ(g.InsertRecord(), data::kDone);
            id = r.number(0).toInt64();
        });
        return id;
    }
    // A field of the article with that number; "<none>" when there is none.
    std::string stored(long long no, const char* field) {
        std::string out = "<none>";
        onThread([&] {
            data::TableGateway& g = data::tables().ArticuloTableGateway();
            // Clearing first leaves only the number set, so the key read is not steered by earlier
            // values in the buffer.
            g.BUFFER.clear();
            g.BUFFER.set(artField("ART:NoArt"), Value(no));
            if (g.ReadByKey("ART:KeyNoArt") == data::kDone) out = trimmed(g.BUFFER.get(artField(field)).asText());
        });
        return out;
    }
    // Like `stored`, but for any table, keyed by its field 0 through its first key. This is how
    // catalogue entries are found by code.
    std::string storedIn(TableId t, long long code, const char* field) {
        std::string out = "<none>";
        onThread([&] {
            data::TableGateway& g = data::tables().gateway(t);
            g.BUFFER.clear();
            g.BUFFER.set(0, Value(code));
            if (g.ReadByKey(0) == data::kDone) out = trimmed(g.BUFFER.get(data::decl(t).fieldIndex(field)).asText());
        });
        return out;
    }
    int64_t count(TableId t) {
        int64_t n = -1;
        onThread([&] { n = data::tables().gateway(t).RecordCount(); });
        return n;
    }

    // The article with that number read into this thread's Articulo buffer.
    static std::function<void()> readArticle(long long no) {
        return [no] {
            data::TableGateway& g = data::tables().ArticuloTableGateway();
            g.BUFFER.clear();
            g.BUFFER.set(artField("ART:NoArt"), Value(no));
            ASSERT_EQ(g.ReadByKey("ART:KeyNoArt"), data::kDone);
        };
    }
    // Used as the `before` step of `start`, so the thread's buffer is ready for an insert when the
    // procedure begins.
    static std::function<void()> prepareInsert() {
        return [] { ASSERT_EQ(data::tables().ArticuloTableGateway().PrepareNewRecord(), data::kDone); };
    }

    // Callers keep the returned reference, and the thread lambda captures `r` by reference. The
    // deque keeps earlier entries in place as more runs are added. The request is placed in the
    // thread state right before the procedure is called, after the optional `before` step has
    // loaded the buffers.
    ProcRun& start(std::function<void()> procedure, uint8_t request, std::function<void()> before = {}) {
        ProcRun& r = runs_.emplace_back();
        r.thread = threads::start(
            [&r, procedure, request, before] {
                if (before) before();
                threadState().callRequest = request;
                procedure();
                r.response = threadState().callResponse;
                r.art = data::tables().Articulo();
                r.alias = data::tables().AliasArticulos();
                r.done = true;
            },
            512 * 1024);
        return r;
    }
    // Waits until the top window of the run is open, idle and captioned so.
    ui::Window* waitTop(ProcRun& r, const QString& caption, ui::Window* notThis = nullptr) {
        // `notThis` lets a caller wait for a second window with the same caption. For example, a
        // catalogue's "Altas" form opens over the article's "Altas" form.
        const bool ok = runFor([&] {
            ui::Window* w = r.top();
            return r.done ||
                   (w != nullptr && w != notThis && w->isOpen() && !w->hasEvents() && w->caption() == caption);
        });
        // Returns nullptr if the wait timed out or the procedure already finished, so callers
        // ASSERT on it.
        if (!ok || r.done) return nullptr;
        settle();
        ui::Window* w = r.top();
        // Activating the top-level widget sends the keystrokes and clicks that follow to this
        // window.
        QWidget* top = w->topWidget()->window();
        top->activateWindow();
        QApplication::setActiveWindow(top);
        return w;
    }
    bool waitDone(ProcRun& r) {
        return runFor([&r] { return r.done; });
    }
    void idle(ProcRun& r) {
        // Also stops once the procedure ends, so a test that closes the form does not wait out the
        // timeout.
        runFor([&r] { return r.done || (r.top() != nullptr && !r.top()->hasEvents()); });
        settle();
    }
    void type(ui::Window* w, int control, const QString& text) {
        ui::Control& c = w->at(control);
        c.focus();
        // Keystrokes sent before focus lands would go to the previously focused control.
        ASSERT_TRUE(runFor([&] { return c.hasFocus(); }));
        // Selecting the current text makes the typed text replace it instead of being appended.
        if (auto* e = c.as<QLineEdit>()) e->selectAll();
        if (auto* cb = c.as<QComboBox>(); cb != nullptr && cb->lineEdit() != nullptr) cb->lineEdit()->selectAll();
        QTest::keyClicks(c.widget(), text);
    }
    void click(ui::Window* w, int control) {
        QTest::mouseClick(w->at(control).widget(), Qt::LeftButton);
        settle();
    }
    static QTableWidget* table(ui::Window* w) { return w->at(app::kBrowseList).as<QTableWidget>(); }
    // Reads every row's cell text, trimmed. Each row must have an item in column `c`, because it
    // is dereferenced.
    static std::vector<std::string> column(ui::Window* w, int c) {
        std::vector<std::string> out;
        QTableWidget* t = table(w);
        for (int i = 0; i < t->rowCount(); ++i) out.push_back(t->item(i, c)->text().trimmed().toStdString());
        return out;
    }
    static std::string selected(ui::Window* w, int c) {
        QTableWidget* t = table(w);
        return t->currentRow() < 0 ? "<none>" : t->item(t->currentRow(), c)->text().trimmed().toStdString();
    }
    // Clicks the centre of the row's first cell in viewport coordinates, as a mouse user would,
    // instead of setting the current row directly.
    void clickRow(ui::Window* w, int row) {
        QTableWidget* t = table(w);
        const QRect cell = t->visualRect(t->model()->index(row, 0));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        settle();
    }
    void chooseTab(ui::Window* w, int index) {
        w->at(app::kBrowseSheet).as<QTabWidget>()->setCurrentIndex(index);
        settle();
    }
    // The message number of each box the presenter has shown so far, in the order shown.
    std::vector<int> shownNumbers() const {
        std::vector<int> v;
        for (const auto& s : presenter.shown()) v.push_back(messageNumber(s.box));
        return v;
    }

    // Declared before `wd`, so the scratch folder exists before it becomes the working folder.
    tv::test::ScratchDir dir;
    tv::test::WorkingDir wd{dir.path()};
    ScriptedPresenter presenter;

private:
    // Optional so it can be installed in SetUp, after the database path is set, and removed in
    // TearDown.
    std::optional<ScopedPresenter> scope_;
    // A deque, because `start` hands out references and its threads write through them while later
    // runs are appended.
    std::deque<ProcRun> runs_;
};

}  // namespace tv::catalog::articles_test
