// Tables on the database file beside other processes: several at once, a
// crash, damaged files, permissions, read-only stations, the texts said
// and a full disk.
#include "platform/storage/storage.h"
#include "platform/storage/testing/sqlite_handle.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>

#include "platform/storage/detail/sql_util.h"
#include "platform/types/text.h"
#include "tests/platform/storage/storage_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace tv::storage {
namespace {

// ---------------------------------------------------------------------------
// Several processes, crashes and damaged files.

using test::exitCode;
using test::spawn;

TEST_F(Storage, TwoProcessesAddingAtOnce) {
    {
        Connection c(db);  // created before the race
        Table t(c, def);
        ASSERT_TRUE(t.open().ok());
    }
    constexpr int kEach = 150;
    auto worker = [&](int base) {
        return [&, base] {
            Connection c(db);
            Table t(c, def);
            for (int i = 0; i < kEach; ++i) {
                Record r = rec(base + i, "p");
                if (!t.insert(r).ok()) return 3;
                if (i % 3 == 0) {  // reservations too
                    Record q = rec();
                    if (!t.reserve(q).ok()) return 4;
                    q.setRaw(kNoArt, base + 100000 + i);
                    if (!t.completeReservation(q).ok()) return 5;
                }
            }
            return 0;
        };
    };
    pid_t p1 = spawn(worker(1000000));
    pid_t p2 = spawn(worker(2000000));
    EXPECT_EQ(exitCode(p1), 0);
    EXPECT_EQ(exitCode(p2), 0);
    Connection c(db);
    Table t(c, def);
    std::set<long long> ids, numbers;
    Record r = rec();
    int rows = 0;
    while (t.next(r).ok()) {
        ++rows;
        ids.insert(r.raw(kId));
        numbers.insert(r.raw(kNoArt));
    }
    const int expected = 2 * (kEach + (kEach + 2) / 3);
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(static_cast<int>(ids.size()), expected);
    EXPECT_EQ(static_cast<int>(numbers.size()), expected);
    EXPECT_EQ(*ids.rbegin(), expected);
    EXPECT_TRUE(c.integrityCheck().ok());
}

TEST_F(Storage, KilledInTheMiddleOfATransaction) {
    {
        Connection c(db);
        Table t(c, def);
        for (int i = 0; i < 10; ++i) add(t, i + 1, "antes");
    }
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t pid = spawn([&] {
        Connection c(db);
        Table t(c, def);
        Transaction tx(c);
        for (int i = 0; i < 5000; ++i) {
            Record r = rec(1000 + i, "durante");
            r.setText(kNotas, std::string(150, 'x'));
            if (!t.insert(r).ok()) return 3;
        }
        char ch = 'r';
        if (write(pipefd[1], &ch, 1) != 1) return 4;
        for (;;) pause();
    });
    char ch = 0;
    ASSERT_EQ(read(pipefd[0], &ch, 1), 1);
    test::killChild(pid);
    EXPECT_EQ(exitCode(pid), 100 + SIGKILL);
    close(pipefd[0]);
    close(pipefd[1]);
    Connection c(db);
    ASSERT_TRUE(c.openStatus().ok()) << c.openStatus().text;
    EXPECT_TRUE(c.integrityCheck().ok());
    Table t(c, def);
    int64_t n = 0;
    ASSERT_TRUE(t.count(n).ok());
    EXPECT_EQ(n, 10);
    EXPECT_EQ(add(t, 0, "despues"), 11);
}

TEST_F(Storage, FolderWithoutWriteAccessOpensReadOnly) {
    {
        Connection c(db);
        Table t(c, def);
        add(t, 1, "guardado");
    }
    // As root, write access is denied only to another user.
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    ASSERT_EQ(chmod(db.c_str(), 0444), 0);
    pid_t pid = spawn([&] {
        if (geteuid() == 0 && setuid(65534) != 0) return 10;
        Connection c(db);
        if (c.openStatus().code != kAccessDenied || !c.readOnly()) return 3;
        Table t(c, def);
        if (t.open().code != kAccessDenied) return 4;
        Record r = rec(1);
        if (!t.readByKey(kKeyNoArt, r).ok() || rtrim(r.text(kNombre)) != "guardado") return 5;
        Record n = rec(2, "nuevo");
        if (t.insert(n).code != kAccessDenied) return 6;
        // A database that does not exist cannot be created there.
        Connection none(dir.file("otra.db"));
        if (none.openStatus().code != kFileNotFound) return 7;
        return 0;
    });
    EXPECT_EQ(exitCode(pid), 0);
    chmod(dir.path().c_str(), 0700);
}

TEST_F(Storage, DamagedDatabaseIsReportedNeverACrash) {
    // Garbage bytes.
    {
        std::ofstream f(db, std::ios::binary);
        for (int i = 0; i < 20000; ++i) f.put(static_cast<char>((i * 7919) & 0xff));
    }
    {
        Connection c(db);
        EXPECT_EQ(c.openStatus().code, kKeyFileMustBeRebuilt);
        EXPECT_EQ(c.openStatus().text, "Key File Must Be Rebuilt");
        Table t(c, def);
        EXPECT_EQ(t.open().code, kKeyFileMustBeRebuilt);
        Record r = rec(1);
        EXPECT_FALSE(t.readByKey(kKeyNoArt, r).ok());
        EXPECT_FALSE(c.rebuild().ok());  // not a database: cannot be repaired
    }
    // A truncated database: whatever the first report is, it is a status.
    fs::remove(db);
    {
        Connection c(db);
        Table t(c, def);
        Transaction tx(c);
        for (int i = 0; i < 3000; ++i) add(t, i + 1, "fila " + std::to_string(i));
        ASSERT_TRUE(tx.commit().ok());
        ASSERT_TRUE(c.exec("PRAGMA wal_checkpoint(TRUNCATE)").ok());
    }
    fs::resize_file(db, fs::file_size(db) / 2);
    {
        Connection c(db);
        Table t(c, def);
        bool reported = !c.openStatus().ok();
        Status st = t.open();
        reported = reported || st.code == kKeyFileMustBeRebuilt;
        Record r = rec();
        t.setOrder(kKeyNombre);
        for (;;) {
            st = t.next(r);
            if (!st.ok()) break;
        }
        reported = reported || st.code == kKeyFileMustBeRebuilt;
        EXPECT_TRUE(reported || !c.integrityCheck().ok());
        EXPECT_FALSE(c.rebuild().ok());
    }
}

TEST_F(Storage, RebuildRepairsDamagedKeys) {
    {
        Connection c(db);
        Table t(c, def);
        for (int i = 0; i < 50; ++i) add(t, i + 1, "n" + std::to_string(i));
        // Damage the name key: its entries no longer follow its definition.
        ASSERT_TRUE(c.exec("PRAGMA writable_schema=ON").ok());
        ASSERT_TRUE(
            c.exec("UPDATE sqlite_master SET sql=replace(sql,',tv_row)',' DESC,tv_row)') WHERE name='tv_Prueba_2'")
                .ok());
        ASSERT_TRUE(c.exec("PRAGMA writable_schema=OFF").ok());
    }
    Connection c(db);
    ASSERT_TRUE(c.openStatus().ok());
    Table t(c, def);  // a handle from before the rebuild keeps working
    EXPECT_EQ(c.integrityCheck().code, kKeyFileMustBeRebuilt);
    EXPECT_TRUE(c.rebuild().ok());
    EXPECT_TRUE(c.integrityCheck().ok());
    Record r = rec(0, "n7");
    ASSERT_TRUE(t.readByKey(kKeyNombre, r).ok());
    EXPECT_EQ(r.raw(kNoArt), 8);
}

// ---------------------------------------------------------------------------
// Files, permissions and stations without write access.

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The database holds the password hashes: never readable by everyone,
// whatever the umask; its journals take the same permissions.
TEST_F(Storage, NewDatabaseAndItsJournalsAreForOwnerAndGroupOnly) {
    const mode_t old = ::umask(022);
    {
        Connection c(db);
        ASSERT_TRUE(c.openStatus().ok()) << c.openStatus().text;
        Table t(c, def);
        add(t, 1, "a");
        for (const char* ext : {"", "-wal", "-shm"}) EXPECT_EQ(modeOf(db.string() + ext), 0660u) << ext;
    }
    ::umask(old);
    // They stay after the last connection closed (a station without write
    // access reads through them), the log emptied.
    EXPECT_TRUE(fs::exists(db.string() + "-wal"));
    EXPECT_TRUE(fs::exists(db.string() + "-shm"));
    EXPECT_EQ(fs::file_size(db.string() + "-wal"), 0u);
}

// A table of a million rows must not go back to the kernel for every page.
TEST_F(Storage, EveryConnectionHasALargePageCache) {
    auto cacheKiB = [](Connection& c) {
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(sqliteHandle(c), "PRAGMA cache_size", -1, &s, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_step(s), SQLITE_ROW);
        long long v = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return v < 0 ? -v : v * 4;  // pages of 4 KiB
    };
    Connection c(db);
    EXPECT_GE(cacheKiB(c), 64 * 1024);
    ASSERT_TRUE(c.setOption("QUICKSCAN=on").ok());
    ASSERT_TRUE(c.setOption("QUICKSCAN=off").ok());
    EXPECT_GE(cacheKiB(c), 64 * 1024) << "the end of a quick scan keeps it";
}

// Runs `body` as another user (a station without the writer's rights);
// needs root to become that user.
bool canBecomeOthers() { return geteuid() == 0; }
template <class F>
pid_t spawnAs(uid_t uid, F body) {
    return spawn([uid, body] { return setgid(uid) == 0 && setuid(uid) == 0 ? body() : 10; });
}

// A station that may only read sees the live database: what another station
// writes while it reads, from a folder whose name holds "#", "%" and "?".
TEST_F(Storage, ReadOnlyStationReadsTheLiveDatabase) {
    if (!canBecomeOthers()) GTEST_SKIP() << "needs root to act as another user";
    const fs::path folder = dir.file("alm#1 100% ¿listo?");
    ASSERT_TRUE(fs::create_directory(folder));
    const fs::path live = folder / "talvor.db";
    {
        Connection c(live);
        ASSERT_TRUE(c.openStatus().ok()) << c.openStatus().text;
        Table t(c, def);
        add(t, 1, "guardado");
    }
    // Readable by everyone, writable by its owner only.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    for (const char* ext : {"", "-wal", "-shm"}) {
        if (fs::exists(live.string() + ext)) {
            ASSERT_EQ(chmod((live.string() + ext).c_str(), 0644), 0);
        }
    }

    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    pid_t pid = spawnAs(65534, [&] {
        Connection c(live);
        if (c.openStatus().code != kAccessDenied || !c.readOnly()) return 3;
        Table t(c, def);
        Record r = rec(1);
        if (!t.readByKey(kKeyNoArt, r).ok() || rtrim(r.text(kNombre)) != "guardado") return 4;
        char ch = 'r';
        if (write(toParent[1], &ch, 1) != 1 || read(toChild[0], &ch, 1) != 1) return 5;
        // The other station has changed it and added one meanwhile.
        r = rec(1);
        if (!t.readByKey(kKeyNoArt, r).ok()) return 6;
        if (rtrim(r.text(kNombre)) != "cambiado") return 7;
        int64_t n = 0;
        if (!t.count(n).ok() || n != 2) return 8;
        if (!c.integrityCheck().ok()) return 9;
        return 0;
    });
    close(toParent[1]);
    close(toChild[0]);
    char ch = 0;
    if (read(toParent[0], &ch, 1) != 1) {
        EXPECT_EQ(exitCode(pid), 0) << "the reader gave up before the change";
        close(toParent[0]);
        close(toChild[1]);
        chmod(dir.path().c_str(), 0700);
        return;
    }
    {
        Connection c(live);
        ASSERT_TRUE(c.openStatus().ok()) << c.openStatus().text;
        Table t(c, def);
        Record r = rec(1);
        ASSERT_TRUE(t.readByKey(kKeyNoArt, r).ok());
        r.setText(kNombre, "cambiado");
        ASSERT_TRUE(t.update(r).ok());
        add(t, 2, "nuevo");
        ASSERT_EQ(write(toChild[1], &ch, 1), 1);
        EXPECT_EQ(exitCode(pid), 0);
    }
    close(toParent[0]);
    close(toChild[1]);
    chmod(dir.path().c_str(), 0700);
}

