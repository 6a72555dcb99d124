// The list's events: its keys and mouse, its buttons and their popup menu,
// the ask cycle that runs the table's form, picking, and the frame's record
// buttons.
#include "app/browse/browse_list.h"

#include <algorithm>

#include <QAbstractSlider>
#include <QPushButton>
#include <QTableWidget>

#include "data/thread_table_set.h"
#include "platform/threads/thread_state.h"
#include "platform/ui/dialogs.h"

namespace tv::app {

using list::ListMove;
using ui::EventKind;
using ui::WindowEvent;

namespace {

// Gives the character as UTF-8 only for codes 0x20 to 0xFF other than 0x7F. Any other code gives
// an empty string, which HandleListKey ignores.
std::string utf8Of(int qtKey) {
    if (qtKey < 0x20 || qtKey > 0xFF || qtKey == 0x7F) return {};
    return QString(QChar(qtKey)).toStdString();
}

}  // namespace

// ---------------------------------------------------------------- buttons

std::vector<int> BrowseList::OwnButtons() const {
    // Entries for unconnected buttons are 0, which OwnsButton rules out before searching.
    return {INSERTCONTROL, CHANGECONTROL, DELETECONTROL, VIEWCONTROL, SELECTCONTROL, PRINTCONTROL};
}

bool BrowseList::OwnsButton(int control) const {
    if (control == 0) return false;
    for (int b : OwnButtons())
        if (b == control) return true;
    return false;
}

// A button acts only when the window has it and it is not disabled. Being hidden is not checked.
bool BrowseList::ButtonActs(int control) const {
    if (control == 0) return false;
    ui::Control* b = Win().control(control);
    return b != nullptr && !b->disabled();
}

void BrowseList::PressButton(int control) {
    // The press is posted as an Accepted event, so it reaches TakeEvent later, just like a click.
    // Nothing is posted for a missing or disabled button.
    if (ButtonActs(control)) Win().post(WindowEvent{EventKind::Accepted, control});
}

// Works out which buttons are connected from the setup, then asks list::buttonStates for each
// button's enabled and visible state. That state depends on the controller's REQUEST, whether any
// lines are loaded, and the select button's current state.
void BrowseList::RefreshButtons() {
    list::ListControls lc;
    lc.insert = setup_.buttons.insert != 0;
    lc.change = setup_.buttons.change != 0;
    lc.del = setup_.buttons.del != 0;
    lc.view = setup_.buttons.view != 0;
    lc.select = setup_.buttons.select != 0;
    lc.print = setup_.buttons.print != 0;
    lc.query = setup_.buttons.query != 0;
    lc.hideSelect = HIDESELECT != 0;
    lc.hideChangeDelete = setup_.buttons.hideChangeDelete;
    controls_ = lc;
    // selectState_ is refreshed only when the select control exists; otherwise its previous value
    // is used.
    if (ui::Control* s = Win().control(SELECTCONTROL)) selectState_ = {true, !s->disabled(), !s->hidden()};
    const list::ListButtonStates st = list::buttonStates(lc, controller_.REQUEST, !lines_.empty(), selectState_);
    // Buttons that are not connected, or are absent from the window, are left untouched.
    auto apply = [this](int control, const list::ButtonState& s) {
        if (control == 0 || !s.connected) return;
        if (ui::Control* b = Win().control(control)) {
            b->setDisabled(!s.enabled);
            b->setHidden(!s.visible);
        }
    };
    apply(INSERTCONTROL, st.insert);
    apply(CHANGECONTROL, st.change);
    apply(DELETECONTROL, st.del);
    apply(VIEWCONTROL, st.view);
    apply(PRINTCONTROL, st.print);
    apply(SELECTCONTROL, st.select);
    // In picking mode the select button becomes the window's default button whenever buttonStates
    // says so.
    if (SELECTCONTROL != 0 && picking())
        if (ui::Control* b = Win().control(SELECTCONTROL))
            if (auto* pb = b->as<QPushButton>()) pb->setDefault(st.selectIsDefault);
    // The frame's record buttons follow the list's own while its window is
    // the active one.
    if (ui::Window* w = servesFrame_ ? FrameIfActiveChild(Win()) : nullptr) {
        auto set = [w](int control, bool enabled) {
            if (ui::Control* c = w->control(control)) c->setDisabled(!enabled);
        };
        set(list::toolbar::kInsert, st.toolbarInsert);
        set(list::toolbar::kChange, st.toolbarChange);
        set(list::toolbar::kDelete, st.toolbarDelete);
        set(list::toolbar::kSelect, st.toolbarSelect);
        // Every toolbar control from kBottom through kUp is a scroll button, and they all share
        // one state.
        for (int b = list::toolbar::kBottom; b <= list::toolbar::kUp; ++b) set(b, st.toolbarScroll);
        set(list::toolbar::kLocate, st.toolbarLocate);
        set(list::toolbar::kHistory, st.toolbarHistory);
    }
}

// Posted rather than handled at once, so TakeEvent's NewSelection branch and other components see
// it after the current event.
void BrowseList::SignalNewSelection() { Win().post(WindowEvent{EventKind::NewSelection, setup_.listControl}); }

void BrowseList::Popup(int row) {
    if (row >= 0) SelectRow(row);
    if (USEPOPUP == 0) return;
    // Each item's text is mapped back to the button it stands for. A "-" item maps to no control
    // and is shown as it is.
    std::vector<std::string> items = list::popupItems(controls_, controller_.REQUEST);
    QStringList shown;
    std::vector<int> targets;
    for (const std::string& it : items) {
        int control = 0;
        if (it == "&Agregar")
            control = INSERTCONTROL;
        else if (it == "&Cambiar")
            control = CHANGECONTROL;
        else if (it == "&Borrar")
            control = DELETECONTROL;
        else if (it == "&Ver")
            control = VIEWCONTROL;
        else if (it == "&Imprime")
            control = PRINTCONTROL;
        else if (it == "&Consulta")
            control = QUERYCONTROL;
        else if (it == "&Elegir")
            control = SELECTCONTROL;
        const bool edit = control != 0 && (control == INSERTCONTROL || control == CHANGECONTROL ||
                                           control == DELETECONTROL || control == VIEWCONTROL);
        // Insert, change, delete and view items are dropped when EDITVIAPOPUP is 0.
        if (edit && EDITVIAPOPUP == 0) continue;
        QString t = QString::fromStdString(it);
        // Items whose button does not act are shown with a leading '~'. &Elegir without a select
        // control stays unmarked and gets target -1, so choosing it picks directly.
        if (it != "-" && !ButtonActs(control) && !(it == "&Elegir" && SELECTCONTROL == 0)) t.prepend('~');
        shown << t;
        targets.push_back(it == "&Elegir" && SELECTCONTROL == 0 ? -1 : control);
    }
    // With nothing to show, or no table widget to anchor the menu, no menu opens.
    if (shown.isEmpty() || table_ == nullptr) return;
    QPoint at = table_->viewport()->rect().center();
    const int r = selectedRow();
    // The menu is anchored at the centre of the selected row's first cell, or otherwise at the
    // centre of the viewport.
    if (r >= 0) at = table_->visualRect(table_->model()->index(r, 0)).center();
    const int chosen = ui::popupMenu(shown, table_->viewport()->mapToGlobal(at), table_);
    // A cancelled menu, or an index outside the items, does nothing.
    if (chosen < 0 || chosen >= static_cast<int>(targets.size())) return;
    if (targets[static_cast<std::size_t>(chosen)] == -1)
        Pick();
    else
        PressButton(targets[static_cast<std::size_t>(chosen)]);
}

bool BrowseList::EnterPicks(int control) {
    // Returns whether Enter was taken. It is false outside picking, without a select control, or
    // when the control is the locator entry of any order.
    if (!picking() || SELECTCONTROL == 0) return false;
    // The locator's entry keeps Enter: it locates.
    for (const Order& o : orders_)
        if (o.setup.locator == LocatorKind::Entry && o.setup.locatorEntry == control) return false;
    // A button that has the focus is the one Enter presses; anywhere else
    // the window's default button, "&Elegir", when it acts.
    ui::Control* c = Win().control(control);
    // Another button with the focus is pressed if enabled. Even when disabled it still takes
    // Enter, so select is not pressed.
    if (c != nullptr && c->kind() == ui::ControlKind::Button && c->number() != SELECTCONTROL) {
        if (!c->disabled()) Win().post(WindowEvent{EventKind::Accepted, c->number()});
        return true;
    }
    // Anywhere else select is pressed. Enter is taken even when select is disabled and nothing
    // happens.
    PressButton(SELECTCONTROL);
    return true;
}

void BrowseList::Pick() {
    // With no lines loaded nothing is picked. Otherwise the selected record is read into the
    // buffers and the window closes with kCompleted.
    if (lines_.empty()) return;
    ReadSelected();
    controller_.CloseWithResponse(kCompleted);
}

// ---------------------------------------------------------------- ask cycle

void BrowseList::Ask(int request) {
    // In-place lists handle the request themselves and never run the form. Otherwise an AskCycle
    // drives one or more passes. Each pass prepares the buffers (a cleared, primed new record for
    // insert, or the selected row re-read otherwise), then calls the form with the pass's request.
    // Finally formReturned decides the refresh, any reservation release, and a move that feeds the
    // next pass.
    if (EditsInPlace(request)) return;
    ThreadState& ts = threadState();
    list::AskCycle cycle(request, INSERTCONTROL != 0);
    while (auto pass = cycle.pass()) {
        const int req = *pass;
        // Cleared before each pass, so the value read after the form is the one that form set.
        ts.navigationRequest = 0;
        bool prepared = true;
        if (req == list::kRequestInsert) {
            for (int t = 0; t < view_->tableCount(); ++t) view_->buffer(t).clear();
            // An order_ of 0 falls back to the first order; an order_ of 2 uses orders_[1].
            const Order& o = orders_[static_cast<std::size_t>(std::max(order_, 1) - 1)];
            auto prime = [&](Record& r) {
                // The fields that limit a line list to its header take the range's values.
                if (o.setup.rangeHeader) {
                    // Only the first linked relation to the primary table is used. Its link fields
                    // copy the header buffer's values into the new record.
                    for (const data::RelationDecl& rel : data::decl(*o.setup.rangeHeader).relations) {
                        if (rel.related != setup_.primary || !rel.linked) continue;
                        const Record& header = tables_->buffer(*o.setup.rangeHeader);
                        for (const data::LinkDecl& l : rel.links) r.set(l.relatedField, header.get(l.ownField));
                        break;
                    }
                } else if (!o.setup.rangeField.empty()) {
                    // A range field the layout does not have (index -1) is left as cleared.
                    const int f = r.layout().indexOf(o.setup.rangeField);
                    if (f >= 0) r.set(f, o.setup.rangeValue);
                }
            };
            // A setup's reserveNew takes the place of the gateway's PrepareNewRecord. If either
            // fails, the form is not called and the pass sees kCancelled.
            prepared = setup_.reserveNew ? setup_.reserveNew(prime) : Gateway().PrepareNewRecord(prime) == data::kDone;
        } else if (selectedLine() == nullptr) {
            break;  // no row to work on
        } else if (const storage::Status st = view_->reget(selectedLine()->position); !st.ok()) {
            SelectedUnreadable(req, st);
            break;
        }
        const uint8_t response = prepared ? controller_.CallSubProcedure(ASKPROCEDURE, static_cast<uint8_t>(req))
                                          : static_cast<uint8_t>(kCancelled);
        const int nav = ts.navigationRequest;
        // A reservation nobody completed or gave back means no form handled it
        // (refused because it is open elsewhere, or its set-up failed).
        const bool reservationLeft =
            req == list::kRequestInsert && prepared && Gateway().AUTOINCDONE != 0 && response != kCompleted;
        // formRan is false when nothing was prepared, or when a reservation left behind shows no
        // form handled it and no navigation was asked for.
        const bool formRan = prepared && !(reservationLeft && nav == 0);
        // Read after the form returns; with no file it is 0.
        const int64_t savedRow = Gateway().file() != nullptr ? Gateway().file()->currentRow() : 0;
        bool stillIn = true;
        // stillIn holds only when the view can be placed on the saved row, the next read succeeds,
        // and it lands on that same row.
        if (response == kCompleted && req == list::kRequestChange)
            stillIn = view_->setPositionRow(savedRow) && view_->next().ok() && view_->currentRow() == savedRow;
        const list::AskCycle::After after = cycle.formReturned(response, nav, formRan, stillIn);
        // A reservation is given back when the cycle asks for it or when no one completed it.
        if (after.releaseReservation || reservationLeft) Relations().CancelPendingInsert();
        switch (after.refresh) {
        // The page is reloaded from the first line shown, and the selection index is clamped to
        // the new page. For example, selection 7 with 5 lines left selects row 4. An empty page
        // reloads from the start.
        case list::ListRefresh::EmptyAndReload: {
            const int sel = std::max(0, selectedRow());
            const std::string first = lines_.empty() ? std::string() : lines_.front().position;
            lines_.clear();
            if (first.empty())
                ResetFromStart();
            else
                ReadPageFrom(first, 0);
            if (!lines_.empty()) SelectRow(std::min(sel, static_cast<int>(lines_.size()) - 1));
            break;
        }
        case list::ListRefresh::ReloadInPlace: ReloadInPlace(); break;
        case list::ListRefresh::RepositionOnRecord:
            // When the saved row can no longer be located, the page is reloaded where it stands.
            if (!LocateRow(savedRow)) ReloadInPlace();
            break;
        }
        // The move's result is fed back so the cycle can decide on a further pass.
        if (after.move != ListMove::None) cycle.moved(Move(after.move));
    }
    // Runs however the cycle ended, including after a break.
    ts.navigationRequest = 0;
    RefreshButtons();
    SignalNewSelection();
    if (table_ != nullptr) Win().at(setup_.listControl).focus();
}

// ---------------------------------------------------------------- events

int BrowseList::KeyToSearch(int key) const {
    // Only F3, F4 and F6 are search keys. Modifiers are ignored here, so callers check Ctrl
    // themselves.
    switch (QKeyCombination::fromCombined(key).key()) {
    case Qt::Key_F3: return list::kKeyF3;
    case Qt::Key_F4: return list::kKeyF4;
    case Qt::Key_F6: return list::kKeyF6;
    default: return 0;
    }
}

// Registered on the list control, so these keys reach TakeEvent as AlertKey events carrying the
// list's control number.
void BrowseList::RegisterAlertKeys(ui::Window& w) {
    w.alertKey(ui::keyCode(Qt::Key_F3), setup_.listControl);
    w.alertKey(ui::keyCode(Qt::Key_F6), setup_.listControl);
    w.alertKey(ui::keyCode(Qt::Key_F4), setup_.listControl);
}

void BrowseList::HandleListKey(int code) {
    const QKeyCombination kc = QKeyCombination::fromCombined(code);
    const int key = kc.key();
    const Qt::KeyboardModifiers mods = kc.keyboardModifiers();
    const bool ctrl = (mods & Qt::ControlModifier) != 0;
    const bool shift = (mods & Qt::ShiftModifier) != 0;
    // Ctrl with F3, F4 or F6 falls through the switch and is then dropped by the Ctrl check below.
    if (int s = KeyToSearch(code); s != 0 && !ctrl) {
        HandleSearchKey(s);
        return;
    }
    switch (key) {
    case Qt::Key_Insert: PressButton(INSERTCONTROL); return;
    case Qt::Key_Delete: PressButton(DELETECONTROL); return;
    // Ctrl+Return presses change and Shift+Return presses view. A plain Return is ignored here.
    case Qt::Key_Return:
        if (ctrl)
            PressButton(CHANGECONTROL);
        else if (shift)
            PressButton(VIEWCONTROL);
        return;
    case Qt::Key_Down: Move(ListMove::NextRow); return;
    case Qt::Key_Up: Move(ListMove::PreviousRow); return;
    case Qt::Key_PageDown: Move(ListMove::NextPage); return;
    case Qt::Key_PageUp: Move(ListMove::PreviousPage); return;
    case Qt::Key_Home: Move(ListMove::First); return;
    case Qt::Key_End: Move(ListMove::Last); return;
    default: break;
    }
    // Remaining keys with Ctrl or Alt are ignored; any other key with a character is passed to
    // TypeCharacter.
    if (ctrl || (mods & Qt::AltModifier)) return;
    const std::string ch = utf8Of(key);
    if (!ch.empty()) TypeCharacter(ch);
}

void BrowseList::HandleMouse(const WindowEvent& e) {
    // A right click on a row opens the popup for that row.
    if (e.button == Qt::RightButton) {
        if (e.row >= 0) Popup(e.row);
        return;
    }
    // Only a left double-click on a row acts. In picking mode it presses select, or picks directly
    // when there is no select control. Otherwise it presses change.
    if (e.button != Qt::LeftButton || e.clicks != 2 || e.row < 0) return;
    if (picking()) {
        if (SELECTCONTROL != 0)
            PressButton(SELECTCONTROL);
        else
            Pick();
    } else {
        PressButton(CHANGECONTROL);
    }
}

void BrowseList::HandleToolbar(int button) {
    namespace tb = list::toolbar;
    switch (button) {
    case tb::kInsert: PressButton(INSERTCONTROL); break;
    case tb::kChange: PressButton(CHANGECONTROL); break;
    case tb::kDelete: PressButton(DELETECONTROL); break;
    // The toolbar's select picks directly, without the select button's enabled check.
    case tb::kSelect: Pick(); break;
    case tb::kLocate: {
        // Locate focuses the current order's locator entry when it has one, or otherwise the list.
        const Order* o = order_ > 0 ? &orders_[static_cast<std::size_t>(order_ - 1)] : nullptr;
        if (o != nullptr && o->setup.locator == LocatorKind::Entry && o->setup.locatorEntry != 0)
            Win().at(o->setup.locatorEntry).focus();
        else if (table_ != nullptr)
            Win().at(setup_.listControl).focus();
        break;
    }
    // History does nothing here.
    case tb::kHistory: break;
    case tb::kHelp: Win().pressKey(ui::keyCode(Qt::Key_F1)); break;
    // Any other toolbar number is a scroll button, turned into a move by list::moveFor.
    default: Move(list::moveFor(button)); break;
    }
}

// Returns true when the event is taken. The checks run in a fixed order: in-place editing, then
// Enter for picking, then the list control's own events, the sheet's tab change, the locator
// entry, and last the list's own buttons.
bool BrowseList::TakeEvent(WindowController&, const WindowEvent& e) {
    // Without a table widget no event is handled.
    if (table_ == nullptr) return false;
    const int me = setup_.listControl;
    if (Editing()) {
        // While editing, leaving a cell of the list goes to the cell editor.
        if (e.kind == EventKind::CellLeft && e.control == me) {
            CellLeft(e.key);
            return true;
        }
        // Whatever else happens in the window finds the row written.
        if (EndsEdit(e)) EndEdit(true);
    }
    // Enter from any control may pick first. When EnterPicks returns false, the event goes on to
    // the locator check below.
    if (e.kind == EventKind::AlertKey && e.key == ui::kEnterKey && EnterPicks(e.control)) return true;
    if (e.control == me) {
        switch (e.kind) {
        case EventKind::AlertKey:
            if (int s = KeyToSearch(e.key); s != 0) {
                HandleSearchKey(s);
                return true;
            }
            return false;
        case EventKind::ListKey: HandleListKey(e.key); return true;
        case EventKind::ListMouse: HandleMouse(e); return true;
        case EventKind::NewSelection:
            // A click moved the selection inside the page. Another
            // component may have read the record already (the document
            // list its supplier); the thumb and the lines follow all the same.
            if (const ListLine* l = selectedLine()) {
                // The record is read only when the view is not already on the selected row.
                if (l->row != view_->currentRow()) ReadSelected();
                UpdateThumb();
                ReloadDependents();
            }
            // Not taken, so other components also see the new selection.
            return false;
        case EventKind::User:
            if (e.key == kTagHeaderClick) {
                // An e.value of 1 means Shift and 2 means Ctrl; anything else is a plain click.
                HeaderClicked(e.column, e.value == 1   ? list::HeaderClick::Shift
                                        : e.value == 2 ? list::HeaderClick::Ctrl
                                                       : list::HeaderClick::Plain);
                return true;
            }
            if (e.key == kTagThumb) {
                // e.row carries the slider action. A drag, or any other action, moves to the
                // thumb's value.
                switch (e.row) {
                case QAbstractSlider::SliderSingleStepAdd: Move(ListMove::NextRow); break;
                case QAbstractSlider::SliderSingleStepSub: Move(ListMove::PreviousRow); break;
                case QAbstractSlider::SliderPageStepAdd: Move(ListMove::NextPage); break;
                case QAbstractSlider::SliderPageStepSub: Move(ListMove::PreviousPage); break;
                case QAbstractSlider::SliderToMinimum: Move(ListMove::First); break;
                case QAbstractSlider::SliderToMaximum: Move(ListMove::Last); break;
                default: ThumbMoved(e.value); break;
                }
                return true;
            }
            if (e.key == kTagResized) {
                // Reloads only when the room on the page differs from the lines shown. For
                // example, 12 lines shown with room for 15 reloads.
                const int n = pageSize();
                if (n != static_cast<int>(lines_.size())) ReloadInPlace();
                return true;
            }
            return false;
        default: return false;
        }
    }
    // A tab change on the sheet resets the order. It is not taken, so other components see the
    // change too.
    if (e.kind == EventKind::NewSelection && setup_.sheetControl != 0 && e.control == setup_.sheetControl) {
        ResetOrder();
        return false;
    }
    // Enter is the window's alert key, so the entry itself never sees it:
    // Return in the locator entry is taken here as accepting the entry.
    const bool enter = e.kind == EventKind::AlertKey && e.key == ui::kEnterKey;
    const bool locate = e.kind == EventKind::Accepted || enter;
    // Only the current order's entry is checked, and only when an order is set.
    if (locate && e.control != 0 && order_ > 0) {
        Order& o = orders_[static_cast<std::size_t>(order_ - 1)];
        if (o.setup.locator == LocatorKind::Entry && e.control == o.setup.locatorEntry) {
            o.entryLocator.setText(Win().at(e.control).text().toStdString());
            list::LocatorDecision d = o.entryLocator.accept();
            // A reposition needs the order to have a free field. Without one, the decision is
            // dropped, but the event is still taken.
            if (d.kind == list::LocatorDecision::Kind::Reposition && o.freeField >= 0) {
                PageFromFreeValue(o, d.value);
                // Picking: the record found is the highlighted row, and
                // the next Enter picks it.
                if (enter && picking() && table_ != nullptr) Win().at(setup_.listControl).focus();
            } else if (d.kind == list::LocatorDecision::Kind::Refused) {
                ShowBox("Error", d.message, false);
                // Cleared, so that the message does not come back on every
                // later click or Enter.
                o.entryLocator.reset();
                Win().at(e.control).setText({});
            }
            return true;
        }
    }
    if (e.kind == EventKind::Accepted && e.control != 0) {
        // Buttons of other components, or ones that do not act, are left for other handlers.
        if (!OwnsButton(e.control) || !ButtonActs(e.control)) return false;
        const int c = e.control;
        if (c == INSERTCONTROL)
            Ask(list::kRequestInsert);
        else if (c == CHANGECONTROL)
            Ask(list::kRequestChange);
        else if (c == DELETECONTROL)
            Ask(list::kRequestDelete);
        else if (c == VIEWCONTROL)
            Ask(list::kRequestView);
        else if (c == SELECTCONTROL) {
            // A list that is not picking just closes.
            if (picking())
                Pick();
            else
                controller_.CloseWithResponse(kCompleted);
        } else if (c == PRINTCONTROL) {
            // Print needs a readable selected row. The list is put back on the same position once
            // the printout returns.
            if (ReadSelected()) {
                const std::string keep = selectedLine()->position;
                controller_.CallSubProcedure(PRINTPROCEDURE, list::kRequestPrint);
                LocatePosition(keep);
            }
        }
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- toolbar

bool ListToolbarBinding::TakeEvent(WindowController&, const WindowEvent& e) {
    // Gaining focus refreshes the frame's buttons and leaves the event for others.
    if (e.kind == EventKind::GainFocus) {
        UpdateFrameButtons();
        return false;
    }
    // Only Accepted events numbered from kInsert through kHelp reach the list.
    if (e.kind != EventKind::Accepted || e.control < list::toolbar::kInsert || e.control > list::toolbar::kHelp)
        return false;
    list_.HandleToolbar(e.control);
    return true;
}

// Done through the list's full refresh, which also sets the list's own buttons.
void ListToolbarBinding::UpdateFrameButtons() { list_.RefreshButtons(); }

}  // namespace tv::app
