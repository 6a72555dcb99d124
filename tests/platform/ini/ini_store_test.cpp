/*
 * Exercises IniStore, which keeps settings in an INI file. Reads fall back to defaults without
 * creating the file, the first write creates folder and file, section and key names match without
 * regard to case, and existing comments and order survive rewrites. Further tests cover refused
 * writes, an unwritable folder, the run-count entry kept by setUp, endOfRun and shutDown, and the
 * default location under the user configuration folder. Concurrency is covered too: each write is
 * a locked read-modify-write through a sibling .lock file and a temporary file that is renamed
 * into place, so two processes keep each other's keys and leftover temporaries are removed at the
 * next start. The fixture gives each test a fresh scratch folder whose cfg subfolder does not
 * exist yet.
 */
#include "platform/ini/ini_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so comparisons see the exact bytes, line endings included.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Collects names only, into a sorted set, so whole folder contents can be compared whatever order
// the iterator yields.
std::set<std::string> folderEntries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

struct IniTest : ::testing::Test {
    test::ScratchDir dir;
    // Members initialise in declaration order, so dir exists before file is built from it, and
    // file before ini.
    fs::path file = dir.file("cfg") / "talvor.INI";  // folder made by the first write
    IniStore ini{file};
};

TEST_F(IniTest, ReadWriteDeleteFollowTheProfileRules) {
    // A missing file reads as defaults and is not created by reads or deletes.
    EXPECT_EQ(ini.read("_PreviewWindow_", "XPos", "10"), "10");
    EXPECT_EQ(ini.read("_PreviewWindow_", "XPos"), "");
    // Removing from a missing file counts as success, yet the check below shows it still creates
    // nothing.
    EXPECT_TRUE(ini.removeKey("_PreviewWindow_", "XPos"));
    EXPECT_TRUE(ini.removeSection("_PreviewWindow_"));
    EXPECT_FALSE(fs::exists(file));

    // The first write creates folder and file.
    ASSERT_TRUE(ini.write("_PreviewWindow_", "XPos", "120")) << ini.lastError();
    EXPECT_TRUE(fs::exists(file));

    struct Case {
        std::string section, key, value;
    };
    // Each value must come back unchanged, so the store neither trims edge blanks nor splits at an
    // inner '=' nor drops double quotes on what it wrote.
    const Case cases[] = {
        {"_PreviewWindow_", "YPos", "45"},
        {"QBE-BrowseArticulo", "Query1", "ART:NoArt = 5 AND ART:Desc = 'X'"},  // '=' inside a value
        {"QBE-BrowseArticulo", "Blanks", "  two  inner  spaces  "},            // edge blanks kept
        {"QBE-BrowseArticulo", "Quoted", "\"quoted\""},                        // quotes kept
        {"QBE-BrowseArticulo", "Empty", ""},
        {"Otros", "Acentos", "Almacén Núñez"},
    };
    for (const auto& c : cases) ASSERT_TRUE(ini.write(c.section, c.key, c.value)) << c.key << ini.lastError();
    // The default "default" differs from every stored value, the empty one included, so a fallback
    // would show up as a failure.
    for (const auto& c : cases) EXPECT_EQ(ini.read(c.section, c.key, "default"), c.value) << c.key;
    EXPECT_EQ(ini.read("_PreviewWindow_", "XPos"), "120");

    // Names match without regard to case, and a rewrite keeps one entry.
    EXPECT_EQ(ini.read("_previewwindow_", "xpos"), "120");
    ASSERT_TRUE(ini.write("_PREVIEWWINDOW_", "XPOS", "130"));
    EXPECT_EQ(ini.read("_PreviewWindow_", "XPos"), "130");
    // The rewrite through XPOS changed neither the stored spelling nor the count: keys keep their
    // first spelling and file order, and sections keep the order they were created in.
    EXPECT_EQ(ini.keys("_previewWINDOW_"), (std::vector<std::string>{"XPos", "YPos"}));
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"_PreviewWindow_", "QBE-BrowseArticulo", "Otros"}));

    // Deleting a key leaves its neighbours; deleting a section takes all its keys.
    ASSERT_TRUE(ini.removeKey("qbe-browsearticulo", "QUERY1"));
    EXPECT_EQ(ini.read("QBE-BrowseArticulo", "Query1", "gone"), "gone");
    // An empty stored value is still an entry: it reads as "" rather than the default "x".
    EXPECT_EQ(ini.read("QBE-BrowseArticulo", "Empty", "x"), "");
    ASSERT_TRUE(ini.removeSection("QBE-BROWSEARTICULO"));
    EXPECT_EQ(ini.read("QBE-BrowseArticulo", "Blanks", "gone"), "gone");
    EXPECT_EQ(ini.read("_PreviewWindow_", "YPos"), "45");
    EXPECT_EQ(ini.read("Otros", "Acentos"), "Almacén Núñez");

    // A second store object on the same file sees everything (nothing is only cached).
    IniStore other(file);
    EXPECT_EQ(other.read("_PreviewWindow_", "XPos"), "130");
}

