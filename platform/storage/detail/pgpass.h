#pragma once
// What a station needs to be told when the server asked for a password it
// did not have: the password file libpq reads (~/.pgpass), the line to put
// there for this server, database and role, and the file's mode (libpq
// ignores a file that others can read). A password never goes into the
// store's setting (store_setting.h).
#include <libpq-fe.h>

#include <string>
#include <string_view>

namespace tv::storage {

// For a connection attempt that failed: the Spanish words on the station's
// password file when the failure was a password missing or not accepted;
// "" for any other failure. A refused password is blamed on where it came
// from: the connection string `conninfo` (named by `origin`, "el ajuste
// [Datos] Servidor de ..."), the variable PGPASSWORD, or the file.
std::string passwordHint(PGconn* failed, const std::string& conninfo = {}, const std::string& origin = {});

// The line of a password file for these fields (':' and '\' escaped), with
// `password` as the last field.
std::string passwordFileLine(std::string_view host, std::string_view port, std::string_view database,
                             std::string_view user, std::string_view password);

}  // namespace tv::storage
