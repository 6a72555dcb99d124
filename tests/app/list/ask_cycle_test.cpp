/*
 * Tests list behaviour that needs no window. AskCycle turns what a form gave back (its response,
 * the toolbar button pressed, whether it ran, whether its record still passes the filter) into a
 * refresh, a reservation release, a row move and the request of the next pass. buttonStates and
 * popupItems derive the list's buttons and popup menu from ListControls and the current request.
 * SelectModeBuffer keeps the caller's record across a pick. The AskCycle calls follow this order:
 * pass(), formReturned(), moved() when a move was asked for, then pass() again until it yields
 * nothing.
 */
#include "app/list/ask_cycle.h"
#include "app/list/select_mode.h"

#include <gtest/gtest.h>

namespace tv::list {
namespace {

TEST(AskCycle, HowTheListIsBroughtUpToDate) {
    struct Case {
        int request, response;
        bool formRan, stillInFilter;
        ListRefresh refresh;
        bool release;
    };
    // With response 1, a delete empties and reloads the list. A record still inside the filter is
    // found again, and one that left the filter is reloaded in place. Response 2 always reloads in
    // place, and only an insert whose form never ran releases its reservation.
    const Case cases[] = {
        {kRequestDelete, 1, true, true, ListRefresh::EmptyAndReload, false},
        {kRequestChange, 1, true, false, ListRefresh::ReloadInPlace, false},  // left the filter
        {kRequestChange, 1, true, true, ListRefresh::RepositionOnRecord, false},
        {kRequestInsert, 1, true, true, ListRefresh::RepositionOnRecord, false},
        {kRequestInsert, 2, true, true, ListRefresh::ReloadInPlace, false},  // the form gave it back
        {kRequestInsert, 2, false, true, ListRefresh::ReloadInPlace, true},  // no form ran
        {kRequestChange, 2, false, true, ListRefresh::ReloadInPlace, false},
        {kRequestView, 2, true, true, ListRefresh::ReloadInPlace, false},
        {kRequestDelete, 2, true, true, ListRefresh::ReloadInPlace, false},
    };
    for (const auto& c : cases) {
        AskCycle cycle(c.request);
        // The first pass opens the request the cycle was built with.
        ASSERT_EQ(cycle.pass(), c.request);
        // Navigation 0 means no toolbar button, so there is no move and no further pass.
        auto after = cycle.formReturned(c.response, 0, c.formRan, c.stillInFilter);
        EXPECT_EQ(after.refresh, c.refresh) << c.request << "/" << c.response;
        EXPECT_EQ(after.releaseReservation, c.release) << c.request << "/" << c.response;
        EXPECT_EQ(after.move, ListMove::None);
        EXPECT_FALSE(cycle.pass());  // no request left: the cycle is over
    }
}

TEST(AskCycle, NavigationRequestsRunTheNextPass) {
    struct Case {
        int request;
        int nav;
        ListMove move;
        std::optional<int> next;  // request of the next pass (before any move)
    };
    // An insert pass keeps inserting whichever of Insert or Down was pressed. From a change pass,
    // Insert switches to inserting, row and page buttons ask for a move and repeat the change, and
    // Change, Help or an unknown number end the cycle.
    const Case cases[] = {
        {kRequestInsert, toolbar::kInsert, ListMove::None, kRequestInsert},
        {kRequestInsert, toolbar::kDown, ListMove::None, kRequestInsert},  // next row after an insert: insert again
        {kRequestChange, toolbar::kInsert, ListMove::None, kRequestInsert},
        {kRequestChange, toolbar::kDown, ListMove::NextRow, kRequestChange},
        {kRequestChange, toolbar::kUp, ListMove::PreviousRow, kRequestChange},
        {kRequestChange, toolbar::kPageDown, ListMove::NextPage, kRequestChange},
        {kRequestChange, toolbar::kPageUp, ListMove::PreviousPage, kRequestChange},
        {kRequestChange, toolbar::kTop, ListMove::First, kRequestChange},
        {kRequestChange, toolbar::kBottom, ListMove::Last, kRequestChange},
        {kRequestChange, toolbar::kChange, ListMove::None, std::nullopt},  // not a navigation button
        {kRequestChange, toolbar::kHelp, ListMove::None, std::nullopt},
        {kRequestChange, 12345, ListMove::None, std::nullopt},
    };
    for (const auto& c : cases) {
        AskCycle cycle(c.request);
        // stillInFilter is left to its default here.
        auto after = cycle.formReturned(kResponseCompleted, c.nav, true);
        EXPECT_EQ(after.move, c.move) << c.nav;
        // The next request is read before moved() is called, so the moving cases still report the
        // change pending.
        EXPECT_EQ(cycle.pass(), c.next) << c.nav;
    }
}

TEST(AskCycle, WalkingThroughRecordsStopsWhereTheListEnds) {
    AskCycle cycle(kRequestChange);
    // Next row twice, the second time the list is already on its last row.
    auto a = cycle.formReturned(1, toolbar::kDown, true);
    EXPECT_EQ(a.move, ListMove::NextRow);
    // true: the list reached the next row, so the form opens again on it.
    cycle.moved(true);
    EXPECT_EQ(cycle.pass(), kRequestChange);
    a = cycle.formReturned(1, toolbar::kDown, true);
    // false: the list was already on its last row, so the form is not reopened on the same row.
    cycle.moved(false);
    EXPECT_FALSE(cycle.pass());

    // Last row always opens the form again, even when already there.
    AskCycle toEnd(kRequestChange);
    toEnd.formReturned(1, toolbar::kBottom, true);
    // Unlike the row step, Last reopens the form even when the list did not move.
    toEnd.moved(false);
    EXPECT_EQ(toEnd.pass(), kRequestChange);
    // Then the user closes the form normally.
    toEnd.formReturned(1, 0, true);
    EXPECT_FALSE(toEnd.pass());
}

TEST(AskCycle, InsertThroughTheToolbarOnlyWhenTheListCanInsert) {
    // Without insert connected, Insert from a change pass ends the cycle instead of opening an
    // insert.
    AskCycle cycle(kRequestChange, /*insertConnected=*/false);
    cycle.formReturned(1, toolbar::kInsert, true);
    EXPECT_FALSE(cycle.pass());
    // A form that never ran cannot have asked for anything.
    AskCycle refused(kRequestInsert);
    // The form never ran, so its Insert is ignored and the reservation is released.
    auto after = refused.formReturned(2, toolbar::kInsert, false);
    EXPECT_TRUE(after.releaseReservation);
    EXPECT_FALSE(refused.pass());
}

TEST(ListButtons, EnabledStates) {
    ListControls catalogue;  // insert, change, delete, view
    ListControls lookup = catalogue;
    lookup.select = true;
    ListControls supplier = lookup;
    supplier.hideSelect = true;
    ListControls printing = catalogue;
    printing.print = true;
    ListControls document = catalogue;  // change and delete by their keys only
    document.hideChangeDelete = true;

    struct Case {
        const char* what;
        ListControls controls;
        int request;
        bool rows;
        ButtonState insert, change, del, view, select, print;
        bool selectDefault;
    };
    // As the toolbar checks below read them, the three flags are connected, enabled and visible.
    // none is not connected, off is connected but disabled, hidden is also out of sight, and
    // keysOnly is enabled but out of sight.
    const ButtonState on{true, true, true}, off{true, false, true}, none{false, false, true};
    const ButtonState hidden{true, false, false};
    const ButtonState keysOnly{true, true, false}, keysOnlyOff{true, false, false};
    // An empty list disables change, delete, view, select and print, but never insert. View mode
    // leaves only view connected. Select is the default only while picking from a list with rows,
    // and a supplier list hides select until it is picking.
    const Case cases[] = {
        {"catalogue with rows", catalogue, 0, true, on, on, on, on, none, none, false},
        {"empty catalogue", catalogue, 0, false, on, off, off, off, none, none, false},
        {"view mode", catalogue, kRequestView, true, none, none, none, on, none, none, false},
        {"empty view mode", catalogue, kRequestView, false, none, none, none, off, none, none, false},
        {"picking with rows", lookup, kRequestSelect, true, on, on, on, on, on, none, true},
        {"picking, empty", lookup, kRequestSelect, false, on, off, off, off, off, none, false},
        {"select-capable, not picking", lookup, 0, true, on, on, on, on, on, none, false},
        {"supplier list, not picking", supplier, 0, true, on, on, on, on, hidden, none, false},
        {"supplier list picking", supplier, kRequestSelect, true, on, on, on, on, on, none, true},
        {"print with rows", printing, 0, true, on, on, on, on, none, on, false},
        {"print, empty", printing, 0, false, on, off, off, off, none, off, false},
        {"document list", document, 0, true, on, keysOnly, keysOnly, on, none, none, false},
        {"document list, empty", document, 0, false, on, keysOnlyOff, keysOnlyOff, off, none, none, false},
    };
    for (const auto& c : cases) {
        // The last argument is the select button's current state, which is given back unchanged
        // outside select mode, as the final check shows.
        ListButtonStates s = buttonStates(c.controls, c.request, c.rows, on);
        EXPECT_EQ(s.insert, c.insert) << c.what;
        EXPECT_EQ(s.change, c.change) << c.what;
        EXPECT_EQ(s.del, c.del) << c.what;
        EXPECT_EQ(s.view, c.view) << c.what;
        EXPECT_EQ(s.select, c.select) << c.what;
        EXPECT_EQ(s.print, c.print) << c.what;
        EXPECT_EQ(s.selectIsDefault, c.selectDefault) << c.what;
        // The frame's toolbar follows the list's own buttons, as shown: a
        // button kept out of sight has none on the frame either.
        EXPECT_EQ(s.toolbarInsert, c.insert.enabled) << c.what;
        EXPECT_EQ(s.toolbarChange, c.change.enabled && c.change.visible) << c.what;
        EXPECT_EQ(s.toolbarDelete, c.del.enabled && c.del.visible) << c.what;
        EXPECT_EQ(s.toolbarSelect, c.select.connected && c.select.enabled) << c.what;
        // For every case, scroll and locate are on and history is off.
        EXPECT_TRUE(s.toolbarScroll && s.toolbarLocate);
        EXPECT_FALSE(s.toolbarHistory);
    }
    // Outside select mode the refresh leaves the select button as it was.
    EXPECT_EQ(buttonStates(lookup, 0, true, off).select, off);
}

TEST(ListButtons, PopupMenu) {
    ListControls all;
    // The chained assignment turns on all four options.
    all.print = all.query = all.select = all.tools = true;
    using V = std::vector<std::string>;
    EXPECT_EQ(popupItems(ListControls{}, 0), (V{"&Agregar", "&Cambiar", "&Borrar", "&Ver"}));
    // Items keep a fixed order, with separators before the query group and before tools. Elegir
    // appears only while picking, even though all.select is set in both calls.
    EXPECT_EQ(popupItems(all, kRequestSelect), (V{"&Agregar", "&Cambiar", "&Borrar", "&Ver", "&Imprime", "-",
                                                  "&Consulta", "&Elegir", "-", "&Herramientas"}));
    EXPECT_EQ(popupItems(all, 0),
              (V{"&Agregar", "&Cambiar", "&Borrar", "&Ver", "&Imprime", "-", "&Consulta", "-", "&Herramientas"}));
    // In view mode the menu holds only Ver.
    EXPECT_EQ(popupItems(ListControls{}, kRequestView), (V{"&Ver"}));
}

}  // namespace
}  // namespace tv::list

