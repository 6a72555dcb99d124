// The list's search keys: F3 asks what to find and finds it, F6 finds the
// next, F4 asks for a filter the list then shows.
#include "app/browse/browse_list.h"

#include <optional>

#include <QApplication>

#include "app/browse/message_box.h"
#include "app/browse/vs_find.h"
#include "platform/errors/error_reporter.h"

namespace tv::app {

// information selects the information icon; otherwise the box has no icon.
void BrowseList::ShowBox(const std::string& caption, const std::string& text, bool information) {
    ShowMessage(caption, text, information ? MessageIcon::Information : MessageIcon::None);
}

void BrowseList::SearchView(list::BrowseSearch::Start start) {
    // Going to the selected record and reading it once lets the search's first step begin after
    // it; any other start reads from the top.
    if (start == list::BrowseSearch::Start::AfterSelected && selectedLine() != nullptr) {
        view_->setPosition(selectedLine()->position);
        view_->next();
    } else {
        view_->reset();
    }
    std::optional<expr::Program> program;
    // The expression is compiled once against the view's names; an empty one leaves no program, so
    // no record matches.
    if (!search_.expression().empty()) program = expr::Program::compile(search_.expression(), view_->names());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const list::BrowseSearch::Outcome o = search_.searchView(
        [this] {
            if (!view_->next().ok()) return false;
            // The step reads one record per call and yields between records, under the wait
            // cursor.
            threads::maybeYield();
            return true;
        },
        // An expression the evaluator cannot compute matches nothing.
        [&program] { return program.has_value() && program->test(); });
    QApplication::restoreOverrideCursor();
    switch (o.kind) {
    case list::BrowseSearch::Outcome::Kind::NoCriteria:
        ShowBox(o.caption, o.message, false);
        ReloadInPlace();
        break;
    case list::BrowseSearch::Outcome::Kind::Found:
        // The view stands on the found record, so the page is built around it and the new
        // selection is signalled.
        LocateCurrentRecord();
        SignalNewSelection();
        break;
    case list::BrowseSearch::Outcome::Kind::NoMore:
        ShowBox(o.caption, o.message, true);
        // The search moved the view off the selected record; reading it again puts the selected
        // record back in the buffers.
        ReadSelected();
        break;
    }
    if (table_ != nullptr) Win().at(setup_.listControl).focus();
}

void BrowseList::ApplyFilterText() {
    expr::ExprError err;
    // A filter the view refuses sets its message and raises the error, yet the list is still read
    // again from the start.
    if (!view_->setNamedFilter(list::kFindFilterName, search_.filterText(), &err)) {
        ErrorReporter::instance().setErrorText(0, err.message);
        ErrorReporter::instance().raise(43);
    }
    // The list shows what the filter leaves at once.
    ResetFromStart();
    if (table_ != nullptr) Win().at(setup_.listControl).focus();
}

void BrowseList::HandleSearchKey(int key) {
    // Both asking plans use the same find dialog; an answer that starts nothing, or a filter
    // answer that is not taken, ends the key without reading.
    switch (list::BrowseSearch::onKey(key)) {
    case list::BrowseSearch::Plan::NotMine: return;
    case list::BrowseSearch::Plan::AskThenSearch: {
        search_.beginAsk();
        list::FindCriteria& c = search_.criteria();
        bool refused = false;
        const std::string e = vsFind(search_.columnList(), c.lastColumn, c.lastValue, c.findNext, &refused);
        const list::BrowseSearch::Start start = search_.askAnswered(e, refused);
        if (start == list::BrowseSearch::Start::Nothing) return;
        SearchView(start);
        return;
    }
    case list::BrowseSearch::Plan::Search: SearchView(list::BrowseSearch::startForNext()); return;
    case list::BrowseSearch::Plan::AskThenFilter: {
        search_.beginAsk();
        list::FindCriteria& c = search_.criteria();
        bool refused = false;
        const std::string e = vsFind(search_.columnList(), c.lastColumn, c.lastValue, c.findNext, &refused);
        if (!search_.filterAnswered(e, refused)) return;
        ApplyFilterText();
        return;
    }
    }
}

}  // namespace tv::app
