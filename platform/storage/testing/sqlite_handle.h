#pragma once
// What tests and benchmarks reach under a connection, never the program's
// code (a test hook: only the tests, the benchmarks and the storage layer
// include it).
//
// The database file's own SQLite handle under a connection, for the file's
// tests and benchmarks that work on it directly (a bare SQLite baseline, a
// fault injected); null on a server or when the connection is not open.
struct sqlite3;

namespace tv::storage {

class Connection;

sqlite3* sqliteHandle(const Connection& c);

// Whether the connection's store is a server: for tests whose steps differ
// by store (a server's schema, its own SQL), never for the program's code,
// which asks the dialect what the store can do.
bool onServer(const Connection& c);

// The collation of the layer's no-case keys, on a handle of one's own
// (a file read or written without a Connection); SQLite's result code.
int registerCollation(sqlite3* db);

}  // namespace tv::storage
