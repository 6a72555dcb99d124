// Four stations posting receipts and issues on a server that is restarted
// as a crash would (pg_ctl -m immediate) every few seconds, on a server of
// the test's own. Each station behaves as its user would: when "Aceptar" is
// refused it tries again once the server is back; when the outcome is
// unknown it looks for the document before typing anything again; when a
// form opened while the server was away finds its folio gone to another
// document at its first line, it takes another; when the server stays
// away it closes the form. Every refusal that says "not stored" is checked
// against the server at once. Afterwards every document said to be stored
// is stored, none said not to be stored is, no open document was taken
// from its station, and every stored line was posted once.
// Short by default; TALVOR_STRESS_SECONDS sets how long it lasts (minutes
// for a soak run), and it prints its figures.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "data/leftovers.h"
#include "movements/issues/issue_posting.h"
#include "movements/receipts/receipt_posting.h"
#include "platform/storage/owners.h"
#include "tests/movements/support/document_db.h"
#include "tests/movements/support/form_station.h"
#include "tests/movements/support/harness.h"
#include "tests/movements/support/station_documents.h"
#include "tests/support/child_process.h"
#include "tests/support/test_server.h"

namespace tv::movements {
namespace {

using namespace std::chrono_literals;
using data::TableId;
using test::ChildTables;
using test::D;
using test::FormStation;
using test::Unfinished;
using Clock = std::chrono::steady_clock;

constexpr int kArticles = 20;
constexpr int kStations = 4;
constexpr int kMaxDocuments = 50000;

using Document = DocumentKind;
using issues::kIssue;
using receipts::kReceipt;

// What became of one document, as its station saw it.
enum class Outcome : int {
    Stored = 1,  // "Aceptar" said stored (at once or on a later try)
    GivenUp,     // refused every time; the form was closed
    Taken,       // refused because another station had taken what the form held
};

struct Tracked {
    std::atomic<int> receipt{0};
    std::atomic<long long> folio{0};
    std::atomic<int> outcome{0};
    std::atomic<int> unknown{0};  // an outcome said to be unknown on the way
    std::atomic<int> refusals{0};
    // Refusals that said "not stored", and those of them after which the
    // server, asked at once, held the document all the same.
    std::atomic<int> saidNotStored{0}, saidNotStoredButStored{0};
};

// Shared by the stations and the test, in memory the processes share.
struct Figures {
    std::atomic<int> next{0};
    Tracked documents[kMaxDocuments];
    std::atomic<long long> formsClosed{0}, opensRefused{0}, linesRefused{0}, takenWhileTyping{0};
    // Forms opened while the server was away, whose folio went to another
    // document before their first line could hold it.
    std::atomic<long long> foliosGoneBeforeTheFirstLine{0};
    std::atomic<int> stop{0};
};

std::chrono::seconds RunLength() { return test::StressSeconds(12); }

bool Says(const std::string& text, const char* words) { return text.find(words) != std::string::npos; }

// What a refusal says of a form's document: its folio taken by another
// station, or its lines gone.
bool SaysTaken(const std::string& text) {
    return Says(text, "Record Not Available") || Says(text, "de otro documento");
}
// The same for a line refused: a form whose opening could not hold its
// folio (the server away) holds it only with its first line, and the
// user types another folio when that one went to another document
// meanwhile; once the form held it, nobody takes it.
bool SaysLineTaken(const std::string& text, bool folioHeld) {
    return Says(text, "Record Not Available") ||
           (folioHeld && (Says(text, "de otro documento") || Says(text, "ya es de")));
}

// Whether the document of `folio` is stored, as the server says it now;
// nothing while the server cannot say.
std::optional<bool> StoredNow(data::ThreadTableSet& tables, const Document& d, long long folio) {
    data::TableGateway& g = tables.gateway(d.folio.header);
    if (g.UseOnDemand() != data::kDone || g.file() == nullptr) return std::nullopt;
    const data::TableDecl& decl = g.declaration();
    Record probe(g.BUFFER.layoutPtr());
    probe.clear();
    probe.set(decl.fieldIndex(d.folio.folioField), Value(folio));
    const storage::Status st = g.file()->readByKey(decl.keyIndex(d.folio.folioKey), probe);
    if (st.ok()) return true;
    if (st.code == storage::kRecordNotAvailable) return false;
    return std::nullopt;
}

class RestartedWhilePosting : public test::DocumentDb {
protected:
    void SetUp() override {
        if (!server_.available()) GTEST_SKIP() << "no PostgreSQL server: set TALVOR_TEST_SERVER";
        storage::setDatabaseServer(server_.conninfo());
        DocumentDb::SetUp();
        SeedForStations(kArticles);
        figures_ = test::MapShared<Figures>();
        ASSERT_NE(figures_, nullptr);
        CloseDb();
    }
    void TearDown() override {
        test::UnmapShared(figures_);
        if (!server_.available()) return;
        DocumentDb::TearDown();
        storage::setDatabaseServer("");
    }

