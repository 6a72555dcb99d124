// The list asks its form: insert, change, delete, view, the frame's record
// buttons, select mode.
#include "tests/app/browse/browse_fixture.h"

namespace tv::app {
namespace {

using namespace browse_test;

// ---------------------------------------------------------------- the ask cycle

TEST_F(BrowseTest, InsertPositionsOnTheNewRecordAndCancelGivesTheNumberBack) {
    // Thirty records are stored before the list starts, and the test expects the next code to be
    // 31, the one the insert below reserves.
    seed(names(30));
    ListRun& r = run();
    start(r);
    click(r, kBrowseInsert);
    ASSERT_NE(form(), nullptr);
    // FormLog codes hold CAR:Codigo as it was in the buffer when the form procedure was called, so
    // the last entry is the number reserved for this insert.
    EXPECT_EQ(log.codes.back(), 31) << "the number is reserved before the form opens";
    QTest::keyClicks(log.window->at(kFormName).as<QLineEdit>(), "Zapatas");
    formClick(kFormOk);
    EXPECT_EQ(selectedName(r), "Zapatas") << "the new record is the selected row";
    // Column 0 of the list shows the code, so the new row must show the reserved 31.
    EXPECT_EQ(r.table()->item(r.table()->currentRow(), 0)->text(), "31");
    EXPECT_EQ(count(), 31);

    click(r, kBrowseInsert);
    ASSERT_NE(form(), nullptr);
    // TestForm calls CancelPendingInsert on Cancel in insert mode, and that is what gives the
    // reserved number back, so the count stays at 31.
    formClick(kFormCancel);
    EXPECT_EQ(count(), 31) << "a cancelled insert leaves no record";
    EXPECT_EQ(selectedName(r), "Zapatas") << "the list reloads where it was";
}

TEST_F(BrowseTest, InsertWhoseFormIsRefusedGivesTheReservationBack) {
    seed({"Anclas"});
    ListRun& r = run();
    start(r);
    // The form is open on another thread: this one's is refused.
    AddRunningProcedure("UpdateCatTest", 999);
    click(r, kBrowseInsert);
    settle();
    // UpdateCatTest logs the request before RunProcedure, so a refused form still leaves exactly
    // one entry here.
    EXPECT_EQ(log.requests.size(), 1u) << "the form procedure was entered";
    // The window pointer is only set in SetUpAfterOpen, so null proves the refused form never
    // reached it.
    EXPECT_EQ(log.window, nullptr) << "and opened no window";
    EXPECT_EQ(count(), 1) << "the reserved number was given back";
    EXPECT_EQ(column(r, 1), (std::vector<std::string>{"Anclas"}));
    // Once the registration is removed, the form procedure is no longer blocked and the same
    // button must open it again.
    RemoveRunningProcedure("UpdateCatTest");
    // The next insert gets a number again and stores it.
    click(r, kBrowseInsert);
    ASSERT_NE(form(), nullptr);
    QTest::keyClicks(log.window->at(kFormName).as<QLineEdit>(), "Brocas");
    formClick(kFormOk);
    EXPECT_EQ(count(), 2);
}

TEST_F(BrowseTest, ChangeAndViewOpenTheSelectedRecord) {
    seed({"Anclas", "Brocas", "Clavos"});
    ListRun& r = run();
    start(r);
    // Down moves the selection from the first row to the second, which every case below expects to
    // be Brocas.
    key(r, Qt::Key_Down);
    // Each case is one way of opening the selected record, paired with the request the form must
    // receive.
    struct Case {
        std::function<void()> act;
        int request;
    };
    const std::vector<Case> cases = {
        {[&] { click(r, kBrowseChange); }, kChange},
        {[&] { key(r, Qt::Key_Return, Qt::ControlModifier); }, kChange},
        {[&] { doubleClickRow(r, 1); }, kChange},
        {[&] { click(r, kBrowseView); }, kView},
        {[&] { key(r, Qt::Key_Return, Qt::ShiftModifier); }, kView},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        cases[i].act();
        ASSERT_NE(form(), nullptr) << "case " << i;
        EXPECT_EQ(log.requests.back(), cases[i].request) << "case " << i;
        EXPECT_EQ(log.names.back(), "Brocas") << "case " << i;
        // Each case cancels its form so that the next one starts from the list with the same row
        // still selected.
        formClick(kFormCancel);
        EXPECT_EQ(selectedName(r), "Brocas");
    }
    click(r, kBrowseChange);
    ASSERT_NE(form(), nullptr);
    auto* e = log.window->at(kFormName).as<QLineEdit>();
    // setText replaces the whole existing name, whereas typed keys would be added to the text
    // already in the entry.
    e->setText(QStringLiteral("Zapatas"));
    formClick(kFormOk);
    EXPECT_EQ(selectedName(r), "Zapatas");
    // The renamed record keeps its place between Anclas and Clavos, and the other rows are
    // unchanged.
    EXPECT_EQ(column(r, 1), (std::vector<std::string>{"Anclas", "Zapatas", "Clavos"}));
}

TEST_F(BrowseTest, ChangedRecordThatLeavesTheFilterDisappears) {
    seed({"Anclas", "Brocas", "Clavos"});
    StandardBrowseSetup setup = categorySpec();
    // The filter hides any record named Fuera, so renaming Brocas to it must drop that row when
    // the list reloads.
    setup.list.filter = "CAR:Descripcion <> 'Fuera'";
    ListRun& r = run();
    start(r, setup);
    key(r, Qt::Key_Down);
    click(r, kBrowseChange);
    ASSERT_NE(form(), nullptr);
    log.window->at(kFormName).as<QLineEdit>()->setText(QStringLiteral("Fuera"));
    formClick(kFormOk);
    EXPECT_EQ(column(r, 1), (std::vector<std::string>{"Anclas", "Clavos"}));
}

TEST_F(BrowseTest, DeleteAsksMessage11) {
    struct Case {
        Answer answer;
        std::vector<std::string> left;
    };
    // Answering No keeps all three records; answering Yes removes the selected second row, Brocas.
    const std::vector<Case> cases = {
        {Answer::No, {"Anclas", "Brocas", "Clavos"}},
        {Answer::Yes, {"Anclas", "Clavos"}},
    };
    seed({"Anclas", "Brocas", "Clavos"});
    ListRun& r = run();
    start(r);
    for (const Case& c : cases) {
        // Home then Down selects the second row again for each case, so the Yes case deletes
        // Brocas.
        key(r, Qt::Key_Home);
        key(r, Qt::Key_Down);
        // The presenter is cleared and the answer queued before the key press, so exactly one
        // question is counted per delete.
        presenter.clear();
        presenter.answer(c.answer);
        key(r, Qt::Key_Delete);
        ASSERT_EQ(presenter.count(), 1u);
        EXPECT_EQ(messageNumber(presenter.last()), 11);
        EXPECT_EQ(column(r, 1), c.left);
    }
    // Only the Yes case deleted a record, which leaves two.
    EXPECT_EQ(count(), 2);
    // Deleting down to nothing disables the row buttons.
    for (int i = 0; i < 2; ++i) {
        presenter.answer(Answer::Yes);
        click(r, kBrowseDelete);
    }
    EXPECT_EQ(r.table()->rowCount(), 0);
    EXPECT_FALSE(enabled(r, kBrowseChange));
    EXPECT_FALSE(enabled(r, kBrowseDelete));
    EXPECT_FALSE(enabled(r, kBrowseView));
}

// The record a list shows was deleted by another station, which then added
// another: the list's "Borrar" and "Cambiar" are refused as for a record
// another station deleted (no form opens, nothing is deleted), and the list
// then shows what is stored.
TEST_F(BrowseTest, ARecordAnotherStationDeletedIsRefusedNeverTakenForTheNextOne) {
    seed({"Anclas", "Brocas", "Clavos"});
    ListRun& r = run();
    start(r);
    struct Case {
        std::function<void()> act;
        int message;
        const char* says;
    };
    // A refused delete reports message 13 and a refused change reports message 7; each is checked
    // by its number and by part of its text.
    const std::vector<Case> cases = {
        {[&] { click(r, kBrowseDelete); }, 13, "Record Not Available"},
        {[&] { click(r, kBrowseChange); }, 7, "modificado por otra estación"},
    };
    int added = 0;
    for (const Case& c : cases) {
        // End selects the last row, and its name is the record the other thread deletes.
        key(r, Qt::Key_End);
        const std::string shown = selectedName(r);
        // Another station (a logical thread of its own connection).
        onThread([&] {
            data::TableGateway& g = data::tables().CatArticulosTableGateway();
            g.BUFFER.clear();
            g.BUFFER.set(1, Value(shown));
            ASSERT_EQ(g.ReadByKey("CAR:KeyDescripcion"), data::kDone);
            ASSERT_EQ(g.DeleteCurrentRecord(false), data::kDone);
            ASSERT_EQ(g.PrepareNewRecord(), data::kDone);
            g.BUFFER.set(1, Value("Otra " + std::to_string(++added)));
            ASSERT_EQ(g.InsertRecord(), data::kDone);
        });
        presenter.clear();
        // A Yes is queued only in case a delete question comes; the single message expected is the
        // refusal.
        presenter.answer(Answer::Yes);  // were the delete asked
        // The number of requests before the action shows that no further form call was made.
        const std::size_t forms = log.requests.size();
        c.act();
        ASSERT_EQ(presenter.count(), 1u) << shown;
        EXPECT_EQ(messageNumber(presenter.last()), c.message);
        EXPECT_NE(presenter.last().text.find(c.says), std::string::npos) << presenter.last().text;
        EXPECT_EQ(log.requests.size(), forms) << "no form opened";
        std::vector<std::string> names = column(r, 1);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::count(names.begin(), names.end(), shown), 0) << "the list shows what is stored";
        EXPECT_EQ(std::count(names.begin(), names.end(), "Otra " + std::to_string(added)), 1);
    }
    // Each case deleted one record and added one, so the count stays at three.
    EXPECT_EQ(count(), 3);
}

TEST_F(BrowseTest, ViewModeListOpensNothing) {
    seed({"Anclas", "Brocas"});
    ListRun& r = run();
    // The list is started with the view request, and every insert, change, view and double-click
    // path below must call no form.
    start(r, categorySpec(), kView);
    click(r, kBrowseInsert);
    click(r, kBrowseChange);
    click(r, kBrowseView);
    key(r, Qt::Key_Insert);
    doubleClickRow(r, 0);
    EXPECT_TRUE(log.requests.empty()) << "no form was called";
    EXPECT_EQ(count(), 2);
}

// Five records with codes 1 to 5; Change opens the first, code 1.
TEST_F(BrowseTest, ToolbarWalksThroughRecordsFromTheForm) {
    seed(names(5));
    ListRun& r = run();
    start(r);
    click(r, kBrowseChange);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(form(), nullptr);
        // The form stores the toolbar id in VCRREQUEST and closes cancelled; the list then calls
        // the form again for the next record, giving codes 2, 3 and 4.
        log.window->post({EventKind::Accepted, list::toolbar::kDown});
        settle();
    }
    ASSERT_NE(form(), nullptr);
    log.window->post({EventKind::Accepted, list::toolbar::kTop});
    settle();
    ASSERT_NE(form(), nullptr);
    // Top goes back to code 1 and Bottom jumps to code 5, hence the sequence 1, 2, 3, 4, 1, 5
    // checked below.
    log.window->post({EventKind::Accepted, list::toolbar::kBottom});
    settle();
    ASSERT_NE(form(), nullptr);
    log.window->post({EventKind::Accepted, list::toolbar::kDown});  // nowhere to go: the walk ends
    settle();
    EXPECT_EQ(log.codes, (std::vector<long long>{1, 2, 3, 4, 1, 5}));
    EXPECT_EQ(log.requests, (std::vector<int>{kChange, kChange, kChange, kChange, kChange, kChange}));
    EXPECT_EQ(log.window, nullptr);
    // After the walk ends, the list keeps the last record it moved to selected.
    EXPECT_EQ(selectedName(r), "Categoria 05");