// Without its journal files, a folder that may not be written cannot give
// the live database: said so, never read from a snapshot.
TEST_F(Storage, ReadOnlyStationWithoutJournalFilesSaysWhy) {
    if (!canBecomeOthers()) GTEST_SKIP() << "needs root to act as another user";
    storeOneWithoutJournals();
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(db.c_str(), 0644), 0);
    pid_t pid = spawnAs(65534, [&] {
        Connection c(db);
        if (c.openStatus().ok() || c.openStatus().code == kAccessDenied) return 3;
        if (c.openStatus().text.find("-wal") == std::string::npos) return 4;
        return c.isOpen() ? 5 : 0;
    });
    EXPECT_EQ(exitCode(pid), 0);
    chmod(dir.path().c_str(), 0700);
}

// A run without write access leaves journal files it made with the
// database's permissions of the time; once the database is writable, a
// later station writes anyway. A log with contents is never removed.
TEST_F(Storage, JournalsLeftByAReadOnlyRunDoNotKeepALaterStationFromWriting) {
    if (!canBecomeOthers()) GTEST_SKIP() << "needs root to act as another user";
    storeOneWithoutJournals();
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(db.c_str(), 0444), 0);
    pid_t reader = spawnAs(65534, [&] {
        Connection c(db);
        if (c.openStatus().code != kAccessDenied) return 3;
        Table t(c, def);
        Record r = rec(1);
        return t.readByKey(kKeyNoArt, r).ok() ? 0 : 4;
    });
    ASSERT_EQ(exitCode(reader), 0);
    struct stat st {};
    ASSERT_EQ(::stat((db.string() + "-wal").c_str(), &st), 0) << "the read-only run left its log";
    ASSERT_EQ(st.st_uid, 65534u);
    ASSERT_EQ(chmod(db.c_str(), 0666), 0);  // the database is writable now
    auto writer = [&] {
        Connection c(db);
        if (!c.openStatus().ok() || c.readOnly()) return 3;
        Table t(c, def);
        Record r = rec(2, "nuevo");
        if (!t.insert(r).ok()) return 4;
        return c.integrityCheck().ok() ? 0 : 5;
    };
    EXPECT_EQ(exitCode(spawnAs(65533, writer)), 0);

    // A log with contents that this station cannot write: left as it is,
    // and the database read (read-only) rather than anything lost.
    {
        Connection c(db);
        Table t(c, def);
        add(t, 3, "en el registro");
        // A copy of the log while it holds frames.
        ASSERT_GT(fs::file_size(db.string() + "-wal"), 0u);
        fs::copy_file(db.string() + "-wal", dir.file("copia-wal"));
    }
    fs::remove(db.string() + "-wal");
    fs::rename(dir.file("copia-wal"), db.string() + "-wal");
    ASSERT_EQ(chmod((db.string() + "-wal").c_str(), 0444), 0);
    const auto size = fs::file_size(db.string() + "-wal");
    pid_t other = spawnAs(65533, [&] {
        Connection c(db);
        if (c.openStatus().code != kAccessDenied) return 3;
        Table t(c, def);
        Record r = rec(3);
        return t.readByKey(kKeyNoArt, r).ok() ? 0 : 4;
    });
    EXPECT_EQ(exitCode(other), 0);
    EXPECT_EQ(fs::file_size(db.string() + "-wal"), size);
    chmod(dir.path().c_str(), 0700);
}

