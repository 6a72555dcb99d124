#pragma once
// What a Table handle keeps (its statements, its scan's place, its
// reservation), shared by the files that implement it: table.cpp
// (reading), table_write.cpp (writing, numbers, reservations) and
// table_schema.cpp (making and mending the table).
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/storage/detail/sql_util.h"
#include "platform/storage/scan_batch.h"
#include "platform/storage/storage.h"
#include "platform/types/text.h"

namespace tv::storage {
namespace detail {

using Clock = std::chrono::steady_clock;

// A stored value of one key component, kept to seek from (a decimal as
// its scaled integer).
struct Val {
    Kind kind = Kind::Int;
    int64_t i = 0;
    int places = 0;
    std::string s;
};

inline bool fieldEmpty(const Record& rec, int i, Kind k) {
    return k == Kind::Text ? rtrim(rec.text(i)).empty() : rec.raw(i) == 0;
}

}  // namespace detail

using namespace detail;

struct Table::Impl {
    bool detached = false;
    std::string tableQ;             // quoted table name
    std::vector<std::string> cols;  // quoted column names
    std::vector<Kind> kinds;
    std::vector<double> scale;  // 10^places for decimal columns with places
    std::vector<int> places;
    int nf = 0;
    std::string selectList;          // fields, tv_row, tv_version, tv_pending
    std::vector<std::string> cond;   // per key: the partial index condition ("" none)
    std::vector<std::string> exprs;  // per key: "c1" COLLATE X, ...
    std::vector<bool> excludesPending;

    Stmt insert, update, del, byRow, count;
    std::vector<std::pair<std::vector<int>, Stmt>> partialUpdates;  // by the fields they write
    struct PartRead {
        int key = 0, order = 0;
        std::vector<int> fields;
        Stmt st;
        std::vector<std::pair<int, int>> runs;  // columns selected: (first, count)
    };
    std::vector<PartRead> partReads;  // readByKey of some fields, by key, order and fields
    std::vector<Stmt> byKey, dupCheck, delByKey;
    std::vector<Stmt> seek;  // (key+1)*8 + kind, see seekSql
    Stmt numPut, numMax;

    // Stepping cursor.
    Statement* cur = nullptr;
    int curDir = 0;
    int curKind = 0;
    ScanBatch batch;
    int64_t scanRow = 0;
    Clock::time_point lastStep{};

    // Position: none, at key values (inclusive), or after/before the last record read.
    enum class Anchor { None, At, Last } anchor = Anchor::None;
    std::vector<Val> vals;
    std::vector<Val> seekVals;  // what the running scan statement is bound to
    int64_t row = 0;
    bool rowGiven = false;

    int64_t reservedVersion = 0;
    int64_t reservedNumber = 0;

    // The auto-numbered key's entry in tv_autonumber (lower case, so an alias
    // shares it) and in the connection's cache.
    std::string numTbl, numCol, numCacheKey;

    int colRow() const { return nf; }
    int colVersion() const { return nf + 1; }
    int colPending() const { return nf + 2; }
};

// A table's operations first open it. `missing`: what one returns for the
// connection's own table where the store cannot make it (nothing to read,
// no write allowed).
#define TV_ENSURE_OPEN_OR(missing)                                                                                  \
    do {                                                                                                            \
        if (impl_->detached) return Status::make(kFileSystemError, "la conexión con el archivo de datos se cerró"); \
        if (!opened_) {                                                                                             \
            Status st_ = open();                                                                                    \
            if (!st_.ok() && st_.code != kAccessDenied) return st_;                                                 \
        }                                                                                                           \
        if (ownMissing_) return missing;                                                                            \
    } while (0)
#define TV_ENSURE_OPEN() TV_ENSURE_OPEN_OR(Status::make(kAccessDenied))

}  // namespace tv::storage
