#pragma once
// The database file's driver: one SQLite handle, its statements, the wait
// for the write lock that lets other logical threads run, and what only a
// file has: the open with its fall-backs (a new database made whole, a
// read-only open through the journals), its journal, checkpoints, page
// cache, and the file's identity under a running program. Internal to the
// storage; the connection sees it as a Driver.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/storage/driver.h"

struct sqlite3;

namespace tv::storage::detail {

// The database file at `path` as a connection opens it (storage.h):
// created when missing (unless `mayCreate` is false or this process has it
// open), without write access read-only through its journals (`readOnly`
// true, `status` kAccessDenied), a damaged one kept open for a rebuild. Null
// when nothing could be opened; `status` says why.
std::unique_ptr<Driver> openFileDriver(const std::filesystem::path& path, bool mayCreate,
                                       std::chrono::milliseconds lockTimeout, Status& status, bool& readOnly);
// The same file read as it stands, never created, set up or written.
std::unique_ptr<Driver> openFileDriverReadOnly(const std::filesystem::path& path, std::chrono::milliseconds lockTimeout,
                                               Status& status);

class SqliteDriver final : public Driver {
public:
    // Opens `path` (read-only or for writing, never creating it); SQLite's
    // result in `rc`. Null when SQLite gave no handle; a handle it gave with a
    // failure is returned too (its words are wanted; close it).
    static std::unique_ptr<SqliteDriver> open(const std::filesystem::path& path, bool readOnly, int& rc);
    ~SqliteDriver() override;

    sqlite3* handle() const { return db_; }

    const Dialect& dialect() const override;
    std::unique_ptr<Statement> prepare(const std::string& sql, Status& failure) override;
    Status exec(const std::string& sql) override;
    Status begin(bool write, std::chrono::milliseconds timeout) override;
    Status commit() override;
    void rollback() override;
    bool inTransaction() const override;
    bool waitingForLock() const override { return waitingForLock_; }
    Status integrityCheck() override;
    Status reindex() override;
    void setScanMode(bool on) override;
    Status checkUnderLock() override;
    bool reopenAfterRefusal() override;
    void release(bool idle, bool keepStream) override;
    void setLockTimeout(std::chrono::milliseconds t) override { busyLimit_ = t; }
    Status repair() override;
    bool setUpAgain(Status& status, bool mustWriteNow) override;

    // --- the file's own ---
    int run(const char* sql);
    // SQLite's result as a status: a full disk named also where SQLite only
    // saw an I/O error.
    Status statusOf(int rc) const;
    // The usual page cache, WAL journal kept between runs, synchronous
    // writes, the side table of numbers (only the cache when read-only).
    int setUp(bool readOnly);
    // setUp(), tried again while another station sets up the same new
    // database, up to the lock time-out.
    int setUpWaiting();
    // Whether a write may begin now (a busy database counts as writable).
    bool canWriteNow();
    // What the log holds written into the file, wherever it is now.
    void checkpoint();
    // The file was overwritten by another program: its log is never
    // written into it again.
    void neverCheckpoint(bool alsoNow);
    // Between pieces of work: no unit, statement or wait for the lock in
    // progress, so the handle may be used from the main loop.
    bool idle() const;
    // The watch's round (log_watch.h): for every handle of this thread whose
    // log is no longer at its path, what that log holds is written into the
    // file, once no handle of this thread on that file is at work, and the
    // program is told.
    static void saveRemovedLogs();

private:
    friend std::unique_ptr<Driver> openFileDriver(const std::filesystem::path&, bool, std::chrono::milliseconds,
                                                  Status&, bool&);
    friend std::unique_ptr<Driver> openFileDriverReadOnly(const std::filesystem::path&, std::chrono::milliseconds,
                                                          Status&);
    explicit SqliteDriver(sqlite3* db, std::filesystem::path path);
    static int busyHandler(void* self, int count);

    // The identity of a file (0, 0: none).
    struct FileId {
        uint64_t dev = 0, ino = 0;
        bool operator==(const FileId&) const = default;
    };
    // LogGone: the file is the same, but its log (-wal) at the path is not
    // the one this handle writes (removed, moved away, or another put there).
    enum class FileState { Same, Missing, Replaced, Overwritten, LogGone };
    // Notes the files it opened, and counts itself among the process's
    // handles on them (forgetFile() when it closes).
    void noteFile();
    void forgetFile();
    FileState fileState();
    Status fileChanged(FileState s) const;
    // What its log holds written into the file, and the log emptied: true
    // when the file holds all of it. A unit must not be open.
    bool saveLog(Status* why = nullptr);
    // The same, at once or not at all (nothing here may wait).
    bool saveLogNow(Status* why = nullptr);
    // The unit refused for a log no longer at its path: rolled back, what
    // the log holds saved into the file, and the user told.
    Status refuseForLog();
    // Whether the database at `path` is without the log its stations work
    // with (removed or moved while they ran, or while what it held was not
    // yet in the file): said, before SQLite would make a new, empty one.
    static Status withoutItsLog(const std::filesystem::path& path);

    sqlite3* db_ = nullptr;
    std::filesystem::path path_;
    std::chrono::steady_clock::time_point busySince_{};
    std::chrono::milliseconds busyLimit_{5000};
    bool waitingForLock_ = false;
    bool readOnly_ = false;
    FileId dbId_, walId_, shmId_;             // the files this handle opened
    uint64_t dbSize_ = 0;                     // the largest size seen of its database file
    FileState refusedFor_ = FileState::Same;  // why the last unit was refused (reopenAfterRefusal())
    // What the watch did with its log, found no longer at its path: saved
    // into the file, or tried so often.
    struct RemovedLog {
        bool saved = false;
        int tries = 0;
    } removedLog_;
    bool overwritten_ = false;  // overwritten in place: nothing more is written to it
};

// A moment's wait for a busy database: a logical thread lets the others
// run, the main stack sleeps briefly.
void waitForLock(bool* waitingFlag = nullptr);

}  // namespace tv::storage::detail
