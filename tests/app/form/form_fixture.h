/*
 * Builds each test form from a list of field definitions: a sheet and tab, a prompt and a control
 * per field, OK and Cancel, and for the article form a brand look-up whose add form runs the brand
 * form nested on the same thread. runForm wires the widgets to a FormController and runs it. While
 * it runs, the form and window sit on the Live stack for the test to reach; afterwards the
 * response, navigation request and opened flag are appended. FormTest points storage at a scratch
 * database and routes message boxes to a scripted presenter. Its helpers seed and read tables on
 * threads of their own, start a form on a new logical thread, poll until it is open, idle or done,
 * and type or click into its widgets.
 */
#pragma once
// The form template driven as a user drives it: real widgets offscreen, the
// form on a logical thread over a scratch database, the questions answered
// by a scripted presenter. The fixture the form's tests share.
#include "app/form/form_controller.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "app/form/form_toolbar_binding.h"
#include "app/form/lookup_drop_combo.h"
#include "app/globals.h"
#include "data/thread_table_set.h"
#include "platform/errors/scripted_presenter.h"
#include "platform/storage/storage.h"
#include "platform/threads/logical_thread.h"
#include "platform/threads/thread_state.h"
#include "platform/types/date.h"
#include "platform/types/text.h"
#include "platform/ui/desktop.h"
#include "tests/support/fiber_helpers.h"
#include "tests/support/scratch_dir.h"

namespace tv::app::form_test {

using test::onThread;
using test::runFor;

using namespace std::chrono_literals;
using data::TableId;
using ui::ControlKind;
using ui::EventKind;

// ----- the test forms: a prompt and a control per field, OK, Cancel

enum : int { kOk = 90, kCancel = 91, kComboPrompt = 79, kCombo = 80 };

// Each entry becomes one prompt and one control. A display field goes through Show; every other
// field goes through Bind with its required and locked-on-change flags.
struct FieldDef {
    const char* field;
    const char* picture;
    bool required = false;
    bool display = false;
    bool lockedOnChange = false;  // a typed key an existing record keeps
};
// Field numbers interleave from 1: field 0 gets prompt 1 and control 2, and field 4 gets 9 and 10.
// With the five fields used here that stays below the combo (79, 80), OK and Cancel (90, 91), and
// the sheet and tab (100, 101).
inline int promptOf(int i) { return 2 * i + 1; }
inline int controlOf(int i) { return 2 * i + 2; }

// The name is used both as the window caption and as the name given to the FormController.
struct FormDef {
    std::string name;
    TableId table;
    std::vector<FieldDef> fields;
    std::optional<LookupConfig> lookup;  // a drop combo after the fields
};

// The brand form shows its code and requires the brand name; nothing else is bound.
inline FormDef marcasForm() {
    return {"UpdateMarcas", TableId::Marcas, {{"MAR:Codigo", "n9", false, true}, {"MAR:Marca", "s40", true}}, {}};
}
inline FormDef categoriasForm() {
    return {"UpdateCatArticulos",
            TableId::CatArticulos,
            {{"CAR:Codigo", "n9", false, true}, {"CAR:Descripcion", "s40", true}},
            {}};
}
// An article form: a required number and text, a plain number, a stock
// total shown as an entry, and the brand look-up whose add form is the
// brand form.
inline FormDef articuloForm() {
    // ART:NoArt is the only field locked on change. The look-up's addForm of 1 matches the
    // sub-procedure 1 that runForm registers, which runs the brand form.
    return {"UpdateArticulo",
            TableId::Articulo,
            {{"ART:ID", "n9", false, true},
             {"ART:NoArt", "n_11", true, false, true},
             {"ART:Descripcion", "s70", true},
             {"ART:StockMaximo", "n11.2"},
             {"ART:Entradas", "n11.2"}},
            LookupConfig{.control = kCombo,
                         .table = TableId::Marcas,
                         .codeField = "MAR:Codigo",
                         .nameField = "MAR:Marca",
                         .targetField = "ART:Marca",
                         .addForm = 1,
                         .prefillField = {}}};
}

// A count's header: its number, a date and a description.
inline FormDef fisicoForm() {
    return {"UpdateFisico",
            TableId::Fisico,
            {{"FIS:ID", "n9", false, true}, {"FIS:Fecha", "d6"}, {"FIS:Descripcion", "s60"}},
            {}};
}

// What the test sees of the forms running on a thread (the innermost last).
struct Live {
    // Both pointers refer to locals of a runForm call and are valid only while that call is inside
    // RunProcedure, since the entry is pushed just before and popped just after.
    struct Running {
        FormController* form;
        ui::Window* window;
    };
    // A brand form opened from the article's look-up pushes onto this same vector, so back() is
    // always the innermost form.
    std::vector<Running> running;
    // A nested form returns first, so its response is appended before the form that opened it.
    std::vector<uint8_t> responses;   // in the order the forms returned
    std::vector<int32_t> navigation;  // NavigationRequest as each form returned
    std::vector<bool> opened;         // whether each form opened its window
    bool done = false;
    ui::Window* toolbar = nullptr;  // the record buttons, when the test has them
    // Applied to every form run with this Live, nested ones included, after the controls are built
    // and before the form runs.
    std::function<void(FormController&)> configure;

