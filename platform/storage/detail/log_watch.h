#pragma once
// The watch over the logs of the database files this process has open
// (storage.h, setDatabaseNotice()): a timer of the main loop, running while
// a file handle is open on the thread of the program's Qt application.
// Internal to the storage.
#include "platform/storage/storage.h"

namespace tv::storage::detail {

// A file handle was opened (`opened`) or let go on the calling thread: the
// watch starts with the first handle on the application's thread and stops
// with the last one. Elsewhere (no Qt application, another thread) nothing
// is watched.
void noteWatchedHandle(bool opened, bool lastOnThisThread);
// Whether the watch's timer runs now.
bool logWatchRunning();
// One round of the watch, as its timer runs it (tests call it directly).
void watchLogsOnce();
// Tells the program (setDatabaseNotice()), if it asked to be told.
void tellOfDatabase(const Status& st);

}  // namespace tv::storage::detail
