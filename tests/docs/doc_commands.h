#pragma once
// The commands the README and the user's manual show in their code blocks,
// and a station to run them in as a user does on a fresh installation: the
// tools installed as scripts/run.sh installs them (the `tools` component,
// into a scratch prefix), a home whose ~/talvor holds a talvor.db the
// program made, and nothing of the test's own environment.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tv::docs::test {

namespace fs = std::filesystem;

enum class Kind {
    NotRun,            // cannot run in a test: `whyNot` says why
    WorkingFolder,     // cd into the working folder
    Backup,            // sqlite3 ... ".backup 'file'"
    Check,             // sqlite3 file ... "PRAGMA quick_check"
    Restore,           // sqlite3 talvor.db ".restore 'file'"
    Shell,             // sqlite3 file with options only: reads SQL from its input
    ToServer,          // talvor-copiar a-servidor
    ToFile,            // talvor-copiar a-archivo
    PasswordFileMode,  // chmod on ~/.pgpass
};

// One line of a shell code block.
struct Command {
    std::string where;  // "README.md:17"
    std::string text;
    Kind kind = Kind::NotRun;
    std::string whyNot;  // Kind::NotRun
    bool known = false;  // some rule says how to run it or why not
};

// A code block that is a settings file ("[Datos]" ...): its lines.
struct SettingsBlock {
    std::string where;
    std::vector<std::string> lines;
};

// A code block of one ~/.pgpass line.
struct PasswordLine {
    std::string where;
    std::string text;
};

struct Shown {
    std::vector<Command> commands;
    std::vector<SettingsBlock> settings;
    std::vector<PasswordLine> passwordLines;
};

// Everything the README and the manual's chapters show in code blocks.
const Shown& ShownInDocs();
// The same for one Markdown text (`name` goes into `where`).
Shown ShownIn(const std::string& name, const std::string& markdown);

std::vector<Command> CommandsOf(Kind kind);

// What a command printed (stdout and stderr together) and its exit status.
struct Output {
    std::string text;
    int status = -1;
};

// A user's home on a fresh installation; its working folder is ~/talvor.
class Station {
public:
    explicit Station(fs::path home);
    const fs::path& home() const { return home_; }
    fs::path work() const { return home_ / "talvor"; }

    // Runs `command` with bash in the working folder, with `input` on its
    // standard input and only what a user's shell has: HOME, the installed
    // tools first on PATH and their library folder, and `env`.
    Output run(const std::string& command, const std::string& input = {},
               const std::map<std::string, std::string>& env = {}) const;
    // The words bash makes of `command` here (quotes removed, ~ expanded).
    std::vector<std::string> words(const std::string& command) const;
    // A file a command names: relative names are in the working folder.
    fs::path named(const std::string& word) const;

private:
    fs::path home_;
};

// The installed tools: cmake --install of the `tools` component into a
// prefix of its own, once per process.
const fs::path& InstalledPrefix();

// talvor in the working folder of `station`, headless, as a user starts
// it; it stops (SIGKILL, as a power cut would) with this object or at stop().
class Program {
public:
    explicit Program(const Station& station) : station_(station) {}
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    void start();
    // Waits until the program has made every table in its talvor.db; false
    // if it ended first or took longer than a loaded machine could need.
    bool madeTables();
    void stop();

private:
    const Station& station_;
    pid_t pid_ = -1;
};

// A station whose talvor.db the program made, with records in every table
// added through the table layer; `program` is running on it again.
void MakeProgramDatabase(const Station& station, Program& program);

// The file a Backup or Restore command writes or reads ("copia.db" of
// `.backup 'copia.db'`), a Check command checks, or a talvor-copiar command
// reads (a-servidor) or writes (a-archivo); "" when it names none.
std::string FileOf(const Command& c, const Station& station);

// `command` with every quoted connection string ('host=...') given as
// `conninfo` instead.
std::string WithServer(const std::string& command, const std::string& conninfo);

// Every stored record and counter of a database, one line each.
std::vector<std::string> Dump(const fs::path& db);

}  // namespace tv::docs::test
