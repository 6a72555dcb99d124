// What the forms of the documents do alike, driven through each document's
// own windows (receipts, issues, orders) as a user drives them: another
// document's lines under a folio typed are shown but not changed or deleted,
// change and delete requests are refused before any window opens, and view
// mode leaves the lines scrolling without their buttons.
#include <algorithm>

#include <QTableWidget>

#include "app/printout/document_printout.h"
#include "movements/common/document_form.h"
#include "movements/issues/issue_controls.h"
#include "movements/issues/issues.h"
#include "movements/orders/order_controls.h"
#include "movements/orders/orders.h"
#include "movements/receipts/receipt_controls.h"
#include "movements/receipts/receipts.h"
#include "platform/ini/ini_store.h"
#include "platform/threads/thread_state.h"
#include "platform/types/date.h"
#include "platform/ui/layout_audit.h"
#include "tests/app/printout/printout_driver.h"
#include "tests/movements/issues/issue_fixture.h"
#include "tests/movements/orders/order_fixture.h"
#include "tests/movements/receipts/receipt_fixture.h"
#include "tests/movements/support/document_ui.h"
#include "tests/movements/support/harness.h"

namespace tv::movements {
namespace {

using data::TableId;
using tv::test::onThread;
using tv::test::runFor;
using tv::test::settle;
namespace L = doc_list_ui;
namespace R = line_ui;

// One document as its windows and its posting see it.
struct Document {
    const char* name;
    void (*list)();
    void (*form)();
    TableId lines;
    const FolioRule* rule;
    int folio, linesList, lineInsert, lineChange, lineDelete, ok, cancel;  // the form's controls
    // Stores document `folio` with one line of article 10, as its form does.
    bool (*store)(data::ThreadTableSet& t, long long folio, const Decimal& quantity, const Decimal& cost);
    bool listShowsAmount;  // the document list's lines show each line's amount
    // The numbers of 11 digits its printout shows: the folio, and the lines'
    // articles and a receipt's order number where it shows them.
    int identifiersPrinted;
};

const Document kDocuments[] = {
    {"receipt", receipts::BrowseEntradas, receipts::UpdateEntradas, TableId::DetEntradas, &receipts::kReceipt.folio,
     receipts::form_ui::kFolio, receipts::form_ui::kLines, receipts::form_ui::kLineInsert,
     receipts::form_ui::kLineChange, receipts::form_ui::kLineDelete, receipts::form_ui::kOk, receipts::form_ui::kCancel,
     [](data::ThreadTableSet& t, long long folio, const Decimal& quantity, const Decimal& cost) {
         receipts::test::Enter(t, {.folio = folio, .type = 1, .lines = {{10, quantity, cost}}});
         return receipts::CompleteReceipt(t);
     },
     true, 3},
    {"issue", issues::BrowseSalidas, issues::UpdateSalidas, TableId::DetSalidas, &issues::kIssue.folio,
     issues::form_ui::kFolio, issues::form_ui::kLines, issues::form_ui::kLineInsert, issues::form_ui::kLineChange,
     issues::form_ui::kLineDelete, issues::form_ui::kOk, issues::form_ui::kCancel,
     [](data::ThreadTableSet& t, long long folio, const Decimal& quantity, const Decimal& cost) {
         issues::test::Enter(t, {.folio = folio,
                                 .type = 1,
                                 .date = dateFromYmd(2024, 3, 15),
                                 .department = 1,
                                 .lines = {{10, quantity, cost}}});
         return issues::CompleteIssue(t);
     },
     false, 2},
    {"order", orders::BrowseOrdenes, orders::UpdateOrdenes, TableId::DetOrdenes, &orders::kOrder.folio,
     orders::form_ui::kFolio, orders::form_ui::kLines, orders::form_ui::kLineInsert, orders::form_ui::kLineChange,
     orders::form_ui::kLineDelete, orders::form_ui::kOk, orders::form_ui::kCancel,
     [](data::ThreadTableSet& t, long long folio, const Decimal& quantity, const Decimal& cost) {
         orders::test::Enter(t, {.folio = folio, .lines = {{10, quantity, cost}}});
         return orders::CompleteOrder(t);
     },
     true, 1},
};

void PrintTo(const Document& d, std::ostream* os) { *os << d.name; }

// Remembers, at each message, whether the asking thread had a window open.
class WindowAtMessage : public ScriptedPresenter {
public:
    Answer show(const MessageBox& box) override {
        windowOpen.push_back(ui::Window::topOf(threads::current()) != nullptr);
        return ScriptedPresenter::show(box);
    }
    std::vector<bool> windowOpen;
};

class DocumentForms : public test::DocumentUi, public ::testing::WithParamInterface<Document> {
protected:
    void SetUp() override {
        DocumentUi::SetUp();
        app::SetPrintoutPlacementStore(&ini);
        seedDocumentData();
    }
    void TearDown() override {
        app::SetPrintoutPlacementStore(nullptr);
        DocumentUi::TearDown();
    }
    void store(long long folio, const Decimal& quantity = Decimal(1), const Decimal& cost = Decimal(2)) {
        onThread([&] { ASSERT_TRUE(GetParam().store(data::tables(), folio, quantity, cost)); });
    }
    ui::Window* newDocument() {
        click(list_, L::kInsert);
        return formOn(thread_, list_);
    }
    // A new line of article 10 typed into its line form, left open.
    ui::Window* typeLine(ui::Window* f, const QString& quantity, const QString& cost) {
        click(f, GetParam().lineInsert);
        ui::Window* l = formOn(thread_, f);
        if (l == nullptr) return nullptr;
        enter(l, R::kCodigo, QStringLiteral("10"));
        enter(l, R::kCantidad, quantity);
        enter(l, R::kCosto, cost);
        return l;
    }
    void cancelNew(ui::Window* f) {
        presenter.answer(Answer::Yes);
        click(f, GetParam().cancel);
        ASSERT_TRUE(runFor([&] { return ui::Window::topOf(thread_) == list_; }));
    }

