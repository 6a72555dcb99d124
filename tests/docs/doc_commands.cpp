/*
 * Finds the shell commands shown in README.md and the manual's chapters, tags each with a Kind by
 * regex rules, and gives tests a sandboxed home (Station) and a running program (Program) to try
 * them against. ShownIn splits one Markdown text into fenced and indented code blocks, and
 * addBlock sorts each block into settings sections, password-file lines or commands. ShownInDocs
 * parses every file once and caches the result; CommandsOf filters it by Kind. Station::run
 * executes bash in a forked child with a cleared environment whose PATH begins at tools installed
 * once into a temporary prefix. Program forks the application offscreen, and MakeProgramDatabase
 * waits for its tables, fills them while it is stopped, then starts it again.
 */
#include "tests/docs/doc_commands.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/copy/copy_plan.h"
#include "tests/app/copy/copy_fixture.h"

namespace tv::docs::test {

namespace {

using Clock = std::chrono::steady_clock;

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Strips spaces and tabs only; a line of nothing but those gives an empty string.
std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Counts leading spaces only, so a tab-indented line counts as 0.
std::size_t indentOf(const std::string& line) {
    std::size_t n = 0;
    while (n < line.size() && line[n] == ' ') ++n;
    return n;
}

// How each command is run, or why it cannot be. A command no rule knows
// fails the test until one is added here.
struct Rule {
    std::regex pattern;
    Kind kind;
    const char* whyNot = "";
};

const std::vector<Rule>& rules() {
    // classify takes the first rule whose pattern is found anywhere in the text, so the anchors
    // decide what a rule claims; e.g. the ssh rule's backreference requires one port on both
    // sides, as in ssh -L 5901:localhost:5901 user@host.
    static const std::vector<Rule> r = {
        {std::regex(R"(^bash scripts/run\.sh$)"), Kind::NotRun,
         "installs Debian packages with apt-get and the tools into /usr/local as root, builds the program and "
         "opens its window"},
        {std::regex(R"(^bash scripts/test\.sh$)"), Kind::NotRun,
         "installs Debian packages with apt-get as root and runs the whole suite, this test among it"},
        {std::regex(R"(^(\w+=\S+ )*bash scripts/server\.sh( .*)?$)"), Kind::NotRun,
         "installs PostgreSQL with apt-get and sets up the machine's own database server, as root"},
        {std::regex(R"(^sudo )"), Kind::NotRun, "changes the machine's groups, users and folders, as root"},
        {std::regex(R"(^ssh -L (59\d\d):localhost:\1 \S+@\S+$)"), Kind::NotRun,
         "runs on the user's own computer and reaches this one over the network; tv_start_script_test "
         "connects to the port as the viewer does, from this machine"},
        {std::regex(R"(^xtigervncviewer localhost:59\d\d$)"), Kind::NotRun,
         "opens a window on the user's own computer; tv_start_script_test speaks VNC to the port as it does"},
        {std::regex(R"(^cd ~/talvor$)"), Kind::WorkingFolder},
        {std::regex(R"(^sqlite3 .*\.backup )"), Kind::Backup},
        {std::regex(R"(^sqlite3 .*\.restore )"), Kind::Restore},
        {std::regex(R"(^sqlite3 .*PRAGMA (quick|integrity)_check)"), Kind::Check},
        {std::regex(R"(^sqlite3 \S+( -\S+( '[^']*'| "[^"]*"| \S+)?)*$)"), Kind::Shell},
        {std::regex(R"(^talvor-copiar a-servidor( |$))"), Kind::ToServer},
        {std::regex(R"(^talvor-copiar a-archivo( |$))"), Kind::ToFile},
        {std::regex(R"(^chmod \S+ ~/\.pgpass$)"), Kind::PasswordFileMode},
    };
    return r;
}

// A command no rule matches keeps known false, which CommandsOf excludes.
Command classify(std::string where, std::string text) {
    Command c;
    c.where = std::move(where);
    c.text = std::move(text);
    for (const Rule& r : rules()) {
        if (!std::regex_search(c.text, r.pattern)) continue;
        c.kind = r.kind;
        c.whyNot = r.whyNot;
        c.known = true;
        break;
    }
    return c;
}

void addBlock(Shown& shown, const std::string& where, std::vector<std::string> lines) {
    while (!lines.empty() && trimmed(lines.back()).empty()) lines.pop_back();
    if (lines.empty()) return;
    // Without the block's own indentation.
    std::size_t common = std::string::npos;
    for (const std::string& l : lines)
        if (!trimmed(l).empty()) common = std::min(common, indentOf(l));
    // Removes the smallest indentation of the non-blank lines, e.g. common 4 turns "    cd x" into
    // "cd x"; blank lines no longer than that become empty.
    for (std::string& l : lines) l = l.size() > common ? l.substr(common) : trimmed(l);

    static const std::regex section(R"(^\[[^\]]+\]$)");
    // A single line of five colon-separated fields with a numeric second one, the
    // host:port:database:user:password shape of a PostgreSQL password file.
    static const std::regex passwordLine(R"(^[^\s:]+:\d+:[^\s:]+:[^\s:]+:\S+$)");
    if (std::regex_match(trimmed(lines.front()), section)) {
        shown.settings.push_back({where, lines});
        return;
    }
    if (lines.size() == 1 && std::regex_match(lines.front(), passwordLine)) {
        shown.passwordLines.push_back({where, lines.front()});
        return;
    }
    // where is "file:line"; splitting at the last colon keeps any colon in the file name.
    std::string name = where.substr(0, where.rfind(':'));
    int line = std::stoi(where.substr(where.rfind(':') + 1));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string text = trimmed(lines[i]);
        // at is the number of the command's first line, e.g. "a \" then "b" in a block at 10 gives
        // one command "a b" at 10.
        const int at = line + static_cast<int>(i);
        // A line that goes on in the next one.
        while (!text.empty() && text.back() == '\\' && i + 1 < lines.size()) {
            text.pop_back();
            text += trimmed(lines[++i]);
        }
        if (!text.empty()) shown.commands.push_back(classify(name + ":" + std::to_string(at), text));
    }
}

}  // namespace

