#pragma once
// The PostgreSQL server tests run on: TALVOR_TEST_SERVER holds its libpq
// connection string (scripts/test.sh starts a throw-away server and sets
// it). Each test gets a schema of its own there, dropped afterwards, so
// tests run in parallel without seeing each other's tables or waiting for
// each other's write lock.
#include <libpq-fe.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/scratch_schema/scratch_schema.h"

namespace tv::test {

using scratch::runOnServer;
using scratch::testServer;

// A failure to make or drop the schema fails the test.
class ServerSchema {
public:
    ServerSchema();   // a new schema on the test server (none without a server)
    ~ServerSchema();  // drops it with everything in it
    ServerSchema(const ServerSchema&) = delete;
    ServerSchema& operator=(const ServerSchema&) = delete;

    bool available() const { return schema_.available(); }
    const std::string& name() const { return schema_.name(); }
    // The server's connection string with this schema as the working one.
    const std::string& conninfo() const { return schema_.conninfo(); }
    // Runs SQL as the server's administrator (roles, grants, terminating
    // another connection); false with the server's words in *error.
    bool admin(const std::string& sql, std::string* error = nullptr) const;
    // The same for one value of one row ("" on failure).
    std::string adminValue(const std::string& sql) const;

private:
    scratch::ServerSchema schema_;
};

// A throw-away server of the test's own (scripts/test_server.sh), never the
// one other tests share, for tests that stop, restart or reconfigure it.
// Started only where the tests on a server run (TALVOR_TEST_SERVER set).
class OwnServer {
public:
    OwnServer();   // starts it in a new folder (none without a test server)
    ~OwnServer();  // stops it and removes its folder
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    bool available() const { return !conninfo_.empty(); }
    const std::string& conninfo() const { return conninfo_; }
    const std::string& folder() const { return folder_; }
    // scripts/test_server.sh `command` on this server's folder ("halt",
    // "start", "passwords"); false, with the script's words as a test
    // failure, when it failed.
    bool run(const std::string& command);
    // Stopped at once, as a crash of the server would, then started again
    // on its own data.
    bool restart() { return run("halt") && run("start"); }
    // A hot standby of this server (a replica in recovery, which only lets
    // sessions read), started beside it: its connection string ("" when it
    // could not be made). Stopped with the server.
    std::string standby();
    // SQL as the server's owner (see ServerSchema::admin).
    bool admin(const std::string& sql, std::string* error = nullptr) const;
    std::string adminValue(const std::string& sql) const;

private:
    std::string folder_;
    std::string conninfo_;
};

// A database of its own on the test server, for a test that must set the
// database's defaults (ALTER DATABASE ... SET), as an administrator may:
// each of `settings` is "name = value". Its tables are in schema public.
// Dropped afterwards, sessions still open on it included.
class ServerDatabase {
public:
    explicit ServerDatabase(const std::vector<std::string>& settings = {});
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    bool available() const { return !name_.empty(); }
    const std::string& conninfo() const { return conninfo_; }

private:
    std::string name_;
    std::string conninfo_;
};

// A session of the administrator's kept open, for a test that asks the
// server again and again while it waits for something to happen there.
class AdminSession {
public:
    explicit AdminSession(const std::string& conninfo);
    ~AdminSession();
    AdminSession(const AdminSession&) = delete;
    AdminSession& operator=(const AdminSession&) = delete;
    // The first value of the first row ("" when none or on failure).
    std::string value(const std::string& sql);
    // Runs SQL; false with the server's words in *error.
    bool run(const std::string& sql, std::string* error = nullptr);

private:
    PGconn* c_ = nullptr;
};

}  // namespace tv::test

// Skips the test when no server is named.
#define TV_REQUIRE_SERVER(schema)                                                            \
    do {                                                                                     \
        if (!(schema).available())                                                           \
            GTEST_SKIP() << "no PostgreSQL server: set TALVOR_TEST_SERVER (scripts/test.sh " \
                            "starts one)";                                                   \
    } while (0)
