// Error texts and declarations.
#include "platform/storage/storage.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/storage/detail/sql_util.h"
#include "platform/types/text.h"

namespace tv::storage {

// Every code without a case here, kFileSystemError, kFileReplaced and kEmptyFile among them, gets
// the generic "Error en el archivo de datos".
std::string_view errorText(int code) {
    switch (code) {
    case kOk: return "";
    case kFileNotFound: return "File Not Found";
    case kAccessDenied: return "Access Denied";
    case kRecordNotAvailable: return "Record Not Available";
    case kCreatesDuplicateKey: return "Creates Duplicate Key";
    case kKeyFileMustBeRebuilt: return "Key File Must Be Rebuilt";
    case kUnsupported: return "Unsupported File Driver Function";
    case kRecordChanged: return "Record Changed By Another Station";
    case kLockTimeout: return "Base de datos ocupada: otra estación no terminó de guardar a tiempo";
    case kDiskFull: return "Disco lleno: no queda espacio libre en el disco";
    case kOutcomeUnknown:
        return "Se perdió la conexión al guardar y no se sabe si se guardó: revise si quedó guardado antes de "
               "capturarlo otra vez";
    case kServerUnreachable:
        return "No se puede llegar ahora al servidor de datos: vuelva a intentarlo en unos momentos";
    case kConnectionLost: return "Se perdió la conexión con el servidor de datos; lo que estaba a medias no se guardó";
    default: return "Error en el archivo de datos";
    }
}

// An empty text falls back to errorText(code): make(kDiskFull) gets the disk-full words, while
// make(kFileSystemError, "x") keeps "x". detail and keyIndex keep their defaults.
Status Status::make(int code, std::string text) {
    Status s;
    s.code = code;
    s.text = text.empty() ? std::string(errorText(code)) : std::move(text);
    return s;
}

// Scans in declaration order and returns the first key marked autoNumber. Any later marked key is
// ignored.
int TableDef::autoNumberKey() const {
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i].autoNumber) return static_cast<int>(i);
    return -1;
}

namespace {
// pathLock guards dbPath here and also serverInfo and serverOrigin below.
std::mutex pathLock;
std::filesystem::path dbPath = "talvor.db";
}  // namespace

void setDatabasePath(const std::filesystem::path& p) {
    std::lock_guard<std::mutex> g(pathLock);
    dbPath = p;
}

std::filesystem::path databasePath() {
    std::lock_guard<std::mutex> g(pathLock);
    return dbPath;
}

namespace {
std::string serverInfo, serverOrigin;
// An atomic, so it can be set and read without the lock; the default is 10000 ms.
std::atomic<int64_t> serverWaitMs{10000};
}  // namespace

// A negative wait is stored as 0.
void setServerWait(std::chrono::milliseconds wait) { serverWaitMs = std::max<int64_t>(0, wait.count()); }
std::chrono::milliseconds serverWait() { return std::chrono::milliseconds(serverWaitMs.load()); }

// Both strings are replaced under one lock.
void setDatabaseServer(const std::string& conninfo, const std::string& origin) {
    std::lock_guard<std::mutex> g(pathLock);
    serverInfo = conninfo;
    serverOrigin = origin;
}

// Returns a copy taken under the lock, so a concurrent setDatabaseServer cannot change it while it
// is used.
std::string databaseServer() {
    std::lock_guard<std::mutex> g(pathLock);
    return serverInfo;
}

std::string databaseServerOrigin() {
    std::lock_guard<std::mutex> g(pathLock);
    return serverOrigin;
}

// Turns an errno value into Spanish words. Access and space errors reuse errorText's words; any
// other value gives its number, so 1234 gives "error del sistema (número 1234)".
std::string systemWords(int err) {
    switch (err) {
    case EACCES:
    case EPERM: return std::string(errorText(kAccessDenied));
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return std::string(errorText(kDiskFull));
    case EROFS: return "el disco es de solo lectura";
    case ENOENT:
    case ENOTDIR: return "la carpeta no existe";
    default: return "error del sistema (número " + std::to_string(err) + ")";
    }
}

}  // namespace tv::storage
