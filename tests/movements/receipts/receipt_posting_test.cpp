// The receipt posting without any window: average cost, stock totals and
// ledger rows, supplier prices, order fulfilment, folios, refusals, and a
// failure injected midway.
#include <gtest/gtest.h>

#include "movements/common/lines.h"
#include "movements/receipts/receipt_posting.h"
#include "platform/types/text.h"
#include "tests/movements/receipts/receipt_fixture.h"
#include "tests/movements/support/document_db.h"
#include "tests/movements/support/harness.h"

namespace tv::movements::receipts {
namespace {

using data::TableId;
using test::D;
using test::Enter;
using test::Line;
using test::Receipt;

TEST(AverageCost, CasesOfStockAndCost) {
    struct Case {
        const char* what;
        Decimal stock, average, quantity, cost;
        // An empty expectation means NewAverageCost returns no value at all, as for a line without
        // cost, so the caller keeps the old average.
        std::optional<Decimal> expected;
    } cases[] = {
        {"first receipt", Decimal(0), Decimal(0), Decimal(10), D(500), D(500)},
        {"weighed with the stock", Decimal(10), D(500), Decimal(10), D(800), D(650)},
        {"3 at 1.00 and 3 at 2.00", Decimal(3), D(100), Decimal(3), D(200), D(150)},
        {"3 at 1.00 and 4 at 1.00", Decimal(3), D(100), Decimal(4), D(100), D(100)},
        {"half a cent rounds away from zero", Decimal(1), D(100), Decimal(1), D(101), D(101)},
        {"nothing on hand: the line's cost", Decimal(0), D(900), Decimal(2), D(300), D(300)},
        {"more issued than received: the line's cost", Decimal(-5), D(900), Decimal(5), D(400), D(400)},
        {"no cost: the average stays", Decimal(10), D(500), Decimal(10), Decimal(0), std::nullopt},
        // A stock value far beyond 11 digits loses nothing.
        {"a large stock", Decimal(900000000), D(999999999), Decimal(100000000), D(1), D(899999999)},
    };
    for (const Case& c : cases) {
        const std::optional<AverageCost> a = NewAverageCost(c.stock, c.average, c.quantity, c.cost);
        // Presence is checked first so that a missing result is never dereferenced when a value
        // was expected.
        ASSERT_EQ(a.has_value(), c.expected.has_value()) << c.what;
        if (a) {
            EXPECT_EQ(a->newAverage, *c.expected) << c.what << ": " << a->newAverage.toText();
        }
    }
    // The parts of the 6.50 case: the stock is valued at 10 × 5.00 = 50, the line at 10 × 8.00 =
    // 80, and the units become 10 + 10 = 20. The new average 6.50 is (50 + 80) / 20.
    const std::optional<AverageCost> a = NewAverageCost(Decimal(10), D(500), Decimal(10), D(800));
    EXPECT_EQ(a->stockValue, Decimal(50));
    EXPECT_EQ(a->lineValue, Decimal(80));
    EXPECT_EQ(a->newStock, Decimal(20));
}

// DistributeToOrderLines returns what each order line is given, not its new total. Lines are
// filled in order up to what each still lacks, lines already over-received get nothing, and
// whatever is left goes to the last line. In the case where the last line takes the excess, the
// first line lacks 1 and takes it. The last line lacks 2 and takes that plus the remaining 7,
// which gives 9.
TEST(OrderFulfilment, DistributionAndPercent) {
    struct Case {
        const char* what;
        std::vector<OrderLineState> lines;
        Decimal quantity;
        // One amount per order line, in the same order as the lines.
        std::vector<Decimal> given;
    } cases[] = {
        {"one line takes it all", {{Decimal(7), Decimal(0)}}, Decimal(7), {Decimal(7)}},
        {"one line takes an excess", {{Decimal(5), Decimal(4)}}, Decimal(3), {Decimal(3)}},
        {"filled in order", {{Decimal(5), Decimal(0)}, {Decimal(5), Decimal(0)}}, Decimal(7), {Decimal(5), Decimal(2)}},
        {"the last takes the excess",
         {{Decimal(5), Decimal(4)}, {Decimal(2), Decimal(0)}},
         Decimal(10),
         {Decimal(1), Decimal(9)}},
        {"over-received lines take nothing",
         {{Decimal(5), Decimal(6)}, {Decimal(2), Decimal(0)}},
         Decimal(1),
         {Decimal(0), Decimal(1)}},
    };
    for (const Case& c : cases) EXPECT_EQ(DistributeToOrderLines(c.lines, c.quantity), c.given) << c.what;
    // FulfilledPercent divides supplied by ordered, times 100, rounded to a whole number: 1 of 3
    // gives 33.33, so 33, and 2 of 3 gives 66.67, so 67.
    EXPECT_EQ(FulfilledPercent(Decimal(7), Decimal(7)), Decimal(100));
    EXPECT_EQ(FulfilledPercent(Decimal(3), Decimal(1)), Decimal(33));
    EXPECT_EQ(FulfilledPercent(Decimal(3), Decimal(2)), Decimal(67));
    EXPECT_EQ(FulfilledPercent(Decimal(8), D(100)), Decimal(13));  // 12.5 rounds away from zero
    // Nothing ordered gives 0 rather than dividing by zero.
    EXPECT_EQ(FulfilledPercent(Decimal(0), Decimal(5)), Decimal(0));
}

// Three articles are used: article 10 with 10 on hand at 5.00 each, article 20 with none, and
// article 30 with 3 at 1.00 each. Articles 10 and 20 have bar codes, which the calling-up tests
// expect to be copied.
class ReceiptPosting : public movements::test::DocumentDb {
protected:
    void SetUp() override {
        DocumentDb::SetUp();
        AddRecord(TableId::TipEntradas, {{"TEN:Descripcion", Value("COMPRA A PROVEEDOR NACIONAL")}});
        // The folio counter starts at 100. Folios below it leave it alone, and storing a higher
        // folio moves it to that folio plus one.
        AddRecord(TableId::Folios, {{"FOL:ENTRADAS", Value(100)}});
        AddArticle({.noArt = 10, .stock = Decimal(10), .average = D(500), .barcode = "750100"});
        AddArticle({.noArt = 20, .stock = Decimal(0), .barcode = "750200"});
        AddArticle({.noArt = 30, .stock = Decimal(3), .average = D(100)});
    }
    // The header is entered as pending, the way the form reserves it, before completing.
    bool Complete(const Receipt& r) {
        Enter(tables(), r);
        return CompleteReceipt(tables());
    }
    // Only this article's ledger rows are kept, in the order Rows gives them, which the checks
    // below take to be posting order.
    std::vector<Record> Ledger(long long article) {
        std::vector<Record> out;
        for (const Record& k : Rows(TableId::Kardex))
            if (Get(k, "KAR:ARTICULO").asNumber() == Decimal(article)) out.push_back(k);
        return out;
    }
    // If no order has the folio, the failure is recorded and a default Decimal is returned, so the
    // calling test goes on.
    Decimal OrderField(long long folio, const std::string& field) {
        for (const Record& o : Rows(TableId::Ordenes))
            if (Get(o, "ORD:Folio").asNumber() == Decimal(folio)) return Get(o, field).asNumber();
        ADD_FAILURE() << "no order " << folio;
        return {};
    }
    std::vector<Decimal> OrderReceived(long long folio) {
        std::vector<Decimal> out;
        for (const Record& l : Rows(TableId::DetOrdenes))
            if (Get(l, "DOR:ORDEN").asNumber() == Decimal(folio)) out.push_back(Get(l, "DOR:Recibido").asNumber());
        return out;
    }
    // Every order line gets the same unit cost; calling up an order copies it, and the test
    // expects 2.50 on the copied line.
    void AddOrder(long long folio, const Decimal& ordered, const Decimal& supplied,
                  const std::vector<std::tuple<long long, Decimal, Decimal>>& lines) {
        AddRecord(TableId::Ordenes, {{"ORD:Folio", Value(folio)},
                                     {"ORD:Proveedor", Value("PROV1")},
                                     {"ORD:TOTALARTICULO", Value(ordered)},
                                     {"ORD:TOTALSURTIDO", Value(supplied)}});
        for (const auto& [article, quantity, received] : lines)
            AddRecord(TableId::DetOrdenes, {{"DOR:ORDEN", Value(folio)},
                                            {"DOR:Articulo", Value(article)},
                                            {"DOR:Cantidad", Value(quantity)},
                                            {"DOR:Costo", Value(D(250))},
                                            {"DOR:Recibido", Value(received)}});
    }
};

// Two lines of one article are averaged one after the other; each line
// raises the receipts total and writes its ledger row with the stock after it.
TEST_F(ReceiptPosting, TotalsAndLedgerRows) {
    ASSERT_TRUE(Complete({.folio = 123,
                          .type = 1,
                          .date = 80000,
                          .reference = "FACT-7",
                          .lines = {{10, Decimal(10), D(800)}, {10, Decimal(20), D(200)}, {20, Decimal(5), D(0)}}}));
    // ART:Entradas adds up the received quantities, 10 + 20, apart from the 10 already on hand.
    EXPECT_EQ(ArticleField(10, "ART:Entradas"), Decimal(30));
    EXPECT_EQ(ArticleField(10, "ART:COSTOPROMEDIO"), D(425));  // 6.50 after the first line, then (130 + 40) / 40
    EXPECT_EQ(ArticleField(20, "ART:Entradas"), Decimal(5));
    EXPECT_EQ(ArticleField(20, "ART:COSTOPROMEDIO"), Decimal(0));  // a line without cost leaves it
    const std::vector<Record> k10 = Ledger(10);
    ASSERT_EQ(k10.size(), 2u);
    // Each row keeps the stock after its own line: 10 + 10 = 20 after the first line, then 20 + 20
    // = 40 after the second.
    EXPECT_EQ(Get(k10[0], "KAR:Existencia").asNumber(), Decimal(20));
    EXPECT_EQ(Get(k10[0], "KAR:COSTOPROMEDIO").asNumber(), D(650));
    EXPECT_EQ(Get(k10[1], "KAR:Existencia").asNumber(), Decimal(40));
    EXPECT_EQ(Get(k10[1], "KAR:COSTOUNITARIO").asNumber(), D(200));
    EXPECT_EQ(Get(k10[1], "KAR:COSTOPROMEDIO").asNumber(), D(425));
    for (const Record& k : k10) {
        EXPECT_EQ(std::string(rtrim(Get(k, "KAR:Documento").asText())), "ENT-123");
        // The type's description is cut to its first 20 characters, so no trimming is needed here.
        EXPECT_EQ(Get(k, "KAR:Concepto").asText(), "COMPRA A PROVEEDOR N");
        EXPECT_EQ(std::string(rtrim(Get(k, "KAR:Referencia").asText())), "FACT-7");
        EXPECT_EQ(Get(k, "KAR:Fecha").asNumber(), Decimal(80000));
        EXPECT_EQ(Get(k, "KAR:Salida").asNumber(), Decimal(0));
    }
    const std::vector<Record> k20 = Ledger(20);
    ASSERT_EQ(k20.size(), 1u);
    // A zero-cost line still writes its ledger row and counts in the total, while the average
    // stays at 0.
    EXPECT_EQ(Get(k20[0], "KAR:COSTOPROMEDIO").asNumber(), Decimal(0));
    EXPECT_EQ(Get(k20[0], "KAR:Entrada").asNumber(), Decimal(5));
    EXPECT_TRUE(LedgerMatchesTotals());
    // The header is stored over the one reserved for it; the folio moves on.
    ASSERT_EQ(Count(TableId::Entradas), 1);
    EXPECT_EQ(Get(Rows(TableId::Entradas)[0], "ENT:Folio").asNumber(), Decimal(123));
    // The receipt's folio 123 is above the counter of 100, so the counter becomes 123 + 1.
    EXPECT_EQ(FolioCounter(tables(), kReceipt.folio), 124);
    EXPECT_EQ(Count(TableId::PreProv), 0);  // no supplier named
}

TEST_F(ReceiptPosting, SupplierPriceRows) {
    struct Case {
        const char* supplier;
        long long rows;
    } cases[] = {{"PROV1", 2}, {"   ", 0}, {"", 0}};
    // The count is taken again after each receipt, so each case is checked on the rows that its
    // own receipt added.
    long long folio = 200, before = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(Complete(
            {.folio = folio, .supplier = c.supplier, .lines = {{10, Decimal(1), D(375)}, {20, Decimal(2), D(0)}}}));
        // A supplier made only of spaces counts as no supplier, the same as an empty one.
        EXPECT_EQ(Count(TableId::PreProv) - before, c.rows) << "'" << c.supplier << "'";
        before = Count(TableId::PreProv);
        ++folio;
    }
    const std::vector<Record> prices = Rows(TableId::PreProv);
    ASSERT_EQ(prices.size(), 2u);
    EXPECT_EQ(Get(prices[0], "PPV:Articulo").asNumber(), Decimal(10));
    EXPECT_EQ(std::string(rtrim(Get(prices[0], "PPV:PROVEEDOR").asText())), "PROV1");
    // PPV:Entrada holds the folio of the receipt that priced the article.
    EXPECT_EQ(Get(prices[0], "PPV:Entrada").asNumber(), Decimal(200));
    EXPECT_EQ(Get(prices[0], "PPV:Precio").asNumber(), D(375));
    EXPECT_EQ(Get(prices[1], "PPV:Precio").asNumber(), Decimal(0));  // a line without cost is still priced
}

// Each case uses a new folio for both the order and the receipt that names it. In the excess case,
// 4 already supplied plus the 10 received gives 14 against 7 ordered, which is 200 percent. An
// article missing from the order adds nothing, so only article 20's 2 of 5 counts, giving 40
// percent. An order with no lines keeps its supplied total of 4, but its percent is still worked
// out again: 4 of 8 is 50.
TEST_F(ReceiptPosting, OrderFulfilment) {
    struct Case {
        const char* what;
        Decimal ordered, supplied;                                   // ORD:TOTALARTICULO, ORD:TOTALSURTIDO
        std::vector<std::tuple<long long, Decimal, Decimal>> lines;  // article, ordered, received
        std::vector<Line> receipt;
        std::vector<Decimal> received;                     // DOR:Recibido after
        Decimal supplied_after, percent, articleReceived;  // article 10's ART:Recibido
    } cases[] = {
        {"one order line",
         Decimal(7),
         Decimal(0),
         {{10, Decimal(7), Decimal(0)}},
         {{10, Decimal(7), D(100)}},
         {Decimal(7)},
         Decimal(7),
         Decimal(100),
         Decimal(7)},
        {"a third",
         Decimal(3),
         Decimal(0),
         {{10, Decimal(3), Decimal(0)}},
         {{10, Decimal(1), D(100)}},
         {Decimal(1)},
         Decimal(1),
         Decimal(33),
         Decimal(1)},
        {"two lines of one article, filled in order",
         Decimal(10),
         Decimal(0),
         {{10, Decimal(5), Decimal(0)}, {10, Decimal(5), Decimal(0)}},
         {{10, Decimal(7), D(100)}},
         {Decimal(5), Decimal(2)},
         Decimal(7),
         Decimal(70),
         Decimal(7)},
        {"an excess goes to the last line",
         Decimal(7),
         Decimal(4),
         {{10, Decimal(5), Decimal(4)}, {10, Decimal(2), Decimal(0)}},
         {{10, Decimal(10), D(100)}},
         {Decimal(5), Decimal(9)},
         Decimal(14),
         Decimal(200),
         Decimal(10)},
        {"an article not on the order counts nowhere",
         Decimal(5),
         Decimal(0),
         {{20, Decimal(5), Decimal(0)}},
         {{10, Decimal(3), D(100)}, {20, Decimal(2), D(100)}},
         {Decimal(2)},
         Decimal(2),
         Decimal(40),
         Decimal(0)},
        {"an order without lines keeps its total",
         Decimal(8),
         Decimal(4),
         {},
         {{10, Decimal(3), D(100)}},
         {},
         Decimal(4),
         Decimal(50),
         Decimal(0)},
    };
    long long folio = 300;
    for (const Case& c : cases) {
        AddOrder(folio, c.ordered, c.supplied, c.lines);
        // Article 10 is received in every case, so only the change in ART:Recibido is compared.
        const Decimal receivedBefore = ArticleField(10, "ART:Recibido");
        ASSERT_TRUE(Complete({.folio = folio, .order = folio, .lines = c.receipt})) << c.what;
        EXPECT_EQ(OrderReceived(folio), c.received) << c.what;
        EXPECT_EQ(OrderField(folio, "ORD:TOTALSURTIDO"), c.supplied_after) << c.what;
        EXPECT_EQ(OrderField(folio, "ORD:PorcSurtido"), c.percent) << c.what;
        EXPECT_EQ(ArticleField(10, "ART:Recibido") - receivedBefore, c.articleReceived) << c.what;
        ++folio;
    }
}

TEST_F(ReceiptPosting, NoOrderOrOneNotStoredChangesNoOrder) {
    AddOrder(5, Decimal(4), Decimal(0), {{10, Decimal(4), Decimal(0)}});
    const std::vector<Record> before = Rows(TableId::DetOrdenes);
    // Order 0 names no order, and order 6 is not stored; both receipts are posted while order 5
    // stays untouched.
    ASSERT_TRUE(Complete({.folio = 400, .order = 0, .lines = {{10, Decimal(4), D(100)}}}));
    ASSERT_TRUE(Complete({.folio = 401, .order = 6, .lines = {{10, Decimal(4), D(100)}}}));
    EXPECT_EQ(Rows(TableId::DetOrdenes), before);
    EXPECT_EQ(OrderField(5, "ORD:TOTALSURTIDO"), Decimal(0));
    EXPECT_EQ(ArticleField(10, "ART:Recibido"), Decimal(0));
}

TEST_F(ReceiptPosting, AReceiptWithoutLinesOnlyStoresItsHeaderAndFolio) {
    // The percent is never set when the order is added, so 25 (1 of 4) can only come from the
    // completion working it out again.
    AddOrder(5, Decimal(4), Decimal(1), {{10, Decimal(4), Decimal(1)}});
    ASSERT_TRUE(Complete({.folio = 500, .order = 5}));  // typed over: the counter becomes 501
    EXPECT_EQ(Count(TableId::Kardex), 0);
    EXPECT_EQ(ArticleField(10, "ART:Entradas"), Decimal(0));
    EXPECT_EQ(OrderField(5, "ORD:PorcSurtido"), Decimal(25));
    EXPECT_EQ(FolioCounter(tables(), kReceipt.folio), 501);
    EXPECT_EQ(Count(TableId::Entradas), 1);
}

// Refused completions post nothing: the database is as it was, the message
// says why, and the header is still pending for the form to try again.
TEST_F(ReceiptPosting, RefusalsPostNothing) {
    // Folio 90 is stored first so that the first case below collides with it.
    ASSERT_TRUE(Complete({.folio = 90, .lines = {{10, Decimal(1), D(100)}}}));
    // Totals at the most an article and the ledger hold.
    const Decimal most = D(99999999999);
    // ART:Entradas is set straight to the largest value it holds, 999,999,999.99; adding 5 more
    // would reach 1,000,000,004.99.
    AddRecord(TableId::Articulo,
              {{"ART:NoArt", Value(40)}, {"ART:Descripcion", Value("TORNILLO LARGO")}, {"ART:Entradas", Value(most)}});
    // Article 50's stock is at the same largest value, so receiving 1 more would leave a stock the
    // ledger cannot hold.
    AddArticle({.noArt = 50, .description = "TUERCA LARGA", .stock = most});
    struct Case {
        const char* what;
        Receipt receipt;
        // For a numbered message, the text names the key that found the duplicate.
        int message;        // -1: a plain box
        const char* names;  // what the message names
    } cases[] = {
        {"a folio a stored receipt has", {.folio = 90, .lines = {{10, Decimal(1), D(100)}}}, 15, "ENT:KeyFolio"},
        {"folio zero", {.folio = 0, .lines = {}}, -1, "folio"},
        {"a line whose article is gone",
         {.folio = 91, .lines = {{10, Decimal(1), D(100)}, {77, Decimal(1), D(100)}}},
         -1,
         "77"},
        {"a line of article 0", {.folio = 92, .lines = {{0, Decimal(1), D(100)}}}, -1, "artículo 0"},
        {"a quantity of zero", {.folio = 93, .lines = {{10, Decimal(0), D(100)}}}, -1, "mayor que cero"},
        {"a negative cost", {.folio = 94, .lines = {{10, Decimal(1), D(-100)}}}, -1, "negativo"},
        {"a total past what an article holds",
         {.folio = 95, .lines = {{40, Decimal(5), D(100)}}},
         -1,
         "El artículo 40 (TORNILLO LARGO) llegaría a 1,000,000,004.99 en sus entradas, más de 999,999,999.99"},
        {"a stock past what the ledger holds",
         {.folio = 96, .lines = {{50, Decimal(1), D(100)}}},
         -1,
         "El artículo 50 (TUERCA LARGA) quedaría con una existencia de 1,000,000,000.99, que no cabe en el kardex"},
    };
    for (const Case& c : cases) {
        Enter(tables(), c.receipt);
        // The snapshot is taken after Enter has stored the lines, so a refusal must leave those
        // lines in place too.
        const std::string before = Dump();
        presenter.clear();
        EXPECT_FALSE(CompleteReceipt(tables())) << c.what;
        EXPECT_EQ(Dump(), before) << c.what;
        ASSERT_EQ(presenter.count(), 1u) << c.what;
        EXPECT_EQ(messageNumber(presenter.last()), c.message) << c.what;
        EXPECT_NE(presenter.last().text.find(c.names), std::string::npos) << c.what << ": " << presenter.last().text;
        // The header is still pending, for the form to try again.
        data::TableGateway& header = tables().gateway(TableId::Entradas);
        EXPECT_TRUE(header.file()->hasReservation()) << c.what;
        // The pending header is given up, so the next case's Enter can reserve its own.
        header.CancelPendingInsert();
    }
    EXPECT_EQ(FolioCounter(tables(), kReceipt.folio), 100);  // never lowered by folio 90
}

// A failure at a middle line leaves every table as before; once the cause
// is gone the same completion posts once.
TEST_F(ReceiptPosting, AFailureAtAMiddleLineLeavesEverythingAsBefore) {
    std::vector<Line> lines;
    // Even values of i go to article 10, so it gets 5 of the 9 lines and article 20 gets 4.
    for (int i = 0; i < 9; ++i) lines.push_back({i % 2 == 0 ? 10 : 20, Decimal(1), D(300)});
    Enter(tables(), {.folio = 600, .supplier = "PROV1", .lines = lines});
    const std::string before = Dump();
    {
        // The failure is armed only inside this scope, and the count of hits shows that the
        // injected step was really reached.
        movements::test::InjectedFailure fail({"line", 5});
        EXPECT_FALSE(CompleteReceipt(tables()));
        EXPECT_EQ(fail.hits(), 1);
    }
    // Leaving the scope removes the failure, so the same pending header is completed again next.
    EXPECT_EQ(Dump(), before);
    EXPECT_TRUE(CompleteReceipt(tables()));
    EXPECT_EQ(Count(TableId::Kardex), 9);
    // One price row per line, since the supplier is named.
    EXPECT_EQ(Count(TableId::PreProv), 9);
    EXPECT_EQ(Count(TableId::Entradas), 1);
    EXPECT_EQ(ArticleField(10, "ART:Entradas"), Decimal(5));
    EXPECT_TRUE(LedgerMatchesTotals());
}

TEST_F(ReceiptPosting, AnElevenDigitFolioFitsTheLedgersDocument) {
    ASSERT_TRUE(Complete({.folio = 12345678901, .lines = {{10, Decimal(1), D(100)}}}));
    // "ENT-" plus an 11-digit folio is 15 characters, compared without trimming, so the field must
    // hold exactly that many.
    EXPECT_EQ(Get(Rows(TableId::Kardex).at(0), "KAR:Documento").asText(), "ENT-12345678901");
}

// "Llamar datos": the order's lines still to receive become stored lines of
// the receipt, with the article's bar code; the receipt takes the supplier.
TEST_F(ReceiptPosting, CallingUpAnOrderCopiesItsPendingLines) {
    // Article 10 still lacks 10 − 4 = 6 and article 20 lacks 5, while article 30 is fully
    // received, so only two lines are pending.
    AddOrder(7, Decimal(18), Decimal(4),
             {{10, Decimal(10), Decimal(4)}, {20, Decimal(5), Decimal(0)}, {30, Decimal(3), Decimal(3)}});
    Enter(tables(), {.folio = 700, .order = 7});
    LineTracker own(kReceipt.folio.lines);
    const std::optional<CalledUp> copied = CallUpOrder(tables(), own);
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(copied->copied, 2);
    // No notice is given when lines were copied and none were left out.
    EXPECT_EQ(CallUpNotice(*copied, 7), std::nullopt);
    EXPECT_EQ(own.Size(), 2u);
    const std::vector<Record> lines = ReadLines(tables(), kReceipt.folio.lines, Value(700));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Get(lines[0], "DEN:CodigoArticulo").asNumber(), Decimal(10));
    EXPECT_EQ(Get(lines[0], "DEN:Cantidad").asNumber(), Decimal(6));
    // The copied unit cost is the order line's cost.
    EXPECT_EQ(Get(lines[0], "DEN:CostoUnitario").asNumber(), D(250));
    EXPECT_EQ(std::string(rtrim(Get(lines[0], "DEN:CODBARRAS").asText())), "750100");
    EXPECT_EQ(Get(lines[1], "DEN:Cantidad").asNumber(), Decimal(5));
    EXPECT_EQ(std::string(rtrim(Get(lines[1], "DEN:CODBARRAS").asText())), "750200");
    const Record& h = tables().buffer(TableId::Entradas);
    EXPECT_EQ(std::string(rtrim(Get(h, "ENT:PROVEEDOR").asText())), "PROV1");
    // The tracker is passed so that the completion knows which lines were copied. The order then
    // totals 4 + 6 + 5 = 15 of 18, which is 83.33, rounded to 83.
    ASSERT_TRUE(CompleteReceipt(tables(), &own));
    EXPECT_EQ(OrderReceived(7), (std::vector<Decimal>{Decimal(10), Decimal(5), Decimal(3)}));
    EXPECT_EQ(OrderField(7, "ORD:TOTALSURTIDO"), Decimal(15));
    EXPECT_EQ(OrderField(7, "ORD:PorcSurtido"), Decimal(83));

