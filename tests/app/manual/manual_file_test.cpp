// The manual the build made goes into a working folder that has none; a
// manual already there, whatever it is, stays as it is.
#include "app/manual/manual_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace tv::app {
namespace {

namespace fs = std::filesystem;

// Reads the file in binary mode, so the comparisons see exactly the bytes that were written.
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream is closed and flushed at the end of this statement, so the file is complete
// before the next line reads or copies it.
void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

TEST(ManualFile, TheBuiltManualFillsAFolderWithoutOne) {
    test::ScratchDir dir;
    fs::create_directory(dir.file("work"));
    const std::string built(200000, 'x');  // bigger than one chunk of the copy
    write(dir.file("built.pdf"), "%PDF" + built);
    // The first call finds no manual.pdf in work and copies it; the next line compares the whole
    // contents, so a copy cut short at a chunk boundary fails.
    EXPECT_EQ(ProvideManual(q(dir.file("work")), q(dir.file("built.pdf"))), ManualPlaced::Copied);
    EXPECT_EQ(contents(dir.file("work") / "manual.pdf"), "%PDF" + built);
    // Only the manual is left: no temporary copy beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("work")), fs::directory_iterator()), 1);
    // The next start finds it there and leaves it.
    EXPECT_EQ(ProvideManual(q(dir.file("work")), q(dir.file("built.pdf"))), ManualPlaced::AlreadyThere);
}

// Each case puts something at the target name before the call; the call must report AlreadyThere
// and neither replace nor follow it.
TEST(ManualFile, WhatIsThereAlreadyStays) {
    struct Case {
        const char* what;
        void (*make)(const fs::path& target);
    } cases[] = {
        {"the user's own manual", [](const fs::path& t) { write(t, "mine"); }},
        {"an empty file", [](const fs::path& t) { write(t, ""); }},
        {"a link to another manual",
         [](const fs::path& t) {
             write(t.parent_path() / "other.pdf", "other");
             // The link is relative, so it resolves inside work, where other.pdf was just written.
             fs::create_symlink("other.pdf", t);
         }},
        {"a link to nothing", [](const fs::path& t) { fs::create_symlink("missing.pdf", t); }},
        {"a folder of that name", [](const fs::path& t) { fs::create_directory(t); }},
    };
    for (const Case& c : cases) {
        test::ScratchDir dir;
        write(dir.file("built.pdf"), "%PDF built");
        fs::create_directory(dir.file("work"));
        const fs::path target = dir.file("work") / "manual.pdf";
        c.make(target);
        const bool wasLink = fs::is_symlink(target);
        // is_regular_file follows links, so the link to other.pdf records other.pdf's text; a
        // dangling link or a folder records nothing and skips the content check below.
        const std::string before = fs::is_regular_file(target) ? contents(target) : std::string();
        EXPECT_EQ(ProvideManual(q(dir.file("work")), q(dir.file("built.pdf"))), ManualPlaced::AlreadyThere) << c.what;
        EXPECT_EQ(fs::is_symlink(target), wasLink) << c.what;
        if (fs::is_regular_file(target)) {
            EXPECT_EQ(contents(target), before) << c.what;
        }
    }
}

TEST(ManualFile, NoBuiltManualOrNoRightToWriteLeavesTheFolderAsItWas) {
    test::ScratchDir dir;
    fs::create_directory(dir.file("work"));
    EXPECT_EQ(ProvideManual(q(dir.file("work")), q(dir.file("none.pdf"))), ManualPlaced::NoBuiltManual);
    // A folder given as the built manual counts as no manual, the same as a missing file.
    EXPECT_EQ(ProvideManual(q(dir.file("work")), q(dir.file("work"))), ManualPlaced::NoBuiltManual) << "a folder";
    EXPECT_TRUE(fs::is_empty(dir.file("work")));

    // A station that may only read the folder: run as another user when
    // this one is root (root may write anywhere).
    write(dir.file("built.pdf"), "%PDF built");
    const auto readable = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    // With write taken from both folders, neither the manual nor a temporary copy beside it can be
    // made there.
    fs::permissions(dir.path(), readable);
    fs::permissions(dir.file("work"), readable);
    fs::permissions(dir.file("built.pdf"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The child drops root as the user and group 65534, so this process keeps its rights; exit 10
    // means the drop failed, and exit 1 means an outcome other than Failed.
    const pid_t child = test::spawn([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 10;
        return ProvideManual(q(dir.file("work")), q(dir.file("built.pdf"))) == ManualPlaced::Failed ? 0 : 1;
    });
    EXPECT_EQ(test::exitCode(child), 0);
    // Gives the owner back full rights so the folder can be listed and the scratch directory
    // removed.
    fs::permissions(dir.path(), fs::perms::owner_all);
    fs::permissions(dir.file("work"), fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(dir.file("work")));
}

}  // namespace
}  // namespace tv::app
