#pragma once
// The SQL functions a filter pushed down to the database file calls, run by
// the evaluator's own code so that SQL selects exactly the rows the
// evaluator accepts (the server's versions are in server/pg_sql.h):
//
//   UPPER()    tv_upper(text)
//   MATCH()    tv_match(text, pattern, mode) and
//              tv_match(scaled number, pattern, mode, places)
#include <sqlite3.h>

namespace tv::storage {

// Installs tv_upper and tv_match on `db`; false when SQLite refuses. The
// file's driver installs them on every connection; the filters' tests and
// benchmarks on a handle of their own (a test hook: only they and the
// storage layer include this).
bool registerSqlFunctions(sqlite3* db);

}  // namespace tv::storage