Shown ShownIn(const std::string& name, const std::string& markdown) {
    Shown shown;
    std::istringstream in(markdown);
    std::vector<std::string> block;
    std::string blockWhere;
    bool fenced = false, indented = false, previousBlank = true;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::string t = trimmed(line);
        const bool blank = t.empty();
        // Inside a fence every line is kept until one that starts with three backticks once
        // trimmed.
        if (fenced) {
            if (t.rfind("```", 0) == 0) {
                addBlock(shown, blockWhere, block);
                fenced = false;
            } else {
                block.push_back(line);
            }
            continue;
        }
        if (indented) {
            // An indented block runs on through blank lines and lines of four or more spaces; the
            // first other line ends it and is then examined like any other.
            if (blank || indentOf(line) >= 4) {
                block.push_back(line);
                continue;
            }
            addBlock(shown, blockWhere, block);
            indented = false;
        }
        if (t.rfind("```", 0) == 0) {
            fenced = true;
            block.clear();
            // The block's first line is the one after the opening fence, hence number + 1.
            blockWhere = name + ":" + std::to_string(number + 1);
        } else if (!blank && indentOf(line) >= 4 && previousBlank) {
            // Four blanks more than the text, after a blank line: code (a
            // list item's code has its item's indentation besides).
            indented = true;
            block = {line};
            blockWhere = name + ":" + std::to_string(number);
        }
        // Kept so an indented line right after a paragraph line is not mistaken for the start of
        // code.
        previousBlank = blank;
    }
    // A block still open at the end of the text is kept rather than lost.
    if (fenced || indented) addBlock(shown, blockWhere, block);
    return shown;
}