    // Tries `step` until it works or the server has been away too long
    // (a user who waits a while, then gives up).
    static bool Patiently(const std::function<bool()>& step) {
        const auto until = Clock::now() + 60s;
        for (;;) {
            if (step()) return true;
            if (Clock::now() >= until) return false;
            std::this_thread::sleep_for(200ms);
        }
    }

    int Station(unsigned seed) {
        Figures& k = *figures_;
        ChildTables c;
        std::minstd_rand rnd(seed);
        while (k.stop.load() == 0) {
            const bool receipt = rnd() % 2 == 0;
            const Document& d = receipt ? kReceipt : kIssue;
            FormStation f(c.tables, d);
            if (f.Open() == 0) {  // the server is away: the user tries again later
                ++k.opensRefused;
                std::this_thread::sleep_for(200ms);
                continue;
            }
            // What the form was told since it opened, for a report of what went wrong.
            const std::size_t opened = presenter.count();
            auto told = [&] {
                std::string all;
                for (std::size_t i = opened; i < presenter.count(); ++i)
                    all += "\n    " + presenter.shown()[i].box.text;
                return all;
            };
            // Whether the opening held the folio (it cannot while the server is away).
            std::optional<storage::Claim> claim;
            const bool heldAtOpen =
                storage::findClaim(c.connection, data::ClaimTable(d.folio.header), f.Folio(), claim).ok() && claim &&
                claim->owner == c.connection.owner();
            const int lines = 1 + static_cast<int>(rnd() % 3);
            bool typed = true;
            for (int l = 0; typed && l < lines; ++l) {
                std::this_thread::sleep_for(std::chrono::microseconds(rnd() % 20000));  // the user types
                const test::SeedLine line{1 + static_cast<int>(rnd() % kArticles), Decimal(1), D(100 + rnd() % 50)};
                bool taken = false, otherFolio = false;
                typed = Patiently([&] {
                    const std::size_t said = presenter.count();
                    if (f.AddLine(line)) return true;
                    ++k.linesRefused;
                    const std::string text = presenter.count() > said ? presenter.last().text : std::string();
                    if (SaysLineTaken(text, heldAtOpen || l > 0)) {
                        std::fprintf(stderr, "taken while typing: folio %lld:%s\n", f.Folio(), told().c_str());
                        taken = true;
                    } else if (!heldAtOpen && l == 0 && Says(text, "Escriba otro folio")) {
                        otherFolio = true;  // the user types another, as a new form does here
                    }
                    return taken || otherFolio;
                });
                if (taken) ++k.takenWhileTyping;
                if (otherFolio) ++k.foliosGoneBeforeTheFirstLine;
                if (taken || otherFolio) typed = false;
            }
            if (!typed) {
                std::fprintf(stderr, "form closed, its lines refused: folio %lld:%s\n", f.Folio(), told().c_str());
                ++k.formsClosed;
                f.Close();
                continue;
            }
            const int n = k.next++;
            if (n >= kMaxDocuments) return 3;
            Tracked& doc = k.documents[n];
            doc.receipt = receipt ? 1 : 0;
            doc.folio = f.Folio();
            const bool stored = Patiently([&] {
                const std::size_t said = presenter.count();
                if (d.complete(c.tables, &f.Tracker())) return true;
                ++doc.refusals;
                const std::string text = presenter.count() > said ? presenter.last().text : std::string();
                if (Says(text, "no se pudo saber si")) {
                    // The user looks in the list before typing it again.
                    ++doc.unknown;
                    return FolioStored(c.tables, d.folio, f.Folio());
                }
                if (SaysTaken(text)) {
                    doc.outcome = static_cast<int>(Outcome::Taken);
                    std::fprintf(stderr, "taken: folio %lld: %s\n", f.Folio(), text.c_str());
                } else if (Says(text, "no se guardó")) {
                    // Said not stored: the server, asked as soon as it
                    // answers, must not hold it.
                    ++doc.saidNotStored;
                    std::optional<bool> held;
                    Patiently([&] { return (held = StoredNow(c.tables, d, f.Folio())).has_value(); });
                    if (held.value_or(false)) {
                        ++doc.saidNotStoredButStored;
                        std::fprintf(stderr, "said not stored, yet stored: folio %lld: %s\n", f.Folio(), text.c_str());
                    }
                }
                return false;
            });
            if (stored) {
                doc.outcome = static_cast<int>(Outcome::Stored);
            } else {
                if (doc.outcome.load() == 0) doc.outcome = static_cast<int>(Outcome::GivenUp);
                std::fprintf(stderr, "given up: folio %lld:%s\n", f.Folio(), told().c_str());
                f.Close();
            }
        }
        return 0;
    }

