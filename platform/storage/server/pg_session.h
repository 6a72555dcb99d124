#pragma once
// A session of its own on a PostgreSQL server, for work that must not go
// through a station's Connection (which sets up the station's side tables):
// the copy's server side, the tests' and benchmarks' looks at the schema.
// It runs on the layer's libpq connection (waits give the turn away, units
// take the schema's write lock), whose internals stay inside the layer.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/storage/server/pg_values.h"
#include "platform/storage/storage.h"

namespace tv::storage::server {

class PgConnection;

// The table of the connections' notes of their last unit (in the working
// schema): one row a connection, written with each unit's COMMIT.
inline constexpr const char* kUnitsTable = "tv_unit";

// A statement prepared once on a session, run many times.
struct PgStatement {
    std::string sql;
    int paramCount = 0;
    std::string name;         // on the server
    uint64_t generation = 0;  // of the session it was prepared on
};

class PgSession {
public:
    // Nothing is opened yet: open() connects. `conninfo` is a libpq
    // connection string or URI; `origin` where it came from, as messages
    // name it ("la orden de talvor-copiar").
    explicit PgSession(std::string conninfo, std::string origin = {});
    ~PgSession();
    PgSession(const PgSession&) = delete;
    PgSession& operator=(const PgSession&) = delete;

    // Connects; a server that cannot be reached is kFileSystemError naming it.
    Status open();
    // The server as the messages name it: "host:port/database"; never the password.
    std::string serverLabel() const;

    // One statement with its parameters; `out` gets the rows.
    Status exec(const std::string& sql, const PgParams& params = {}, PgResult* out = nullptr);
    // SQL text without parameters, several statements at once. Identifiers
    // only, never user data.
    Status execScript(const std::string& sql);
    Status prepare(const std::string& sql, int paramCount, PgStatement& st);
    Status run(PgStatement& st, const PgParams& params, PgResult* out = nullptr);
    // Inside the open unit, a failure undoes this statement alone.
    Status runGuarded(PgStatement& st, const PgParams& params, PgResult* out = nullptr);

    // A unit under the schema's write lock (kLockTimeout past `lockTimeout`).
    Status beginUnit(std::chrono::milliseconds lockTimeout);
    // A transaction that takes no write lock (one snapshot for reads).
    Status beginReadUnit();
    Status commit();
    void rollback();
    bool inUnit() const;

private:
    std::unique_ptr<PgConnection> c_;
};

}  // namespace tv::storage::server
