/*
 * Runs a list window. The controller owns the BrowseLists it is given and registers each one as a
 * window component. It opens each distinct primary table once, together with its related tables,
 * and closes them in reverse order. It sets up the lists' views before the window opens and their
 * controls after it opens, and sends sub-procedure calls through the thread state to stored
 * functions. RunStandardBrowse lays out the common window (sheet and tabs, list, record buttons,
 * close button, hint), fills in the list setup with those control numbers, and runs the
 * controller.
 */
#include "app/browse/browse_controller.h"

#include <algorithm>

#include "app/list/find.h"
#include "data/thread_table_set.h"
#include "platform/threads/thread_state.h"
#include "platform/ui/resizer.h"

namespace tv::app {

// These defaults are set before any setup is applied, so RunStandardBrowse can still override
// EnterMovesFocus afterwards from its own setup.
BrowseController::BrowseController(std::string procedureName, ui::Window& w)
    : WindowController(std::move(procedureName), w) {
    // Enter keeps the list's own meaning in the lists.
    EnterMovesFocus = 0;
    // The locator entries of a list window keep the platform's colour.
    ColourEntries = false;
}

BrowseController::~BrowseController() = default;

// FIRSTFIELD takes the first added list's control only while it is still 0. Each list is held on
// the heap, so the returned reference and the component pointer stay valid as more lists are
// pushed. Only the first list gets a ListToolbarBinding.
BrowseList& BrowseController::AddList(BrowseListSetup setup) {
    if (FIRSTFIELD == 0) FIRSTFIELD = setup.listControl;
    lists_.push_back(std::make_unique<BrowseList>(*this, std::move(setup)));
    BrowseList& l = *lists_.back();
    AddComponent(&l);
    if (!toolbar_) {
        toolbar_ = std::make_unique<ListToolbarBinding>(l);
        AddComponent(toolbar_.get());
    }
    return l;
}

// A second call with the same number replaces the earlier procedure. An empty function is stored,
// but CallSubProcedure treats it as absent.
void BrowseController::SetProcedure(int number, std::function<void()> procedure) {
    procedures_[number] = std::move(procedure);
}

// The control is added to CloseButtons at most once, so repeated calls leave a single entry.
void BrowseController::SetCloseButton(int control) {
    if (std::find(CloseButtons.begin(), CloseButtons.end(), control) == CloseButtons.end())
        CloseButtons.push_back(control);
}

// The base class is always called first and its response kept. In view mode nothing further runs.
// Otherwise the chosen procedure runs with the request in threadState().callRequest and
// callResponse preset to 0.
uint8_t BrowseController::CallSubProcedure(int number, uint8_t request) {
    uint8_t response = WindowController::CallSubProcedure(number, request);
    if (REQUEST == kView) return response;
    auto it = procedures_.find(number);
    // A list with one form calls it for any number.
    if (it == procedures_.end() && procedures_.size() == 1) it = procedures_.begin();
    // When there is no matching procedure, or the stored function is empty, the base class's
    // response stands.
    if (it == procedures_.end() || !it->second) return response;
    threadState().callRequest = request;
    threadState().callResponse = 0;
    it->second();
    // A procedure that did not consume the request leaves none behind.
    threadState().callRequest = 0;
    response = threadState().callResponse;
    // For example, a procedure that leaves callResponse at 0 gives the caller kCancelled, while a
    // non-zero value is returned unchanged.
    return response == 0 ? static_cast<uint8_t>(kCancelled) : response;
}

void BrowseController::OpenTables() {
    for (const auto& l : lists_) {
        const data::TableId t = l->setup().primary;
        // Two lists on the same primary table open it only once.
        if (std::find(opened_.begin(), opened_.end(), t) != opened_.end()) continue;
        data::tables().relations(t).OpenWithRelated();
        opened_.push_back(t);
    }
}

void BrowseController::CloseTables() {
    // Tables close in the reverse of their opening order. opened_ is then emptied so that a later
    // OpenTables starts afresh.
    for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) data::tables().relations(*it).CloseWithRelated();
    opened_.clear();
}

// Stops at the first list whose view cannot be set up and returns 4, leaving the later lists
// unset. Returns 0 when every list succeeds.
int BrowseController::SetUpBeforeOpen() {
    for (const auto& l : lists_)
        if (!l->SetUpView(data::tables())) return 4;
    return 0;
}

void BrowseController::SetUpAfterOpen() {
    // Runs once the tables are open, in the order the lists were added.
    for (const auto& l : lists_) l->SetUpControl();
}

int BrowseController::TearDown() {
    // Select mode hands the chosen record over (or the caller's buffer back)
    // before the tables are closed.
    const uint8_t response = RESPONSE != 0 ? RESPONSE : static_cast<uint8_t>(kCancelled);
    for (const auto& l : lists_) l->FinishPick(response);
    return WindowController::TearDown();
}

// ---------------------------------------------------------------- the standard window