    // The printout of the list's document, its first line selected: the
    // texts of its one page, what would make it read wrong told as failures.
    std::vector<std::string> printedTexts(QTableWidget* listLines) {
        listLines->setCurrentCell(0, 0);
        settle();
        click(list_, L::kPrint);
        const std::vector<report::Page> pages = tv::test::previewedPages();
        EXPECT_EQ(pages.size(), 1u);
        if (pages.empty()) return {};
        for (const std::string& fault : tv::test::printFaults(pages[0])) ADD_FAILURE() << fault;
        return pages[0].texts();
    }

    IniStore ini{dir.file("talvor.INI")};
};

TEST_P(DocumentForms, AnotherDocumentsLinesUnderAFolioTypedAreShownButNotChangedOrDeleted) {
    const Document& d = GetParam();
    store(5);
    start(d.list);
    ui::Window* f = newDocument();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(text(f, d.folio), "6");
    enter(f, d.folio, QStringLiteral("5"));
    ASSERT_EQ(lines(f, d.linesList)->rowCount(), 1);
    lines(f, d.linesList)->setCurrentCell(0, 0);
    settle();
    for (int button : {d.lineChange, d.lineDelete}) {
        presenter.clear();
        click(f, button);
        ASSERT_EQ(presenter.count(), 1u) << button;
        EXPECT_EQ(presenter.last().caption, kForeignLineCaption);
        EXPECT_EQ(ui::Window::topOf(thread_), f) << "no line form opened";
    }
    EXPECT_EQ(count(d.lines), 1);

    // Under its own folio the form's own line opens in the line form.
    presenter.clear();
    enter(f, d.folio, QStringLiteral("6"));
    EXPECT_EQ(lines(f, d.linesList)->rowCount(), 0);
    ui::Window* l = typeLine(f, QStringLiteral("1"), QStringLiteral("2"));
    ASSERT_NE(l, nullptr);
    click(l, R::kOk);
    ASSERT_TRUE(runFor([&] { return ui::Window::topOf(thread_) == f; })) << presenter.last().text;
    settle();
    ASSERT_EQ(lines(f, d.linesList)->rowCount(), 1);
    lines(f, d.linesList)->setCurrentCell(0, 0);
    settle();
    click(f, d.lineChange);
    l = formOn(thread_, f);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->caption(), QStringLiteral("Modificaciones"));
    click(l, R::kCancel);
    ASSERT_TRUE(runFor([&] { return ui::Window::topOf(thread_) == f; }));
    EXPECT_TRUE(presenter.empty()) << presenter.last().caption;
    cancelNew(f);
    EXPECT_EQ(count(d.lines), 1);  // the stored document's line, untouched
    closeList();
}

// A folio another station's open form holds is passed over when a new
// document opens, and a line under it is refused with that reason; once
// that station's program has ended, the folio is free again.
TEST_P(DocumentForms, AFolioAnotherStationsFormHoldsIsPassedOverAndRefusedWithTheReason) {
    const Document& d = GetParam();
    auto elsewhere = std::make_unique<test::ChildTables>();
    ASSERT_TRUE(TryHoldFolio(elsewhere->tables, *d.rule, 5));
    start(d.list);
    ui::Window* f = newDocument();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(text(f, d.folio), "6");
    enter(f, d.folio, QStringLiteral("5"));
    click(f, d.lineInsert);
    ASSERT_EQ(presenter.count(), 1u);
    EXPECT_EQ(presenter.last().caption, kFolioCaption);
    EXPECT_NE(presenter.last().text.find("es de otro documento que se está capturando"), std::string::npos)
        << presenter.last().text;
    EXPECT_EQ(ui::Window::topOf(thread_), f) << "no line form opened";
    EXPECT_TRUE(f->at(d.folio).hasFocus());
    cancelNew(f);
    elsewhere.reset();
    f = newDocument();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(text(f, d.folio), "5");
    cancelNew(f);
    closeList();
}

TEST_P(DocumentForms, ChangeAndDeleteAreRefusedBeforeAnyWindowOpens) {
    const Document& d = GetParam();
    store(5);
    WindowAtMessage watch;
    ScopedPresenter scope(watch);
    for (const auto& [request, message] : {std::pair{kChange, 41}, std::pair{kDelete, 14}}) {
        uint8_t response = 0;
        onThread([&, request = request] {
            threadState().callRequest = request;
            d.form();
            response = threadState().callResponse;
        });
        EXPECT_EQ(response, kCancelled);
        ASSERT_FALSE(watch.empty());
        EXPECT_EQ(messageNumber(watch.last()), message);
        EXPECT_FALSE(watch.windowOpen.back()) << "the refusal came with the form open";
    }
    EXPECT_EQ(watch.count(), 2u);
    EXPECT_EQ(count(d.lines), 1);
}

TEST_P(DocumentForms, ViewModeScrollsTheLinesWithoutTheirButtons) {
    const Document& d = GetParam();
    store(5);
    start(d.list);
    click(list_, L::kView);
    ui::Window* f = formOn(thread_, list_);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->caption(), QStringLiteral("Consulta"));
    EXPECT_EQ(lines(f, d.linesList)->rowCount(), 1);
    EXPECT_FALSE(f->at(d.linesList).disabled());
    for (int button : {d.lineInsert, d.lineChange, d.lineDelete}) EXPECT_TRUE(f->at(button).hidden()) << button;
    click(f, d.ok);
    ASSERT_TRUE(runFor([&] { return ui::Window::topOf(thread_) == list_; }));
    EXPECT_TRUE(presenter.empty());
    closeList();
}