    // The insert button in the form makes the next pass an insert.
    log = FormLog{};
    key(r, Qt::Key_Home);
    click(r, kBrowseChange);
    ASSERT_NE(form(), nullptr);
    // The insert id from the form's toolbar makes the list call the form again with the insert
    // request.
    log.window->post({EventKind::Accepted, list::toolbar::kInsert});
    settle();
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(log.requests.back(), kInsert);
    // Cancelling that insert leaves the count at five.
    formClick(kFormCancel);
    EXPECT_EQ(count(), 5);
}

TEST_F(BrowseTest, ToolbarButtonsActOnTheList) {
    seed(names(30));
    ListRun& r = run();
    start(r);
    // Page Down from row 0 moves one page, so with a page of 10 it selects names(30)[10],
    // Categoria 11.
    const int n = r.list().pageSize();
    struct Case {
        int button;
        std::string selected;
    };
    const std::vector<Case> cases = {
        {list::toolbar::kBottom, "Categoria 30"},
        {list::toolbar::kTop, "Categoria 01"},
        {list::toolbar::kDown, "Categoria 02"},
        {list::toolbar::kUp, "Categoria 01"},
        {list::toolbar::kPageDown, names(30)[static_cast<std::size_t>(n)]},
        {list::toolbar::kPageUp, "Categoria 01"},
    };
    // The cases run in sequence, and each starts from the selection the previous one left.
    for (const Case& c : cases) {
        r.window->post({EventKind::Accepted, c.button});
        settle();
        EXPECT_EQ(selectedName(r), c.selected) << "button " << c.button;
    }
    // The list's own toolbar Change opens the selected record in change mode.
    r.window->post({EventKind::Accepted, list::toolbar::kChange});
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(log.requests.back(), kChange);
    formClick(kFormCancel);
}

