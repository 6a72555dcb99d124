// A station whose server asks for a password: what it says names the
// password file, the line to put there and its mode, until the file is
// right; then it connects. On a server of the test's own that asks every
// role but its owner for a password, with a home folder of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/storage/detail/pgpass.h"
#include "platform/storage/server/detail/pg_connection.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_server.h"

namespace tv::storage {
namespace {

TEST(PasswordFileLine, EscapesTheSeparatorAndTheBackslash) {
    EXPECT_EQ(passwordFileLine("almacen", "5432", "talvor", "talvor", "x:y"), "almacen:5432:talvor:talvor:x:y");
    EXPECT_EQ(passwordFileLine("fe80::1", "5432", "a\\b", "u", "p"), "fe80\\:\\:1:5432:a\\\\b:u:p");
}

class PasswordAsked : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server_.available()) GTEST_SKIP() << "no PostgreSQL server: set TALVOR_TEST_SERVER";
        std::string error;
        ASSERT_TRUE(server_.admin("CREATE ROLE clerk LOGIN PASSWORD 'almacen-7'", &error)) << error;
        ASSERT_TRUE(server_.run("passwords"));
        // libpq reads ~/.pgpass from HOME; PGPASSFILE names the same file
        // whatever libpq's version makes of HOME.
        for (const char* v : {"HOME", "PGPASSFILE", "PGPASSWORD"}) {
            const char* was = std::getenv(v);
            saved_.emplace_back(v, was ? std::optional<std::string>(was) : std::nullopt);
        }
        setenv("HOME", home_.path().c_str(), 1);
        setenv("PGPASSFILE", file().c_str(), 1);
        unsetenv("PGPASSWORD");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    std::string file() const { return (home_.path() / ".pgpass").string(); }
    void Write(const std::string& text, mode_t mode) {
        std::ofstream(file()) << text;
        ASSERT_EQ(::chmod(file().c_str(), mode), 0);
    }
    Status Open(const std::string& more = {}, const std::string& origin = {}) {
        server::PgConnection c(server_.conninfo() + " user=clerk" + more, origin);
        return c.open();
    }
    tv::test::OwnServer server_;
    tv::test::ScratchDir home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(PasswordAsked, TheStationIsToldWhatToPutInItsPasswordFileUntilItConnects) {
    // A server reached through its socket's folder is named by that folder.
    const std::string line = server_.folder() + ":5432:postgres:clerk:";
    struct Case {
        const char* what;
        const char* file;  // nullptr: no file
        mode_t mode;
        std::vector<std::string> said;
    } cases[] = {
        {"no file", nullptr, 0, {"~/.pgpass", line + "CONTRASEÑA", "0600", "chmod 600 ~/.pgpass"}},
        {"a line for another database",
         "*:5432:talvor:clerk:almacen-7\n",
         0600,
         {"~/.pgpass no tiene línea para este servidor", line + "CONTRASEÑA", "0600"}},
        {"a line without its password", "*:5432:postgres:clerk:\n", 0600, {"~/.pgpass", line}},
        {"others may read it",
         "*:5432:postgres:clerk:almacen-7\n",
         0644,
         {"modo 0644", "chmod 600 ~/.pgpass", line + "CONTRASEÑA"}},
        {"another password", "*:*:*:clerk:otra\n", 0600, {"no aceptó la contraseña", "~/.pgpass", line}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(file().c_str());
        if (c.file != nullptr) Write(c.file, c.mode);
        const Status st = Open();
        ASSERT_FALSE(st.ok());
        EXPECT_NE(st.text.find("No se pudo conectar con el servidor de datos"), std::string::npos) << st.text;
        for (const std::string& words : c.said) EXPECT_NE(st.text.find(words), std::string::npos) << st.text;
    }
    Write(line + "almacen-7\n", 0600);
    const Status st = Open();
    EXPECT_TRUE(st.ok()) << st.text;
}

// A password the server refuses is blamed on where it came from, never on
// ~/.pgpass when it did not come from there (the file is right here): the
// station's setting, the copy's command line, the variable PGPASSWORD.
TEST_F(PasswordAsked, ARefusedPasswordIsBlamedOnWhereItCameFrom) {
    const std::string line = server_.folder() + ":5432:postgres:clerk:";
    Write(line + "almacen-7\n", 0600);
    const std::string setting = "el ajuste [Datos] Servidor de /home/ana/.config/talvor/talvor.INI";
    const struct Case {
        const char* what;
        std::string more;      // of the connection string
        const char* variable;  // PGPASSWORD
        std::string origin;
        std::vector<std::string> said;
    } cases[] = {
        {"the setting", " password=Zq9-mala", nullptr, setting, {"lleva " + setting + " (password=)", line}},
        {"the copy's command line",
         " password=Zq9-mala",
         nullptr,
         "la orden de talvor-copiar",
         {"lleva la orden de talvor-copiar (password=)"}},
        {"a setting whose origin is not known", " password=Zq9-mala", nullptr, "", {"lleva la conexión"}},
        {"the variable", "", "Zq9-mala", "", {"la variable de entorno PGPASSWORD", line}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.variable)
            setenv("PGPASSWORD", c.variable, 1);
        else
            unsetenv("PGPASSWORD");
        const Status st = Open(c.more, c.origin);
        unsetenv("PGPASSWORD");
        ASSERT_FALSE(st.ok());
        EXPECT_NE(st.text.find("no aceptó la contraseña"), std::string::npos) << st.text;
        for (const std::string& words : c.said) EXPECT_NE(st.text.find(words), std::string::npos) << st.text;
        EXPECT_EQ(st.text.find("que ~/.pgpass tiene"), std::string::npos) << "the file is right: " << st.text;
        EXPECT_EQ(st.text.find("Zq9"), std::string::npos) << "never the password: " << st.text;
    }
    EXPECT_TRUE(Open().ok());
}

// Any other failure says nothing of passwords.
TEST_F(PasswordAsked, AFailureThatIsNoPasswordsSaysNothingOfThem) {
    server::PgConnection c(server_.conninfo() + " dbname=no_such_database");
    const Status st = c.open();
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.text.find(".pgpass"), std::string::npos) << st.text;
}

}  // namespace
}  // namespace tv::storage