// The widest line its fields hold (9,999,999.99 of an article at a unit
// cost of 9,999,999.99, as some currencies count) is taken by the line
// form, and shows whole in the line form (its amount,
// 99,999,999,800,000.00), the form's lines, the document list's lines and
// the printout.
TEST_P(DocumentForms, TheWidestLineItsFieldsHoldIsTakenAndShowsWholeEverywhere) {
    const Document& d = GetParam();
    const Decimal most = Decimal::parse("9999999.99").value();
    const std::string quantityShown = "9,999,999.99", amountShown = "99,999,999,800,000.00";
    // Enough stock for two issues of the most.
    setArticle(10, "ART:ExistenciaAnterior", Value(most + most));
    store(5, most, most);
    start(d.list);
    ui::Window* f = newDocument();
    ASSERT_NE(f, nullptr);
    ui::Window* l = typeLine(f, QStringLiteral("9999999.99"), QStringLiteral("9999999.99"));
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(presenter.empty()) << presenter.last().text;
    EXPECT_EQ(text(l, R::kImporte), amountShown);
    for (const QString& fault : ui::numberDisplayFaults(*l)) ADD_FAILURE() << qPrintable(fault);
    click(l, R::kOk);
    ASSERT_TRUE(runFor([&] { return ui::Window::topOf(thread_) == f; })) << presenter.last().text;
    EXPECT_TRUE(presenter.empty()) << presenter.last().text;
    settle();
    // The form's lines: quantity, cost and amount whole, at the window's
    // designed size and maximised.
    QTableWidget* formLines = lines(f, d.linesList);
    ASSERT_EQ(formLines->rowCount(), 1);
    EXPECT_EQ(cells(formLines, 3), std::vector<std::string>{quantityShown});
    EXPECT_EQ(cells(formLines, 4), std::vector<std::string>{quantityShown});
    EXPECT_EQ(cells(formLines, 5), std::vector<std::string>{amountShown});
    for (const bool maximised : {false, true}) {
        if (maximised) f->topWidget()->showMaximized();
        settle();
        for (const QString& fault : ui::columnFaults(*formLines))
            ADD_FAILURE() << maximised << ": " << qPrintable(fault);
        for (const QString& fault : ui::numberDisplayFaults(*f))
            ADD_FAILURE() << maximised << ": " << qPrintable(fault);
    }
    f->topWidget()->showNormal();
    settle();
    cancelNew(f);

    // The stored document's line in the list.
    QTableWidget* listLines = lines(list_, L::kLinesList);
    ASSERT_EQ(listLines->rowCount(), 1);
    std::vector<std::string> row;
    for (int c = 0; c < listLines->columnCount(); ++c) row.push_back(cells(listLines, c).at(0));
    EXPECT_NE(std::find(row.begin(), row.end(), quantityShown), row.end());
    EXPECT_EQ(std::find(row.begin(), row.end(), amountShown) != row.end(), d.listShowsAmount);
    for (const QString& fault : ui::columnFaults(*listLines)) ADD_FAILURE() << qPrintable(fault);

    // Its printout: every number whole, nothing over anything.
    const std::vector<std::string> texts = printedTexts(listLines);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), quantityShown), 2);
    EXPECT_GE(std::count(texts.begin(), texts.end(), amountShown), 1);
    closeList();
}