// ---------------------------------------------------------------- select mode

TEST_F(BrowseTest, SelectModeHandsTheWholeChosenRecordOrRestoresTheCallersBuffer) {
    seed({"Anclas", "Brocas", "Clavos"});
    StandardBrowseSetup setup = categorySpec();
    // The select button turns on select mode, where the list hands the chosen record back to its
    // caller.
    setup.selectButton = true;
    // The list shows only the name: the code comes from reading the chosen record again.
    setup.list.format = "80L(1)|M*~Descripcion~@s40@";
    setup.list.columns = {{"CAR:Descripcion"}};
    struct Case {
        std::function<void(BrowseTest&, ListRun&)> act;
        uint8_t response;
        long long code;
        std::string name;
    };
    // Picked rows return kCompleted with the full record; Close, Enter on the focused Close
    // button, or closing the window returns kCancelled with the caller's 77 and "del llamador"
    // restored.
    const std::vector<Case> cases = {
        {[](BrowseTest& t, ListRun& r) { t.doubleClickRow(r, 1); }, kCompleted, 2, "Brocas"},
        {[](BrowseTest& t, ListRun& r) {
             t.key(r, Qt::Key_End);
             t.click(r, kBrowseSelect);
         },
         kCompleted, 3, "Clavos"},
        // "&Elegir" is the default button: Enter in the list picks the row.
        {[](BrowseTest& t, ListRun& r) {
             t.key(r, Qt::Key_Down);
             t.key(r, Qt::Key_Return);
         },
         kCompleted, 2, "Brocas"},
        // A button that has the focus is the one Enter presses.
        {[](BrowseTest&, ListRun& r) { QTest::keyClick(r.window->at(kBrowseClose).widget(), Qt::Key_Return); },
         kCancelled, 77, "del llamador"},
        {[](BrowseTest& t, ListRun& r) { t.click(r, kBrowseClose); }, kCancelled, 77, "del llamador"},
        {[](BrowseTest& t, ListRun& r) {
             t.key(r, Qt::Key_Down);
             r.window->post({EventKind::CloseWindow, 0});
         },
         kCancelled, 77, "del llamador"},
    };
    // The same list open in normal mode elsewhere blocks nobody picking.
    AddRunningProcedure("BrowseCatTest", 999);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        std::optional<Record> before, after;
        // Each case gets a new list run, because the previous list ended when a record was picked
        // or the list was cancelled.
        ListRun& r = run();
        start(
            r, setup, kSelect,
            [&before] {
                Record& b = data::tables().CatArticulos();
                b.clear();
                b.set(0, Value(77));
                b.set(1, Value("del llamador"));
                before = b;
            },
            [&after] { after = data::tables().CatArticulos(); });
        // Until an action is taken, the list must still be running with Elegir enabled.
        ASSERT_FALSE(r.done) << "case " << i;
        EXPECT_TRUE(enabled(r, kBrowseSelect));
        c.act(*this, r);
        ASSERT_TRUE(runFor([&r] { return r.done; })) << "case " << i;
        EXPECT_EQ(r.response, c.response) << "case " << i;
        ASSERT_TRUE(after.has_value());
        // The list shows only the name, so the right code proves that the chosen record was read
        // again in full.
        EXPECT_EQ(after->get(0).asNumber().toInt64(), c.code) << "case " << i;
        EXPECT_EQ(trimmed(after->get(1).asText()), c.name) << "case " << i;
        if (c.response == kCancelled) {
            // On cancel, every field must match the caller's buffer from before the list ran, not
            // only the two checked above.
            EXPECT_TRUE(*after == *before) << "case " << i << ": the buffer exactly as before";
        }
    }
    RemoveRunningProcedure("BrowseCatTest");
}

}  // namespace
}  // namespace tv::app