const Shown& ShownInDocs() {
    // The static local is built once on first call; later calls return the cached parse.
    static const Shown all = [] {
        std::vector<fs::path> files{fs::path(TALVOR_SOURCE_DIR) / "README.md"};
        std::vector<fs::path> chapters;
        for (const fs::directory_entry& e : fs::directory_iterator(fs::path(TALVOR_SOURCE_DIR) / "docs/manual"))
            if (e.path().extension() == ".md") chapters.push_back(e.path());
        // directory_iterator gives no set order, so chapters are sorted to keep commands in a
        // stable order after README.md.
        std::sort(chapters.begin(), chapters.end());
        files.insert(files.end(), chapters.begin(), chapters.end());
        Shown s;
        for (const fs::path& f : files) {
            const std::string name = fs::relative(f, TALVOR_SOURCE_DIR).string();
            Shown one = ShownIn(name, contents(f));
            s.commands.insert(s.commands.end(), one.commands.begin(), one.commands.end());
            s.settings.insert(s.settings.end(), one.settings.begin(), one.settings.end());
            s.passwordLines.insert(s.passwordLines.end(), one.passwordLines.begin(), one.passwordLines.end());
        }
        return s;
    }();
    return all;
}

std::vector<Command> CommandsOf(Kind kind) {
    std::vector<Command> out;
    for (const Command& c : ShownInDocs().commands)
        if (c.known && c.kind == kind) out.push_back(c);
    return out;
}

// ---------------------------------------------------------------- running

Station::Station(fs::path home) : home_(std::move(home)) { fs::create_directories(work()); }

