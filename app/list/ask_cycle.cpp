/*
 * Makes a list's decisions around the forms it opens, without touching any window. moveFor maps a
 * navigation button to a ListMove. AskCycle::formReturned chooses the refresh and then either a
 * next request or a move. moved ends the cycle when a row or page move went nowhere. buttonStates
 * and popupItems derive the list's button states and popup menu from its ListControls and its
 * window request.
 */
#include "app/list/ask_cycle.h"

namespace tv::list {

// Only 3005..3010 map to a move; insert, locate, help and any other value give None, which ends
// the cycle in formReturned.
ListMove moveFor(int button) {
    switch (button) {
    case toolbar::kBottom: return ListMove::Last;
    case toolbar::kTop: return ListMove::First;
    case toolbar::kPageDown: return ListMove::NextPage;
    case toolbar::kPageUp: return ListMove::PreviousPage;
    case toolbar::kDown: return ListMove::NextRow;
    case toolbar::kUp: return ListMove::PreviousRow;
    default: return ListMove::None;
    }
}

AskCycle::After AskCycle::formReturned(int response, int navigationRequest, bool formRan, bool stillInFilter) {
    After a;
    // Once the cycle is done, every call returns a default After: ReloadInPlace, no move and no
    // release.
    if (done_) return a;
    // An insert reserves its record before the form opens, so when the form never ran the caller
    // must give that record back.
    if (request_ == kRequestInsert && !formRan) a.releaseReservation = true;
    // A completed delete empties and reloads the list because the row is gone. A completed change
    // that left the filter reloads in place. A completed insert, or a change still in the filter,
    // repositions on the record. A cancel reloads in place.
    if (response == kResponseCompleted) {
        if (request_ == kRequestDelete)
            a.refresh = ListRefresh::EmptyAndReload;
        else if (request_ == kRequestChange && !stillInFilter)
            a.refresh = ListRefresh::ReloadInPlace;
        else
            a.refresh = ListRefresh::RepositionOnRecord;
    } else {
        a.refresh = ListRefresh::ReloadInPlace;
    }

    // A form that did not run cannot have left a request of its own.
    int nav = formRan ? navigationRequest : 0;
    // A toolbar insert, or "next row" during an insert, starts another insert. For example,
    // request_ 1 with nav 3009 inserts again, while request_ 2 with nav 3009 moves to the next
    // row. A change can switch to insert this way. Without a connected insert control the cycle
    // ends instead.
    if (nav == toolbar::kInsert || (nav == toolbar::kDown && request_ == kRequestInsert)) {
        if (insertConnected_) {
            request_ = kRequestInsert;
        } else {
            done_ = true;
        }
        return a;
    }
    ListMove move = moveFor(nav);
    if (move == ListMove::None) {
        done_ = true;
        return a;
    }
    a.move = move;
    // The pending move is remembered so that moved() knows whether it was absolute.
    pending_ = move;
    return a;
}

void AskCycle::moved(bool selectionChanged) {
    // A call with no pending move changes nothing.
    if (pending_ == ListMove::None) return;
    bool absolute = pending_ == ListMove::First || pending_ == ListMove::Last;
    // For example, NextRow on the last row leaves the selection unchanged and ends the cycle,
    // while First on the first row still runs the next pass.
    if (!selectionChanged && !absolute) done_ = true;
    pending_ = ListMove::None;
}

ListButtonStates buttonStates(const ListControls& controls, int windowRequest, bool hasRows, ButtonState selectBefore) {
    ListButtonStates s;
    const bool viewOnly = windowRequest == kRequestView;
    const bool picking = windowRequest == kRequestSelect;

    // Row buttons are enabled only when there are rows; insert needs none.
    auto rowButton = [&](bool set) {
        ButtonState b;
        b.connected = set;
        b.enabled = set && hasRows;
        return b;
    };
    s.insert.connected = controls.insert && !viewOnly;
    s.insert.enabled = s.insert.connected;
    s.change = rowButton(controls.change && !viewOnly);
    s.del = rowButton(controls.del && !viewOnly);
    s.view = rowButton(controls.view);
    s.print = rowButton(controls.print);
    s.query.connected = s.query.enabled = controls.query;

    // A picking list shows select and enables it (and makes it the default) only when there are
    // rows. hideSelect leaves it connected but disabled and hidden. Otherwise the earlier enabled
    // and visible state is kept. Without a select control it is disconnected and stays visible
    // only if it was visible before and is not hidden.
    if (controls.select) {
        if (picking) {
            s.select.connected = true;
            s.select.enabled = hasRows;
            s.select.visible = true;
            s.selectIsDefault = hasRows;
        } else if (controls.hideSelect) {
            s.select = {true, false, false};
        } else {
            s.select = selectBefore;
            s.select.connected = true;
        }
    } else {
        s.select = {false, false, selectBefore.visible && !controls.hideSelect};
    }

    // Hidden change and delete buttons also keep the toolbar's change and delete off, even when
    // they are enabled.
    if (controls.hideChangeDelete) s.change.visible = s.del.visible = false;
    s.toolbarInsert = s.insert.enabled;
    s.toolbarChange = s.change.enabled && s.change.visible;
    s.toolbarDelete = s.del.enabled && s.del.visible;
    s.toolbarSelect = s.select.connected && s.select.enabled;
    return s;
}

// Follows the same view-only rule as buttonStates. For example, view mode with only view and print
// set gives "&Ver" then "&Imprime".
std::vector<std::string> popupItems(const ListControls& controls, int windowRequest) {
    const bool viewOnly = windowRequest == kRequestView;
    std::vector<std::string> items;
    if (controls.insert && !viewOnly) items.emplace_back("&Agregar");
    if (controls.change && !viewOnly) items.emplace_back("&Cambiar");
    if (controls.del && !viewOnly) items.emplace_back("&Borrar");
    if (controls.view) items.emplace_back("&Ver");
    if (controls.print) items.emplace_back("&Imprime");
    if (controls.query) {
        items.emplace_back("-");
        items.emplace_back("&Consulta");
    }
    if (windowRequest == kRequestSelect) items.emplace_back("&Elegir");
    if (controls.tools) {
        items.emplace_back("-");
        items.emplace_back("&Herramientas");
    }
    return items;
}

}  // namespace tv::list
