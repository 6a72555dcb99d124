#pragma once
// The database file's SQL: what the table layer's statements say on
// SQLite. Internal to the storage; the layer sees it as a Dialect.
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/dialect.h"

namespace tv::storage::detail {

inline constexpr Dialect::Traits kFileTraits{
    // A statement is stepped row by row to its end; a read of some fields
    // copies only those.
    .scanBatch = 0,
    .readsWhole = false,
    // LIKE is case-blind on SQLite; GLOB tells case apart.
    .caseSensitiveLike = false,
    // A file written before such texts were refused may hold some.
    .mayHoldTextNotUtf8 = true,
    .dataVersionSql = "PRAGMA data_version",
    // A no-case column carries its collation, so its index and a bare
    // comparison take it.
    .textType = "TEXT NOT NULL DEFAULT ''",
    .noCaseTextType = "TEXT NOT NULL DEFAULT '' COLLATE TVNOCASE",
    .intType = "INTEGER NOT NULL DEFAULT 0",
    // SQLite gives a deleted last row's number again without AUTOINCREMENT.
    .rowIdColumn = "tv_row INTEGER PRIMARY KEY AUTOINCREMENT",
    .tableDefinitionSql = "SELECT sql FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE",
    .ownerType = "TEXT",
    .createPrivateTable = "CREATE TEMP TABLE",
    .columnsSql = "SELECT name FROM pragma_table_info(?1, ?2)",
    // A REAL has no width.
    .decimalColumnsSql = nullptr,
    .indexExistsSql = "SELECT count(*) FROM sqlite_master WHERE type='index' AND name=?1",
    .privateIndexExistsSql = "SELECT count(*) FROM sqlite_temp_master WHERE type='index' AND name=?1",
    .triggerExistsSql = "SELECT count(*) FROM sqlite_master WHERE type='trigger' AND name=?1",
    .tableExistsSql = "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1",
    .claimTableSql =
        "CREATE TABLE IF NOT EXISTS tv_claim(tbl TEXT NOT NULL, val INTEGER NOT NULL, owner TEXT NOT "
        "NULL, PRIMARY KEY(tbl, val)) WITHOUT ROWID",
    // sqlite3_last_insert_rowid() gives the new row's number.
    .insertedRowSuffix = "",
    // SQLite names a connection's own tables' schema.
    .privateIndexPrefix = "temp.",
    .trueSql = "1",
    .falseSql = "0",
};

class FileDialect final : public Dialect {
public:
    constexpr FileDialect() : Dialect(kFileTraits) {}

    // The file keeps a decimal as a REAL (exact up to 15 digits), rounded
    // to the places on read.
    std::string scaledDecimal(std::string_view col, int64_t scale) const override {
        return "CAST(round(" + std::string(col) + "*" + std::to_string(scale) + ") AS INTEGER)";
    }
    std::string decimalType(int, int) const override { return "REAL NOT NULL DEFAULT 0"; }

    std::string collate(std::string_view e, Collation c) const override {
        switch (c) {
        case Collation::None: return std::string(e);
        case Collation::NoCase: return std::string(e) + " COLLATE TVNOCASE";
        case Collation::Binary: return std::string(e) + " COLLATE BINARY";
        }
        return std::string(e);
    }
    // SQLite takes the column's collation for both sides of a comparison.
    std::string collateValue(std::string_view v, Collation) const override { return std::string(v); }
    // The column stands bare: its declaration carries the collation, and
    // SQLite takes a row value to an index only on bare columns.
    std::string indexColumn(std::string_view e, Collation) const override { return std::string(e); }
    std::string declaredValue(std::string_view v, Collation) const override { return std::string(v); }
    // A key's collation may not be the column's own: the value names it.
    std::string keyValue(std::string_view v, Collation c) const override { return collate(v, c); }

    std::vector<std::string> ruleSql(const std::string& tableQ, const TableRule& r) const override {
        return {"CREATE TRIGGER IF NOT EXISTS \"" + r.name + "\" BEFORE " + r.event + " ON " + tableQ + " WHEN " +
                r.when + " BEGIN SELECT RAISE(ABORT,'" + literalText(r.refusal) + "'); END"};
    }
    // Never asked: a REAL has no width to widen.
    std::string widenDecimalSql(const std::string&, const std::string&, int, int) const override { return {}; }
};

// The file's dialect (one for the process; nothing to destroy).
inline const Dialect& fileDialect() {
    static constexpr FileDialect dialect;
    return dialect;
}

}  // namespace tv::storage::detail
