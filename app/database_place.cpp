/*
 * Decides at start whether the local talvor.db may be used. The probe is asked for the path's
 * network file system kind only when no server is set and a probe is given. A kind becomes refusal
 * text, which CheckDatabasePlace reports as message 26 through the shared ErrorReporter before
 * returning false.
 */
#include "app/database_place.h"

#include "platform/errors/error_reporter.h"
#include "platform/ini/ini_store.h"
#include "platform/storage/server/store_setting.h"
#include "platform/storage/storage.h"

namespace tv::app {

namespace {
constexpr int kMsgAccessError = 26;
}

std::optional<std::string> DatabasePlaceRefusal(const std::filesystem::path& db, bool serverSet,
                                                const FileSystemProbe& probe) {
    // A server that is set, or no probe at all, means the file may be used.
    if (serverSet || !probe) return std::nullopt;
    const std::optional<std::string> kind = probe(db);
    if (!kind) return std::nullopt;
    return storage::server::networkShareText(db, *kind, kServerSettingName);
}

bool CheckDatabasePlace(const std::filesystem::path& db, bool serverSet, const FileSystemProbe& probe) {
    const std::optional<std::string> why = DatabasePlaceRefusal(db, serverSet, probe);
    if (!why) return true;
    // The message puts its own full stop after the words.
    std::string words = *why;
    while (!words.empty() && words.back() == '.') words.pop_back();
    ErrorReporter& er = ErrorReporter::instance();
    // Only the file's name is given to the reporter, not its folder.
    er.setFile(db.filename().string());
    er.setErrorText(storage::kFileSystemError, words);
    er.raise(kMsgAccessError);
    return false;
}

}  // namespace tv::app