    // No order named: nothing happens. One that is not stored, or with
    // nothing left to receive: nothing is copied, the supplier stays, and
    // the notice says why.
    Enter(tables(), {.folio = 701, .order = 0});
    // With no order named, no result comes back at all, and so no notice is given.
    EXPECT_FALSE(CallUpOrder(tables(), own).has_value());
    // Order 8 is not stored, and order 7 was filled by the completion above.
    const struct {
        long long order;
        const char* notice;
    } empty[] = {{8, "No hay ninguna orden de compra con el folio 8."},
                 {7, "La orden de compra 7 no tiene artículos por recibir."}};
    for (const auto& c : empty) {
        Enter(tables(), {.folio = 701, .supplier = "OTRO", .order = c.order});
        const std::optional<CalledUp> none = CallUpOrder(tables(), own);
        ASSERT_TRUE(none.has_value()) << c.order;
        EXPECT_EQ(none->copied, 0);
        EXPECT_EQ(CallUpNotice(*none, c.order), std::string(c.notice));
        // h refers to the header buffer, so it shows the supplier as it is now after the call.
        EXPECT_EQ(std::string(rtrim(Get(h, "ENT:PROVEEDOR").asText())), "OTRO");
    }
    EXPECT_FALSE(HasLines(tables(), kReceipt.folio.lines, Value(701)));
}