    // Both accessors need at least one running form; callers check running or wait for it first.
    FormController& form() { return *running.back().form; }
    ui::Window& window() { return *running.back().window; }
    // True when exactly depth forms are running and the innermost window is open with no pending
    // events. For example, depth 2 waits until the brand form opened over the article form has
    // settled.
    bool openAt(std::size_t depth) const {
        return running.size() == depth && running.back().window->isOpen() && !running.back().window->hasEvents();
    }
};

inline uint8_t runForm(Live& live, const FormDef& def, uint8_t request);

// Field rows sit 28 pixels apart starting at y 8, all parented to tab 101, which is in turn
// parented to sheet 100. The first prompt becomes the first field, and the toolbar is wired only
// when the test supplied one.
inline void buildAndConfigure(Live& live, const FormDef& def, ui::Window& w, FormController& c) {
    w.add({ControlKind::Sheet, 100, "?CURRENTTAB", "", QRect(4, 4, 392, 230)});
    w.add({ControlKind::Tab, 101, "?TAB:1", "Datos", {}, 100});
    for (int i = 0; i < static_cast<int>(def.fields.size()); ++i) {
        const FieldDef& f = def.fields[static_cast<size_t>(i)];
        w.add({ControlKind::Prompt, promptOf(i), std::string("?") + f.field + ":PROMPT", f.field,
               QRect(8, 8 + 28 * i, 110, 22), 101});
        w.add({f.display ? ControlKind::DisplayString : ControlKind::Entry, controlOf(i), std::string("?") + f.field,
               "", QRect(120, 8 + 28 * i, 200, 22), 101});
        if (f.display)
            c.Show(controlOf(i), f.field, f.picture);
        else
            c.Bind(controlOf(i), f.field, f.picture, {.required = f.required, .readOnlyOnChange = f.lockedOnChange});
    }
    w.add({ControlKind::Button, kOk, "?OK", "Aceptar", QRect(200, 240, 90, 26)});
    w.add({ControlKind::Button, kCancel, "?CANCEL", "Cancelar", QRect(300, 240, 90, 26)});
    c.SetOkCancel(kOk, kCancel);
    c.SetFirstField(promptOf(0));
    if (live.toolbar != nullptr) c.Toolbar().SetToolbarWindow(live.toolbar);
}

// The request goes into the thread state before the window and controller are built.
inline uint8_t runForm(Live& live, const FormDef& def, uint8_t request) {
    threadState().callRequest = request;
    ui::Window w(QString::fromStdString(def.name), QSize(400, 280));
    FormController c(def.name, w, def.table);
    buildAndConfigure(live, def, w, c);
    std::unique_ptr<LookupDropCombo> lookup;
    if (def.lookup) {
        // The combo and its prompt take the row just below the last field.
        const int n = static_cast<int>(def.fields.size());
        w.add({ControlKind::Prompt, kComboPrompt, "?ART:Marca:PROMPT", "Marca", QRect(8, 8 + 28 * n, 110, 22), 101});
        w.add({ControlKind::DropCombo, kCombo, "?ART:Marca", "", QRect(120, 8 + 28 * n, 200, 22), 101});
        // The tab order names fields 0 to 4 explicitly, which fits the five-field article form
        // that carries the look-up.
        w.setControlOrder({100, 101, promptOf(0), controlOf(0), promptOf(1), controlOf(1), promptOf(2), controlOf(2),
                           promptOf(3), controlOf(3), promptOf(4), controlOf(4), kComboPrompt, kCombo, kOk, kCancel});
        // The look-up lives in a unique_ptr declared outside the if, so it outlives RunProcedure
        // after AddLookup has been handed a reference to it.
        lookup = std::make_unique<LookupDropCombo>(c, *def.lookup);
        c.AddLookup(*lookup);
        // Sub-procedure 1 runs the brand form recursively on the same thread and Live, passing on
        // whatever request is current then. It stacks on running and records its own results.
        c.SetSubProcedure(1, [&live] { runForm(live, marcasForm(), threadState().callRequest); });
    }
    if (live.configure) live.configure(c);
    live.running.push_back({&c, &w});
    const uint8_t r = RunProcedure(c);
    live.running.pop_back();
    live.responses.push_back(r);
    // Read after RunProcedure returns, so this is the navigation request the form left in the
    // thread state.
    live.navigation.push_back(threadState().navigationRequest);
    live.opened.push_back(c.OPENED != 0);
    return r;
}

// Strips trailing padding so stored values compare equal to the plain text that was typed.
inline std::string trimmed(const std::string& s) { return std::string(rtrim(s)); }

class FormTest : public ::testing::Test {
protected:
    // The database path is moved into the scratch directory before any thread opens it. The
    // presenter scope sends message boxes to the scripted presenter, and the beep count is kept as
    // a baseline.
    void SetUp() override {
        storage::setDatabasePath(dir.file("talvor.db"));
        ErrorReporter::instance().setUp();
        scope_.emplace(presenter);
        beeps = ui::beepCount();
    }
    // If a form thread was started, this waits for it to finish. RunningProcedures is cleared even
    // when the check fails, so one test's leftovers don't reach the next; the default database
    // path is set back last.
    void TearDown() override {
        if (live.thread != 0) {
            EXPECT_TRUE(runFor([&] { return live.state.done; })) << "the form's thread ended";
        }
        EXPECT_TRUE(globals().RunningProcedures.empty()) << "every form removed its entry";
        globals().RunningProcedures.clear();
        scope_.reset();
        storage::setDatabasePath("talvor.db");
    }

