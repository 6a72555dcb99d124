/*
 * Test fixtures on the PostgreSQL server that testServer() names: a schema per test, a database of
 * the test's own, a server of its own run through scripts/test_server.sh, and an open admin
 * session. Each fixture makes its object in the constructor and removes it in the destructor,
 * reporting problems as gtest failures instead of throwing. OwnServer registers its folder with
 * the warden before starting, and forgets it only once the stop script has run. The admin helpers
 * run one statement through runOnServer and do nothing when the fixture is unavailable.
 */
#include "tests/support/test_server.h"

#include "tests/support/leave_nothing.h"

#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>

namespace tv::test {

namespace {

std::string schemaId(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

ServerSchema::ServerSchema() {
    if (!schema_.error().empty()) ADD_FAILURE() << "cannot make a schema on the test server: " << schema_.error();
}

ServerSchema::~ServerSchema() {
    const std::string name = schema_.name();
    std::string error;
    // Copied before the drop, so the failure message names the schema whatever drop does to it.
    if (!schema_.drop(&error)) ADD_FAILURE() << "cannot drop the test schema " << name << ": " << error;
}

bool ServerSchema::admin(const std::string& sql, std::string* error) const {
    return available() && runOnServer(conninfo(), sql, error, nullptr);
}

std::string ServerSchema::adminValue(const std::string& sql) const {
    std::string v;
    if (available()) runOnServer(conninfo(), sql, nullptr, &v);
    return v;
}

namespace {

// scripts/test_server.sh `command` `folder`: its output, nullopt when it failed.
std::optional<std::string> serverScript(const std::string& command, const std::string& folder) {
    // The folder comes from mkdtemp, so the single quotes around it hold.
    const std::string line =
        "bash '" TALVOR_SOURCE_DIR "/scripts/test_server.sh' " + command + " '" + folder + "' 2>&1";
    FILE* p = popen(line.c_str(), "r");
    if (p == nullptr) return std::nullopt;
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
    // A nonzero status from the script is shown with its output as a failure, and the caller sees
    // nullopt.
    if (pclose(p) != 0) {
        ADD_FAILURE() << line << ":\n" << out;
        return std::nullopt;
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

}  // namespace

OwnServer::OwnServer() {
    if (!testServer()) return;
    char name[] = "/tmp/talvor-own.XXXXXX";
    if (mkdtemp(name) == nullptr) {
        ADD_FAILURE() << "no folder for the test's own server";
        return;
    }
    folder_ = name;
    // Stopped and removed also when the binary ends before this object goes.
    stopServerIfLeft(TALVOR_SOURCE_DIR "/scripts/test_server.sh", folder_);
    const std::optional<std::string> out = serverScript("start", folder_);
    if (!out) return;
    // The connection string is the script's last line; whatever a tool said
    // before it is not part of it.
    const std::size_t nl = out->rfind('\n');
    // For "initdb done\nhost=/tmp/x port=5433", conninfo_ becomes "host=/tmp/x port=5433".
    conninfo_ = nl == std::string::npos ? *out : out->substr(nl + 1);
    if (conninfo_.rfind("host=", 0) != 0) {
        ADD_FAILURE() << "the test server's start printed no connection string:\n" << *out;
        conninfo_.clear();
    }
}

OwnServer::~OwnServer() {
    // A folder left after a failed start is still stopped and forgotten.
    if (folder_.empty()) return;
    serverScript("stop", folder_);
    forget(folder_);
}

bool OwnServer::run(const std::string& command) { return serverScript(command, folder_).has_value(); }

std::string OwnServer::standby() {
    const std::optional<std::string> out = serverScript("standby", folder_);
    if (!out) return {};
    const std::size_t nl = out->rfind('\n');
    return nl == std::string::npos ? *out : out->substr(nl + 1);
}

bool OwnServer::admin(const std::string& sql, std::string* error) const {
    return available() && runOnServer(conninfo_, sql, error, nullptr);
}

std::string OwnServer::adminValue(const std::string& sql) const {
    std::string v;
    if (available()) runOnServer(conninfo_, sql, nullptr, &v);
    return v;
}

ServerDatabase::ServerDatabase(const std::vector<std::string>& settings) {
    auto server = testServer();
    if (!server) return;
    // Pid, counter and a random part keep names apart across processes and within one, e.g.
    // "tvd_4242_3_517004".
    static std::atomic<int> counter{0};
    std::random_device rd;
    const std::string name =
        "tvd_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + "_" + std::to_string(rd() % 1000000);
    std::string error;
    if (!runOnServer(*server, "CREATE DATABASE " + schemaId(name), &error, nullptr)) {
        ADD_FAILURE() << "cannot make a database on the test server: " << error;
        return;
    }
    name_ = name;
    // libpq takes the last value of a repeated keyword, so this dbname wins over one in the
    // server's string.
    conninfo_ = *server + " dbname=" + name;
    for (const std::string& s : settings)
        if (!runOnServer(*server, "ALTER DATABASE " + schemaId(name) + " SET " + s, &error, nullptr))
            ADD_FAILURE() << "cannot set " << s << ": " << error;
}

ServerDatabase::~ServerDatabase() {
    if (name_.empty()) return;
    std::string error;
    // FORCE ends sessions still connected, which would otherwise block the drop.
    if (!runOnServer(*testServer(), "DROP DATABASE " + schemaId(name_) + " WITH (FORCE)", &error, nullptr))
        ADD_FAILURE() << "cannot drop the test database " << name_ << ": " << error;
}

AdminSession::AdminSession(const std::string& conninfo) : c_(PQconnectdb(conninfo.c_str())) {
    // Notices are swallowed so polling queries print nothing.
    PQsetNoticeProcessor(
        c_, [](void*, const char*) {}, nullptr);
}

AdminSession::~AdminSession() { PQfinish(c_); }

std::string AdminSession::value(const std::string& sql) {
    PGresult* r = PQexec(c_, sql.c_str());
    std::string v;
    // Only a result with at least one row and one column gives a value; an error, an empty result
    // or a command gives "".
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0) v = PQgetvalue(r, 0, 0);
    PQclear(r);
    return v;
}

bool AdminSession::run(const std::string& sql, std::string* error) {
    PGresult* r = PQexec(c_, sql.c_str());
    // A statement that returns rows counts as success too, so a SELECT passes here.
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok && error) *error = PQresultErrorMessage(r);
    PQclear(r);
    return ok;
}

}  // namespace tv::test
