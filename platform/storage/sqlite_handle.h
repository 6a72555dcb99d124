#pragma once
// The database file's own SQLite handle under a connection, for the file's
// tests and benchmarks that work on it directly (a bare SQLite baseline, a
// fault injected); null on a server or when the connection is not open.
struct sqlite3;

namespace tv::storage {

class Connection;

sqlite3* sqliteHandle(const Connection& c);

// The collation of the layer's no-case keys, on a handle of one's own
// (a file read or written without a Connection); SQLite's result code.
int registerCollation(sqlite3* db);

}  // namespace tv::storage