TEST_F(IniTest, ExistingFileKeepsItsCommentsAndReadsLikeTheClassicFunctions) {
    // The folder is made by hand because put does not create it.
    fs::create_directories(file.parent_path());
    put(file,
        "; preview settings\n"
        "[_PreviewWindow_]\n"
        "  XPos = 12  \n"
        "Width='300'\n"
        "\n"
        "; saved queries\n"
        "[QBE-BrowseArticulo]\n"
        "Last=ART:NoArt=1\n");
    // Blanks around the name and around the value are trimmed when reading an existing file.
    EXPECT_EQ(ini.read("_PreviewWindow_", "XPos"), "12");
    // A value in single quotes reads without them, while the double-quoted value written earlier
    // came back with its quotes.
    EXPECT_EQ(ini.read("_PreviewWindow_", "Width"), "300");
    EXPECT_EQ(ini.read("qbe-browsearticulo", "last"), "ART:NoArt=1");

    ASSERT_TRUE(ini.write("_PreviewWindow_", "Height", "200"));
    ASSERT_TRUE(ini.write("_previewwindow_", "xpos", "15"));
    ASSERT_TRUE(ini.removeSection("_PreviewWindow_"));
    ASSERT_TRUE(ini.write("_PreviewWindow_", "Maximize", "0"));
    // The removed section takes its keys and the blank line that followed them; the comment above
    // it stays, and the section written anew is appended at the end after a blank line, with
    // neither Height nor XPos coming back.
    EXPECT_EQ(slurp(file),
              "; preview settings\n"  // kept: it stands above the removed section
              "; saved queries\n"
              "[QBE-BrowseArticulo]\n"
              "Last=ART:NoArt=1\n"
              "\n"
              "[_PreviewWindow_]\n"
              "Maximize=0\n");
}

TEST_F(IniTest, WritesThatCannotBeKeptAreRefusedAndChangeNothing) {
    ASSERT_TRUE(ini.write("S", "K", "v"));
    const std::string before = slurp(file);
    struct Case {
        std::string section, key, value;
    };
    // Each case would break the line structure or make a name unreadable: an empty or blank
    // section, ']' or a newline in a section, an empty key, '=', brackets or a leading ';' in a
    // key, a newline in a value, a carriage return in a key.
    const Case bad[] = {
        {"", "K", "v"},    {"   ", "K", "v"}, {"S]x", "K", "v"}, {"S\nT", "K", "v"},         {"S", "", "v"},
        {"S", "a=b", "v"}, {"S", "[K]", "v"}, {"S", ";K", "v"},  {"S", "K", "line1\nline2"}, {"S", "K\r", "v"},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(ini.write(c.section, c.key, c.value)) << c.section << "|" << c.key;
        EXPECT_FALSE(ini.lastError().empty());
    }
    // A byte-identical file shows that no refused write touched it.
    EXPECT_EQ(slurp(file), before);
}