// ---------------------------------------------------------------------------
// The storage's texts go into Spanish messages as their %ErrorText: the
// driver's classic texts the messages quote stay as they are ("Access
// Denied", "Key File Must Be Rebuilt", ...); every other text is the
// program's own, in Spanish, SQLite's words kept aside as the detail.
TEST_F(Storage, ItsOwnTextsAreSpanish) {
    const std::vector<std::string> quoted = {"File Not Found",
                                             "Access Denied",
                                             "Record Not Available",
                                             "Creates Duplicate Key",
                                             "Key File Must Be Rebuilt",
                                             "Unsupported File Driver Function",
                                             "Record Changed By Another Station"};
    const std::vector<std::string> english = {"the ",   " is ",       "not ",        "database", "disk",
                                              "busy",   "pending",    "reservation", "rolled",   "transaction",
                                              "unable", "i/o",        "datatype",    "mismatch", "no such",
                                              "closed", "constraint", "failed",      "attempt"};
    auto spanish = [&](Status st) {
        std::string t = st.text;
        for (const std::string& q : quoted)
            for (auto at = t.find(q); at != std::string::npos; at = t.find(q)) t.erase(at, q.size());
        std::string lower = t;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
        for (const std::string& w : english)
            if (lower.find(w) != std::string::npos)
                return ::testing::AssertionFailure() << "\"" << st.text << "\" says \"" << w << "\"";
        if (st.text.empty()) return ::testing::AssertionFailure() << "no text";
        return ::testing::AssertionSuccess();
    };
    Connection c(db);
    Table t(c, def);
    add(t, 1, "uno");
    {
        SCOPED_TRACE("another station holds the write lock");
        Connection other(db);
        Transaction held(other);
        ASSERT_TRUE(held.ok());
        Transaction tx(c, std::chrono::milliseconds(0));
        EXPECT_EQ(tx.status().code, kLockTimeout);
        EXPECT_TRUE(spanish(tx.status()));
    }
    {
        SCOPED_TRACE("a number reserved twice");
        Record r = rec(0, "reservado");
        ASSERT_TRUE(t.reserve(r).ok());
        const Status again = t.reserve(r);
        EXPECT_FALSE(again.ok());
        EXPECT_TRUE(spanish(again));
        ASSERT_TRUE(t.cancelReservation().ok());
    }
    {
        SCOPED_TRACE("SQLite's own refusal");
        const Status st = c.exec("INSERT INTO Prueba(tv_row) VALUES('x')");
        EXPECT_EQ(st.code, kFileSystemError);
        EXPECT_TRUE(spanish(st));
        EXPECT_FALSE(st.detail.empty()) << "SQLite's words are kept for the log";
    }
    {
        SCOPED_TRACE("a rule's refusal in its own words");
        ASSERT_TRUE(c.exec("CREATE TRIGGER regla BEFORE DELETE ON Prueba BEGIN SELECT RAISE(ABORT, "
                           "'no se borra'); END")
                        .ok());
        Record r = rec(1);
        ASSERT_TRUE(t.readByKey(kKeyNoArt, r).ok());
        const Status st = t.deleteCurrent();
        EXPECT_EQ(st.text, "no se borra");
        ASSERT_TRUE(c.exec("DROP TRIGGER regla").ok());
    }
    {
        SCOPED_TRACE("a commit with nothing begun, a connection that is not open");
        Transaction tx(c);
        ASSERT_TRUE(tx.commit().ok());
        EXPECT_TRUE(spanish(tx.commit()));
        Connection nowhere(dir.file("no-existe") / "talvor.db");
        EXPECT_FALSE(nowhere.openStatus().ok());
        EXPECT_TRUE(spanish(nowhere.exec("SELECT 1")));
    }
    {
        SCOPED_TRACE("every SQLite result and system error the storage can meet");
        for (int rc = 1; rc <= 26; ++rc) EXPECT_TRUE(spanish(detail::statusFor(rc, "some english words"))) << rc;
        for (int err : {EACCES, ENOSPC, EROFS, ENOENT, EIO, ESTALE})
            EXPECT_TRUE(spanish(Status::make(kFileSystemError, detail::systemWords(err)))) << err;
    }
}

