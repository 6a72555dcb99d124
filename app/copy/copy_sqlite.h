#pragma once
// The talvor.db side of a copy, through the table layer's connection and
// statements: reading an existing database (one snapshot, without writing
// to it) and filling a new one.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/copy/copy_plan.h"
#include "platform/storage/driver.h"

namespace tv::copy::detail {

class SqliteSource {
public:
    SqliteSource() = default;
    ~SqliteSource() = default;
    SqliteSource(const SqliteSource&) = delete;
    SqliteSource& operator=(const SqliteSource&) = delete;

    // Opens `db` read-only and starts the snapshot every read comes from.
    // A missing or empty file, or one that is not the program's database, is
    // refused in words that say so.
    storage::Status open(const std::filesystem::path& db);
    // Each stored record of the table, in row order (a table the database
    // lacks has none); `pending` gets the reservations left out.
    storage::Status read(const TablePlan& t, const std::function<storage::Status(const Row&)>& each, int64_t& pending);
    storage::Status counters(std::vector<Counter>& out);

private:
    storage::Status fileFailure(const storage::Status& st) const;
    bool hasTable(const std::string& name);

    std::filesystem::path path_;
    std::unique_ptr<storage::Connection> c_;
    // The unit every table is read in (read only, never committed).
    std::optional<storage::Transaction> snapshot_;
};

// Writes records into a new database's tables (the caller holds the unit).
class SqliteWriter {
public:
    explicit SqliteWriter(storage::Connection& c) : c_(c) {}
    ~SqliteWriter() = default;
    SqliteWriter(const SqliteWriter&) = delete;
    SqliteWriter& operator=(const SqliteWriter&) = delete;

    storage::Status begin(const TablePlan& t);
    storage::Status add(const Row& r);
    storage::Status end() { return {}; }
    storage::Status counter(const Counter& c);

private:
    storage::Connection& c_;
    const TablePlan* table_ = nullptr;
    std::unique_ptr<storage::Statement> insert_;
};

}  // namespace tv::copy::detail