TEST_F(IniTest, UnwritableFolderIsReportedNotSwallowed) {
    // A plain file takes the folder's place, so creating the folder fails.
    put(file.parent_path(), "a plain file where the folder should be");
    EXPECT_FALSE(ini.write("S", "K", "v"));
    EXPECT_NE(ini.lastError(), "");
    // Reads after the failure still return the default instead of erroring.
    EXPECT_EQ(ini.read("S", "K", "default"), "default");
}

TEST_F(IniTest, BookkeepingEntryCountsRunsAndKeepsForeignContent) {
    ini.setUp();
    EXPECT_TRUE(ini.isSetUp());
    // setUp must not create the file even though shutDown will write to it later.
    EXPECT_FALSE(fs::exists(file)) << "set-up only reads";
    ini.endOfRun();
    ASSERT_TRUE(ini.shutDown());
    // The entry counts runs: 1 after the first shutDown, and 2 after a second run that skipped
    // endOfRun.
    EXPECT_EQ(ini.read("Sectors", "__Dont_Touch_Me__"), "1");
    ini.setUp();
    ASSERT_TRUE(ini.shutDown());
    EXPECT_EQ(ini.read("Sectors", "__Dont_Touch_Me__"), "2");

    // When the entry holds text that is not a count, shutDown writes back what setUp read,
    // replacing the change made in between.
    ASSERT_TRUE(ini.write("Sectors", "__Dont_Touch_Me__", "opaque data"));
    ini.setUp();
    ASSERT_TRUE(ini.write("Sectors", "__Dont_Touch_Me__", "changed meanwhile"));
    ASSERT_TRUE(ini.shutDown());
    EXPECT_EQ(ini.read("Sectors", "__Dont_Touch_Me__"), "opaque data") << "written back as read";
}

TEST(IniPath, LivesInTheUserConfigFolderWhateverTheWorkingFolder) {
    test::ScratchDir dir;
    test::WorkingDir wd(dir.path());
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The old value is copied because later setenv calls may invalidate the pointer getenv
    // returned.
    std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", (dir.path() / "conf").c_str(), 1);
    EXPECT_EQ(IniStore::defaultPath(), dir.path() / "conf" / "talvor" / "talvor.INI");
    // A relative XDG_CONFIG_HOME is ignored and the path falls back to HOME/.config.
    setenv("XDG_CONFIG_HOME", "relative/not/used", 1);
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // Without HOME there is no fallback to compare, so the check is skipped.
    if (!home.empty()) {
        EXPECT_EQ(IniStore::defaultPath(), fs::path(home) / ".config" / "talvor" / "talvor.INI");
    }
    // Restores the variable, or removes it if it was unset, so later tests see the original
    // environment.
    if (old) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

// Two processes rewriting the same file at once: each change is a locked
// read-modify-write, so neither loses the other's keys, and no temporary
// file is left behind.
TEST_F(IniTest, TwoWritersKeepEachOthersKeys) {
    constexpr int kKeys = 200;
    ASSERT_TRUE(ini.write("Shared", "seed", "0"));
    // The pipe is a start gate: no byte is ever written, and both children unblock at the same
    // moment when the last write end closes.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t pids[2];
    for (int w = 0; w < 2; ++w) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(go[1]);
            char c;
            // Each child must close its own copy of the write end first, or it would never see
            // EOF; read returns 0 at EOF, and the loop repeats only when read fails, for example
            // when interrupted.
            while (::read(go[0], &c, 1) < 0) {}  // start together
            IniStore mine(file);
            // Values carry " = " to check inner '=' under contention; the child leaves through
            // _exit with only its failure count, skipping handlers inherited from the parent.
            int failures = 0;
            for (int i = 0; i < kKeys; ++i)
                if (!mine.write("Shared", "w" + std::to_string(w) + "k" + std::to_string(i),
                                "value " + std::to_string(i) + " = x"))
                    ++failures;
            ::_exit(failures == 0 ? 0 : 1);
        }
        pids[w] = pid;
    }
    ::close(go[0]);
    ::close(go[1]);  // EOF releases both writers at once
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child that wrote every key exits with status 0.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto keys = ini.keys("Shared");
    // 2 writers times 200 keys plus the seed give 401 keys, so no interleaved rewrite lost the
    // other's work.
    EXPECT_EQ(keys.size(), 2u * kKeys + 1);
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kKeys; ++i)
            EXPECT_EQ(ini.read("Shared", "w" + std::to_string(w) + "k" + std::to_string(i)),
                      "value " + std::to_string(i) + " = x");
    // Only the file and its lock file remain, so every temporary file was renamed into place.
    EXPECT_EQ(folderEntries(file.parent_path()), (std::set<std::string>{"talvor.INI", "talvor.INI.lock"}));
}