    // Seeds a table through a thread of its own; returns the new codes.
    std::vector<long long> seed(TableId t, const char* field, std::vector<std::string> values) {
        // After each insert, the new record's code is read from field 0 of the buffer.
        std::vector<long long> codes;
        onThread([&] {
            data::TableGateway& g = data::tables().gateway(t);
            const data::TableDecl& d = data::decl(t);
            for (const std::string& v : values) {
                EXPECT_EQ(g.PrepareNewRecord(), data::kDone);
                g.BUFFER.set(d.fieldIndex(field), Value(v));
                EXPECT_EQ(g.InsertRecord(), data::kDone);
                codes.push_back(g.BUFFER.number(0).toInt64());
            }
        });
        return codes;
    }
    // A field of the record with that code (field 0), read on a fresh thread; "<none>" when not stored.
    std::string stored(TableId t, long long code, const char* field) {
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
        // Stays at -1 unless the thread's lambda ran and set it.
        int64_t n = -1;
        onThread([&] { n = data::tables().gateway(t).RecordCount(); });
        return n;
    }
    // Changes a text field of a record from another thread (another station).
    void changeElsewhere(TableId t, long long code, const char* field, const std::string& value) {
        onThread([&] {
            data::TableGateway& g = data::tables().gateway(t);
            g.BUFFER.clear();
            g.BUFFER.set(0, Value(code));
            // An ASSERT inside the lambda returns only from the lambda, so a failed read skips the
            // update but still ends the thread.
            ASSERT_EQ(g.ReadByKey(0), data::kDone);
            g.BUFFER.set(data::decl(t).fieldIndex(field), Value(value));
            ASSERT_EQ(g.UpdateRecord(), data::kDone);
        });
    }

