#include "tests/support/test_server.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "tests/support/leave_nothing.h"

namespace tv::test {

namespace {

std::string schemaId(const std::string& name) { return "\"" + name + "\""; }

// A blocking connection as the administrator, for one statement.
bool runAdmin(const std::string& conninfo, const std::string& sql, std::string* error, std::string* value) {
    PGconn* c = PQconnectdb(conninfo.c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
        PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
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

}  // namespace

std::optional<std::string> testServer() {
    const char* s = std::getenv("TALVOR_TEST_SERVER");
    if (!s) return std::nullopt;
    std::string v = s;
    if (v.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
    return v;
}

ServerSchema::ServerSchema() {
    auto server = testServer();
    if (!server) return;
    static std::atomic<int> counter{0};
    std::random_device rd;
    std::string name = "tvt_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + "_" +
                       std::to_string(rd() % 1000000);
    std::string error;
    if (!runAdmin(*server, "CREATE SCHEMA " + schemaId(name), &error, nullptr)) {
        ADD_FAILURE() << "cannot make a schema on the test server: " << error;
        return;
    }
    name_ = name;
    conninfo_ = *server + " options='-csearch_path=" + name + "'";
}

ServerSchema::~ServerSchema() {
    if (name_.empty()) return;
    std::string error;
    if (!runAdmin(*testServer(), "DROP SCHEMA " + schemaId(name_) + " CASCADE", &error, nullptr))
        ADD_FAILURE() << "cannot drop the test schema " << name_ << ": " << error;
}

bool ServerSchema::admin(const std::string& sql, std::string* error) const {
    auto server = testServer();
    if (!server) return false;
    return runAdmin(*server + " options='-csearch_path=" + name_ + "'", sql, error, nullptr);
}

std::string ServerSchema::adminValue(const std::string& sql) const {
    auto server = testServer();
    std::string v;
    if (server) runAdmin(*server + " options='-csearch_path=" + name_ + "'", sql, nullptr, &v);
    return v;
}

namespace {
const char* const kServerScript = TALVOR_SOURCE_DIR "/scripts/test_server.sh";
}  // namespace

OwnServer::OwnServer() {
    char name[] = "/tmp/talvor-own-pg.XXXXXX";
    if (mkdtemp(name) == nullptr) {
        error_ = "mkdtemp failed";
        return;
    }
    dir_ = name;
    stopServerIfLeft(kServerScript, dir_);
    std::string out;
    if (!run("start", &out)) return;
    // The connection string is the script's last line; anything a tool
    // said before it is not part of it.
    const std::size_t nl = out.rfind('\n');
    conninfo_ = nl == std::string::npos ? out : out.substr(nl + 1);
    if (conninfo_.rfind("host=", 0) != 0) {
        error_ = "start printed no connection string: " + out;
        conninfo_.clear();
    }
}

OwnServer::~OwnServer() {
    if (dir_.empty()) return;
    run("stop", nullptr);
    forget(dir_);
}

bool OwnServer::halt() { return run("halt", nullptr); }

bool OwnServer::start() { return run("start", nullptr); }

bool OwnServer::run(const std::string& command, std::string* out) {
    const std::string line = std::string("bash '") + kServerScript + "' " + command + " '" + dir_ + "' 2>&1";
    FILE* p = popen(line.c_str(), "r");
    if (p == nullptr) {
        error_ = "popen failed";
        return false;
    }
    std::string text;
    char buf[256];
    while (fgets(buf, sizeof buf, p) != nullptr) text += buf;
    if (pclose(p) != 0) {
        error_ = command + ": " + text;
        return false;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (out) *out = text;
    return true;
}

}  // namespace tv::test
