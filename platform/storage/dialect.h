#pragma once
// What the table layer asks of its store in SQL: the texts of an operation
// and what the store can do, never which store it is. Each store fills one
// beside its driver (private to the layer): the database file's and the
// server's.
//
// What a store can do and its fixed texts are fields, read without a call
// (some are asked at every read or write of a record); the texts a store
// builds around a caller's column, value or rule are its own functions,
// called as a statement is made.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/storage.h"

namespace tv::storage {

// How a text expression compares.
enum class Collation : uint8_t {
    None,    // numbers: as they are
    NoCase,  // through toUpper with the accented pairs, trailing blanks ignored
    Binary,  // byte by byte
};

class Dialect {
public:
    // A store's fixed answers, one field per question below.
    struct Traits {
        int scanBatch;
        bool readsWhole;
        bool caseSensitiveLike;
        bool mayHoldTextNotUtf8;
        const char* dataVersionSql;
        const char* textType;
        const char* noCaseTextType;
        const char* intType;
        const char* rowIdColumn;
        const char* tableDefinitionSql;
        const char* ownerType;
        const char* createPrivateTable;
        const char* columnsSql;
        const char* decimalColumnsSql;
        const char* indexExistsSql;
        const char* privateIndexExistsSql;
        const char* triggerExistsSql;
        const char* tableExistsSql;
        const char* claimTableSql;
        const char* insertedRowSuffix;
        const char* privateIndexPrefix;
        const char* trueSql;
        const char* falseSql;
    };

    Dialect(const Dialect&) = delete;
    Dialect& operator=(const Dialect&) = delete;

    // Rows a scan asks for per statement, seeking again past the last one
    // for the next batch (scan_batch.h); 0 where a statement is stepped row
    // by row to its end.
    int scanBatch() const { return t_.scanBatch; }
    // A record read costs the same whatever columns it asks for (one
    // exchange with the store): a read of some fields reads it whole.
    bool readsWhole() const { return t_.readsWhole; }
    // LIKE tells case apart (GLOB's work); a case-blind match is ILIKE.
    bool caseSensitiveLike() const { return t_.caseSensitiveLike; }
    // A count of other connections' commits (it changes when another one
    // commits), or none: what was found in the catalogue then holds until
    // it changes.
    const char* dataVersionSql() const { return t_.dataVersionSql; }
    // A stored decimal column as the scaled integer a buffer holds (`scale`
    // 10^places).
    virtual std::string scaledDecimal(std::string_view col, int64_t scale) const = 0;

    // `e` (a column or an expression of one) compared under `c`.
    virtual std::string collate(std::string_view e, Collation c) const = 0;
    // A value compared with a collated column.
    virtual std::string collateValue(std::string_view v, Collation c) const = 0;
    // A column compared on its index, `c` the collation it was made with.
    virtual std::string indexColumn(std::string_view e, Collation c) const = 0;
    // A value compared with indexColumn(e, c) under the column's own
    // collation, and under a key's collation `c` (which may not be the
    // column's own).
    virtual std::string declaredValue(std::string_view v, Collation c) const = 0;
    virtual std::string keyValue(std::string_view v, Collation c) const = 0;

    // Column types (every column NOT NULL with a default, except tv_owner).
    std::string textType(bool noCase) const { return noCase ? t_.noCaseTextType : t_.textType; }
    std::string intType() const { return t_.intType; }
    // A decimal with places.
    virtual std::string decimalType(int digits, int places) const = 0;
    // The row number: never given again once its record is deleted (a
    // station that still shows a deleted record must not take the next one
    // added for it).
    std::string rowIdColumn() const { return t_.rowIdColumn; }
    // A table's own SQL (?1 the table), to tell one whose row numbers are
    // given again (made before they were kept); none where they never were.
    const char* tableDefinitionSql() const { return t_.tableDefinitionSql; }
    std::string ownerType() const { return t_.ownerType; }
    const char* createPrivateTable() const { return t_.createPrivateTable; }
    // The statements that make a table's rule (a trigger refusing the write).
    virtual std::vector<std::string> ruleSql(const std::string& tableQ, const TableRule& r) const = 0;
    // The catalogue: a table's columns (?1 the table, ?2 "main" or "temp"),
    // whether an index (?1) or a trigger (?1, on table ?2) exists.
    const char* columnsSql() const { return t_.columnsSql; }
    // The exact decimal columns of a table (?1) as stored: name, digits,
    // places; none where a decimal column has no width.
    const char* decimalColumnsSql() const { return t_.decimalColumnsSql; }
    // Widens a stored decimal column to `digits` and `places`, keeping its
    // values (asked only where decimalColumnsSql() is some).
    virtual std::string widenDecimalSql(const std::string& tableQ, const std::string& colQ, int digits,
                                        int places) const = 0;
    const char* indexExistsSql(bool connectionPrivate) const {
        return connectionPrivate ? t_.privateIndexExistsSql : t_.indexExistsSql;
    }
    const char* triggerExistsSql() const { return t_.triggerExistsSql; }
    // Whether a table exists (?1).
    const char* tableExistsSql() const { return t_.tableExistsSql; }
    // The table of the folios forms hold (owners.h).
    const char* claimTableSql() const { return t_.claimTableSql; }
    // Whether stored texts may be other than UTF-8 (written before such
    // texts were refused).
    bool mayHoldTextNotUtf8() const { return t_.mayHoldTextNotUtf8; }
    // What an INSERT adds to give back the new row's number.
    const char* insertedRowSuffix() const { return t_.insertedRowSuffix; }
    // Index names of a connection's own table.
    const char* privateIndexPrefix() const { return t_.privateIndexPrefix; }
    // Conditions that are always true or false.
    const char* truth(bool b) const { return b ? t_.trueSql : t_.falseSql; }

protected:
    constexpr explicit Dialect(const Traits& t) : t_(t) {}
    // A store's dialect lives as long as the process; nothing deletes one
    // through this class.
    ~Dialect() = default;

    // `text` as the inside of an SQL string literal (each ' doubled).
    static std::string literalText(std::string_view text) {
        std::string out;
        for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
        return out;
    }

private:
    const Traits t_;
};

}  // namespace tv::storage
