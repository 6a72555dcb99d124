// The talvor-copiar commands the README and the manual show, run as written
// against the test server (in place of the examples' server): a-servidor
// puts the program's talvor.db on an empty server, a-archivo makes a copy
// of a server's tables, and the manual's check answers "ok" for that copy.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "app/copy/copy_tables.h"
#include "tests/docs/doc_commands.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_server.h"

namespace tv::docs::test {
namespace {

// A whole copy of a database at rest (its log included) under another name.
void copyDatabase(const fs::path& from, const fs::path& to) {
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    ASSERT_EQ(sqlite3_open_v2(from.c_str(), &src, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_open(to.c_str(), &dst), SQLITE_OK);
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
    ASSERT_NE(b, nullptr) << sqlite3_errmsg(dst);
    EXPECT_EQ(sqlite3_backup_step(b, -1), SQLITE_DONE);
    EXPECT_EQ(sqlite3_backup_finish(b), SQLITE_OK);
    sqlite3_close(dst);
    sqlite3_close(src);
}

TEST(DocCommandsOnAServer, TalvorCopiarCommandsWorkAsShownAndTheirCopiesCheckOk) {
    tv::test::ServerSchema filled;
    TV_REQUIRE_SERVER(filled);
    ASSERT_FALSE(InstalledPrefix().empty()) << "cmake --install of the tools";
    tv::test::ScratchDir dir;
    Station origin(dir.file("origen"));
    {
        Program program(origin);
        MakeProgramDatabase(origin, program);
        if (HasFatalFailure()) return;
    }
    const fs::path db = origin.work() / "talvor.db";
    const std::vector<std::string> original = Dump(db);

    const std::vector<Command> toServer = CommandsOf(Kind::ToServer);
    const std::vector<Command> toFile = CommandsOf(Kind::ToFile);
    ASSERT_FALSE(toServer.empty());
    ASSERT_FALSE(toFile.empty());
    int n = 0;
    for (const Command& c : toServer) {
        // An empty server, and the file the command names in the working folder.
        tv::test::ServerSchema empty;
        Station station(dir.file("a-servidor-" + std::to_string(++n)));
        copyDatabase(db, station.named(FileOf(c, station)));
        const Output o = station.run(WithServer(c.text, empty.conninfo()), {}, {{"TALVOR_SERVER", empty.conninfo()}});
        EXPECT_EQ(o.status, 0) << c.where << ": `" << c.text << "`\n" << o.text;
        // What reached the server, back in a file: the same records.
        copy::CopyReport report;
        const fs::path back = dir.file("vuelta-" + std::to_string(n) + ".db");
        ASSERT_TRUE(copy::CopyToFile(empty.conninfo(), back, report).ok()) << c.where;
        EXPECT_EQ(Dump(back), original) << c.where;
    }

    copy::CopyReport report;
    ASSERT_TRUE(copy::CopyToServer(db, filled.conninfo(), report).ok());
    std::size_t checked = 0;
    for (const Command& c : toFile) {
        Station station(dir.file("a-archivo-" + std::to_string(++n)));
        const Output o = station.run(WithServer(c.text, filled.conninfo()), {}, {{"TALVOR_SERVER", filled.conninfo()}});
        EXPECT_EQ(o.status, 0) << c.where << ": `" << c.text << "`\n" << o.text;
        const std::string made = FileOf(c, station);
        ASSERT_TRUE(fs::exists(station.named(made))) << c.where << ": " << made;
        EXPECT_EQ(Dump(station.named(made)), original) << c.where;
        // The manual's check of a copy, on the copy talvor-copiar made.
        for (const Command& check : CommandsOf(Kind::Check)) {
            if (FileOf(check, station) != made) continue;
            const Output k = station.run(check.text);
            EXPECT_EQ(k.text, "ok\n") << check.where << ": `" << check.text << "` on " << c.where << "'s copy";
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u) << "a check command names the file a-archivo writes";
}

}  // namespace
}  // namespace tv::docs::test