    // Starts `def` on a new logical thread with `request`; `prepare` runs
    // first on that thread, as the list prepares the buffer.
    struct Started {
        Live state;
        threads::ThreadNo thread = 0;
    };
    // def, request, prepare and body are captured by value so they outlive the caller's arguments.
    // When a body is given it replaces runForm, and done is set after either path. The thread gets
    // a 512 KiB stack.
    void start(const FormDef& def, uint8_t request, std::function<void()> prepare = {},
               std::function<void(Live&)> body = {}) {
        live.thread = threads::start(
            [this, def, request, prepare, body] {
                if (prepare) prepare();
                if (body)
                    body(live.state);
                else
                    runForm(live.state, def, request);
                live.state.done = true;
            },
            512 * 1024);
    }
    // The list's preparations.
    static std::function<void()> prepareInsert(TableId t) {
        return [t] { ASSERT_EQ(data::tables().gateway(t).PrepareNewRecord(), data::kDone); };
    }
    static std::function<void()> readRecord(TableId t, long long code) {
        return [t, code] {
            data::TableGateway& g = data::tables().gateway(t);
            g.BUFFER.clear();
            g.BUFFER.set(0, Value(code));
            ASSERT_EQ(g.ReadByKey(0), data::kDone);
        };
    }
    // Fails when the thread finishes before reaching the wanted depth. On success the innermost
    // window is activated so that key clicks reach it.
    bool waitOpen(std::size_t depth = 1) {
        const bool ok = runFor([&] { return live.state.openAt(depth) || live.state.done; }) && !live.state.done;
        if (ok) activate(live.state.window());
        return ok;
    }
    bool waitDone() {
        return runFor([&] { return live.state.done; });
    }
    // Also ends when the thread is done, so a form that closes at once does not leave the wait
    // running out its time.
    bool waitIdle() {
        return runFor(
            [&] { return live.state.done || (!live.state.running.empty() && !live.state.window().hasEvents()); });
    }
    // Waits until the top-level window is really active; widgets in an inactive window may not
    // take focus.
    static void activate(ui::Window& w) {
        QWidget* top = w.topWidget()->window();
        top->activateWindow();
        QApplication::setActiveWindow(top);
        EXPECT_TRUE(QTest::qWaitForWindowActive(top));
    }
    ui::Control& ctl(int n) { return live.state.window().at(n); }
    // The widget must have focus before keys are sent. Existing text in a line edit or an editable
    // combo is selected so the typed text replaces it.
    void type(int control, const QString& text) {
        ui::Control& c = ctl(control);
        c.focus();
        ASSERT_TRUE(runFor([&] { return c.hasFocus(); }));
        if (auto* e = c.as<QLineEdit>()) e->selectAll();
        if (auto* cb = c.as<QComboBox>(); cb != nullptr && cb->lineEdit() != nullptr) cb->lineEdit()->selectAll();
        QTest::keyClicks(c.widget(), text);
    }
    void click(int control) { QTest::mouseClick(ctl(control).widget(), Qt::LeftButton); }
    // Maps each box the presenter showed, in order, to its message number.
    std::vector<int> shownNumbers() const {
        std::vector<int> v;
        for (const auto& s : presenter.shown()) v.push_back(messageNumber(s.box));
        return v;
    }

    tv::test::ScratchDir dir;
    // Declared after dir, so the scratch directory exists before the working directory moves into
    // it and is removed only after the working directory is restored.
    tv::test::WorkingDir wd{dir.path()};
    ScriptedPresenter presenter;
    int beeps = 0;
    struct {
        Live state;
        threads::ThreadNo thread = 0;
    } live;

private:
    // Optional so it can be constructed in SetUp after the error reporter is set up, and reset in
    // TearDown before the database path is restored.
    std::optional<ScopedPresenter> scope_;
};

}  // namespace tv::app::form_test