void RunStandardBrowse(const StandardBrowseSetup& setup) {
    using ui::ControlKind;
    ui::Window w(setup.caption, setup.size, setup.placement);
    const int W = setup.size.width();
    const int H = setup.size.height();
    // The button row sits 36 pixels above the bottom, so with the default 560x340 size buttonsY is
    // 304.
    const int buttonsY = H - 36;

    BrowseListSetup ls = setup.list;
    ls.listControl = kBrowseList;
    const bool tabs = !setup.tabs.empty();
    if (tabs) {
        // The sheet fills the area above the button row inside a 4-pixel margin. At 560x340 that
        // is QRect(4, 4, 552, 294).
        w.add({ControlKind::Sheet, kBrowseSheet, "?CURRENTTAB", {}, QRect(4, 4, W - 8, buttonsY - 10)});
        // Tabs are numbered from kBrowseFirstTab in setup order and named ?TAB1, ?TAB2 and so on,
        // each parented to the sheet.
        for (std::size_t i = 0; i < setup.tabs.size(); ++i)
            w.add({ControlKind::Tab,
                   kBrowseFirstTab + static_cast<int>(i),
                   "?TAB" + std::to_string(i + 1),
                   setup.tabs[i],
                   {},
                   kBrowseSheet});
        // With a single tab the list follows no sheet. Only two or more tabs let a tab change
        // reach the list and reset its order.
        ls.sheetControl = setup.tabs.size() > 1 ? kBrowseSheet : 0;
    }
    // Under the tabs, and under "&Elegir" when it stands on the first tab.
    const bool selectOnTab = setup.selectButton && setup.selectOnTab && tabs;
    // For example, at 560x340 with tabs and no select button on the tab, the list spans y 32 to
    // 290 (304 − 14), a height of 258. Without tabs it spans y 8 to 296.
    const int listY = !tabs ? 8 : selectOnTab ? 62 : 32;
    const int listBottom = buttonsY - (tabs ? 14 : 8);
    ui::Control& list =
        w.add({ControlKind::List, kBrowseList, "?BROWSE:1", {}, QRect(12, listY, W - 24, listBottom - listY)});
    // Each status text equals its tip.
    list.setTip(setup.listTip);
    list.setStatusText(setup.listTip);

    // Describes one record button, so that the button row is laid out in a single loop.
    struct B {
        int control;
        const char* name;
        const char* text;
        const char* tip;
        const char* icon;
    };
    std::vector<B> buttons;
    if (selectOnTab) {
        // Parented to the first tab and placed at x W − 112, which is 448 at width 560.
        ui::Control& c = w.add({ControlKind::Button, kBrowseSelect, "?SELECT", QStringLiteral("&Elegir"),
                                QRect(W - 8 - 8 - 96, 2, 90, 26), kBrowseFirstTab});
        c.setTip(QStringLiteral("Elegir registro"));
        c.setStatusText(QStringLiteral("Elegir registro"));
        c.setIcon(ui::programIcon("WASelect.ico"));
    } else if (setup.selectButton) {
        buttons.push_back({kBrowseSelect, "?SELECT", "&Elegir", "Elegir registro", "WASelect.ico"});
    }
    buttons.push_back({kBrowseView, "?VIEW:2", "&Ver", "Consultar registro", "WAView.ico"});
    buttons.push_back({kBrowseInsert, "?INSERT:3", "&Agregar", "Agregar registro", "WAINSERT.ICO"});
    buttons.push_back({kBrowseChange, "?CHANGE:3", "&Cambiar", "Modificar registro", "WAChange.ICO"});
    buttons.push_back({kBrowseDelete, "?DELETE:3", "&Borrar", "Borrar registro", "WADELETE.ICO"});
    // Buttons start at x 90, to the right of the hint text, each 84 wide at 88-pixel steps.
    // Without select, Ver, Agregar, Cambiar and Borrar sit at 90, 178, 266 and 354.
    int x = 90;
    for (const B& b : buttons) {
        ui::Control& c =
            w.add({ControlKind::Button, b.control, b.name, QString::fromUtf8(b.text), QRect(x, buttonsY, 84, 28)});
        c.setTip(QString::fromUtf8(b.tip));
        c.setStatusText(QString::fromUtf8(b.tip));
        c.setIcon(ui::programIcon(b.icon));
        x += 88;
    }
    ui::Control& close =
        w.add({ControlKind::Button, kBrowseClose, "?CLOSE", QStringLiteral("Cerrar"), QRect(W - 92, buttonsY, 84, 28)});
    close.setTip(QStringLiteral("Cierra la ventana"));
    close.setStatusText(QStringLiteral("Cierra la ventana"));
    close.setIcon(ui::programIcon("WAClose.ico"));
    w.add({ControlKind::FixedText, kBrowseHint, "?STRING1", QString::fromUtf8(list::findtext::kHint),
           QRect(8, buttonsY + 6, 80, 18)});

    // The list's button fields take the standard control numbers. Select stays 0, meaning not
    // connected, unless the setup asks for it.
    ls.buttons.view = kBrowseView;
    ls.buttons.insert = kBrowseInsert;
    ls.buttons.change = kBrowseChange;
    ls.buttons.del = kBrowseDelete;
    ls.buttons.select = setup.selectButton ? kBrowseSelect : 0;
    ls.buttons.hideSelect = setup.hideSelect;

    BrowseController c(setup.procedure, w);
    // Overrides the constructor's default of 0.
    c.EnterMovesFocus = setup.enterMovesFocus ? 1 : 0;
    c.SetCloseButton(kBrowseClose);
    BrowseList& bl = c.AddList(std::move(ls));
    // USEPOPUP enables the right-click menu, and EDITVIAPOPUP keeps the insert, change, delete and
    // view items in it.
    bl.USEPOPUP = 1;
    bl.EDITVIAPOPUP = 1;
    // Form is procedure 1 and print is procedure 2. With only a form stored, CallSubProcedure
    // falls back to it for any number.
    if (setup.form) c.SetProcedure(1, setup.form);
    if (setup.print) c.SetProcedure(2, setup.print);
    // prepare sees the finished window and controller just before RunProcedure runs them.
    if (setup.prepare) setup.prepare(c, w);
    RunProcedure(c);
}

}  // namespace tv::app