Output Station::run(const std::string& command, const std::string& input,
                    const std::map<std::string, std::string>& env) const {
    Output out;
    const fs::path inputFile = home_ / ".entrada-de-la-orden";
    // The input goes to a file in the home and is opened as the child's stdin.
    std::ofstream(inputFile, std::ios::binary) << input;
    // Here, not in the child: a child would install a prefix of its own
    // and never remove it.
    const fs::path prefix = InstalledPrefix();
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return out;
    // Flushes stdio before fork so buffered output is not written twice, once by each process.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::dup2(pipeFds[1], STDERR_FILENO);
        const int in = ::open(inputFile.c_str(), O_RDONLY);
        ::dup2(in, STDIN_FILENO);
        // 126 and 127 follow the shell convention: could not enter the folder, could not run bash.
        if (::chdir(work().c_str()) != 0) ::_exit(126);
        ::clearenv();
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("PATH", ((prefix / "bin").string() + ":/usr/local/bin:/usr/bin:/bin").c_str(), 1);
        ::setenv("LD_LIBRARY_PATH", (prefix / "lib").c_str(), 1);
        ::setenv("LANG", "C.UTF-8", 1);
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        ::execl("/bin/bash", "bash", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buf[4096];
    // Reads until end of file, retrying on EINTR; other errors end the read with what was
    // gathered.
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        out.text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // A child ended by a signal reports -1 rather than an exit code.
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

std::vector<std::string> Station::words(const std::string& command) const {
    // Each word on a line of its own, as bash splits and expands them.
    const Output o = run("eval \"set -- $TV_ORDEN\"; printf '%s\\n' \"$@\"", {}, {{"TV_ORDEN", command}});
    std::vector<std::string> w;
    std::istringstream in(o.text);
    for (std::string line; std::getline(in, line);) w.push_back(line);
    return w;
}

fs::path Station::named(const std::string& word) const {
    const fs::path p(word);
    // Relative words are taken from the work folder, where run's commands execute.
    return p.is_absolute() ? p : work() / p;
}

const fs::path& InstalledPrefix() {
    static const fs::path prefix = [] {
        std::string tmpl = (fs::temp_directory_path() / "talvor-prefix-XXXXXX").string();
        // mkdtemp fills in the XXXXXX; on failure, or if the install fails, the prefix is an empty
        // path.
        if (::mkdtemp(tmpl.data()) == nullptr) return fs::path();
        const fs::path p(tmpl);
        const std::string command = std::string("'") + TALVOR_CMAKE + "' --install '" + TALVOR_BUILD_DIR +
                                    "' --component tools --prefix '" + p.string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return fs::path();
        // Removed when the test program ends.
        static const struct Remove {
            fs::path p;
            ~Remove() {
                std::error_code ec;
                fs::remove_all(p, ec);
            }
        } remove{p};
        return p;
    }();
    return prefix;
}

void Program::start() {
    // Stops any earlier instance first, so one Program never leaves two processes behind.
    stop();
    const fs::path runtime = station_.home() / ".run";
    fs::create_directories(runtime);
    // Restricted to the owner, as an XDG runtime directory must be.
    fs::permissions(runtime, fs::perms::owner_all);
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setenv("HOME", station_.home().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (station_.home() / ".config").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("TALVOR_SERVER");
        if (::chdir(station_.work().c_str()) != 0) ::_exit(126);
        // The program's output goes to .talvor.out, which MakeProgramDatabase prints when the
        // tables never appear.
        const int fd = ::open((station_.home() / ".talvor.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::execl(TALVOR_BIN, TALVOR_BIN, static_cast<char*>(nullptr));
        ::_exit(127);
    }
}

Program::~Program() { stop(); }

namespace {

// Whether every table the program stores is in the database at `db`.
bool hasEveryTable(const fs::path& db) {
    if (!fs::exists(db)) return false;
    sqlite3* h = nullptr;
    bool all = sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    // The busy timeout lets the read wait up to a second while the program holds the database.
    sqlite3_busy_timeout(h, 1000);
    for (const copy::detail::TablePlan& t : copy::detail::tablePlans()) {
        // Stops at the first table not found; a failed open also ends the loop at once.
        if (!all) break;
        sqlite3_stmt* s = nullptr;
        all = sqlite3_prepare_v2(h, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1, &s,
                                 nullptr) == SQLITE_OK &&
              sqlite3_bind_text(s, 1, t.table.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
              sqlite3_step(s) == SQLITE_ROW;
        sqlite3_finalize(s);
    }
    sqlite3_close(h);
    return all;
}

}  // namespace

bool Program::madeTables() {
    const fs::path db = station_.work() / "talvor.db";
    // Polls every 20 ms for up to 120 s.
    for (const auto deadline = Clock::now() + std::chrono::seconds(120); Clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
        if (hasEveryTable(db)) return true;
        int status = 0;
        // With WNOHANG, waitpid returns the pid only once the child has ended; a program that
        // exits before making its tables fails at once.
        if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
    }
    return false;
}

void Program::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

void MakeProgramDatabase(const Station& station, Program& program) {
    program.start();
    ASSERT_TRUE(program.madeTables()) << contents(station.home() / ".talvor.out");
    // The records go in with the program stopped, so nothing waits for it;
    // then it runs again, as it does while a user takes a copy.
    program.stop();
    copy::test::fillDatabase(station.work() / "talvor.db");
    program.start();
}

// Takes the file from the words as bash splits them, so quoting in the docs is already resolved.
std::string FileOf(const Command& c, const Station& station) {
    const std::vector<std::string> w = station.words(c.text);
    std::smatch m;
    switch (c.kind) {
    case Kind::Backup:
    case Kind::Restore: {
        // Matches one word holding the dot command, e.g. sqlite3 talvor.db ".backup copia.db"
        // yields copia.db.
        static const std::regex dot(R"(^\.(backup|restore)\s+['"]?([^'"]+)['"]?$)");
        for (const std::string& word : w)
            if (std::regex_match(word, m, dot)) return m[2];
        return {};
    }
    case Kind::Check: return w.size() > 1 ? w[1] : std::string();
    case Kind::ToServer:
    case Kind::ToFile:
        // talvor-copiar VERB [file] ['connection'] in either order; the file
        // is the word without '='; talvor.db when none is given.
        for (std::size_t i = 2; i < w.size(); ++i)
            if (w[i].find('=') == std::string::npos) return w[i];
        return "talvor.db";
    default: return {};
    }
}

std::string WithServer(const std::string& command, const std::string& conninfo) {
    // Single-quotes conninfo for bash, each ' becoming '\'' so the quoted text reaches the command
    // unchanged.
    std::string quoted = "'";
    for (char ch : conninfo) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    quoted += "'";
    static const std::regex shown(R"('host=[^']*'|"host=[^"]*")");
    std::string out;
    auto from = command.cbegin();
    // Each quoted host=... in the command is replaced by the quoted conninfo; the text between
    // matches is copied as is.
    for (std::sregex_iterator it(command.begin(), command.end(), shown), end; it != end; ++it) {
        out.append(from, command.cbegin() + it->position());
        out += quoted;
        from = command.cbegin() + it->position() + it->length();
    }
    return out.append(from, command.cend());
}

std::vector<std::string> Dump(const fs::path& db) { return copy::test::dumpDatabase(db); }

}  // namespace tv::docs::test