namespace tv::list {
namespace {

// save copies the caller's buffer and finish ends the pick. A cancel, or any response other than
// completed, restores the copy. Completed leaves the chosen row for rereading. In every case
// saved() is false afterwards.
TEST(SelectMode, CancelledPickGivesTheCallersBufferBack) {
    auto layout = std::make_shared<RecordLayout>(
        "Articulo", "ART",
        std::vector<FieldSpec>{{"ART:NoArt", FieldType::Long, 0, 0}, {"ART:Descripcion", FieldType::String, 40, 0}});
    Record buffer(layout);
    buffer.set(0, Value(17));
    buffer.set(1, Value("lo que el formulario tenía"));
    const Record before = buffer;

    struct Case {
        int response;
        SelectModeBuffer::Finish finish;
        bool asBefore;
    };
    const Case cases[] = {
        {kResponseCancelled, SelectModeBuffer::Finish::Restored, true},
        {0, SelectModeBuffer::Finish::Restored, true},  // closed any other way
        {kResponseCompleted, SelectModeBuffer::Finish::RereadChosen, false},
    };
    for (const auto& c : cases) {
        // Reset each time, because the completed case leaves the buffer holding the list's row.
        buffer = before;
        SelectModeBuffer pick;
        pick.save(buffer);
        // The list reads its rows into the same buffer.
        buffer.set(0, Value(99));
        buffer.set(1, Value("otro artículo"));
        EXPECT_EQ(pick.finish(buffer, c.response), c.finish) << c.response;
        EXPECT_EQ(buffer == before, c.asBefore) << c.response;
        EXPECT_FALSE(pick.saved());
    }
    SelectModeBuffer notPicking;
    // finish without an earlier save reports Nothing.
    EXPECT_EQ(notPicking.finish(buffer, kResponseCancelled), SelectModeBuffer::Finish::Nothing);
}

}  // namespace
}  // namespace tv::list
