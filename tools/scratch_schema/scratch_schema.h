#pragma once
// A schema of its own on the PostgreSQL server TALVOR_TEST_SERVER names
// (scripts/test_server.sh starts a throw-away one), dropped afterwards with
// everything in it: tests and benchmarks run side by side there without
// seeing each other's tables or waiting for each other's write lock.
#include <optional>
#include <string>

namespace tv::scratch {

// TALVOR_TEST_SERVER, or nullopt when it is unset or blank.
std::optional<std::string> testServer();

// Runs SQL on the server `conninfo` names, on a connection of its own: true
// when it ran; the first value of its first row in *value; the server's
// words in *error.
bool runOnServer(const std::string& conninfo, const std::string& sql, std::string* error = nullptr,
                 std::string* value = nullptr);

class ServerSchema {
public:
    ServerSchema();   // a new schema on the test server (none without a server)
    ~ServerSchema();  // drops it, when drop() did not
    ServerSchema(const ServerSchema&) = delete;
    ServerSchema& operator=(const ServerSchema&) = delete;

    bool available() const { return !name_.empty(); }
    const std::string& name() const { return name_; }
    // The server's connection string with this schema as the working one.
    const std::string& conninfo() const { return conninfo_; }
    // Why there is no schema although a server is named ("" otherwise).
    const std::string& error() const { return error_; }
    // Drops it now; false with the server's words in *error.
    bool drop(std::string* error = nullptr);

private:
    std::string name_;
    std::string conninfo_;
    std::string error_;
};

}  // namespace tv::scratch
