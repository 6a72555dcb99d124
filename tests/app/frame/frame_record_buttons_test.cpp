// The frame's record buttons over the windows the menu opens, as a user
// sees them: each list turns on the change and delete buttons only when it
// shows "&Cambiar" and "&Borrar" itself (the document lists keep theirs out
// of sight), and where they are on they work; a form over a list shows the
// buttons the form serves, not those of the lines list inside it.
#include <string>
#include <vector>

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "app/frame/main_frame.h"
#include "app/frame/procedures.h"
#include "app/globals.h"
#include "app/registered_modules.h"
#include "platform/threads/logical_thread.h"
#include "platform/ui/window.h"
#include "tests/catalog/catalogue_fixture.h"
#include "tests/support/fiber_helpers.h"

namespace tv::app {
namespace {

using data::TableId;
using test::runFor;
using test::settle;

constexpr int kInsertButton = 3001, kChangeButton = 3002, kDeleteButton = 3003, kBottomButton = 3005,
              kDownButton = 3009;

class FrameRecordButtons : public catalog::test_support::CatalogueFixture {
protected:
    void SetUp() override {
        CatalogueFixture::SetUp();
        RegisterModuleProcedures();
        RegisterProcedure("Login", [] { globals().UserPermissions.fill(1); });
        insertRows(TableId::Marcas, {{{"MAR:Marca", Value("ACME")}}});
        insertRows(TableId::Articulo, {{{"ART:NoArt", Value(10)}, {"ART:Descripcion", Value("TORNILLO")}}});
        insertRows(TableId::Entradas, {{{"ENT:Folio", Value(1)}, {"ENT:Referencia", Value("FAC-1")}}});
        insertRows(TableId::DetEntradas,
                   {{{"DEN:ENTRADA", Value(1)}, {"DEN:CodigoArticulo", Value(10)}, {"DEN:Cantidad", Value(2)}}});
        insertRows(TableId::Fisico, {{{"FIS:Descripcion", Value("CONTEO")}}});
        insertRows(TableId::Kardex, {{{"KAR:ARTICULO", Value(10)}, {"KAR:Entrada", Value(2)}}});
        frameThread_ = threads::start(
            [this] {
                Main();
                frameDone_ = true;
            },
            512 * 1024);
        ASSERT_TRUE(runFor([] { return FrameWindow() != nullptr && FrameWindow()->isOpen(); }));
    }
    void TearDown() override {
        if (!frameDone_ && FrameWindow() != nullptr) {
            presenter.answer(Answer::Yes);
            FrameWindow()->widget()->close();
        }
        EXPECT_TRUE(runFor([this] { return frameDone_; })) << "the frame closed";
        RegisterProcedure("Login", nullptr);
        CatalogueFixture::TearDown();
    }

    ui::Window& frame() { return *FrameWindow(); }
    bool on(int button) { return !frame().at(button).disabled(); }

    // Chooses a menu item and waits for the window it opens, made the
    // active child as a click on it makes it.
    ui::Window* open(int menuItem) {
        const qsizetype before = frame().mdiArea()->subWindowList().size();
        frame().at(menuItem).action()->trigger();
        if (!runFor([&] { return frame().mdiArea()->subWindowList().size() > before; })) return nullptr;
        QMdiSubWindow* sub = frame().mdiArea()->subWindowList().back();
        ui::Window* w = ui::Window::of(sub->widget());
        if (w == nullptr || !runFor([&] { return w->isOpen() && !w->hasEvents(); })) return nullptr;
        frame().mdiArea()->setActiveSubWindow(sub);
        settle();
        return w;
    }
    // The window shows a button with this caption that acts.
    static bool shows(ui::Window& w, const char* caption) {
        for (const ui::Control* c : w.controls())
            if (c->as<QPushButton>() != nullptr && c->text() == QString::fromUtf8(caption) && !c->hidden() &&
                !c->disabled())
                return true;
        return false;
    }

    threads::ThreadNo frameThread_ = 0;
    bool frameDone_ = false;
};

TEST_F(FrameRecordButtons, ChangeAndDeleteAreOnOnlyOverAListThatShowsThem) {
    struct Case {
        const char* what;
        int menuItem;
        bool changeAndDelete;  // the list shows "&Cambiar" and "&Borrar"
    } cases[] = {
        {"brands", -5, true},
        {"receipts: documents are not changed or deleted", -17, false},
        {"physical counts", -19, true},
        {"the ledger query", -22, false},
    };
    ui::Window* brands = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::Window* w = open(c.menuItem);
        ASSERT_NE(w, nullptr);
        if (c.menuItem == -5) brands = w;
        // The list has set the buttons once the scrolling ones are on; a
        // click on its first row sets them again, as the user's would.
        ASSERT_TRUE(runFor([&] { return on(kBottomButton); }));
        auto* list = w->control("?BROWSE:1")->as<QTableWidget>();
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->rowCount(), 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        ASSERT_TRUE(runFor([&] { return !w->hasEvents(); }));
        settle();
        EXPECT_EQ(shows(*w, "&Cambiar"), c.changeAndDelete);
        EXPECT_EQ(shows(*w, "&Borrar"), c.changeAndDelete);
        EXPECT_EQ(on(kChangeButton), c.changeAndDelete);
        EXPECT_EQ(on(kDeleteButton), c.changeAndDelete);
    }
    // Where they are on they work: back on the brand list, its change opens
    // the brand's form.
    ASSERT_NE(brands, nullptr);
    frame().mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(brands->topWidget()));
    ASSERT_TRUE(runFor([&] { return on(kChangeButton); }));
    frame().at(kChangeButton).action()->trigger();
    ASSERT_TRUE(runFor([&] {
        for (ui::Window* o : ui::Window::openWindows())
            if (o->caption() == QStringLiteral("Modificaciones") && o->isOpen()) return true;
        return false;
    })) << "the brand form";
    EXPECT_TRUE(presenter.empty()) << presenter.last().text;
}

TEST_F(FrameRecordButtons, AFormOverADocumentListShowsTheFormsOwnButtons) {
    ui::Window* receipts = open(-17);
    ASSERT_NE(receipts, nullptr);
    ASSERT_TRUE(runFor([&] { return on(kInsertButton); }));
    frame().at(kInsertButton).action()->trigger();
    ui::Window* form = nullptr;
    ASSERT_TRUE(runFor([&] {
        for (ui::Window* o : ui::Window::openWindows())
            if (o->caption() == QStringLiteral("Altas") && o->isOpen() && !o->hasEvents()) form = o;
        return form != nullptr;
    }));
    ASSERT_TRUE(runFor([&] { return on(kDownButton); }));
    settle();
    // A new document: insert and next row complete it; nothing else, though
    // the lines list inside the form scrolls and has buttons of its own.
    EXPECT_TRUE(on(kInsertButton));
    EXPECT_FALSE(on(kChangeButton));
    EXPECT_FALSE(on(kDeleteButton));
    EXPECT_FALSE(on(kBottomButton));
}

}  // namespace
}  // namespace tv::app
