// The build keeps the layer order as the include test does: a file read as
// a given source is (with that source's own command from the build's
// compile_commands.json) finds the headers of its own library and of what
// that links, and nothing else; a library's private headers only the
// library and its tests find.
#include <gtest/gtest.h>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "tests/support/scratch_dir.h"

namespace tv::layers {
namespace {

struct Command {
    std::string directory;
    std::string line;
};

// Each source's compile command, by its path from the source root.
std::map<std::string, Command> ReadCompileCommands(std::string* error) {
    QFile file(TALVOR_BUILD_DIR "/compile_commands.json");
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "no " TALVOR_BUILD_DIR "/compile_commands.json (CMAKE_EXPORT_COMPILE_COMMANDS)";
        return {};
    }
    const std::string root = TALVOR_SOURCE_DIR "/";
    std::map<std::string, Command> commands;
    for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject o = entry.toObject();
        std::string source = o.value("file").toString().toStdString();
        if (source.rfind(root, 0) != 0) continue;
        commands[source.substr(root.size())] = {o.value("directory").toString().toStdString(),
                                                o.value("command").toString().toStdString()};
    }
    return commands;
}

// Whether `text` is read (preprocessed: every include found) as `command`'s
// source is; what the compiler said in *words.
bool IsReadAs(const Command& command, const std::string& text, const test::ScratchDir& dir, std::string* words) {
    static const std::regex ownOutput(R"( -(o|c|MT|MF) \S+| -MD\b)");
    const std::string probe = dir.file("probe.cpp").string();
    std::ofstream(probe) << text << "\n";
    const std::string line = "cd '" + command.directory + "' && " + std::regex_replace(command.line, ownOutput, "") +
                             " -E '" + probe + "' 2>&1 >/dev/null";
    FILE* p = popen(line.c_str(), "r");
    if (p == nullptr) {
        *words = "cannot run " + line;
        return false;
    }
    words->clear();
    char buf[512];
    while (fgets(buf, sizeof buf, p) != nullptr) *words += buf;
    return pclose(p) == 0;
}

TEST(IncludeFolders, EachSourceFindsOnlyItsOwnLibraryAndWhatItLinks) {
    std::string error;
    const std::map<std::string, Command> commands = ReadCompileCommands(&error);
    ASSERT_FALSE(commands.empty()) << error;
    struct Case {
        const char* as;       // compiled as this source
        const char* include;  // what the probe includes
        bool found;
    };
    const Case cases[] = {
        // A layer sees itself and what it links...
        {"platform/types/decimal.cpp", "\"platform/types/text.h\"", true},
        {"platform/storage/table.cpp", "\"platform/types/decimal.h\"", true},
        {"app/form/form_controller.cpp", "\"app/window/window_controller.h\"", true},
        // ...not a layer above it, in either form...
        {"platform/types/decimal.cpp", "\"platform/storage/storage.h\"", false},
        {"platform/types/decimal.cpp", "<platform/storage/storage.h>", false},
        {"app/form/form_controller.cpp", "\"app/browse/browse_list.h\"", false},
        {"data/tables.cpp", "\"app/globals.h\"", false},
        // ...nor the tests or the benchmarks.
        {"data/tables.cpp", "\"tests/support/scratch_dir.h\"", false},
        {"tests/data/tables_test.cpp", "\"bench/support/folder.h\"", false},
        // Private headers: their library and its tests alone.
        {"platform/storage/server/pg_session.cpp", "\"platform/storage/detail/sql_util.h\"", true},
        {"tests/platform/storage/storage_test.cpp", "\"platform/storage/detail/sql_util.h\"", true},
        {"tests/platform/storage/server/pg_connection_test.cpp", "\"platform/storage/server/detail/pg_errors.h\"",
         true},
        {"data/tables.cpp", "\"platform/storage/detail/sql_util.h\"", false},
        {"tests/data/tables_test.cpp", "\"platform/storage/detail/sql_util.h\"", false},
        {"platform/ui/window.cpp", "\"platform/ui/window_p.h\"", true},
        {"app/frame/main_frame.cpp", "\"platform/ui/window_p.h\"", false},
        {"platform/view/view_cursor.cpp", "\"platform/view/view_cursor_p.h\"", true},
        {"data/table_set_view.cpp", "\"platform/view/view_cursor_p.h\"", false},
        // Test hooks: their library, every test and every benchmark, never
        // the program's code, even where it links the library.
        {"platform/storage/connection.cpp", "\"platform/storage/testing/sqlite_handle.h\"", true},
        {"tests/data/tables_test.cpp", "\"platform/storage/testing/sqlite_handle.h\"", true},
        {"tests/app/login/login_test.cpp", "\"platform/storage/testing/sqlite_handle.h\"", true},
        {"bench/view_bench.cpp", "\"platform/storage/testing/sqlite_handle.h\"", true},
        {"data/tables.cpp", "\"platform/storage/testing/sqlite_handle.h\"", false},
        {"app/copy/copy_plan.cpp", "\"platform/storage/testing/sqlite_handle.h\"", false},
        {"app/program/main.cpp", "\"platform/storage/testing/side_tables.h\"", false},
    };
    test::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.as) + ": #include " + c.include);
        const auto command = commands.find(c.as);
        if (command == commands.end() && std::string(c.as).rfind("bench/", 0) == 0) continue;  // built without them
        ASSERT_NE(command, commands.end()) << "no compile command for " << c.as;
        std::string words;
        const bool read = IsReadAs(command->second, std::string("#include ") + c.include, dir, &words);
        EXPECT_EQ(read, c.found) << words;
        if (!c.found) {
            // The compiler names the probe's line and the header it did not find.
            const std::string header = std::string(c.include).substr(1, std::string(c.include).size() - 2);
            EXPECT_NE(words.find("probe.cpp:1:"), std::string::npos) << words;
            EXPECT_NE(words.find(header + ": No such file or directory"), std::string::npos) << words;
        }
    }
}

}  // namespace
}  // namespace tv::layers