// A pending line whose article no longer exists is not copied (the
// completion would refuse it) but named; the other lines are copied and the
// receipt completes.
TEST_F(ReceiptPosting, CallingUpLeavesOutAndNamesArticlesThatNoLongerExist) {
    // Articles 44 and 55 are not among those the fixture adds.
    AddOrder(7, Decimal(9), Decimal(0),
             {{10, Decimal(2), Decimal(0)}, {44, Decimal(3), Decimal(0)}, {55, Decimal(4), Decimal(0)}});
    Enter(tables(), {.folio = 700, .order = 7});
    LineTracker own(kReceipt.folio.lines);
    const std::optional<CalledUp> c = CallUpOrder(tables(), own);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->copied, 1);
    EXPECT_EQ(c->missing, (std::vector<Decimal>{Decimal(44), Decimal(55)}));
    EXPECT_EQ(CallUpNotice(*c, 7),
              std::string("Los artículos 44 y 55 de la orden de compra 7 ya no existen: no se copiaron a la entrada."));
    const std::vector<Record> lines = ReadLines(tables(), kReceipt.folio.lines, Value(700));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Get(lines[0], "DEN:CodigoArticulo").asNumber(), Decimal(10));
    ASSERT_TRUE(CompleteReceipt(tables(), &own)) << (presenter.empty() ? "" : presenter.last().text);
    EXPECT_EQ(ArticleField(10, "ART:Entradas"), Decimal(2));
    // Only the missing one pending: nothing copied, and the notice says so.
    AddOrder(9, Decimal(3), Decimal(0), {{44, Decimal(3), Decimal(0)}});
    Enter(tables(), {.folio = 701, .order = 9});
    const std::optional<CalledUp> only = CallUpOrder(tables(), own);
    ASSERT_TRUE(only.has_value());
    EXPECT_EQ(only->copied, 0);
    EXPECT_EQ(CallUpNotice(*only, 9), std::string("El artículo 44 de la orden de compra 9 ya no existe: no se copió "
                                                  "a la entrada. No hay otros artículos por recibir."));
}

}  // namespace
}  // namespace tv::movements::receipts
