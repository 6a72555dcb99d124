/*
 * Checks the real source tree against the layer table in docs/architecture.md, then pins down the
 * checker behind that test with a small fixture table and hand-built include lists. ReadLayerTable
 * turns the markdown into LayerRow rows, ReadSourceTree walks a folder into a SourceTree of files
 * and includes, and CheckSources compares the two and returns one text per broken rule. Each text
 * starts "file:line: #include <form>: " and then names the rule, so a failure points straight at
 * the offending line. Known reach-ins can be passed in to hold back listed includes while they are
 * still in place.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/layers/include_rules.h"
#include "tests/support/scratch_dir.h"

namespace tv::layers {
namespace {

// Includes that run against the layer order today while others move the
// code they serve; each goes once that work has landed.
const std::vector<KnownReachIn> kBeingMended = {};

// A file that cannot be opened gives an empty string here, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs on the sources themselves, so any new include that breaks the layer order fails the build's
// tests.
TEST(IncludeOrder, TheSourcesKeepTheLayerTable) {
    std::string error;
    const std::vector<LayerRow> table = ReadLayerTable(ReadFile(TALVOR_SOURCE_DIR "/docs/architecture.md"), &error);
    ASSERT_FALSE(table.empty()) << error;
    const SourceTree tree = ReadSourceTree(TALVOR_SOURCE_DIR);
    // A wrong TALVOR_SOURCE_DIR would give a nearly empty tree that passes every rule; the floor
    // of 1000 includes catches that.
    ASSERT_GT(tree.includes.size(), 1000u) << "the sources were not found under " TALVOR_SOURCE_DIR;
    // Each fault is added as its own failure, so one run lists every offending include instead of
    // stopping at the first.
    for (const std::string& fault : CheckSources(table, tree, kBeingMended)) ADD_FAILURE() << fault;
}

// The order of rows is the order of layers, lowest first: an include may go down or sideways,
// never to a later row. Only the rows under "Layers" count, so the Threads row is not read, giving
// 11 rows. A bare name such as `value` is read as a sibling of the folder before it in the cell.
const char* const kTable = R"(# Architecture

## Layers (bottom up)

| folder | library | what it gives |
|---|---|---|
| `platform/types` | `tv_types` | values |
| `platform/storage` | `tv_storage` | tables |
| `platform/storage/server` | (in `tv_storage`) | libpq |
| `platform/expr` | `tv_expr` | expressions |
| `data` | `tv_data` | declarations |
| `app` | `tv_app_core` | the program's start |
| `app/window` | `tv_window` | windows |
| `app/frame`, `app/login`, `app/help` | `tv_frame`, ... | the frame |
| `reports/stock`, `value` | `tv_report_stock`, ... | reports |
| `app/program` | `talvor` | the program |
| `tools/builder` | `builder` | a tool above the system |

## Threads

| `platform/ui` | `tv_ui` | not a layer: another section |
)";

// EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a value; a bad
// parse still shows up as a failure.
std::vector<LayerRow> FixtureTable() {
    std::string error;
    std::vector<LayerRow> table = ReadLayerTable(kTable, &error);
    EXPECT_EQ(table.size(), 11u) << error;
    return table;
}

// The brace pair builds a SourceTree of {files, includes}; no known reach-ins are passed.
std::vector<std::string> Check(const std::vector<Include>& includes, const std::vector<std::string>& files = {}) {
    return CheckSources(FixtureTable(), {files, includes});
}

// Row 2 is platform/storage/server, whose "(in `tv_storage`)" reads as the library tv_storage. Row
// 7 keeps its list text with the backticks dropped. Row 8 shows `value` read as reports/value.
TEST(IncludeRules, ReadsTheFoldersAndLibrariesOfTheTable) {
    const std::vector<LayerRow> table = FixtureTable();
    ASSERT_EQ(table.size(), 11u);
    EXPECT_EQ(table[2].library, "tv_storage");
    EXPECT_EQ(table[7].library, "tv_frame, ...");
    EXPECT_EQ(table[8].folders, (std::vector<std::string>{"reports/stock", "reports/value"}));
    std::string error;
    EXPECT_TRUE(ReadLayerTable("# Architecture\n\nno table\n", &error).empty());
    EXPECT_NE(error.find("no layer table"), std::string::npos);
}

TEST(IncludeRules, EachRuleNamesTheFileTheLineAndWhatItBreaks) {
    struct Case {
        const char* file;
        const char* target;
        bool angled;
        std::vector<std::string> rules;  // none when the include keeps the rules
    };
    const std::string angled = "a project file is included in quotes, not in angle brackets";
    const std::string storagePrivate = "a private header of tv_storage, included only by tv_storage and its tests";
    const std::string storageHook =
        "a test hook of tv_storage, included only by tv_storage, the tests and the benchmarks";
    const char* hook = "platform/storage/testing/sqlite_handle.h";
    // Private headers sit in a detail/ folder or end in _p.h; test hooks sit in a testing/ folder.
    // A subfolder of a row, such as platform/storage/server, counts as part of its row, and tests/
    // and bench/ are outside the table.
    const Case cases[] = {
        {"platform/storage/table.cpp", "platform/types/text.h", false, {}},
        {"platform/storage/table.cpp", "platform/storage/server/pg.h", false, {}},
        {"platform/storage/server/pg.cpp", "platform/storage/storage.h", false, {}},
        {"reports/value/value.cpp", "app/globals.h", false, {}},
        {"tools/builder/main.cpp", "reports/stock/stock.h", false, {}},
        {"tests/data/tables_test.cpp", "tests/support/scratch_dir.h", false, {}},
        {"platform/types/text.cpp", "QString", true, {}},
        {"tests/data/tables_test.cpp", "gtest/gtest.h", true, {}},
        // Inside a top folder each row is a layer of its own.
        {"app/window/window.cpp", "app/globals.h", false, {}},
        {"app/frame/main_frame.cpp", "app/login/login.h", false, {}},
        {"app/program/main.cpp", "reports/stock/stock.h", false, {}},
        {"app/globals.cpp", "app/window/window.h", false, {"the layer app includes the higher layer app/window"}},
        {"reports/value/value.cpp",
         "app/program/main.h",
         false,
         {"the layer reports/value includes the higher layer app/program"}},
        {"platform/storage/table.cpp",
         "platform/expr/sql_filter.h",
         false,
         {"the layer platform/storage includes the higher layer platform/expr"}},
        {"platform/expr/order.cpp", "data/tables.h", false, {"the layer platform/expr includes the higher layer data"}},
        {"platform/storage/server/pg.cpp",
         "platform/expr/sql_filter.h",
         false,
         {"the layer platform/storage/server includes the higher layer platform/expr"}},
        {"app/globals.cpp",
         "tools/builder/pictures.h",
         false,
         {"the layer app includes the higher layer tools/builder"}},
        // An upward include in angle brackets is as upward as one in quotes.
        {"platform/types/text.cpp",
         "platform/storage/storage.h",
         true,
         {angled, "the layer platform/types includes the higher layer platform/storage"}},
        {"tests/data/tables_test.cpp", "tests/support/scratch_dir.h", true, {angled}},
        {"app/globals.cpp", "tests/support/test_server.h", false, {"only the tests include tests/"}},
        {"bench/server/server_bench.cpp", "tests/support/test_server.h", false, {"only the tests include tests/"}},
        {"tests/app/main_test.cpp", "bench/support/folder.h", false, {"only the benchmarks include bench/"}},
        {"platform/storage/server/pg.cpp", "platform/storage/detail/sql_util.h", false, {}},
        {"tests/platform/storage/server/pg_test.cpp", "platform/storage/server/pg_connection_p.h", false, {}},
        {"tests/platform/storage/server/more/pg_test.cpp", "platform/storage/detail/sql_util.h", false, {}},
        {"data/tables.cpp", "platform/storage/detail/sql_util.h", false, {storagePrivate}},
        {"data/tables.cpp", "platform/storage/detail/sql_util.h", true, {angled, storagePrivate}},
        {"tests/data/tables_test.cpp", "platform/storage/server/pg_connection_p.h", false, {storagePrivate}},
        // A test hook: its own library, every test and every benchmark.
        {"platform/storage/table.cpp", hook, false, {}},
        {"platform/storage/server/pg.cpp", hook, false, {}},
        {"platform/storage/detail/keeper.h", hook, false, {}},
        {"tests/data/tables_test.cpp", hook, false, {}},
        {"tests/app/main_test.cpp", hook, false, {}},
        {"bench/server/server_bench.cpp", hook, false, {}},
        {"data/tables.cpp", hook, false, {storageHook}},
        {"app/program/main.cpp", hook, false, {storageHook}},
        {"tools/builder/main.cpp", hook, false, {storageHook}},
        {"data/tables.cpp", hook, true, {angled, storageHook}},
        {"app/globals.cpp",
         "platform/ui/window.h",
         false,
         {"the folder platform/ui is not a row of the layer table in docs/architecture.md"}},
        {"app/globals.cpp",
         "app/browse/browse.h",
         false,
         {"the folder app/browse is not a row of the layer table in docs/architecture.md"}},
        {"app/globals.cpp", "globals.h", false, {"an include names a project file from the source root"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " -> " + c.target);
        // The include is given as {file, line, target, angled}.
        const std::vector<std::string> faults = Check({{c.file, 7, c.target, c.angled}});
        // On a count mismatch, the first fault is printed so the message shows what the checker
        // saw.
        ASSERT_EQ(faults.size(), c.rules.size()) << (faults.empty() ? "" : faults.front());
        // Rebuilds the expected prefix, e.g. app/globals.cpp:7: #include "app/window/window.h": ,
        // in the same quoted or angled form as the case.
        const std::string where = std::string(c.file) + ":7: #include " +
                                  (c.angled ? "<" + std::string(c.target) + ">" : "\"" + std::string(c.target) + "\"") +
                                  ": ";
        for (size_t i = 0; i < faults.size(); ++i) {
            EXPECT_EQ(faults[i].substr(0, where.size()), where) << faults[i];
            EXPECT_NE(faults[i].find(c.rules[i]), std::string::npos) << faults[i];
        }
    }
}

// Checks that every folder holding sources is named by a row of the table, with no includes given.
TEST(IncludeRules, EveryFolderThatHoldsSourcesIsARowOfTheTable) {
    // detail/, server/detail/ and testing/ fall under their row, and tests/ and bench/ are exempt
    // at any depth, so only four of these files fault.
    const std::vector<std::string> files = {
        "app/browse/browse_list.cpp",  // a new folder inside app/
        "app/browse/browse_list.h",
        "app/globals.cpp",
        "main.cpp",  // the source root itself
        "platform/storage/detail/sql_util.h",
        "platform/storage/server/detail/pg_connection.h",
        "platform/storage/testing/sqlite_handle.h",
        "platform/ui/window.cpp",  // a folder the table does not name
        "tests/anything/here/x_test.cpp",
        "bench/anything/x_bench.cpp",
        "widgets/grid.cpp",  // a new top folder
    };
    const std::vector<std::string> faults = Check({}, files);
    const std::vector<std::string> expected = {
        "app/browse/browse_list.cpp:1: the folder app/browse is not a row of the layer table in docs/architecture.md",
        "main.cpp:1: the folder . is not a row of the layer table in docs/architecture.md",
        "platform/ui/window.cpp:1: the folder platform/ui is not a row of the layer table in docs/architecture.md",
        "widgets/grid.cpp:1: the folder widgets is not a row of the layer table in docs/architecture.md",
    };
    EXPECT_EQ(faults, expected);
    // An include of a file in a new top folder is of a project file, from
    // a folder no row names.
    const std::vector<std::string> included = Check({{"app/globals.cpp", 4, "widgets/grid.h", false}}, files);
    ASSERT_EQ(included.size(), expected.size() + 1);
    EXPECT_EQ(included.back(),
              "app/globals.cpp:4: #include \"widgets/grid.h\": the folder widgets is not a row of "
              "the layer table in docs/architecture.md");
}

// Builds a small tree on disk and checks which files ReadSourceTree keeps and how it parses each
// form of #include.
TEST(IncludeRules, TheWholeTreeIsReadInEveryIncludeForm) {
    test::ScratchDir dir;
    auto write = [&](const std::string& name, const std::string& text) {
        std::filesystem::create_directories((dir.path() / name).parent_path());
        std::ofstream(dir.path() / name) << text;
    };
    write("app/globals.cpp", "#include \"app/globals.h\"\n#include <QString>\n");
    write("widgets/grid.cpp", "// a new top folder\n  #  include <platform/storage/storage.h>\n");
    // No space between include and the quote is also accepted.
    write("app/browse/deep/list.h", "#pragma once\n#include\"app/globals.h\"\n");
    write("docs/notes.md", "#include \"not/a/source.h\"\n");
    write(".hidden/skip.cpp", "#include \"app/globals.h\"\n");
    write("build/CMakeCache.txt", "");
    write("build/generated/made.cpp", "#include \"app/globals.h\"\n");
    // The .md note, the hidden folder and the build folder give no files, so only three sources
    // remain.
    const SourceTree tree = ReadSourceTree(dir.path());
    EXPECT_EQ(tree.files, (std::vector<std::string>{"app/browse/deep/list.h", "app/globals.cpp", "widgets/grid.cpp"}));
    // Includes come file by file in sorted order, then by line: list.h gives index 0, globals.cpp
    // gives 1 and 2, and grid.cpp gives 3.
    ASSERT_EQ(tree.includes.size(), 4u);
    EXPECT_EQ(tree.includes[0].file, "app/browse/deep/list.h");
    EXPECT_EQ(tree.includes[0].target, "app/globals.h");
    EXPECT_EQ(tree.includes[2].target, "QString");
    EXPECT_TRUE(tree.includes[2].angled);
    EXPECT_EQ(tree.includes[3].file, "widgets/grid.cpp");
    EXPECT_EQ(tree.includes[3].line, 2);
    EXPECT_EQ(tree.includes[3].target, "platform/storage/storage.h");
    EXPECT_TRUE(tree.includes[3].angled);
}

// Rows listing several folders let each include the others, but a round trip among them is one
// fault, reported at the include that starts the loop. The fault names the path and the includes
// that lead back to the start.
TEST(IncludeRules, FoldersThatIncludeEachOtherRoundAboutAreACycle) {
    const std::vector<Include> includes = {
        // Folders of one row: each may include the others, but not round about.
        {"app/frame/one.cpp", 3, "app/login/two.h"},
        {"app/login/two.cpp", 4, "app/help/three.h"},
        {"app/help/three.cpp", 5, "app/frame/one.h"},
        // A layer and the parts inside it include each other freely.
        {"platform/storage/table.cpp", 6, "platform/storage/server/pg.h"},
        {"platform/storage/server/pg.cpp", 8, "platform/storage/storage.h"},
        {"platform/storage/detail/sql.h", 9, "platform/storage/storage.h"},
        {"platform/storage/table.cpp", 10, "platform/storage/detail/sql.h"},
    };
    // The storage includes go both ways between a layer and its own parts, yet add no fault; only
    // the frame, login and help loop is reported.
    const std::vector<std::string> faults = Check(includes);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0],
              "app/frame/one.cpp:3: #include \"app/login/two.h\": folders include each other "
              "(app/frame -> app/login -> app/help -> app/frame; back by app/login/two.cpp:4 app/help/three.cpp:5)");
}

// A listed reach-in holds back the fault for its include; once that include is gone, the stale
// list entry is reported instead.
TEST(IncludeRules, AReachInBeingMendedPassesUntilItIsGone) {
    // An entry names a file and a target but no line, so it still matches after the include moves
    // within its file.
    const std::vector<KnownReachIn> known = {{"platform/storage/table.cpp", "platform/expr/sql_filter.h"}};
    EXPECT_TRUE(
        CheckSources(FixtureTable(), {{}, {{"platform/storage/table.cpp", 9, "platform/expr/sql_filter.h"}}}, known)
            .empty());
    // With an empty tree the listed include no longer exists, so the entry itself faults and asks
    // to be taken off the list.
    const std::vector<std::string> faults = CheckSources(FixtureTable(), {}, known);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("take it off the list"), std::string::npos) << faults[0];
}

}  // namespace
}  // namespace tv::layers