// A document stored with every number its header and its line hold at the
// most their fields hold (a folio, an article number and a receipt's order
// number of 11 digits; a line of 9,999,999.99 at 9,999,999.99): the list
// shows each number whole, at its designed size and maximised, and so does
// the printout.
TEST_P(DocumentForms, TheWidestNumbersItsFieldsHoldShowWholeInTheListAndThePrintout) {
    const Document& d = GetParam();
    const std::string identifier = "99999999999";
    insertRows(TableId::Articulo, {{{"ART:NoArt", Value(Decimal::parse(identifier).value())},
                                    {"ART:Descripcion", Value("TORNILLO 1/4")},
                                    {"ART:UM", Value(1)}}});
    // The document's link and the line's article are decimals of 11 digits
    // too: at their largest they name this document and that article.
    for (const TableId t : {d.rule->header, d.lines}) {
        std::vector<std::pair<std::string, Value>> row;
        for (const FieldSpec& f : data::decl(t).layout->fields())
            if (f.type == FieldType::Decimal) row.emplace_back(f.name, Value(largestHeld(f)));
        insertRows(t, {row});
    }
    start(d.list);
    QTableWidget* headers = lines(list_, L::kHeaderList);
    QTableWidget* listLines = lines(list_, L::kLinesList);
    ASSERT_EQ(headers->rowCount(), 1);
    ASSERT_EQ(listLines->rowCount(), 1);
    auto row = [](QTableWidget* t) {
        std::vector<std::string> cells;
        for (int c = 0; c < t->columnCount(); ++c) cells.push_back(t->item(0, c)->text().trimmed().toStdString());
        return cells;
    };
    const std::vector<std::string> header = row(headers);
    EXPECT_NE(std::ranges::find(header, identifier), header.end());
    EXPECT_EQ(row(listLines).at(0), identifier);
    for (const bool maximised : {false, true}) {
        if (maximised) list_->topWidget()->showMaximized();
        settle();
        for (QTableWidget* t : {headers, listLines})
            for (const QString& fault : ui::columnFaults(*t)) ADD_FAILURE() << maximised << ": " << qPrintable(fault);
    }
    list_->topWidget()->showNormal();
    settle();

    EXPECT_EQ(std::ranges::count(printedTexts(listLines), identifier), d.identifiersPrinted);
    closeList();
}

INSTANTIATE_TEST_SUITE_P(EachDocument, DocumentForms, ::testing::ValuesIn(kDocuments),
                         [](const ::testing::TestParamInfo<Document>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tv::movements