    tv::test::OwnServer server_;
    Figures* figures_ = nullptr;
};

TEST_F(RestartedWhilePosting, NothingSaidStoredIsLostNothingSaidNotStoredIsStoredAndNoOpenDocumentIsTaken) {
    std::vector<pid_t> pids;
    for (int i = 0; i < kStations; ++i)
        pids.push_back(tv::test::spawn([this, i] { return Station(static_cast<unsigned>(i + 1)); }));
    std::minstd_rand rnd(11);
    int restarts = 0;
    const auto end = Clock::now() + RunLength();
    // Some documents go through before, between and after the restarts.
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500 + rnd() % 2500));
        if (Clock::now() >= end) break;
        ASSERT_TRUE(server_.restart());
        ++restarts;
    }
    // After the last restart the stations post once more before they stop.
    const int before = figures_->next.load();
    const auto latest = Clock::now() + 60s;
    while (figures_->next.load() < before + kStations && Clock::now() < latest) std::this_thread::sleep_for(50ms);
    figures_->stop = 1;
    std::vector<int> codes;
    for (pid_t p : pids) codes.push_back(tv::test::exitCode(p));
    EXPECT_EQ(codes, std::vector<int>(pids.size(), 0)) << "every station ended by itself (nobody stuck)";

    // What the database holds.
    std::set<long long> receipts, issues;
    for (const Record& r : Rows(TableId::Entradas)) receipts.insert(Get(r, "ENT:Folio").asNumber().toInt64());
    for (const Record& r : Rows(TableId::Salidas)) issues.insert(Get(r, "SAL:Folio").asNumber().toInt64());

    long long storedSaid = 0, storedAfterRefusal = 0, unknown = 0, unknownStored = 0, givenUp = 0, taken = 0;
    long long saidStoredMissing = 0, saidNotStoredStored = 0, trackedInDatabase = 0, saidNotStored = 0;
    const int count = std::min(figures_->next.load(), kMaxDocuments);
    for (int i = 0; i < count; ++i) {
        const Tracked& doc = figures_->documents[i];
        const std::set<long long>& held = doc.receipt.load() != 0 ? receipts : issues;
        const bool inDatabase = held.count(doc.folio.load()) != 0;
        if (inDatabase) ++trackedInDatabase;
        if (doc.unknown.load() != 0) {
            ++unknown;
            if (inDatabase) ++unknownStored;
        }
        saidNotStored += doc.saidNotStored.load();
        // Found stored right after a refusal that said it was not.
        bool notStoredButStored = doc.saidNotStoredButStored.load() != 0;
        switch (static_cast<Outcome>(doc.outcome.load())) {
        case Outcome::Stored:
            ++storedSaid;
            if (doc.refusals.load() != 0) ++storedAfterRefusal;
            if (!inDatabase) ++saidStoredMissing;
            break;
        case Outcome::GivenUp:
            ++givenUp;
            // Said unknown, the user was told to look; else it was said not stored.
            if (inDatabase && doc.unknown.load() == 0) notStoredButStored = true;
            break;
        case Outcome::Taken: ++taken; break;
        }
        if (notStoredButStored) ++saidNotStoredStored;
    }
    taken += figures_->takenWhileTyping.load();
    std::printf(
        "%d stations, %llds, %d restarts: %lld documents said stored (%lld after a refusal), %lld in the "
        "database; %lld refusals said not stored; %lld outcomes said unknown (%lld of them stored); %lld "
        "given up; said stored and not stored %lld; said not stored and stored %lld; open documents taken "
        "%lld; %lld forms closed before their lines were in (%lld of them for a folio gone to another "
        "document before the first line); %lld forms and %lld lines refused while the server was away\n",
        kStations, static_cast<long long>(RunLength().count()), restarts, storedSaid, storedAfterRefusal,
        static_cast<long long>(receipts.size() + issues.size()), saidNotStored, unknown, unknownStored, givenUp,
        saidStoredMissing, saidNotStoredStored, taken, figures_->formsClosed.load(),
        figures_->foliosGoneBeforeTheFirstLine.load(), figures_->opensRefused.load(), figures_->linesRefused.load());
    EXPECT_GT(restarts, 0);
    EXPECT_GT(storedSaid, 0);
    EXPECT_EQ(saidStoredMissing, 0);
    EXPECT_EQ(saidNotStoredStored, 0);
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(static_cast<long long>(receipts.size() + issues.size()), trackedInDatabase)
        << "nothing stored that no station completed";
    EXPECT_EQ(Count(TableId::Kardex), Count(TableId::DetEntradas) + Count(TableId::DetSalidas))
        << "every stored line posted once";
    EXPECT_TRUE(LedgerMatchesTotals());
    EXPECT_TRUE(IntegrityOk());
    // The stations ended normally and closed their forms: nothing is left.
    data::Released r;
    ASSERT_EQ(data::ReleaseLeftovers(tables(), &r), data::kDone);
    EXPECT_EQ(r.total(), 0);
    EXPECT_EQ(CountUnfinished(), Unfinished{});
}

}  // namespace
}  // namespace tv::movements
