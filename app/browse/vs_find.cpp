/*
 * Runs the find window on the calling thread. vsFind parses the column list, builds a VsFindLogic
 * from the last criteria and sets the thread's call request aside. It then opens the window, runs
 * its loop, stores the response, puts the request back and copies the criteria out to the caller.
 * VsFindController only passes the window's events to the logic: a column chosen, a value
 * accepted, a button, or the close box. Each outcome either keeps the window open with a message,
 * or closes it as completed when an expression came back and as cancelled when it is blank.
 */
#include "app/browse/vs_find.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>

#include "app/browse/message_box.h"
#include "app/list/find.h"
#include "app/window/window_controller.h"
#include "platform/threads/thread_state.h"
#include "platform/ui/desktop.h"
#include "platform/ui/resizer.h"
#include "platform/ui/window.h"

namespace tv::app {

namespace {

using ui::ControlKind;
using ui::EventKind;

// Both overloads read their text as UTF-8; the std::string one does so through fromStdString.
QString q(const char* s) { return QString::fromUtf8(s); }
QString q(const std::string& s) { return QString::fromStdString(s); }

class VsFindController : public WindowController {
public:
    VsFindController(ui::Window& w, list::VsFindLogic& logic) : WindowController("vsFind", w), logic_(logic) {
        UseColours = false;
        UseResizer = false;
        FIRSTFIELD = kVsfValue;
    }

    // The match expression of the outcome that closed the window; vsFind returns it.
    std::string result;

protected:
    void SetUpAfterOpen() override {
        ui::Window& w = Win();
        auto* list = w.at(kVsfColumns).as<QTableWidget>();
        const auto& cols = logic_.columns();
        {
            // Blocks the list's signals while its rows are filled and the logic's chosen column is
            // made current, so none of those changes emits a selection signal.
            QSignalBlocker quiet(list);
            list->setColumnCount(1);
            list->setRowCount(static_cast<int>(cols.size()));
            for (std::size_t i = 0; i < cols.size(); ++i)
                list->setItem(static_cast<int>(i), 0, new QTableWidgetItem(q(cols[i].header)));
            // A negative chosen() leaves no row current.
            if (logic_.chosen() >= 0) list->setCurrentCell(logic_.chosen(), 0);
        }
        // A value kept from an earlier find appears already typed.
        if (!logic_.value().empty()) w.at(kVsfValue).setText(q(logic_.value()));
        ShowCriteria();
        w.at(kVsfValue).focus();
    }

    int OnNewSelection(int control) override {
        if (control == kVsfColumns) {
            auto* list = Win().at(kVsfColumns).as<QTableWidget>();
            // The row number indexes logic_.columns(), because the rows were filled in that order.
            logic_.chooseColumn(list->currentRow());
            ShowCriteria();
        }
        return 0;
    }

    int OnAccepted(int control) override {
        switch (control) {
        // Enter in the value entry only takes the value; the window stays open.
        case kVsfValue: TakeValue(); return 0;
        case kVsfFind:
        case kVsfFindNext: {
            TakeValue();
            // The typed value is taken first, so the search uses what is in the entry now.
            list::VsFindLogic::Outcome o = control == kVsfFind ? logic_.find() : logic_.findNext();
            Finish(o);
            return 0;
        }
        case kVsfCancel: Finish(logic_.cancel()); return 0;
        default: return WindowController::OnAccepted(control);
        }
    }

    int OnCloseRequest() override {
        // Closing from the frame goes through the logic like Cancelar, and Finish may still keep
        // the window open if the outcome says so.
        Finish(logic_.closeOther());
        return 0;
    }

private:
    void TakeValue() {
        const std::string typed = Win().at(kVsfValue).text().toStdString();
        // The value goes to the logic again only when it differs from the stored one or no pattern
        // exists yet. An unchanged value that already has a pattern is not parsed twice.
        if (typed != logic_.value() || logic_.pattern().empty()) logic_.acceptValue(typed);
        ShowCriteria();
    }
    void ShowCriteria() { Win().at(kVsfCriteria).setText(q(logic_.expression())); }
    void Finish(const list::VsFindLogic::Outcome& o) {
        // An outcome that does not close shows its message and leaves the window open for another
        // try.
        if (!o.closes) {
            ShowMessage(o.caption, o.message, MessageIcon::None);
            return;
        }
        result = o.expression;
        // A blank expression closes as cancelled, even after Encontrar.
        CloseWithResponse(result.empty() ? kCancelled : kCompleted);
    }

