#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/layers/include_rules.h"

namespace tv::layers {
namespace {

// Includes that run against the layer order today while others move the
// code they serve; each goes once that work has landed.
const std::vector<KnownReachIn> kBeingMended = {};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(IncludeOrder, TheSourcesKeepTheLayerTable) {
    std::string error;
    const std::vector<LayerRow> table = ReadLayerTable(ReadFile(TALVOR_SOURCE_DIR "/docs/architecture.md"), &error);
    ASSERT_FALSE(table.empty()) << error;
    const std::vector<Include> includes = ReadIncludes(
        TALVOR_SOURCE_DIR,
        {"platform", "data", "app", "catalog", "movements", "reports", "export", "tools", "bench", "tests"});
    ASSERT_GT(includes.size(), 1000u) << "the sources were not found under " TALVOR_SOURCE_DIR;
    for (const std::string& fault : CheckIncludes(table, includes, kBeingMended)) ADD_FAILURE() << fault;
}

const char* const kTable = R"(# Architecture

## Layers (bottom up)

| folder | library | what it gives |
|---|---|---|
| `platform/types` | `tv_types` | values |
| `platform/storage` | `tv_storage` | tables |
| `platform/storage/server` | (in `tv_storage`) | libpq |
| `platform/expr` | `tv_expr` | expressions |
| `data` | `tv_data` | declarations |
| `app` | `tv_app_core`, `talvor` | the program |
| `reports/stock`, `value` | `tv_report_stock`, ... | reports |
| `tools/builder` | `builder` | a tool above the system |

## Threads

| `platform/ui` | `tv_ui` | not a layer: another section |
)";

std::vector<LayerRow> FixtureTable() {
    std::string error;
    std::vector<LayerRow> table = ReadLayerTable(kTable, &error);
    EXPECT_EQ(table.size(), 8u) << error;
    return table;
}

TEST(IncludeRules, ReadsTheFoldersAndLibrariesOfTheTable) {
    const std::vector<LayerRow> table = FixtureTable();
    ASSERT_EQ(table.size(), 8u);
    EXPECT_EQ(table[2].library, "tv_storage");
    EXPECT_EQ(table[5].library, "tv_app_core, talvor");
    EXPECT_EQ(table[6].folders, (std::vector<std::string>{"reports/stock", "reports/value"}));
    std::string error;
    EXPECT_TRUE(ReadLayerTable("# Architecture\n\nno table\n", &error).empty());
    EXPECT_NE(error.find("no layer table"), std::string::npos);
}

TEST(IncludeRules, EachRuleNamesTheFileTheLineAndWhatItBreaks) {
    struct Case {
        const char* file;
        const char* target;
        const char* rule;  // "" when the include keeps the rules
    };
    const Case cases[] = {
        {"platform/storage/table.cpp", "platform/types/text.h", ""},
        {"platform/storage/table.cpp", "platform/storage/server/pg.h", ""},
        {"platform/storage/server/pg.cpp", "platform/storage/storage.h", ""},
        {"reports/value/value.cpp", "app/globals.h", ""},
        {"tools/builder/main.cpp", "reports/stock/stock.h", ""},
        {"tests/data/tables_test.cpp", "tests/support/scratch_dir.h", ""},
        {"platform/storage/table.cpp", "platform/expr/sql_filter.h",
         "the layer platform/storage includes the higher layer platform/expr"},
        {"platform/expr/order.cpp", "data/tables.h", "the layer platform/expr includes the higher layer data"},
        {"app/main.cpp", "tools/builder/pictures.h", "the layer app includes the higher layer tools"},
        {"app/main.cpp", "tests/support/test_server.h", "only the tests include tests/"},
        {"bench/server/server_bench.cpp", "tests/support/test_server.h", "only the tests include tests/"},
        {"tests/app/main_test.cpp", "bench/support/folder.h", "only the benchmarks include bench/"},
        {"platform/storage/server/pg.cpp", "platform/storage/detail/sql_util.h", ""},
        {"tests/platform/storage/server/pg_test.cpp", "platform/storage/server/pg_connection_p.h", ""},
        {"data/tables.cpp", "platform/storage/detail/sql_util.h",
         "a private header of tv_storage, included only by tv_storage and its tests"},
        {"tests/data/tables_test.cpp", "platform/storage/server/pg_connection_p.h",
         "a private header of tv_storage, included only by tv_storage and its tests"},
        {"platform/ui/window.cpp", "platform/types/text.h",
         "the folder platform/ui is not in the layer table of docs/architecture.md"},
        {"app/main.cpp", "platform/ui/window.h",
         "the folder platform/ui is not in the layer table of docs/architecture.md"},
        {"app/main.cpp", "globals.h", "a quoted include names the file from the source root"},
    };
    const std::vector<LayerRow> table = FixtureTable();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " -> " + c.target);
        const std::vector<std::string> faults = CheckIncludes(table, {{c.file, 7, c.target}});
        if (*c.rule == '\0') {
            EXPECT_TRUE(faults.empty()) << faults.front();
            continue;
        }
        ASSERT_EQ(faults.size(), 1u);
        const std::string where = std::string(c.file) + ":7: #include \"" + c.target + "\": ";
        EXPECT_EQ(faults[0].substr(0, where.size()), where) << faults[0];
        EXPECT_NE(faults[0].find(c.rule), std::string::npos) << faults[0];
    }
}

TEST(IncludeRules, FoldersThatIncludeEachOtherRoundAboutAreACycle) {
    const std::vector<Include> includes = {
        {"app/a/one.cpp", 3, "app/b/two.h"},
        {"app/b/two.cpp", 4, "app/c/three.h"},
        {"app/c/three.cpp", 5, "app/a/one.h"},
        // A folder and one inside it are one layer's parts, not a cycle.
        {"app/main.cpp", 6, "app/a/one.h"},
        {"app/a/one.cpp", 8, "app/globals.h"},
    };
    const std::vector<std::string> faults = CheckIncludes(FixtureTable(), includes);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0],
              "app/a/one.cpp:3: #include \"app/b/two.h\": folders include each other "
              "(app/a -> app/b -> app/c -> app/a; back by app/b/two.cpp:4 app/c/three.cpp:5)");
}

TEST(IncludeRules, AReachInBeingMendedPassesUntilItIsGone) {
    const std::vector<KnownReachIn> known = {{"platform/storage/table.cpp", "platform/expr/sql_filter.h"}};
    EXPECT_TRUE(CheckIncludes(FixtureTable(), {{"platform/storage/table.cpp", 9, "platform/expr/sql_filter.h"}}, known)
                    .empty());
    const std::vector<std::string> faults = CheckIncludes(FixtureTable(), {}, known);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("take it off the list"), std::string::npos) << faults[0];
}

}  // namespace
}  // namespace tv::layers
