// The database's log (talvor.db-wal) removed or moved away under running
// stations: no unit is reported stored that only that log would hold, what
// it held is brought into the file, and a station that finds the database
// without its log says so instead of blaming the disk. A station that sits
// idle brings what the removed log holds into the file by itself, between
// units of work.
#include <gtest/gtest.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "platform/storage/detail/log_watch.h"
#include "platform/storage/testing/sqlite_handle.h"
#include "platform/threads/logical_thread.h"
#include "tests/platform/storage/storage_fixture.h"
#include "tests/support/child_process.h"

namespace tv::storage {
namespace {

struct LogWatch : Storage {
    const fs::path wal = db.string() + "-wal", shm = db.string() + "-shm", aside = dir.file("aparte-wal");

    // The names stored in the database, read by a station opened afresh
    // after checking the file whole.
    std::multiset<std::string> names() {
        Connection c(db);
        std::multiset<std::string> out;
        EXPECT_TRUE(c.openStatus().ok()) << c.openStatus().text;
        EXPECT_TRUE(c.integrityCheck().ok());
        Table t(c, def);
        Record r(def->layout);
        t.setOrder(Table::kRecordOrder);
        while (t.next(r).ok()) out.emplace(rtrim(r.text(kNombre)));
        return out;
    }
    static std::multiset<std::string> numbered(const std::string& what, int n) {
        std::multiset<std::string> out;
        for (int i = 1; i <= n; ++i) out.insert(what + " " + std::to_string(i));
        return out;
    }
    static bool says(const Status& st, const char* words) { return st.text.find(words) != std::string::npos; }
    static std::vector<std::string> lines(const fs::path& p) {
        std::ifstream in(p);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // The names the database file itself holds, read as it stands on the
    // disk (nothing of its log), while stations have it open.
    std::multiset<std::string> inTheFile() const {
        std::multiset<std::string> out;
        sqlite3* h = nullptr;
        const std::string uri = "file:" + db.string() + "?immutable=1";
        if (sqlite3_open_v2(uri.c_str(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
            registerCollation(h);
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(h, "SELECT Nombre FROM Prueba", -1, &s, nullptr) == SQLITE_OK)
                while (sqlite3_step(s) == SQLITE_ROW)
                    out.emplace(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
            sqlite3_finalize(s);
        }
        sqlite3_close(h);
        return out;
    }
};

// What the watch told the program, in this process.
std::vector<std::string>& told() {
    static std::vector<std::string> t;
    return t;
}
void noteTold(const Status& st) { told().push_back(std::to_string(st.code) + " " + st.text); }

// One byte through a pipe, each way: the station and the test take turns.
struct Turns {
    int toChild[2] = {-1, -1}, toParent[2] = {-1, -1};
    Turns() {
        EXPECT_EQ(::pipe(toChild), 0);
        EXPECT_EQ(::pipe(toParent), 0);
    }
    ~Turns() {
        for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) ::close(fd);
    }
    static bool pass(int fd) {
        char b = 1;
        return ::write(fd, &b, 1) == 1;
    }
    static bool await(int fd) {
        char b = 0;
        return ::read(fd, &b, 1) == 1;
    }
};

// A station stores five records; the log is removed (or moved away); the
// station is then either killed at once, or first tries five more and is
// killed after. A station started meanwhile refuses the database and says
// why; after the kill nothing reported stored is missing, and what the
// removed log held is in the file (or, killed at once, the next start
// says the log is missing, and putting it back brings everything).
TEST_F(LogWatch, ALogRemovedUnderAStationThenKilledLosesNothingReportedStored) {
    for (const bool triesMore : {true, false}) {
        SCOPED_TRACE(triesMore ? "tries five more" : "killed at once");
        for (const fs::path& p : {db, wal, shm, aside, dir.file("guardados"), dir.file("dicho")}) fs::remove(p);
        Turns turns;
        const pid_t station = test::spawn([&] {
            Connection c(db);
            Table t(c, def);
            for (const std::string& n : numbered("antes", 5)) add(t, 0, n);
            Turns::pass(turns.toParent[1]);
            if (!Turns::await(turns.toChild[0])) return 3;
            {
                std::ofstream told(dir.file("guardados")), said(dir.file("dicho"));
                for (const std::string& n : numbered("despues", 5)) {
                    Record r = rec(0, n);
                    const Status st = t.insert(r);
                    if (st.ok())
                        told << n << std::endl;
                    else
                        said << st.code << " " << st.text << std::endl;
                }
                int64_t count = 0;
                if (!t.count(count).ok() || count != 5) said << "leyó " << count << std::endl;
            }
            Turns::pass(turns.toParent[1]);
            Turns::await(turns.toChild[0]);  // until killed
            return 0;
        });
        ASSERT_TRUE(Turns::await(turns.toParent[0]));
        if (triesMore) {
            ASSERT_EQ(::unlink(wal.c_str()), 0);
            ASSERT_TRUE(Turns::pass(turns.toChild[1]));
            ASSERT_TRUE(Turns::await(turns.toParent[0]));
        } else {
            ASSERT_EQ(::rename(wal.c_str(), aside.c_str()), 0);
        }
        {
            // Another station started now.
            Connection other(db);
            EXPECT_EQ(other.openStatus().code, kFileSystemError);
            EXPECT_TRUE(says(other.openStatus(), "está sin su registro de cambios")) << other.openStatus().text;
            EXPECT_FALSE(says(other.openStatus(), "disco")) << other.openStatus().text;
        }
        EXPECT_FALSE(fs::exists(wal)) << "a new, empty log was made beside the database";
        test::killChild(station);
        EXPECT_EQ(test::exitCode(station), 100 + SIGKILL);

        if (triesMore) {
            EXPECT_TRUE(lines(dir.file("guardados")).empty()) << "reported stored into the removed log";
            const std::vector<std::string> said = lines(dir.file("dicho"));
            ASSERT_EQ(said.size(), 5u);
            for (const std::string& s : said) {
                EXPECT_EQ(s.rfind(std::to_string(kFileReplaced) + " ", 0), 0u) << s;
                EXPECT_NE(s.find("registro de cambios"), std::string::npos) << s;
                EXPECT_NE(s.find("ya está en el archivo de datos"), std::string::npos) << s;
            }
            EXPECT_EQ(names(), numbered("antes", 5));
        } else {
            // Nobody has it open now, and the log held what the file lacks.
            {
                Connection next(db);
                EXPECT_EQ(next.openStatus().code, kFileSystemError);
                EXPECT_TRUE(says(next.openStatus(), "está sin su registro de cambios")) << next.openStatus().text;
                EXPECT_TRUE(says(next.openStatus(), "talvor.db-shm")) << next.openStatus().text;
            }
            EXPECT_FALSE(fs::exists(wal));
            ASSERT_EQ(::rename(aside.c_str(), wal.c_str()), 0);
            EXPECT_EQ(names(), numbered("antes", 5));
        }
    }
}

// Inside one running program: a unit after the log was moved away is
// refused and says so (reads go on), a new window's connection says the
// database is without its log, and once the log is back in its place the
// station stores again, keeping everything.
TEST_F(LogWatch, ALogMovedAwayAndBackInsideTheRunningProgram) {
    {
        Connection c(db);
        Table t(c, def);
        for (const std::string& n : numbered("antes", 3)) add(t, 0, n);
        ASSERT_EQ(::rename(wal.c_str(), aside.c_str()), 0);
        Record r = rec(0, "sin registro");
        Status st = t.insert(r);
        EXPECT_EQ(st.code, kFileReplaced);
        EXPECT_TRUE(says(st, "registro de cambios")) << st.text;
        EXPECT_TRUE(says(st, "ya está en el archivo de datos")) << st.text;
        {
            Transaction tx(c);
            EXPECT_EQ(tx.status().code, kFileReplaced);
        }
        int64_t n = 0;
        ASSERT_TRUE(t.count(n).ok());
        EXPECT_EQ(n, 3);
        {
            Connection window(db);
            EXPECT_EQ(window.openStatus().code, kFileReplaced);
            EXPECT_TRUE(says(window.openStatus(), "está sin su registro de cambios")) << window.openStatus().text;
        }
        EXPECT_FALSE(fs::exists(wal));

        ASSERT_EQ(::rename(aside.c_str(), wal.c_str()), 0);
        add(t, 0, "de vuelta");
        Connection window(db);
        ASSERT_TRUE(window.openStatus().ok()) << window.openStatus().text;
        Table w(window, def);
        add(w, 0, "otra ventana");
    }
    std::multiset<std::string> expected = numbered("antes", 3);
    expected.insert({"de vuelta", "otra ventana"});
    EXPECT_EQ(names(), expected);
}

// A station stores five records and sits idle in its main loop, saving
// nothing more; the log is removed (or moved away). Without any save the
// station brings what the log held into the file and says so, so killed
// afterwards it loses nothing: the next start opens the database whole.
TEST_F(LogWatch, AStationSittingIdleSavesWhatARemovedLogHeldBeforeItIsKilled) {
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved away" : "removed");
        for (const fs::path& p : {db, wal, shm, aside, dir.file("dicho")}) fs::remove(p);
        static fs::path saidTo;
        saidTo = dir.file("dicho");
        Turns turns;
        const pid_t station = test::spawn([&] {
            Connection c(db);
            Table t(c, def);
            for (const std::string& n : numbered("antes", 5)) add(t, 0, n);
            setDatabaseNotice([](const Status& st) { std::ofstream(saidTo, std::ios::app) << st.text << std::endl; });
            Turns::pass(turns.toParent[1]);
            for (;;) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            return 0;
        });
        ASSERT_TRUE(Turns::await(turns.toParent[0]));
        EXPECT_TRUE(inTheFile().empty()) << "the records are only in the log until it is removed";

        // Woken by every write in the folder, until the file holds the
        // records and the station has said so.
        const int writes = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(writes, 0);
        ASSERT_GE(::inotify_add_watch(writes, dir.path().c_str(), IN_MODIFY | IN_CLOSE_WRITE), 0);
        ASSERT_EQ(moved ? ::rename(wal.c_str(), aside.c_str()) : ::unlink(wal.c_str()), 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::multiset<std::string> held;
        while ((held = inTheFile()) != numbered("antes", 5) || lines(saidTo).empty()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{writes, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) > 0) {
                char events[4096];
                while (::read(writes, events, sizeof events) > 0) {}
            }
        }
        ::close(writes);
        EXPECT_EQ(held, numbered("antes", 5)) << "the idle station left them in the removed log";

        test::killChild(station);
        EXPECT_EQ(test::exitCode(station), 100 + SIGKILL);
        const std::vector<std::string> said = lines(saidTo);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_TRUE(said[0].find("registro de cambios") != std::string::npos) << said[0];
        EXPECT_TRUE(said[0].find("ya está en el archivo de datos") != std::string::npos) << said[0];
        EXPECT_FALSE(fs::exists(wal));
        EXPECT_EQ(names(), numbered("antes", 5));
    }
}

// The watch never works on a file while this process is at work on it: a
// unit open on the same connection, on another connection, or on a logical
// thread that keeps the turn and lets the main loop repaint meanwhile. Once
// the unit is over, the next round saves what the log holds and says so,
// and the station saves nothing more.
TEST_F(LogWatch, NothingIsSavedFromARemovedLogWhileAUnitIsOpen) {
    using During = std::function<void(Connection & a, Connection & b, const std::function<void()>& removeAndWatch)>;
    const struct {
        const char* what;
        During during;
    } cases[] = {
        {"its own unit",
         [](Connection& a, Connection&, const std::function<void()>& removeAndWatch) {
             Transaction tx(a);
             ASSERT_TRUE(tx.ok());
             removeAndWatch();
         }},
        {"another connection's unit",
         [](Connection&, Connection& b, const std::function<void()>& removeAndWatch) {
             Transaction tx(b);
             ASSERT_TRUE(tx.ok());
             removeAndWatch();
         }},
        {"a unit keeping the turn while it repaints",
         [](Connection&, Connection& b, const std::function<void()>& removeAndWatch) {
             const threads::ThreadNo t = threads::start(
                 [&] {
                     threads::KeepTurn keep;
                     Transaction tx(b);
                     EXPECT_TRUE(tx.ok());
                     threads::runOnMainStack(removeAndWatch);
                 },
                 0);
             EXPECT_TRUE(threads::runUntil([t] { return !threads::isAlive(t); }, std::chrono::seconds(30)));
         }},
    };
    setDatabaseNotice(&noteTold);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const fs::path& p : {db, wal, shm}) fs::remove(p);
        told().clear();
        {
            Connection a(db), b(db);
            Table t(a, def);
            for (const std::string& n : numbered("antes", 3)) add(t, 0, n);
            std::multiset<std::string> heldDuring{"-"};
            size_t toldDuring = 99;
            c.during(a, b, [&] {
                ASSERT_EQ(::unlink(wal.c_str()), 0);
                detail::watchLogsOnce();
                heldDuring = inTheFile();
                toldDuring = told().size();
            });
            EXPECT_TRUE(heldDuring.empty()) << "saved while a unit was open";
            EXPECT_EQ(toldDuring, 0u);

            detail::watchLogsOnce();
            EXPECT_EQ(inTheFile(), numbered("antes", 3));
            ASSERT_EQ(told().size(), 1u);
            EXPECT_TRUE(told()[0].find("ya está en el archivo de datos") != std::string::npos) << told()[0];
            detail::watchLogsOnce();
            EXPECT_EQ(told().size(), 1u) << "told once";
            Record r = rec(0, "sin registro");
            EXPECT_EQ(t.insert(r).code, kFileReplaced);
        }
        EXPECT_EQ(names(), numbered("antes", 3));
    }
    setDatabaseNotice(nullptr);
}

}  // namespace
}  // namespace tv::storage
