// The database file under a running program: made whole before anyone may
// open it, opened with its fall-backs, and checked at every unit of work to
// be still the one at its path.
#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "platform/storage/detail/log_watch.h"
#include "platform/storage/detail/sql_util.h"
#include "platform/storage/detail/sqlite_dialect.h"
#include "platform/storage/detail/sqlite_driver.h"
#include "platform/storage/detail/store.h"
#include "platform/storage/owners.h"
#include "platform/storage/storage.h"
#include "platform/threads/logical_thread.h"

namespace tv::storage {

namespace fs = std::filesystem;

namespace detail {

namespace {

bool present(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

bool canWrite(const fs::path& p) { return ::access(p.c_str(), W_OK) == 0; }

fs::path folderOf(const fs::path& p) {
    fs::path f = p.parent_path();
    return f.empty() ? fs::path(".") : f;
}

// Connections of this process by database, so that nothing below is done
// to files this process has open (closing a descriptor of a file drops the
// process's locks on it). Never destroyed: a connection closed at the
// process's end still counts itself out.
std::mutex openLock;
std::map<std::string, int>& openCounts() {
    static auto* m = new std::map<std::string, int>;
    return *m;
}
std::string openKey(const fs::path& p) {
    std::error_code ec;
    fs::path a = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return a.string();
}

// SQLite's lock bytes on the database and its dead-man byte in the -shm.
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kShmDeadMan = 128;

// Whether another process holds a lock SQLite takes on `file` at
// [start, start+len): every open connection keeps a shared lock on the
// database (WAL mode) and on the -shm's dead-man byte. A file that cannot be
// asked counts as held.
bool lockHeld(const fs::path& file, off_t start, off_t len) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno != ENOENT;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    bool held = ::fcntl(fd, F_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

// Journal files this station cannot write make SQLite open the database
// read-only even when the database itself is writable. A run without write
// access leaves them so (it creates them with the database's permissions of
// the time and cannot remove them). When nobody has the database open, the
// -shm is only an index that SQLite rebuilds and an empty log holds
// nothing, so both may go; a log with contents is never touched.
void clearUnwritableJournals(const fs::path& db) {
    const fs::path wal = db.string() + "-wal", shm = db.string() + "-shm";
    std::error_code ec;
    const bool walStuck = fs::exists(wal, ec) && !canWrite(wal);
    const bool shmStuck = fs::exists(shm, ec) && !canWrite(shm);
    if (!walStuck && !shmStuck) return;
    if (walStuck && fs::file_size(wal, ec) != 0) return;
    {
        std::lock_guard<std::mutex> g(openLock);
        auto it = openCounts().find(openKey(db));
        if (it != openCounts().end() && it->second > 0) return;
    }
    if (lockHeld(db, kPendingByte, 512) || lockHeld(shm, kShmDeadMan, 1)) return;
    // The log first: an index left without its log is rebuilt, never trusted.
    if (walStuck && ::unlink(wal.c_str()) != 0) return;
    ::unlink(shm.c_str());
}

// Connections of this process to the file at `path`: nothing is done to
// the files of a database this process has open (closing a descriptor of a
// file drops the process's locks on it), and one removed under it is not
// made again.
void noteFileInUse(const fs::path& path, bool inUse) {
    std::lock_guard<std::mutex> g(openLock);
    if (inUse) {
        ++openCounts()[openKey(path)];
        return;
    }
    auto it = openCounts().find(openKey(path));
    if (it != openCounts().end() && --it->second <= 0) openCounts().erase(it);
}

// The file handles of this process, with the OS thread each belongs to
// (SQLite's handles are used by one thread only). Guarded by openLock.
std::vector<std::pair<SqliteDriver*, std::thread::id>>& liveHandles() {
    static std::vector<std::pair<SqliteDriver*, std::thread::id>> v;
    return v;
}

// What the database's index (-shm) says of its log: how many frames the
// log holds, how many of them are already in the database file, and the
// page size. Read as SQLite reads it: its two copies of the header must
// agree (a writer may be changing it).
struct LogIndex {
    bool known = false;
    uint32_t frames = 0, saved = 0, pageSize = 0;
};

LogIndex readLogIndex(const fs::path& shm) {
    LogIndex out;
    const int fd = ::open(shm.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    constexpr size_t kHeader = 48, kSavedAt = 96;
    unsigned char b[kSavedAt + 4];
    for (int attempt = 0; attempt < 5 && !out.known; ++attempt) {
        if (::pread(fd, b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) break;
        if (std::memcmp(b, b + kHeader, kHeader) != 0) continue;
        uint32_t version = 0;
        uint16_t page = 0;
        std::memcpy(&version, b, 4);
        if (version != 3007000 || b[12] == 0) break;  // not an index SQLite set up
        std::memcpy(&page, b + 14, 2);
        std::memcpy(&out.frames, b + 16, 4);
        std::memcpy(&out.saved, b + kSavedAt, 4);
        out.pageSize = (page & 0xfe00u) + ((page & 1u) << 16);
        out.known = true;
    }
    ::close(fd);
    return out;
}

}  // namespace

}  // namespace detail

int putInPlace(const fs::path& made, const fs::path& path) {
    if (::link(made.c_str(), path.c_str()) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    // A file system without hard links.
    if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (detail::present(path)) return EEXIST;
    return ::rename(made.c_str(), path.c_str()) == 0 ? 0 : errno;
}

namespace detail {

int createDatabase(const fs::path& path) {
    const std::string base = path.string();
    // A log or index left by a database no longer there would be read as
    // the new one's (the stations that still have it keep theirs open).
    for (const char* journal : {"-wal", "-shm"})
        if (!present(path)) ::unlink((base + journal).c_str());
    std::random_device rd;
    const fs::path made = base + ".nuevo-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
    int fd = ::open(made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    if (fd < 0) return errno;
    // Whatever the umask: it holds the password hashes, and the stations of
    // a workgroup share it. SQLite gives its -wal and -shm the same.
    int err = ::fchmod(fd, 0660) == 0 ? 0 : errno;
    ::close(fd);
    if (err == 0) {
        int rc = SQLITE_OK;
        std::unique_ptr<SqliteDriver> db = SqliteDriver::open(made, false, rc);
        if (rc == SQLITE_OK) rc = db->run(kNumbersTable);
        if (rc != SQLITE_OK) err = (rc & 0xff) == SQLITE_FULL ? ENOSPC : EIO;
    }
    if (err == 0) {
        err = putInPlace(made, path);
        if (err == EEXIST) err = 0;  // another station was first: its database is used
    }
    ::unlink(made.c_str());
    ::unlink((made.string() + "-journal").c_str());
    return err;
}

namespace {

bool idOf(const std::string& p, uint64_t& dev, uint64_t& ino, uint64_t* size = nullptr) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return false;
    dev = static_cast<uint64_t>(st.st_dev);
    ino = static_cast<uint64_t>(st.st_ino);
    if (size != nullptr) *size = static_cast<uint64_t>(st.st_size);
    return true;
}

Status missingFile(const fs::path& path) {
    return Status::make(kFileReplaced, "El archivo de datos " + path.string() +
                                           " ya no está en su carpeta (se borró o se movió mientras el programa "
                                           "trabajaba): no se guardó nada. Vuelva a ponerlo en su lugar para "
                                           "seguir guardando");
}

std::string logName(const fs::path& path) { return path.filename().string() + "-wal"; }

// The database's log no longer at its path, found by a unit it refused
// (`refused`) or by the watch: what the log held is in the file (`saved`),
// or still only in the log.
Status logGoneText(const fs::path& path, bool refused, bool saved, const Status& why) {
    std::string t = "El registro de cambios de la base de datos " + path.string() + " (" + logName(path) +
                    ") se borró o se movió mientras el programa trabajaba";
    if (saved)
        return Status::make(kFileReplaced, t +
                                               (refused ? ": esto no se guardó, y no se guardará nada mientras "
                                                          "falte. Lo guardado antes ya está en el archivo de datos"
                                                        : ": no se guardará nada mientras falte. Lo guardado hasta "
                                                          "ahora ya está en el archivo de datos") +
                                               ". Si movió el registro, vuelva a ponerlo en su lugar; si no, "
                                               "cierre el programa en todas las estaciones y vuelva a abrirlo");
    const std::string reason = why.text.empty() ? std::string(errorText(why.code)) : why.text;
    if (refused)
        return Status::make(kFileReplaced, t +
                                               ": esto no se guardó. Lo guardado antes está solo en ese registro "
                                               "y no se pudo pasar al archivo de datos (" +
                                               reason + "): no cierre el programa y vuelva a intentarlo");
    return Status::make(kFileReplaced, t +
                                           ", y no se guardará nada mientras falte. Lo guardado hasta ahora está "
                                           "solo en ese registro y todavía no se pudo pasar al archivo de datos (" +
                                           reason + "): no cierre el programa; se sigue intentando");
}

// A station that finds the database without the log its stations work
// with (`live`: some still have it open; this process, when `here`).
Status withoutLogText(const fs::path& path, bool live, bool here) {
    const std::string log = logName(path), index = path.filename().string() + "-shm";
    std::string t = "La base de datos " + path.string() + " está sin su registro de cambios (" + log + ")";
    if (live)
        t += ": se borró o se movió mientras el programa trabajaba con ella. Si lo movió, vuelva a ponerlo en su "
             "lugar; si no, cierre el programa en todas las estaciones y vuelva a abrirlo";
    else
        t += ", que tenía lo último que se guardó: se borró o se movió. Si lo movió, vuelva a ponerlo en su "
             "lugar. Si ya no lo tiene, borre también " +
             index + " para abrir la base de datos sin lo que el registro guardaba";
    // Inside the running program it is said as a removed file is; a
    // station starting cannot open the database at all.
    return Status::make(here ? kFileReplaced : kFileSystemError, t);
}

// Reading without write access goes through the database's own -wal and
// -shm files, so it sees what the other stations write. A database whose
// journal files are missing cannot be read that way from a folder nobody
// here may write: that is said, never read from a snapshot that would go
// stale (or look damaged while another station checkpoints).
std::unique_ptr<SqliteDriver> openReadOnly(const fs::path& path, Status& status) {
    int rc = SQLITE_OK;
    std::unique_ptr<SqliteDriver> d = SqliteDriver::open(path, true, rc);
    if (rc == SQLITE_OK) rc = d->run("SELECT count(*) FROM sqlite_master");
    if (rc == SQLITE_OK || (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB) return d;
    Status st = d ? d->statusOf(rc) : statusFor(rc, nullptr);
    if (st.code == kAccessDenied || (rc & 0xff) == SQLITE_CANTOPEN)
        st = Status::make(kFileSystemError, "Access Denied: sin permiso de escritura en su carpeta, " +
                                                path.filename().string() +
                                                " se lee a través de sus archivos -wal y "
                                                "-shm, y faltan (los crea una estación con permiso de escritura)");
    status = st;
    return nullptr;
}

}  // namespace

// The open with its fall-backs: a missing database is created (owner and
// group only), unless `mayCreate` is false or this process has it open (it
// was removed under the running program); an empty file is refused; journal
// files this station cannot write but may remove are cleared first; without
// write access the live database is opened read-only; a damaged file is
// reported for rebuild().
std::unique_ptr<Driver> openFileDriver(const fs::path& path, bool mayCreate, std::chrono::milliseconds lockTimeout,
                                       Status& status, bool& readOnly) {
    readOnly = false;
    status = {};
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    const fs::path folder = folderOf(path);
    if (!exists) {
        bool openHere = false;
        {
            std::lock_guard<std::mutex> g(openLock);
            auto it = openCounts().find(openKey(path));
            openHere = it != openCounts().end() && it->second > 0;
        }
        if (!mayCreate || openHere) {
            status = missingFile(path);
            return nullptr;
        }
        if (!canWrite(folder)) {
            status = Status::make(kFileNotFound, "Access Denied");
            return nullptr;
        }
        if (int err = createDatabase(path); err != 0) {
            status = Status::make(kFileNotFound, systemWords(err));
            return nullptr;
        }
    } else if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == 0 && !ec) {
        status = Status::make(kEmptyFile, "El archivo de datos " + path.string() +
                                              " está vacío (0 bytes): no es una base de datos. Ponga en su "
                                              "lugar una copia buena, o bórrelo para empezar una base de datos "
                                              "nueva");
        return nullptr;
    } else {
        if (canWrite(path) && canWrite(folder)) clearUnwritableJournals(path);
        if (Status without = SqliteDriver::withoutItsLog(path); !without.ok()) {
            status = without;
            return nullptr;
        }
    }
    int rc = SQLITE_OK;
    if (canWrite(path)) {
        std::unique_ptr<SqliteDriver> d = SqliteDriver::open(path, false, rc);
        if (rc != SQLITE_OK) {
            Status st = d ? d->statusOf(rc) : statusFor(rc, nullptr);
            if (st.code == kFileSystemError && !exists) st = Status::make(kFileNotFound, st.text);
            status = st;
            return nullptr;
        }
        d->setLockTimeout(lockTimeout);
        d->noteFile();
        rc = d->setUpWaiting();
        if (rc == SQLITE_OK && d->canWriteNow()) {
            d->noteFile();
            return d;
        }
        Status st = rc == SQLITE_OK ? Status::make(kAccessDenied) : d->statusOf(rc);
        if ((rc & 0xff) == SQLITE_CANTOPEN) st = Status::make(kAccessDenied);  // its journals cannot be made here
        if (st.code != kAccessDenied) {
            status = st;  // kept open: rebuild() works on it
            return d;
        }
        // The file or its journals refused writing after all: read-only.
    }
    std::unique_ptr<SqliteDriver> d = openReadOnly(path, status);
    if (!d) return nullptr;
    d->setLockTimeout(lockTimeout);
    d->noteFile();
    d->readOnly_ = readOnly = true;
    rc = d->setUpWaiting();
    status = rc == SQLITE_OK ? Status::make(kAccessDenied) : d->statusOf(rc);
    return d;
}

std::unique_ptr<Driver> openFileDriverReadOnly(const fs::path& path, std::chrono::milliseconds lockTimeout,
                                               Status& status) {
    status = SqliteDriver::withoutItsLog(path);
    if (!status.ok()) return nullptr;
    std::unique_ptr<SqliteDriver> d = openReadOnly(path, status);
    if (!d) return nullptr;
    d->setLockTimeout(lockTimeout);
    d->noteFile();
    d->readOnly_ = true;
    const int rc = d->setUpWaiting();
    status = rc == SQLITE_OK ? Status::make(kAccessDenied) : d->statusOf(rc);
    return d;
}

Status SqliteDriver::withoutItsLog(const fs::path& path) {
    const std::string base = path.string();
    FileId db, log, index;
    uint64_t logSize = 0;
    if (!idOf(base, db.dev, db.ino)) return {};
    const bool logThere = idOf(base + "-wal", log.dev, log.ino, &logSize);
    const bool indexThere = idOf(base + "-shm", index.dev, index.ino);
    SqliteDriver* saver = nullptr;
    bool here = false;
    {
        std::lock_guard<std::mutex> g(openLock);
        bool known = false;
        for (const auto& [d, thread] : liveHandles()) {
            // An index this process has open is never opened again here:
            // closing that descriptor would drop the process's locks on it.
            if (d->dbId_ == db || (indexThere && d->shmId_ == index)) known = true;
            if (!(d->dbId_ == db) || d->walId_ == FileId{}) continue;
            if (logThere && d->walId_ == log) return {};
            here = true;
            if (!saver && thread == std::this_thread::get_id() && !d->readOnly_ && d->idle()) saver = d;
        }
        if (!here && known) return {};
    }
    if (here) {
        // This process still has the log open: what it holds goes into the
        // file now, while it can (without waiting: no other logical thread
        // runs meanwhile, so the handle stays).
        if (saver) saver->saveLogNow();
        return withoutLogText(path, true, true);
    }
    if (!indexThere) return {};
    const LogIndex ix = readLogIndex(base + "-shm");
    const bool live = lockHeld(base + "-shm", kShmDeadMan, 1);
    const bool unsaved = ix.known && ix.saved < ix.frames;
    constexpr uint64_t kLogHeader = 32, kFrameHeader = 24;
    const bool cut = logThere && ix.known && ix.frames > 0 &&
                     logSize < kLogHeader + uint64_t{ix.frames} * (kFrameHeader + ix.pageSize);
    if ((!logThere && live) || ((!logThere || cut) && unsaved)) return withoutLogText(path, live, false);
    return {};
}

void SqliteDriver::noteFile() {
    const std::string base = path_.string();
    {
        std::lock_guard<std::mutex> g(openLock);
        dbId_ = walId_ = shmId_ = {};
        dbSize_ = 0;
        idOf(base, dbId_.dev, dbId_.ino, &dbSize_);
        idOf(base + "-wal", walId_.dev, walId_.ino);
        idOf(base + "-shm", shmId_.dev, shmId_.ino);
        auto& live = liveHandles();
        if (std::none_of(live.begin(), live.end(), [this](const auto& h) { return h.first == this; }))
            live.emplace_back(this, std::this_thread::get_id());
    }
    noteWatchedHandle(true, false);
}

void SqliteDriver::forgetFile() {
    bool last = false;
    {
        std::lock_guard<std::mutex> g(openLock);
        auto& live = liveHandles();
        if (std::erase_if(live, [this](const auto& h) { return h.first == this; }) == 0) return;
        last = std::none_of(live.begin(), live.end(),
                            [](const auto& h) { return h.second == std::this_thread::get_id(); });
    }
    noteWatchedHandle(false, last);
}

SqliteDriver::FileState SqliteDriver::fileState() {
    if (dbId_ == FileId{}) return FileState::Same;
    FileId now;
    uint64_t size = 0;
    if (!idOf(path_.string(), now.dev, now.ino, &size)) return errno == ENOENT ? FileState::Missing : FileState::Same;
    if (!(now == dbId_)) return FileState::Replaced;
    // A database file only grows under this program (nothing vacuums it):
    // emptied or shorter, another program wrote over it.
    if (size == 0 || size < dbSize_) return FileState::Overwritten;
    dbSize_ = size;
    // Its log is part of it: what this handle writes into a log removed
    // from the folder is gone once the last station that has it open ends.
    if (!(walId_ == FileId{})) {
        FileId log;
        if (!idOf(path_.string() + "-wal", log.dev, log.ino) || !(log == walId_)) return FileState::LogGone;
    }
    return FileState::Same;
}

Status SqliteDriver::fileChanged(FileState s) const {
    const std::string name = path_.string();
    switch (s) {
    case FileState::Same: return {};
    case FileState::Missing: return missingFile(path_);
    case FileState::Replaced:
        return Status::make(kFileReplaced, "El archivo de datos " + name +
                                               " fue reemplazado por otro mientras el programa trabajaba: no se "
                                               "guardó nada. Desde ahora se trabaja con el archivo que está en su "
                                               "lugar");
    case FileState::Overwritten:
        return Status::make(kFileReplaced, "El archivo de datos " + name +
                                               " fue sobrescrito por otro programa mientras este trabajaba: no se "
                                               "guardó nada, y nada más se guardará en él. Cierre el programa y "
                                               "vuelva a abrirlo");
    case FileState::LogGone: return logGoneText(path_, true, true, {});
    }
    return {};
}

// What its log holds into the file, with the log emptied (its frames
// start again), so the file alone is the whole database. Readers of
// other stations may keep the log from being emptied: what counts is that
// every frame is in the file.
bool SqliteDriver::saveLog(Status* why) {
    int frames = -1, saved = -1;
    const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &frames, &saved);
    const bool whole = ((rc & 0xff) == SQLITE_OK || (rc & 0xff) == SQLITE_BUSY) && frames >= 0 && saved >= frames;
    if (!whole && why != nullptr) *why = statusOf(rc);
    return whole;
}

bool SqliteDriver::saveLogNow(Status* why) {
    const auto limit = busyLimit_;
    busyLimit_ = std::chrono::milliseconds(0);
    const bool whole = saveLog(why);
    busyLimit_ = limit;
    return whole;
}

Status SqliteDriver::refuseForLog() {
    rollback();
    Status why;
    const bool saved = saveLog(&why);
    return logGoneText(path_, true, saved, why);
}

namespace {
// A log that cannot be saved at once (another station reading from it, a
// failing disk) is tried again each round; the user hears of it after
// this many tries, and again once it is saved.
constexpr int kTellUnsavedAfter = 5;
}  // namespace

void SqliteDriver::saveRemovedLogs() {
    // Only between events of the main loop: never inside a logical thread,
    // nor while one that keeps the turn (it holds the write lock) repaints.
    if (threads::current() != 0 || threads::mainStackLentToAThread()) return;
    std::vector<SqliteDriver*> mine;
    {
        std::lock_guard<std::mutex> g(openLock);
        for (const auto& [d, thread] : liveHandles())
            if (thread == std::this_thread::get_id() && !d->readOnly_ && !d->overwritten_ && !(d->walId_ == FileId{}))
                mine.push_back(d);
    }
    // Nothing below yields, so the handles stay. One look at each log.
    std::set<std::pair<uint64_t, uint64_t>> seen;
    for (SqliteDriver* d : mine) {
        if (!seen.insert({d->walId_.dev, d->walId_.ino}).second) continue;
        std::vector<SqliteDriver*> sharing;
        for (SqliteDriver* o : mine)
            if (o->dbId_ == d->dbId_ && o->walId_ == d->walId_) sharing.push_back(o);
        const FileState state = d->fileState();
        if (state == FileState::Same)
            for (SqliteDriver* o : sharing) o->removedLog_ = {};  // back in its place
        if (state != FileState::LogGone || d->removedLog_.saved) continue;
        // A unit open on the file here, a statement running or a wait for
        // the lock: next round.
        const bool atRest = std::all_of(mine.begin(), mine.end(),
                                        [d](const SqliteDriver* o) { return !(o->dbId_ == d->dbId_) || o->idle(); });
        if (!atRest) continue;
        Status why;
        RemovedLog r{d->saveLogNow(&why), d->removedLog_.tries + 1};
        for (SqliteDriver* o : sharing) o->removedLog_ = r;
        if (r.saved || r.tries == kTellUnsavedAfter) tellOfDatabase(logGoneText(d->path_, false, r.saved, why));
    }
}

// Is the file at the path still the one this handle opened? If not, the
// unit is refused (and the connection, once it rolled back, leaves it).
Status SqliteDriver::checkUnderLock() {
    if (readOnly_) return {};
    const FileState s = overwritten_ ? FileState::Overwritten : fileState();
    if (s == FileState::Same) return {};
    if (s == FileState::LogGone) {
        refusedFor_ = s;
        return refuseForLog();
    }
    if (s != FileState::Missing && !overwritten_) {
        // The log and index at the path are this file's, not the one now
        // there: out of its way before anyone opens it (the stations still on
        // this file keep theirs open; the lock held keeps two stations from
        // doing this at once).
        const std::string base = path_.string();
        for (const auto& [suffix, id] : {std::pair<const char*, FileId>{"-wal", walId_}, {"-shm", shmId_}}) {
            FileId now;
            if (!(id == FileId{}) && idOf(base + suffix, now.dev, now.ino) && now == id)
                ::unlink((base + suffix).c_str());
        }
    }
    refusedFor_ = s;
    if (s == FileState::Overwritten && !overwritten_) {
        overwritten_ = true;
        // Its log is of what the file was: never written into what it is now.
        neverCheckpoint(true);
    }
    return fileChanged(s);
}

bool SqliteDriver::reopenAfterRefusal() {
    const FileState s = refusedFor_;
    refusedFor_ = FileState::Same;
    if (s != FileState::Missing && s != FileState::Replaced) return false;
    // What the log holds of the file that was moved away (or put back
    // later) is written into it, so that it is whole wherever it is now:
    // SQLite does not do it when it closes a file that has moved.
    checkpoint();
    // The tables start afresh on the file now at the path.
    return s == FileState::Replaced;
}

// A file overwritten in place is not written to by a checkpoint of the log
// of what it was.
void SqliteDriver::release(bool idle, bool keepStream) {
    const FileState state = readOnly_ ? FileState::Same : fileState();
    if ((state == FileState::Missing || state == FileState::Replaced) && !overwritten_) {
        // Its journals out of the way of the file now at the path, and
        // what its log holds written into it, wherever it is now.
        if (state == FileState::Replaced && idle && run("BEGIN IMMEDIATE") == SQLITE_OK) {
            checkUnderLock();
            run("ROLLBACK");
        }
        checkpoint();
    }
    if (state == FileState::Overwritten) overwritten_ = true;
    if (overwritten_) neverCheckpoint(false);
    // Buffered stream writes are kept (while the file is still ours); an
    // unfinished unit of work is not.
    if (keepStream && state == FileState::Same) run("COMMIT");
    rollback();
    // The last handle on a log removed from the folder: what it holds goes
    // into the file before it is lost with the handle.
    if (state == FileState::LogGone) saveLog();
}

namespace {

class FileStore final : public Store {
public:
    FileStore(fs::path path, bool readOnly) : path_(std::move(path)), readOnly_(readOnly) {}
    ~FileStore() override {
        if (counted_) noteFileInUse(path_, false);
    }

    std::unique_ptr<Driver> open(bool mayCreate, std::chrono::milliseconds lockTimeout,
                                 const std::function<bool()>& mayYield, Status& status, bool& readOnly) override {
        (void)mayYield;  // a file's waits are its driver's own
        readOnly = readOnly_;
        std::unique_ptr<Driver> d = readOnly_ ? openFileDriverReadOnly(path_, lockTimeout, status)
                                              : openFileDriver(path_, mayCreate, lockTimeout, status, readOnly);
        // Counted once its first open is over: that open may make the file.
        if (!counted_) noteFileInUse(path_, true);
        counted_ = true;
        return d;
    }
    std::string name(const Driver* open) const override {
        (void)open;
        return path_.string();
    }
    const Dialect& dialect() const override { return fileDialect(); }
    bool isStore(const std::string& server, const fs::path& file) const override {
        return server.empty() && !readOnly_ && path_ == file;
    }
    OwnerRegistry& owners() const override { return ownersOf(path_); }

private:
    fs::path path_;
    bool readOnly_;
    bool counted_ = false;
};

}  // namespace

std::unique_ptr<Store> fileStore(const fs::path& path, bool readOnly) {
    return std::make_unique<FileStore>(path, readOnly);
}

}  // namespace detail
}  // namespace tv::storage
