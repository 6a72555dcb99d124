/*
 * Creates a throw-away PostgreSQL schema for each ServerSchema on the server the environment
 * names, and sets its connection string's search_path to it so that unqualified tables land there.
 * runOnServer opens and closes a connection of its own for every statement. The destructor drops
 * the schema with CASCADE unless drop() already did, and drop() clears the name, so a second call
 * just returns true.
 */
#include "tools/scratch_schema/scratch_schema.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace tv::scratch {

std::optional<std::string> testServer() {
    const char* s = std::getenv("TALVOR_TEST_SERVER");
    if (!s) return std::nullopt;
    std::string v = s;
    // A value made only of spaces or tabs counts as unset.
    if (v.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
    return v;
}

bool runOnServer(const std::string& conninfo, const std::string& sql, std::string* error, std::string* value) {
    PGconn* c = PQconnectdb(conninfo.c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
        PQsetNoticeProcessor(
            c, [](void*, const char*) {}, nullptr);
        PGresult* r = PQexec(c, sql.c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!ok && error) *error = PQresultErrorMessage(r);
        if (ok && value && PQntuples(r) > 0 && PQnfields(r) > 0) *value = PQgetvalue(r, 0, 0);
        PQclear(r);
    } else if (error) {
        *error = PQerrorMessage(c);
    }
    PQfinish(c);
    return ok;
}

ServerSchema::ServerSchema() {
    auto server = testServer();
    if (!server) return;
    // A process-wide counter keeps two schemas made at once apart even when the random part
    // repeats.
    static std::atomic<int> counter{0};
    std::random_device rd;
    std::string name =
        "tvt_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + "_" + std::to_string(rd() % 1000000);
    if (!runOnServer(*server, "CREATE SCHEMA \"" + name + "\"", &error_)) {
        if (error_.empty()) error_ = "the server refused it";
        return;
    }
    name_ = name;
    conninfo_ = *server + " options='-csearch_path=" + name + "'";
}

ServerSchema::~ServerSchema() {
    // Copied first, since drop() clears name_ before the message is written.
    const std::string name = name_;
    std::string error;
    if (!drop(&error)) std::fprintf(stderr, "cannot drop the schema %s: %s\n", name.c_str(), error.c_str());
}

bool ServerSchema::drop(std::string* error) {
    if (name_.empty()) return true;
    const bool ok = runOnServer(*testServer(), "DROP SCHEMA \"" + name_ + "\" CASCADE", error);
    name_.clear();
    return ok;
}

}  // namespace tv::scratch