    list::VsFindLogic& logic_;
};

void buildWindow(ui::Window& w) {
    using namespace list::findtext;
    w.add({ControlKind::Prompt, kVsfColumnPrompt, "?SEARCHFIELDS:PROMPT", q(kColumnPrompt), QRect(10, 8, 200, 18)});
    ui::Control& cols = w.add({ControlKind::List, kVsfColumns, "?SEARCHFIELDS", {}, QRect(10, 28, 210, 110)});
    cols.setTip(q(kColumnTip));
    cols.setReportsKeys(false);
    if (auto* t = cols.as<QTableWidget>()) {
        t->horizontalHeader()->hide();
        // With the header hidden and its only section stretched, the single column fills the
        // list's width.
        t->horizontalHeader()->setStretchLastSection(true);
    }
    w.add({ControlKind::Prompt, kVsfValuePrompt, "?SEARCHVALUE:PROMPT", q(kValuePrompt), QRect(10, 146, 60, 18)});
    ui::Control& value = w.add({ControlKind::Entry, kVsfValue, "?SEARCHVALUE", {}, QRect(70, 144, 250, 22)});
    value.setTip(q(kValueTip));
    value.setStatusText(q(kValueStatus) + QStringLiteral("\n") + q(kValueExamples));
    // The entry accepts at most list::kFindValueChars characters.
    if (auto* e = value.as<QLineEdit>()) e->setMaxLength(static_cast<int>(list::kFindValueChars));
    w.add({ControlKind::DisplayString, kVsfCriteria, "?MATCHCRITERIA", {}, QRect(10, 172, 330, 18)});
    ui::Control& find =
        w.add({ControlKind::Button, kVsfFind, "?FIND", q(list::findtext::kFindButton), QRect(235, 28, 105, 26)});
    find.setTip(q(kFindTip));
    find.setIcon(ui::programIcon("RFind.ico"));
    ui::Control& next = w.add(
        {ControlKind::Button, kVsfFindNext, "?FINDNEXT", q(list::findtext::kFindNextButton), QRect(235, 60, 105, 26)});
    next.setTip(q(kFindNextTip));
    next.setIcon(ui::programIcon("WAVCRDOWN.ICO"));
    ui::Control& cancel =
        w.add({ControlKind::Button, kVsfCancel, "?CANCEL", q(kCancelButton), QRect(235, 92, 105, 26)});
    cancel.setTip(q(kCancelTip));
    cancel.setIcon(ui::programIcon("EXIT.ICO"));
}

}  // namespace

std::string vsFind(std::string_view columnList, std::string& lastColumn, std::string& lastValue, bool& findNext,
                   bool* refused) {
    // Cleared first, so it reads false on every return except the refused one.
    if (refused != nullptr) *refused = false;
    std::string error;
    auto columns = list::parseFindColumns(columnList, &error);
    // An unusable column list is reported and returns blank before any window opens, leaving the
    // call request and the caller's criteria untouched.
    if (!columns) {
        ShowMessage("Error", error, MessageIcon::None);
        return {};
    }
    list::FindCriteria criteria{lastColumn, lastValue, findNext};
    list::VsFindLogic logic(std::move(*columns), criteria);

    // The caller's request belongs to the caller: the find window neither
    // takes it nor leaves one of its own.
    const uint8_t request = threadState().callRequest;
    // Zeroed while the window runs, and restored below whatever the outcome.
    threadState().callRequest = 0;
    ui::Window w(q(list::findtext::kWindowCaption), QSize(350, 198), ui::Window::Placement::Own);
    buildWindow(w);
    VsFindController c(w, logic);
    const int setUp = c.SetUp();
    // The loop runs only when SetUp succeeded; TearDown runs in every case.
    if (setUp == kSetUpOk) c.RunEventLoop();
    c.TearDown();
    // A window that set no response counts as cancelled.
    threadState().callResponse = c.RESPONSE != 0 ? c.RESPONSE : static_cast<uint8_t>(kCancelled);
    threadState().callRequest = request;
    // A refused window writes nothing back to the caller's variables.
    if (setUp == kSetUpRefused) {
        if (refused != nullptr) *refused = true;
        return {};
    }
    // The criteria are copied back after any window that opened, whether it completed or was
    // cancelled.
    lastColumn = criteria.lastColumn;
    lastValue = criteria.lastValue;
    findNext = criteria.findNext;
    return c.result;
}

}  // namespace tv::app