// ---------------------------------------------------------------------------
// A full disk is said as such: in a single write, a reservation, a unit of
// work (its later writes and its commit) and stream mode alike.
TEST_F(Storage, FullDiskIsReportedAsSuch) {
    Connection c(db);
    Table t(c, def);
    add(t, 0, "antes");
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(sqliteHandle(c), "PRAGMA page_count", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    const int pages = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    auto full = [&] { ASSERT_TRUE(c.exec("PRAGMA max_page_count=" + std::to_string(pages + 1)).ok()); };
    auto room = [&] { ASSERT_TRUE(c.exec("PRAGMA max_page_count=1000000").ok()); };
    auto big = [&] {
        Record r = rec(0, "relleno");
        r.setText(kNotas, std::string(200, 'x'));
        return r;
    };
    // Fills the database until a write fails; that failure.
    auto fill = [&] {
        for (int i = 0; i < 2000; ++i) {
            Record r = big();
            Status st = t.insert(r);
            if (!st.ok()) return st;
        }
        return Status{};
    };
    full();
    {
        SCOPED_TRACE("single write");
        Status st = fill();
        EXPECT_EQ(st.code, kDiskFull);
        EXPECT_NE(st.text.find("Disco lleno"), std::string::npos) << st.text;
    }
    {
        SCOPED_TRACE("reservation");
        Record r = big();
        Status st;
        for (int i = 0; i < 2000 && st.ok(); ++i) {
            st = t.reserve(r);
            if (st.ok()) st = t.completeReservation(r);
        }
        EXPECT_EQ(st.code, kDiskFull);
    }
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "unit of work");
        std::optional<Transaction> tx;
        if (stream)
            ASSERT_TRUE(c.beginStream().ok());
        else
            tx.emplace(c);
        Status st = fill();
        EXPECT_EQ(st.code, kDiskFull);
        Record small = rec(0, "despues");
        EXPECT_EQ(t.insert(small).code, kDiskFull);
        Status end = stream ? c.endStream() : tx->commit();
        EXPECT_EQ(end.code, kDiskFull) << end.text;
    }
    room();
    add(t, 0, "luego");
}
}  // namespace
}  // namespace tv::storage
