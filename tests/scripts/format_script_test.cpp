// scripts/format.sh: the tree is laid out as its .clang-format says, and
// the check names a file laid out otherwise and fails until the format
// target lays it out.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/run_command.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using tv::test::RunCommand;

const std::string kSource = TALVOR_SOURCE_DIR;
const std::string kScript = "bash '" + kSource + "/scripts/format.sh'";
constexpr int kOtherVersion = 77;  // the script's word for "not checked"

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FormatScript, EveryFileOfTheTreeIsLaidOutAsItsFormatSays) {
    const auto run = RunCommand(kScript + " --check '" + kSource + "'");
    if (run.code == kOtherVersion) GTEST_SKIP() << run.out;
    EXPECT_EQ(run.code, 0) << run.out;
}

TEST(FormatScript, AFileLaidOutOtherwiseIsNamedAndTheFormatLaysItOut) {
    tv::test::ScratchDir dir;
    fs::copy_file(kSource + "/.clang-format", dir.file(".clang-format"));
    fs::create_directories(dir.file("lib"));
    const std::string tidy = "int Twice(int x) { return 2 * x; }\n";
    const std::string untidy = "int  Half( int x ){\nreturn x/2;}\n";
    std::ofstream(dir.file("lib/tidy.cpp")) << tidy;
    std::ofstream(dir.file("lib/untidy.h")) << untidy;
    const std::string onDir = " '" + dir.path().string() + "'";

    // With --check the script exits 1, names only the untidy file by its path under the tree, and
    // leaves its text as written.
    auto run = RunCommand(kScript + " --check" + onDir);
    if (run.code == kOtherVersion) GTEST_SKIP() << run.out;
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_NE(run.out.find("lib/untidy.h"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("tidy.cpp"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFile(dir.file("lib/untidy.h")), untidy) << "the check changes nothing";

    // Without --check the script rewrites files in place: the tidy one stays byte for byte, and a
    // second check then passes.
    run = RunCommand(kScript + onDir);
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(ReadFile(dir.file("lib/tidy.cpp")), tidy);
    EXPECT_EQ(ReadFile(dir.file("lib/untidy.h")), "int Half(int x) { return x / 2; }\n");
    run = RunCommand(kScript + " --check" + onDir);
    EXPECT_EQ(run.code, 0) << run.out;
}

}  // namespace
