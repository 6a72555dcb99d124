/*
 * Builds and reads back the program databases the copy tests compare. fillDatabase creates every
 * planned table with three records each, then reserves one auto-number in the first table that has
 * one and reports which table and number. dumpDatabase opens a file read-only and turns each
 * confirmed row, plus the auto-number counters, into one text line, so that a source and its
 * round-trip copy compare as equal vectors. filledDecimal gives the stored decimal values, so the
 * server checks can predict the same numbers.
 */
#include "tests/app/copy/copy_fixture.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "app/copy/copy_plan.h"
#include "platform/storage/sql_names.h"
#include "platform/storage/testing/sqlite_handle.h"

namespace tv::copy::test {

using namespace tv::copy::detail;

// Returns the decimal as an integer scaled by 10^places. The 7 is added only from two places on:
// with one place, i = 1 gives -20, that is -2.0; with two places it gives -207, that is -2.07.
int64_t filledDecimal(int i, int places) {
    int64_t one = 1;
    for (int p = 0; p < places; ++p) one *= 10;
    // 1.07, -2.07, 3.07 (two places): none is a binary fraction.
    const int64_t v = (i + 1) * one + (places >= 2 ? 7 : 0);
    return i == 1 ? -v : v;
}

Filled fillDatabase(const std::filesystem::path& db) {
    Filled filled;
    storage::Connection c(db);
    EXPECT_TRUE(c.openStatus().ok()) << c.openStatus().text;
    EXPECT_TRUE(storage::createTables(c, storedDefs()).ok());
    for (const TablePlan& t : tablePlans()) {
        storage::Table table(c, t.def);
        const RecordLayout& lay = *t.def->layout;
        // Three records per table, with i as 0, 1 and 2 marking each record's values.
        for (int i = 0; i < 3; ++i) {
            Record rec(t.def->layout);
            for (int f = 0; f < lay.fieldCount(); ++f) {
                const FieldSpec& field = lay.field(f);
                switch (field.type) {
                case FieldType::String:
                // Text fields get "A", "B" or "C" followed by non-ASCII letters, so that encoding
                // must survive both directions of the copy.
                case FieldType::Memo: rec.setText(f, std::string(1, static_cast<char>('A' + i)) + "ñé x "); break;
                case FieldType::Decimal:
                    // A decimal with no places gets i + 1, which stays positive even for i = 1,
                    // whereas filledDecimal would have negated it.
                    rec.setRaw(f, field.places > 0 ? filledDecimal(i, field.places) : i + 1);
                    break;
                case FieldType::Date: rec.setRaw(f, 80000 + i); break;
                default: rec.setRaw(f, i + 1); break;
                }
            }
            storage::Status st = table.insert(rec, storage::Table::Numbering::Keep);
            EXPECT_TRUE(st.ok()) << t.table << ": " << st.text;
        }
        // Only the first table that has an auto-number key gets a reservation. reservedNumber is
        // read from that key's first field, so a later insert can show that the number is not
        // handed out again.
        if (filled.reservedTable.empty() && t.def->autoNumberKey() >= 0) {
            Record rec(t.def->layout);
            EXPECT_TRUE(table.reserve(rec).ok());
            filled.reservedTable = t.table;
            filled.reservedNumber = rec.raw(t.def->keys[static_cast<size_t>(t.def->autoNumberKey())].fields[0]);
        }
    }
    return filled;
}

std::vector<std::string> dumpDatabase(const std::filesystem::path& db) {
    std::vector<std::string> lines;
    sqlite3* h = nullptr;
    EXPECT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    storage::registerCollation(h);
    // Each row becomes the prefix followed by "|value" for every column, with "NULL" for a null
    // value, so that a null and the text "NULL" differ only through the table's column types.
    auto dump = [&](const std::string& prefix, const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::string line = prefix;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const unsigned char* v = sqlite3_column_text(s, i);
                line += "|" + (v ? std::string(reinterpret_cast<const char*>(v)) : std::string("NULL"));
            }
            lines.push_back(line);
        }
        sqlite3_finalize(s);
    };
    for (const TablePlan& t : tablePlans()) {
        std::string sql = "SELECT tv_row,tv_version";
        for (const PlanColumn& col : t.cols) sql += "," + storage::quoteId(col.name);
        // tv_row and tv_version lead each line, and rows are ordered by tv_row so that two files
        // dump in the same order.
        dump(t.table, sql + " FROM " + storage::quoteId(t.table) + " WHERE tv_pending=0 ORDER BY tv_row");
    }
    // The counters are dumped as well, so a copy must carry on the auto-numbering where the source
    // stopped.
    dump("tv_autonumber", "SELECT tbl, col, last FROM tv_autonumber ORDER BY tbl, col");
    sqlite3_close_v2(h);
    return lines;
}

}  // namespace tv::copy::test
