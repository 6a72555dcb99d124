// Each kind of document's completion against crashes and other
// completions: a child process killed at several points of a posting of a
// few thousand lines, two logical threads and two processes posting the
// same articles; an issue's last units issued twice at once, and receipts
// posted while a count is applied.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "movements/common/stock.h"
#include "movements/counts/count_adjustment.h"
#include "movements/issues/issue_posting.h"
#include "movements/orders/order_posting.h"
#include "movements/receipts/receipt_posting.h"
#include "platform/threads/logical_thread.h"
#include "tests/movements/counts/count_fixture.h"
#include "tests/movements/issues/issue_fixture.h"
#include "tests/movements/support/document_db.h"
#include "tests/movements/support/document_entry.h"
#include "tests/movements/support/harness.h"

namespace tv::movements {
namespace {

using data::TableId;
using test::ArticleSeed;
using test::Crash;
using test::D;
using test::FieldValues;
using test::SeedLine;
using test::StepPoint;

constexpr int kLines = 3000;

struct StressCase;

// The database a case seeds and reads back: what the fixture reads, for the
// cases' own checks too.
class StressDb : public test::DocumentDb {
public:
    using DocumentDb::AddRecord;
    using DocumentDb::Article;
    using DocumentDb::ArticleField;
    using DocumentDb::Count;
    using DocumentDb::tables;

protected:
    // The case's articles, its folio counter and what its document names.
    void Seed(const StressCase& c);
};

// One kind under stress: how its articles and a long document of it are
// made, what its completion passes through and what it leaves besides.
struct StressCase {
    const DocumentKind* kind;
    int articles;  // seeded 1..articles
    ArticleSeed (*article)(int a);
    long long number;         // the long document's folio (a count's id)
    FieldValues header;       // the header's own fields besides its number
    SeedLine (*line)(int i);  // line i of the long document
    // Stores the long document as its forms leave it before its completion.
    void (*store)(StressDb& db, const StressCase& c, const std::vector<SeedLine>& lines);
    std::vector<const char*> steps;  // the completion's steps between its last line and its commit
    void (*seed)(StressDb& db);      // what the document names (a receipt's order)
    void (*left)(StressDb& db);      // what its committed completion leaves besides
};
void PrintTo(const StressCase& c, std::ostream* os) { *os << KindName(*c.kind); }

void StressDb::Seed(const StressCase& c) {
    for (int a = 1; a <= c.articles; ++a) AddArticle(c.article(a));
    if (c.kind->Numbered()) AddRecord(TableId::Folios, {{c.kind->folio.counterField, Value(1)}});
    c.seed(*this);
}

// The header as its form leaves it: its number and its own fields.
FieldValues HeaderOf(const StressCase& c) {
    FieldValues h{{c.kind->folio.folioField, Value(c.number)}};
    h.insert(h.end(), c.header.begin(), c.header.end());
    return h;
}

// The lines stored as the line form stores them; the header goes with the
// completion.
void StoreLines(StressDb& db, const StressCase& c, const std::vector<SeedLine>& lines) {
    test::StoreLines(db.tables(), *c.kind, c.number, lines);
}

void NothingMore(StressDb&) {}

const StressCase kReceipts{
    .kind = &receipts::kReceipt,
    .articles = 40,
    .article = [](int a) { return ArticleSeed{.noArt = a, .stock = Decimal(a), .average = D(100 * a)}; },
    .number = 77,
    .header = {{"ENT:PROVEEDOR", Value("PROV1")}, {"ENT:OrdenCompra", Value(9)}},
    .line =
        [](int i) {
            return SeedLine{i % 40 + 1, Decimal(1 + i % 3), D(150 + i % 7)};
        },
    .store = StoreLines,
    .steps = {"order", "folio", "header"},
    // With supplier prices and an order.
    .seed =
        [](StressDb& db) {
            db.AddRecord(TableId::Ordenes, {{"ORD:Folio", Value(9)}, {"ORD:TOTALARTICULO", Value(100)}});
            db.AddRecord(TableId::DetOrdenes,
                         {{"DOR:ORDEN", Value(9)}, {"DOR:Articulo", Value(1)}, {"DOR:Cantidad", Value(100)}});
        },
    .left =
        [](StressDb& db) {
            EXPECT_EQ(db.Count(TableId::Kardex), kLines);
            EXPECT_EQ(db.Count(TableId::PreProv), kLines);
        },
};

const StressCase kIssues{
    .kind = &issues::kIssue,
    .articles = 40,
    .article = [](int a) { return ArticleSeed{.noArt = a, .stock = Decimal(1000)}; },
    .number = 77,
    .header = {{"SAL:Referencia", Value("VALE")}},
    .line =
        [](int i) {
            return SeedLine{i % 40 + 1, Decimal(1 + i % 3), D(150)};
        },
    .store = StoreLines,
    .steps = {"folio", "header"},
    .seed = NothingMore,
    .left = [](StressDb& db) { EXPECT_EQ(db.Count(TableId::Kardex), kLines); },
};

const StressCase kOrders{
    .kind = &orders::kOrder,
    .articles = 40,
    .article = [](int a) { return ArticleSeed{.noArt = a}; },
    .number = 77,
    .header = {{"ORD:Proveedor", Value("PROV1")}},
    .line =
        [](int i) {
            return SeedLine{i % 40 + 1, Decimal(1 + i % 3), D(150 + i % 7)};
        },
    .store = StoreLines,
    .steps = {"folio", "header"},
    .seed = NothingMore,
    .left = NothingMore,
};

// The counted quantity of article a in the test counts.
Decimal Counted(int a) { return Decimal(2 * a + 1); }
constexpr int kCounted = 50;  // articles

const StressCase kCounts{
    .kind = &counts::kCount,
    .articles = kCounted,
    .article = [](int a) { return ArticleSeed{.noArt = a, .stock = Decimal(a), .average = D(100 * a)}; },
    .number = 8,
    .header = {{"FIS:Fecha", Value(70000)}},
    // Each article is counted many times; its last line gives 2a + 1.
    .line =
        [](int i) {
            const int a = i % kCounted + 1;
            return SeedLine{a, i + kCounted >= kLines ? Counted(a) : Decimal(i % 7)};
        },
    // A count is stored whole before it is applied.
    .store =
        [](StressDb& db, const StressCase& c, const std::vector<SeedLine>& lines) {
            counts::test::CountSeed count{.id = c.number, .date = 70000};
            for (const SeedLine& l : lines) count.lines.push_back({l.article, l.quantity});
            counts::test::StoreCount(db.tables(), count);
        },
    .steps = {},
    .seed = NothingMore,
    .left =
        [](StressDb& db) {
            EXPECT_GT(db.Count(TableId::Kardex), kCounted);
            for (int a = 1; a <= kCounted; ++a) EXPECT_EQ(StockOnHand(*db.Article(a)), Counted(a)) << a;
        },
};

class DocumentUnderStress : public StressDb, public ::testing::WithParamInterface<StressCase> {
protected:
    void SetUp() override {
        DocumentDb::SetUp();
        Seed(GetParam());
    }
};

// A document of 3,000 lines is killed at points before, inside and after
// its unit: the database is whole every time, and wholly before the
// completion, or (once committed) wholly after.
TEST_P(DocumentUnderStress, AProcessKilledWhilePostingLeavesItWhollyBeforeOrAfter) {
    const StressCase& c = GetParam();
    const DocumentKind& k = *c.kind;
    std::vector<SeedLine> lines;
    for (int i = 0; i < kLines; ++i) lines.push_back(c.line(i));
    c.store(*this, c, lines);
    CloseDb();
    const std::string before = Dump();
    auto child = [&c, &k] {
        test::ChildTables t;
        test::PutHeader(t.tables, k, HeaderOf(c), false);
        return k.complete(t.tables, nullptr) ? 0 : 1;
    };
    std::vector<StepPoint> points{{"begin", 0}, {"line", 1}, {"line", kLines / 2}, {"line", kLines}};
    for (const char* step : c.steps) points.push_back({step, 0});
    points.push_back({"commit", 0});
    ExpectKilledAtEachLeavesItAsBefore(points, child, before);
    ASSERT_EQ(test::RunAndKillAt({"committed", 0}, child), Crash::KilledAtStep);
    EXPECT_TRUE(IntegrityOk());
    EXPECT_EQ(Count(k.Header()), 1);
    if (k.Numbered()) {
        EXPECT_EQ(FolioCounter(tables(), k.folio), c.number + 1);
    }
    if (k.articleTotal != nullptr) {
        // Every line's quantity went to its article: 1000 lines each of 1,
        // 2 and 3 in turn, 75 of them article 1's.
        Decimal total, stored;
        for (int a = 1; a <= c.articles; ++a) total += ArticleField(a, k.articleTotal);
        for (const Record& l : ReadLines(tables(), k.LineRules(), Value(c.number)))
            stored += Get(l, k.quantity).asNumber();
        EXPECT_EQ(total, stored);
        EXPECT_EQ(total, Decimal(6000));
        EXPECT_EQ(ArticleField(1, k.articleTotal), Decimal(150));
    }
    c.left(*this);
    EXPECT_TRUE(LedgerMatchesTotals());
}

INSTANTIATE_TEST_SUITE_P(Kinds, DocumentUnderStress, ::testing::Values(kReceipts, kIssues, kOrders, kCounts),
                         [](const ::testing::TestParamInfo<StressCase>& i) { return KindName(*i.param.kind); });

// The kinds whose lines add to an article's total.
class PostedAtOnce : public DocumentUnderStress {};

// Documents of the same articles completed by two logical threads, and by
// two processes, at once: every quantity arrives.
TEST_P(PostedAtOnce, TwoThreadsAndTwoProcessesLoseNoUpdate) {
    const DocumentKind& k = *GetParam().kind;
    constexpr int kEach = 15;
    auto completeSome = [&k](data::ThreadTableSet& t, long long firstFolio, bool yield) {
        for (int i = 0; i < kEach; ++i) {
            const long long folio = firstFolio + i;
            test::EnterDocument(t, k, folio, {{1, Decimal(1), D(200)}, {2, Decimal(2), D(300)}},
                                {{k.folio.folioField, Value(folio)}}, true);
            if (yield) threads::yieldNow();  // the other thread stores its lines meanwhile
            if (!k.complete(t, nullptr)) return false;
            if (yield) threads::yieldNow();
        }
        return true;
    };
    CloseDb();
    bool a = false, b = false;
    ASSERT_TRUE(test::RunOnThreads({[&] { a = completeSome(data::tables(), 1000, true); },
                                    [&] { b = completeSome(data::tables(), 2000, true); }}));
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
    const std::vector<int> codes = test::RunInProcesses(2, [&](int i) {
        test::ChildTables c;
        return completeSome(c.tables, 3000 + 1000 * i, false) ? 0 : 1;
    });
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
    EXPECT_EQ(ArticleField(1, k.articleTotal), Decimal(4 * kEach));
    EXPECT_EQ(ArticleField(2, k.articleTotal), Decimal(8 * kEach));
    EXPECT_EQ(Count(k.Header()), 4 * kEach);
    EXPECT_EQ(FolioCounter(tables(), k.folio), 4000 + kEach);
    EXPECT_TRUE(LedgerMatchesTotals());
}

INSTANTIATE_TEST_SUITE_P(Kinds, PostedAtOnce, ::testing::Values(kReceipts, kIssues, kOrders),
                         [](const ::testing::TestParamInfo<StressCase>& i) { return KindName(*i.param.kind); });

class IssueUnderStress : public StressDb {
protected:
    void SetUp() override {
        DocumentDb::SetUp();
        Seed(kIssues);
    }
};

// The last 5 units of an article issued by two logical threads, then by two
// processes, at once: each has passed its line's check (both saw 5 on
// hand), exactly one completion succeeds and the stock never goes below zero.
TEST_F(IssueUnderStress, TheLastUnitsIssuedTwiceAtOnceGoOnce) {
    using issues::test::Enter;
    AddArticle({.noArt = 100, .stock = Decimal(5)});
    AddArticle({.noArt = 200, .stock = Decimal(5)});
    auto issueLast = [](data::ThreadTableSet& t, long long folio, long long article, bool yield) {
        // The article's line is stored last: it is in the buffer, as the line form holds it.
        Enter(t, {.folio = folio, .lines = {{1, Decimal(1), D(0)}, {article, Decimal(5), D(0)}}});
        if (issues::CheckLineStock(t).has_value()) return false;  // the line form's check passed for both
        if (yield) threads::yieldNow();                           // the other thread gets as far
        return issues::CompleteIssue(t);
    };
    CloseDb();
    bool a = false, b = false;
    ASSERT_TRUE(test::RunOnThreads({[&] { a = issueLast(data::tables(), 1000, 100, true); },
                                    [&] { b = issueLast(data::tables(), 2000, 100, true); }}));
    EXPECT_NE(a, b);
    EXPECT_EQ(StockOnHand(*Article(100)), Decimal(0));
    const std::vector<int> codes = test::RunInProcesses(2, [&](int i) {
        test::ChildTables c;
        return issueLast(c.tables, 3000 + 1000 * i, 200, false) ? 0 : 1;
    });
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ((codes[0] == 0) + (codes[1] == 0), 1) << codes[0] << " " << codes[1];
    EXPECT_EQ(StockOnHand(*Article(200)), Decimal(0));
    EXPECT_EQ(Count(TableId::Salidas), 2);
    EXPECT_EQ(ArticleField(1, "ART:Salidas"), Decimal(2));  // the refused issues took nothing
    EXPECT_TRUE(LedgerMatchesTotals());
}

class CountUnderStress : public StressDb {
protected:
    void SetUp() override {
        DocumentDb::SetUp();
        Seed(kCounts);
    }
};

// Another posting on the same articles: one unit receiving `quantity` of `article`.
bool Receive(data::ThreadTableSet& t, int article, const Decimal& quantity) {
    return RunAsOneUnit(t, {TableId::Articulo}, [&](Posting& p) {
        if (!ReadArticle(p, Decimal(article))) return p.RefuseWith("x", "no article");
        if (!AddToArticle(p, "ART:Entradas", quantity) || !WriteArticle(p)) return false;
        LedgerRow row;
        row.article = Decimal(article);
        row.document = "ENT-1";
        row.in = quantity;
        row.stock = StockOnHand(p.Buffer(TableId::Articulo));
        return AddLedgerRow(p, row);
    });
}

// While the adjustment runs, receipts of the same articles are posted on
// another logical thread, and in another process: each waits for the other
// (no update is lost), and the stock ends as the count set it plus what was
// received after it.
TEST_F(CountUnderStress, ReceiptsPostedMeanwhileAreNotLost) {
    using counts::AdjustInventory;
    counts::test::CountSeed c{.id = 3};
    for (int a = 1; a <= kCounted; ++a) c.lines.push_back({a, Counted(a)});
    counts::test::StoreCount(tables(), c);
    constexpr int kReceipts = 20;
    // Receipts of articles 1..kReceipts, one unit each, the turn given away
    // between them.
    auto receiveAll = [](data::ThreadTableSet& t, bool yield) {
        for (int a = 1; a <= kReceipts; ++a) {
            if (!Receive(t, a, Decimal(1))) return false;
            if (yield) threads::yieldNow();
        }
        return true;
    };
    // The stock each article must end with: counted, plus 1 for each
    // receipt of it whose row came after the adjustment's row.
    auto check = [&](int receiptsPerArticle) {
        std::vector<int> after(kCounted + 1, 0);
        int receipts = 0;
        for (const Record& k : Rows(TableId::Kardex)) {
            const int a = static_cast<int>(Get(k, "KAR:ARTICULO").asNumber().toInt64());
            if (std::string(Get(k, "KAR:Documento").asText()).rfind("ENT-", 0) == 0) {
                ++after[a];
                ++receipts;
            } else {
                after[a] = 0;  // the adjustment set the stock here
            }
        }
        EXPECT_EQ(receipts, receiptsPerArticle * kReceipts);
        for (int a = 1; a <= kCounted; ++a) EXPECT_EQ(StockOnHand(*Article(a)), Counted(a) + Decimal(after[a])) << a;
        EXPECT_TRUE(LedgerMatchesTotals());
    };

    CloseDb();
    bool adjusted = false, received = false;
    ASSERT_TRUE(test::RunOnThreads({[&] {
                                        // A few receipts go first, the rest after.
                                        for (int i = 0; i < 5; ++i) threads::yieldNow();
                                        adjusted = AdjustInventory(data::tables(), 3).applied;
                                    },
                                    [&] { received = receiveAll(data::tables(), true); }}));
    EXPECT_TRUE(adjusted);
    EXPECT_TRUE(received);
    check(1);

    CloseDb();
    const std::vector<int> codes = test::RunInProcesses(2, [&](int i) {
        test::ChildTables t;
        if (i == 0) return AdjustInventory(t.tables, 3).applied ? 0 : 1;
        return receiveAll(t.tables, false) ? 0 : 1;
    });
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
    check(2);
}

}  // namespace
}  // namespace tv::movements
