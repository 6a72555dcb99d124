// Every command the README and the user's manual show in a code block works
// as written on a fresh installation: the sqlite3 backup, check and restore
// on a talvor.db the program made, the station's setting with its ~/.pgpass
// line, and for every command that cannot run in a test, the reason. A
// command shown later that this test does not know fails it.
#include <arpa/inet.h>
#include <sqlite3.h>

#include <fstream>
#include <iostream>
#include <regex>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "app/store_choice.h"
#include "platform/ini/ini_store.h"
#include "tests/docs/doc_commands.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace tv::docs::test {
namespace {

// The extraction itself, on a small text with each kind of block: what it
// misses would escape every check below.
TEST(DocCommands, CodeBlocksAreFoundAsMarkdownShowsThem) {
    const std::string md =
        "Intro:\n"
        "\n"
        "    bash scripts/run.sh\n"
        "    cd ~/talvor\n"
        "\n"
        "- An item\n"
        "  that goes on.\n"
        "\n"
        "      sqlite3 talvor.db -cmd '.load libtvcollate'\n"
        "\n"
        "A paragraph\n"
        "    whose lazy line is no code.\n"
        "\n"
        "```\n"
        "talvor-copiar a-archivo \\\n"
        "  'host=x' copia.db\n"
        "```\n"
        "\n"
        "    [Datos]\n"
        "    Servidor=host=almacen\n"
        "\n"
        "and its password:\n"
        "\n"
        "    almacen:5432:talvor:talvor:CLAVE\n";
    const Shown s = ShownIn("x.md", md);
    ASSERT_EQ(s.commands.size(), 4u);
    const std::pair<const char*, const char*> expected[] = {
        {"x.md:3", "bash scripts/run.sh"},
        {"x.md:4", "cd ~/talvor"},
        {"x.md:9", "sqlite3 talvor.db -cmd '.load libtvcollate'"},
        {"x.md:15", "talvor-copiar a-archivo 'host=x' copia.db"},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(s.commands[i].where, expected[i].first);
        EXPECT_EQ(s.commands[i].text, expected[i].second);
        EXPECT_TRUE(s.commands[i].known) << s.commands[i].text;
    }
    EXPECT_EQ(s.commands[2].kind, Kind::Shell);
    EXPECT_EQ(s.commands[3].kind, Kind::ToFile);
    ASSERT_EQ(s.settings.size(), 1u);
    EXPECT_EQ(s.settings[0].lines, (std::vector<std::string>{"[Datos]", "Servidor=host=almacen"}));
    ASSERT_EQ(s.passwordLines.size(), 1u);
    EXPECT_EQ(s.passwordLines[0].text, "almacen:5432:talvor:talvor:CLAVE");
}

bool isNetwork(const std::string& word) {
    static const std::regex cidr(R"(^([0-9.]+)/(\d+)$)");
    std::smatch m;
    in_addr a{};
    return std::regex_match(word, m, cidr) && ::inet_pton(AF_INET, m.str(1).c_str(), &a) == 1 && std::stoi(m[2]) <= 32;
}

std::vector<std::string> split(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// Each command is either run by a test here or named with the reason it
// cannot be; the scripts those name are there and parse, and what is
// handed to them is what they take.
TEST(DocCommands, EveryCommandShownIsRunHereOrSaysWhyNot) {
    const Shown& shown = ShownInDocs();
    ASSERT_FALSE(shown.commands.empty());
    for (const Command& c : shown.commands) {
        EXPECT_TRUE(c.known)
            << c.where << ": `" << c.text
            << "`: this test does not know how to run it; teach it how, or why it cannot run in a test";
        if (!c.known || c.kind != Kind::NotRun) continue;
        std::cout << "not run: " << c.where << " `" << c.text << "`: " << c.whyNot << "\n";
        const std::vector<std::string> w = split(c.text);
        const auto bash = std::find(w.begin(), w.end(), "bash");
        if (bash == w.end() || bash + 1 == w.end()) continue;
        const fs::path script = fs::path(TALVOR_SOURCE_DIR) / *(bash + 1);
        ASSERT_TRUE(fs::is_regular_file(script)) << c.where << ": " << script;
        EXPECT_EQ(std::system(("bash -n '" + script.string() + "'").c_str()), 0) << script;
        if (script.filename() != "server.sh") continue;
        for (auto arg = bash + 2; arg != w.end(); ++arg)
            EXPECT_TRUE(isNetwork(*arg)) << c.where << ": server.sh takes a network such as 192.168.1.0/24, not "
                                         << *arg;
    }
    // What users are told to do, each shown at least once.
    for (Kind k :
         {Kind::Backup, Kind::Check, Kind::Restore, Kind::Shell, Kind::ToServer, Kind::ToFile, Kind::PasswordFileMode})
        EXPECT_FALSE(CommandsOf(k).empty()) << "kind " << static_cast<int>(k);
    EXPECT_FALSE(shown.settings.empty());
    EXPECT_FALSE(shown.passwordLines.empty());
}

// Rows stored after a copy was taken: the restore must take them back.
void storeSomethingAfterTheCopy(const fs::path& db) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(h, "DELETE FROM tv_autonumber", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
}

// The copy, its check and its restore on the program's own database; the
// README's way into it with the collation loaded.
TEST(DocCommands, BackupCheckAndRestoreWorkOnTheProgramsDatabase) {
    tv::test::ScratchDir dir;
    Station station(dir.file("usuario"));
    ASSERT_FALSE(InstalledPrefix().empty()) << "cmake --install of the tools";
    Program program(station);
    MakeProgramDatabase(station, program);
    if (HasFatalFailure()) return;

    // The copy is taken with the program running, as the manual says it may be.
    for (const Command& c : CommandsOf(Kind::WorkingFolder)) {
        const Output o = station.run(c.text);
        EXPECT_EQ(o.status, 0) << c.where << ": " << o.text;
    }
    for (const Command& c : CommandsOf(Kind::Backup)) {
        const Output o = station.run(c.text);
        EXPECT_EQ(o.status, 0) << c.where << ": " << o.text;
        EXPECT_EQ(o.text, "") << c.where;
        EXPECT_TRUE(fs::exists(station.named(FileOf(c, station)))) << c.where << ": " << c.text;
    }
    for (const Command& c : CommandsOf(Kind::Check)) {
        ASSERT_TRUE(fs::exists(station.named(FileOf(c, station))))
            << c.where << ": checks a file no backup command made: " << c.text;
        const Output o = station.run(c.text);
        EXPECT_EQ(o.text, "ok\n") << c.where << ": `" << c.text << "`";
        EXPECT_EQ(o.status, 0) << c.where;
    }
    for (const Command& c : CommandsOf(Kind::Shell)) {
        // As the README says it is used: to check the file with the collation.
        const Output o = station.run(c.text, "PRAGMA integrity_check;\n");
        EXPECT_EQ(o.text, "ok\n") << c.where << ": `" << c.text << "`";
        EXPECT_EQ(o.status, 0) << c.where;
    }

    // A restore only with every copy of the program closed.
    program.stop();
    const fs::path db = station.work() / "talvor.db";
    for (const Command& c : CommandsOf(Kind::Restore)) {
        const fs::path copy = station.named(FileOf(c, station));
        ASSERT_TRUE(fs::exists(copy)) << c.where << ": restores a file no backup command made: " << c.text;
        const std::vector<std::string> copied = Dump(copy);
        storeSomethingAfterTheCopy(db);
        ASSERT_NE(Dump(db), copied);
        const Output o = station.run(c.text);
        EXPECT_EQ(o.status, 0) << c.where << ": " << o.text;
        EXPECT_EQ(Dump(db), copied) << c.where << ": the copy's records, no more and no fewer";
    }
}

// The password libpq takes for `conninfo` in a station whose home is `home`
// ("" for none); the connection is only begun (no name is looked up).
std::string passwordLibpqFinds(const fs::path& home, const std::string& conninfo) {
    int fds[2];
    if (::pipe(fds) != 0) return "(pipe)";
    const pid_t pid = tv::test::spawn([&] {
        ::close(fds[0]);
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("PGPASSFILE");
        ::unsetenv("PGPASSWORD");
        PGconn* conn = PQconnectStart((conninfo + " hostaddr=127.0.0.1").c_str());
        const char* pw = conn != nullptr ? PQpass(conn) : nullptr;
        const std::string found = pw != nullptr ? pw : "";
        if (::write(fds[1], found.data(), found.size()) < 0) return 1;
        PQfinish(conn);
        return 0;
    });
    ::close(fds[1]);
    std::string found;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) found.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    EXPECT_EQ(tv::test::exitCode(pid), 0);
    return found;
}

// The station's setting is taken by the program as it is shown, and with
// the ~/.pgpass line and its mode as shown libpq finds the password for it.
TEST(DocCommands, TheStationsSettingAndItsPasswordLineWorkTogether) {
    const Shown& shown = ShownInDocs();
    ASSERT_FALSE(shown.settings.empty());
    tv::test::ScratchDir dir;
    std::vector<std::string> servers;
    for (const SettingsBlock& b : shown.settings) {
        const fs::path file = dir.file("talvor.INI");
        std::ofstream out(file);
        for (const std::string& l : b.lines) out << l << "\n";
        out.close();
        const std::optional<std::string> setting = IniStore(file).find(app::kServerSection, app::kServerKey);
        ASSERT_TRUE(setting.has_value()) << b.where << ": no [Datos] Servidor";
        const app::StoreChoice choice = app::ChooseStore(setting, nullptr, file);
        EXPECT_FALSE(choice.refusal.has_value()) << b.where << ": " << choice.refusal.value_or("");
        EXPECT_EQ(choice.server, *setting) << b.where;
        char* error = nullptr;
        PQconninfoOption* parsed = PQconninfoParse(setting->c_str(), &error);
        EXPECT_NE(parsed, nullptr) << b.where << ": " << (error != nullptr ? error : "");
        PQconninfoFree(parsed);
        PQfreemem(error);
        servers.push_back(*setting);
    }

    ASSERT_FALSE(shown.passwordLines.empty());
    ASSERT_FALSE(CommandsOf(Kind::PasswordFileMode).empty());
    for (const PasswordLine& line : shown.passwordLines) {
        Station station(dir.file("estacion"));
        std::ofstream(station.home() / ".pgpass") << line.text << "\n";
        for (const Command& c : CommandsOf(Kind::PasswordFileMode)) {
            const Output o = station.run(c.text);
            EXPECT_EQ(o.status, 0) << c.where << ": " << o.text;
        }
        const std::string password = line.text.substr(line.text.rfind(':') + 1);
        for (const std::string& server : servers)
            EXPECT_EQ(passwordLibpqFinds(station.home(), server), password)
                << line.where << " for `" << server << "`: the line, or its file's mode, does not serve the setting";
        fs::remove_all(station.home());
    }
}

}  // namespace
}  // namespace tv::docs::test
