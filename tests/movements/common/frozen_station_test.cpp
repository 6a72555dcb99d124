// A station that stops answering in the middle of a posting (a program
// hung or stopped, a laptop suspended) never stops the others: the server
// ends its session once it has sat idle inside its unit for a few seconds,
// undoing the unit and letting the lock go. Two stations post receipts on
// the same articles while a third is stopped (SIGSTOP) inside its unit:
// they store again while it is still stopped, nothing of theirs is lost,
// and the stopped station, continued, says its receipt was not stored,
// which it was not.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "movements/common/unit_of_work.h"
#include "movements/receipts/receipt_posting.h"
#include "tests/movements/support/document_db.h"
#include "tests/movements/support/form_station.h"
#include "tests/movements/support/harness.h"
#include "tests/support/child_process.h"
#include "tests/support/test_server.h"

namespace tv::movements {
namespace {

using data::TableId;
using test::ChildTables;
using test::D;
using test::FormStation;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kArticles = 4;
// What the posting stations count, in memory the processes share.
struct Figures {
    std::atomic<long long> stored[2]{}, refused[2]{};
    std::atomic<int> stop{0};
};

// How the stopped station's posting ended.
enum : int { kStored = 0, kSaidNotStored = 1, kSaidOtherwise = 2, kNeverStopped = 3 };

class FrozenStation : public test::DocumentDb {
protected:
    void SetUp() override {
        if (!tv::test::testServer()) GTEST_SKIP() << "no PostgreSQL server: set TALVOR_TEST_SERVER";
        storage::setDatabaseServer(schema_.conninfo());
        DocumentDb::SetUp();
        AddRecord(TableId::TipEntradas, {{"TEN:Descripcion", Value("COMPRA A PROVEEDOR NACIONAL")}});
        AddRecord(TableId::Folios, {{"FOL:ENTRADAS", Value(1)}});
        for (int a = 1; a <= kArticles; ++a) AddArticle({.noArt = a, .stock = Decimal(0), .average = D(100)});
        void* m = mmap(nullptr, sizeof(Figures), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(m, MAP_FAILED);
        figures_ = new (m) Figures;
        CloseDb();
    }
    void TearDown() override {
        for (pid_t p : children_) {
            kill(p, SIGKILL);
            kill(p, SIGCONT);
            tv::test::exitCode(p);
        }
        if (figures_ != nullptr) munmap(figures_, sizeof(Figures));
        if (!tv::test::testServer()) return;
        DocumentDb::TearDown();
        storage::setDatabaseServer("");
    }
    pid_t Start(const std::function<int()>& body) {
        const pid_t p = tv::test::spawn(body);
        children_.push_back(p);
        return p;
    }
    int Finish(pid_t p) {
        std::erase(children_, p);
        return tv::test::exitCode(p);
    }
    // One receipt of one line after another until told to stop.
    int Posting(int i) {
        ChildTables c;
        while (figures_->stop.load() == 0) {
            FormStation f(c.tables, receipts::kReceipt);
            const bool ok = f.Open() != 0 &&
                            f.AddLine({1 + (i + figures_->stored[i].load()) % kArticles, Decimal(1), D(100)}) &&
                            receipts::CompleteReceipt(c.tables, &f.Tracker());
            if (ok) {
                ++figures_->stored[i];
            } else {
                ++figures_->refused[i];
                f.Cancel();
            }
        }
        return 0;
    }
    long long Stored() const { return figures_->stored[0].load() + figures_->stored[1].load(); }

    tv::test::ServerSchema schema_;
    Figures* figures_ = nullptr;
    std::vector<pid_t> children_;
};

TEST_F(FrozenStation, TheOthersStoreAgainWhileItIsStoppedAndItSaysItsUnitWasNotStored) {
    const pid_t a = Start([this] { return Posting(0); }), b = Start([this] { return Posting(1); });
    const auto deadline = Clock::now() + 120s;
    while (figures_->stored[0].load() == 0 || figures_->stored[1].load() == 0) {
        ASSERT_LT(Clock::now(), deadline) << "the posting stations never stored";
        std::this_thread::sleep_for(10ms);
    }

    // The third station stops itself inside its unit, holding the lock.
    int inUnit[2];
    ASSERT_EQ(pipe(inUnit), 0);
    const pid_t frozen = Start([&] {
        ::close(inUnit[0]);
        ChildTables c;
        FormStation f(c.tables, receipts::kReceipt);
        if (f.Open() == 0 || !f.AddLine({1, Decimal(7), D(100)})) return kNeverStopped;
        bool stopped = false;
        SetPostingProbe([&](std::string_view step, long long n) {
            if (step == "line" && n == 1 && !stopped) {
                stopped = true;
                (void)!::write(inUnit[1], "s", 1);
                ::raise(SIGSTOP);
            }
            return true;
        });
        presenter.clear();
        const bool ok = receipts::CompleteReceipt(c.tables, &f.Tracker());
        if (!stopped) return kNeverStopped;
        if (ok) return kStored;
        const bool saidNotStored =
            !presenter.empty() && presenter.last().text.find("no se guardó") != std::string::npos;
        if (!saidNotStored && !presenter.empty()) std::fprintf(stderr, "said: %s\n", presenter.last().text.c_str());
        return saidNotStored ? kSaidNotStored : kSaidOtherwise;
    });
    ::close(inUnit[1]);
    char c = 0;
    ASSERT_EQ(::read(inUnit[0], &c, 1), 1) << "the third station ended before its unit";
    ::close(inUnit[0]);
    int status = 0;
    ASSERT_EQ(waitpid(frozen, &status, WUNTRACED), frozen);
    ASSERT_TRUE(WIFSTOPPED(status));
    const auto stoppedAt = Clock::now();
    const long long before[2] = {figures_->stored[0].load(), figures_->stored[1].load()};

    // Both others store again, the third still stopped.
    std::optional<Clock::duration> firstAgain;
    while (figures_->stored[0].load() < before[0] + 2 || figures_->stored[1].load() < before[1] + 2) {
        if (!firstAgain && Stored() > before[0] + before[1]) firstAgain = Clock::now() - stoppedAt;
        ASSERT_LT(Clock::now(), stoppedAt + 120s) << "the others stored nothing while the station was stopped";
        std::this_thread::sleep_for(10ms);
    }
    if (!firstAgain) firstAgain = Clock::now() - stoppedAt;
    std::printf("the first receipt stored %.1f s after the station stopped\n",
                std::chrono::duration<double>(*firstAgain).count());
    EXPECT_LT(*firstAgain, 15s);

    ASSERT_EQ(kill(frozen, SIGCONT), 0);
    const int said = Finish(frozen);
    figures_->stop = 1;
    EXPECT_EQ(Finish(a), 0);
    EXPECT_EQ(Finish(b), 0);
    EXPECT_EQ(said, kSaidNotStored) << "stored 0, said not stored 1, said otherwise 2, never stopped 3";

    // Nothing lost: every receipt said stored is posted (one line each),
    // and only those.
    EXPECT_EQ(Count(TableId::Kardex), Stored() + (said == kStored ? 1 : 0));
    EXPECT_TRUE(LedgerMatchesTotals());
    EXPECT_TRUE(IntegrityOk());
}

}  // namespace
}  // namespace tv::movements