// A write interrupted before its rename (the program killed) leaves its
// temporary file; the next start removes it, and nothing else. While another
// copy is writing (it holds the lock), its file is left alone.
TEST_F(IniTest, TemporaryFilesOfInterruptedWritesAreRemovedAtTheNextStart) {
    // The write also leaves the lock file in place, which the child below opens without O_CREAT.
    ASSERT_TRUE(ini.write("Preview", "Zoom", "100"));
    const fs::path cfg = file.parent_path();
    // These names match the temporary pattern, a dot, the file name, a dot and six letters or
    // digits, and must be removed.
    for (const char* leftover : {".talvor.INI.a1B2c3", ".talvor.INI.ZZZZZZ"}) put(cfg / leftover, "[Preview]\nZoom=1");
    // Near misses that must survive: a longer lock name, a backup, a three-character suffix and an
    // unrelated file.
    for (const char* other : {".talvor.INI.lock2", "talvor.INI.bak", ".talvor.INI.abc", "notas.txt"})
        put(cfg / other, "x");
    // Another copy in the middle of a write.
    int locked[2], done[2];
    // One pipe tells the parent the lock is held; the other tells the child to let go.
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fd = ::open((cfg / "talvor.INI.lock").c_str(), O_RDWR);
        // Distinct exit codes tell which step failed in the child.
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) _exit(1);
        char ch = 'l';
        if (write(locked[1], &ch, 1) != 1) _exit(2);
        if (read(done[0], &ch, 1) < 0) _exit(3);  // until the parent says
        _exit(0);
    }
    close(locked[1]);
    close(done[0]);
    char ch = 0;
    // Waiting for the byte ensures the lock is held before cleanup is tried.
    ASSERT_EQ(read(locked[0], &ch, 1), 1);
    IniStore other(file);
    // removeLeftovers returns how many files it removed, and removes none while another process
    // holds the lock.
    EXPECT_EQ(other.removeLeftovers(), 0u) << "another copy is writing";
    EXPECT_TRUE(fs::exists(cfg / ".talvor.INI.a1B2c3"));
    // The child exits on this byte, closing its descriptor and so releasing the flock.
    ASSERT_EQ(write(done[1], &ch, 1), 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(locked[0]);
    close(done[1]);

    IniStore next(file);
    // setUp removes leftovers: both six-character temporaries go, and every near miss stays.
    next.setUp();
    EXPECT_EQ(folderEntries(cfg), (std::set<std::string>{"talvor.INI", "talvor.INI.lock", ".talvor.INI.lock2",
                                                         "talvor.INI.bak", ".talvor.INI.abc", "notas.txt"}));
    // The leftovers' content never reached the real file, so Zoom still reads 100.
    EXPECT_EQ(next.read("Preview", "Zoom"), "100");
}
}  // namespace
}  // namespace tv
