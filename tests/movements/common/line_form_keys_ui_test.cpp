// A document's line keyed in with the keyboard alone, in each document's
// own line form (receipts, issues, orders, counts): Enter moves from entry
// to entry like Tab, the last entry leads straight to "Aceptar" (the
// look-up buttons beside the article come after "Cancelar"), and Enter on
// "Aceptar" stores the line. Back in the document's form, Enter leaves its
// list of lines for the next control, on to the form's "Aceptar".
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "movements/common/document_line_controls.h"
#include "movements/common/document_list_controls.h"
#include "movements/counts/count_controls.h"
#include "movements/counts/counts.h"
#include "movements/issues/issue_controls.h"
#include "movements/issues/issues.h"
#include "movements/orders/order_controls.h"
#include "movements/orders/orders.h"
#include "movements/receipts/receipt_controls.h"
#include "movements/receipts/receipts.h"
#include "tests/movements/support/document_ui.h"

namespace tv::movements {
namespace {

using data::TableId;
using tv::test::runFor;
using tv::test::settle;
namespace R = line_ui;

struct Keyed {
    int control;
    const char* text;  // typed over what the entry shows ("" types nothing)
};

struct Document {
    const char* name;
    void (*list)();
    int listInsert, lineInsert, cancel;  // the list's "&Agregar"; the document form's line insert and "Cancelar"
    int linesList, ok;                   // the document form's list of lines and "Aceptar"
    TableId lines;
    const char* quantityField;
    std::vector<Keyed> keyed;  // in the order Enter visits them
};

const Document kDocuments[] = {
    {"receipt",
     receipts::BrowseEntradas,
     doc_list_ui::kInsert,
     receipts::form_ui::kLineInsert,
     receipts::form_ui::kCancel,
     receipts::form_ui::kLines,
     receipts::form_ui::kOk,
     TableId::DetEntradas,
     "DEN:Cantidad",
     {{R::kCodigo, "10"}, {R::kBarras, ""}, {R::kCantidad, "3"}, {R::kCosto, "12.50"}}},
    {"issue",
     issues::BrowseSalidas,
     doc_list_ui::kInsert,
     issues::form_ui::kLineInsert,
     issues::form_ui::kCancel,
     issues::form_ui::kLines,
     issues::form_ui::kOk,
     TableId::DetSalidas,
     "DES:Cantidad",
     {{R::kCodigo, "10"}, {R::kBarras, ""}, {R::kCantidad, "3"}, {R::kCosto, "1.00"}}},
    {"order",
     orders::BrowseOrdenes,
     doc_list_ui::kInsert,
     orders::form_ui::kLineInsert,
     orders::form_ui::kCancel,
     orders::form_ui::kLines,
     orders::form_ui::kOk,
     TableId::DetOrdenes,
     "DOR:Cantidad",
     {{R::kCodigo, "10"}, {R::kCantidad, "3"}, {R::kCosto, "2.00"}}},
    {"count",
     counts::BrowseFisico,
     counts::list_ui::kInsert,
     counts::form_ui::kLineInsert,
     counts::form_ui::kCancel,
     counts::form_ui::kLines,
     counts::form_ui::kOk,
     TableId::DetFisico,
     "DFI:Existencia",
     {{R::kCodigo, "10"}, {R::kBarras, ""}, {R::kCantidad, "3"}, {counts::count_line_ui::kReferencia, "ANAQUEL 4"}}},
};

void PrintTo(const Document& d, std::ostream* os) { *os << d.name; }

class LineFormKeys : public test::DocumentUi, public ::testing::WithParamInterface<Document> {
protected:
    void SetUp() override {
        DocumentUi::SetUp();
        seedDocumentData("750100");  // Enter on the bar code the article fills in goes on to the quantity
    }
    // The control that has the keyboard's focus, once it is `control`.
    static bool focusReaches(ui::Window* w, int control) {
        return runFor([&] { return w->at(control).hasFocus(); });
    }
};

TEST_P(LineFormKeys, EnterGoesThroughTheEntriesToAceptarWhichStoresTheLine) {
    const Document& d = GetParam();
    start(d.list);
    click(list_, d.listInsert);
    ui::Window* form = formOn(thread_, list_);
    ASSERT_NE(form, nullptr);
    click(form, d.lineInsert);
    ui::Window* line = formOn(thread_, form);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->caption(), QStringLiteral("Altas"));
    QWidget* top = line->topWidget()->window();
    top->activateWindow();
    QApplication::setActiveWindow(top);

    for (const Keyed& k : d.keyed) {
        ASSERT_TRUE(focusReaches(line, k.control)) << "Enter reaches control " << k.control;
        QWidget* entry = line->at(k.control).widget();
        if (*k.text != '\0') {
            if (auto* e = line->at(k.control).as<QLineEdit>()) e->selectAll();
            QTest::keyClicks(entry, QString::fromUtf8(k.text));
        }
        QTest::keyClick(entry, Qt::Key_Return);
    }
    ASSERT_TRUE(focusReaches(line, R::kOk))
        << "from the last entry Enter goes to \"Aceptar\", not to "
        << (line->focusedControl() != nullptr ? line->focusedControl()->name() : std::string("nothing"));
    EXPECT_TRUE(presenter.empty()) << presenter.last().text;
    QTest::keyClick(line->at(R::kOk).widget(), Qt::Key_Return);
    ASSERT_TRUE(runFor([&] { return ui::Window::topOf(thread_) == form; })) << "Enter on \"Aceptar\" completes it";
    settle();
    EXPECT_TRUE(presenter.empty()) << presenter.last().text;
    EXPECT_EQ(count(d.lines), 1);
    tv::test::onThread([&] {
        data::TableGateway& g = data::tables().gateway(d.lines);
        g.SetPositionToStart(0);
        ASSERT_EQ(g.ReadNext(), data::kDone);
        EXPECT_EQ(g.BUFFER.number(g.declaration().fieldIndex(d.quantityField)), Decimal(3));
    });

    // Enter in the form's list of lines moves on like Tab (never from cell
    // to cell), and the Enters after it reach the form's "Aceptar".
    QWidget* formTop = form->topWidget()->window();
    formTop->activateWindow();
    QApplication::setActiveWindow(formTop);
    form->at(d.linesList).focus();
    ASSERT_TRUE(focusReaches(form, d.linesList));
    QTest::keyClick(form->at(d.linesList).widget(), Qt::Key_Return);
    EXPECT_TRUE(runFor([&] { return !form->at(d.linesList).hasFocus(); })) << "Enter leaves the list of lines";
    for (int i = 0; i < 8 && !form->at(d.ok).hasFocus(); ++i) {
        settle();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key_Return);
        settle();
        ASSERT_EQ(ui::Window::topOf(thread_), form) << "Enter on the way opened a window";
    }
    EXPECT_TRUE(focusReaches(form, d.ok))
        << "Enter reaches the form's \"Aceptar\", not "
        << (form->focusedControl() != nullptr ? form->focusedControl()->name() : std::string("nothing"));

    presenter.answer(Answer::Yes);
    click(form, d.cancel);
    ASSERT_TRUE(runFor([&] { return ui::Window::topOf(thread_) == list_; }));
    closeList();
}

INSTANTIATE_TEST_SUITE_P(EachDocument, LineFormKeys, ::testing::ValuesIn(kDocuments),
                         [](const ::testing::TestParamInfo<Document>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tv::movements
