// A station that may only read, driven as a user drives it: a talvor.db in a
// folder the user may not write, and a database on the server an
// administrator froze. The cause is the connection's, so each window (its
// own logical thread and connection) says message 2 once, however many
// tables its list and the forms it opens use; the data shows, and what
// would write is still refused.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "movements/issues/issues.h"
#include "movements/receipts/receipt_controls.h"
#include "movements/receipts/receipt_posting.h"
#include "movements/receipts/receipts.h"
#include "platform/storage/storage.h"
#include "tests/movements/receipts/receipt_fixture.h"
#include "tests/movements/support/document_ui.h"
#include "tests/support/test_server.h"

namespace tv::movements {
namespace {

namespace fs = std::filesystem;
using data::TableId;
using test::D;
using tv::test::onThread;
using tv::test::runFor;
namespace L = receipts::list_ui;
namespace F = receipts::form_ui;

constexpr int kMsgReadOnly = 2;

// This process as a user without write access to the working folder (the
// tests run as root, who writes anywhere), until it goes out of scope.
class WithoutWriteAccess {
public:
    explicit WithoutWriteAccess(const fs::path& folder) : folder_(folder) {
        fs::permissions(folder_, fs::perms(0555));
        for (const auto& e : fs::directory_iterator(folder_)) fs::permissions(e.path(), fs::perms(0444));
        if (::geteuid() == 0) dropped_ = ::setresgid(65534, 65534, 0) == 0 && ::setresuid(65534, 65534, 0) == 0;
    }
    ~WithoutWriteAccess() {
        if (dropped_) {
            EXPECT_EQ(::setresuid(0, 0, 0), 0);
            EXPECT_EQ(::setresgid(0, 0, 0), 0);
        }
        fs::permissions(folder_, fs::perms(0755));
        for (const auto& e : fs::directory_iterator(folder_)) fs::permissions(e.path(), fs::perms(0644));
    }
    WithoutWriteAccess(const WithoutWriteAccess&) = delete;
    WithoutWriteAccess& operator=(const WithoutWriteAccess&) = delete;
    bool writable() const { return ::access(folder_.c_str(), W_OK) == 0; }

private:
    fs::path folder_;
    bool dropped_ = false;
};

class ReadOnlyStation : public test::DocumentUi {
protected:
    void TearDown() override {
        DocumentUi::TearDown();
        storage::setDatabaseServer("");
    }
    // What every store gets before it is made read-only: a stored receipt.
    void Seed() {
        seedDocumentData();
        onThread([&] {
            receipts::test::Enter(data::tables(), {.folio = 40, .type = 1, .lines = {{10, Decimal(1), D(100)}}});
            ASSERT_TRUE(receipts::CompleteReceipt(data::tables()));
        });
        presenter.clear();
    }

    // The receipt list and the receipt form it opens: message 2 once for
    // them both; the receipt shows; a new receipt is refused and nothing is
    // stored; another window says message 2 once for itself.
    void ExpectOneMessagePerWindow() {
        start(receipts::BrowseEntradas);
        ASSERT_NE(list_, nullptr);
        EXPECT_EQ(shownNumbers(), std::vector<int>{kMsgReadOnly});

        click(list_, L::kView);
        ui::Window* f = formOn(thread_, list_);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(text(f, F::kFolio), "40");
        EXPECT_EQ(cells(lines(f, F::kLines), 0), std::vector<std::string>{"10"});
        click(f, F::kOk);
        ASSERT_TRUE(runFor([&] { return ui::Window::topOf(thread_) == list_; }));
        EXPECT_EQ(shownNumbers(), std::vector<int>{kMsgReadOnly}) << "the form's tables say nothing more";

        // A new receipt cannot be stored: refused, and said.
        click(list_, L::kInsert);
        runFor([&] { return presenter.count() > 1 || ui::Window::topOf(thread_) != list_; });
        if (ui::Window* opened = ui::Window::topOf(thread_); opened != list_ && opened != nullptr) {
            presenter.answer(Answer::Yes);
            click(opened, F::kCancel);
            ASSERT_TRUE(runFor([&] { return ui::Window::topOf(thread_) == list_; }));
        }
        const std::vector<int> said = shownNumbers();
        ASSERT_GT(said.size(), 1u) << "the refusal is said";
        EXPECT_EQ(std::count(said.begin(), said.end(), kMsgReadOnly), 1);
        EXPECT_EQ(count(TableId::Entradas), 1);

        // Another window: its own connection, said once for it too.
        presenter.clear();
        bool ended = false;
        const threads::ThreadNo other = threads::start(
            [&] {
                issues::BrowseSalidas();
                ended = true;
            },
            512 * 1024);
        ui::Window* issues = formOn(other, nullptr);
        ASSERT_NE(issues, nullptr);
        EXPECT_EQ(shownNumbers(), std::vector<int>{kMsgReadOnly});
        issues->post({ui::EventKind::CloseWindow, 0});
        ASSERT_TRUE(runFor([&] { return ended; }));
        closeList();
    }
};

TEST_F(ReadOnlyStation, ATalvorDbTheUserMayNotWriteSaysItOncePerWindow) {
    Seed();
    WithoutWriteAccess readOnly(dir.path());
    ASSERT_FALSE(readOnly.writable());
    ExpectOneMessagePerWindow();
}

TEST_F(ReadOnlyStation, ADatabaseAnAdministratorFrozeSaysItOncePerWindow) {
    if (!tv::test::testServer()) GTEST_SKIP() << "no PostgreSQL server: set TALVOR_TEST_SERVER";
    tv::test::ServerDatabase db;
    ASSERT_TRUE(db.available());
    storage::setDatabaseServer(db.conninfo());
    Seed();
    std::string error;
    ASSERT_TRUE(tv::test::runOnServer(db.conninfo(),
                                      "DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET default_transaction_read_only "
                                      "= on', current_database()); END $$",
                                      &error, nullptr))
        << error;
    ExpectOneMessagePerWindow();
}

}  // namespace
}  // namespace tv::movements
