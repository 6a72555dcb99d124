#pragma once
// What a failure on the server means to the table layer: the server's
// SQLSTATE mapped onto the storage's codes, so that every message the
// program shows is the same on either store.
#include <string>
#include <string_view>

#include "platform/storage/storage.h"

namespace tv::storage::server {

// A failed statement's SQLSTATE and words as a storage status:
//   23505 unique_violation                        kCreatesDuplicateKey (detail: the index)
//   55P03 lock_not_available, 40001, 40P01        kLockTimeout
//   57014 query_canceled (a statement time-out)   kFileSystemError, said as such
//   22003 a number too wide for its column        kFileSystemError, said as such
//   53100 disk_full                               kDiskFull
//   25006 read_only_sql_transaction, 42501        kAccessDenied
//   XX001, XX002 (damaged data or index)          kKeyFileMustBeRebuilt
//   08xxx, 57P01..57P05, 25P03 (the session went) kConnectionLost, lost-connection text
//   anything else                                 kFileSystemError with the server's words
// `constraint` is the violated constraint's name when the server gives one.
Status statusForSqlState(std::string_view sqlstate, std::string_view message, std::string_view constraint,
                         const std::string& server);

// The SQLSTATEs after which the connection is gone: the network, the
// server stopping, an administrator, and the server's limits on an idle
// session (57P05) or a session idle inside its transaction (25P03).
bool isConnectionLoss(std::string_view sqlstate);
// Why the server ended a session, in Spanish, from the SQLSTATE of its
// last words (a FATAL message); "" when the code says nothing more.
std::string sessionEndedReason(std::string_view sqlstate);

// The index a unique violation names, as the layer names its keys'
// indexes ("tv_<table>_<k>"): k, or -1 when the name is not one of them.
int keyIndexFromIndexName(std::string_view indexName, std::string_view table);

// The Spanish words for a server that cannot be reached or was lost,
// naming it; `detail` is libpq's own explanation.
std::string unreachableText(const std::string& server, std::string_view detail);
std::string lostText(const std::string& server, std::string_view detail);
// What the server says of a station that may not make the program's
// tables in its working schema: the server, the schema, the role, and
// why. The Spanish words that say it, and what to ask the server's
// administrator for.
struct MakingRefusal {
    std::string server;  // as the messages name it
    std::string database, schema, role;
    bool inRecovery = false;     // a standby: it only lets sessions read
    bool readOnly = false;       // transactions are read-only by default
    std::string readOnlySource;  // where that default is set (pg_settings.source)
    bool mayCreate = true;       // the role may create tables in the schema
};
std::string makingRefusalText(const MakingRefusal& r);

// A text holding a zero byte, which the server cannot be given whole.
std::string zeroByteText();
// The connection went while a COMMIT's answer was awaited and the server
// could not be asked afterwards whether it committed: what to do.
std::string outcomeUnknownText(const std::string& server);

}  // namespace tv::storage::server
