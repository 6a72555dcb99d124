// Copies between talvor.db and the test server: the round trip, the
// refusals, and copies that fail or are killed midway.
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "app/copy/copy_command.h"
#include "app/copy/copy_plan.h"
#include "app/copy/copy_server.h"
#include "app/copy/copy_tables.h"
#include "platform/storage/server/pg_session.h"
#include "platform/storage/server/pg_sql.h"
#include "platform/storage/sql_names.h"
#include "platform/storage/testing/sqlite_handle.h"
#include "platform/types/text.h"
#include "tests/app/copy/copy_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_server.h"

namespace tv::copy {
namespace {

namespace fs = std::filesystem;
using storage::Status;
using storage::server::PgResult;
using storage::server::PgSession;

// Opens its own session and lists the program's tables in the connection's schema, which is empty
// when nothing was copied.
std::vector<std::string> tablesThere(const std::string& conninfo) {
    PgSession pg(conninfo);
    EXPECT_TRUE(pg.open().ok());
    std::vector<std::string> there;
    EXPECT_TRUE(detail::programTablesThere(pg, there).ok());
    return there;
}

// Every relation and function in the schema: a failed copy leaves none.
std::string schemaObjects(const tv::test::ServerSchema& s) {
    // Adds the relations (tables, indexes and sequences) to the functions in the schema. The count
    // comes back as text, so "0" means a wholly empty schema.
    return s.adminValue(
        "SELECT (SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = '" +
        s.name() +
        "') + (SELECT count(*) FROM pg_proc p JOIN pg_namespace n "
        "ON n.oid = p.pronamespace WHERE n.nspname = '" +
        s.name() + "')");
}

std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// Throws when the plan has no table of that name, so a bad name stops the test rather than reading
// a wrong plan.
const detail::TablePlan& planOf(const std::string& table) {
    for (const detail::TablePlan& t : detail::tablePlans())
        if (t.table == table) return t;
    throw std::runtime_error("no table " + table);
}

class CopyServer : public ::testing::Test {
protected:
    // The source and the target sit in separate folders, so listing the target's folder shows only
    // what a copy left there.
    void SetUp() override {
        TV_REQUIRE_SERVER(schema);
        fs::create_directory(dir.file("origen"));
        fs::create_directory(dir.file("destino"));
        source = dir.file("origen") / "talvor.db";
        target = dir.file("destino") / "talvor.db";
        filled = test::fillDatabase(source);
    }

    tv::test::ServerSchema schema;
    tv::test::ScratchDir dir;
    fs::path source, target;
    test::Filled filled;
    CopyReport report;
};

TEST_F(CopyServer, RoundTripGivesTheSameRecordsKeysAndCounters) {
    Status st = CopyToServer(source, schema.conninfo(), report);
    ASSERT_TRUE(st.ok()) << st.text;
    EXPECT_EQ(report.tables.size(), detail::tablePlans().size());
    // The single reservation fillDatabase made is not copied.
    EXPECT_EQ(report.reservationsLeftOut, 1);

    PgSession pg(schema.conninfo());
    ASSERT_TRUE(pg.open().ok());
    // Decimals exact on the server, keys as its indexes, row numbering after the copied rows.
    for (const detail::TablePlan& t : detail::tablePlans()) {
        // Each decimal read as server text must equal scaledText of the same value: with two
        // places, record 1 reads as -2.07.
        for (size_t i = 0; i < t.cols.size(); ++i) {
            if (t.cols[i].kind != detail::ColKind::Decimal) continue;
            PgResult r;
            ASSERT_TRUE(pg.exec("SELECT " + storage::quoteId(t.cols[i].name) + "::text FROM " +
                                    storage::quoteId(t.table) + " ORDER BY tv_row",
                                {}, &r)
                            .ok());
            ASSERT_EQ(r.rows(), 3) << t.table;
            for (int n = 0; n < 3; ++n)
                EXPECT_EQ(r.text(n, 0),
                          storage::server::scaledText(test::filledDecimal(n, t.cols[i].places), t.cols[i].places))
                    << t.table << "." << t.cols[i].name;
        }
        PgResult r;
        // The pattern 'tv\_%' escapes the underscore, which LIKE would otherwise treat as a
        // wildcard. One tv_ index is expected per key.
        ASSERT_TRUE(pg.exec("SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema() AND tablename = $1 "
                            "AND indexname LIKE 'tv\\_%'",
                            storage::server::PgParams().add(t.table), &r)
                        .ok());
        EXPECT_EQ(r.int64(0, 0), static_cast<int64_t>(t.def->keys.size())) << t.table;
    }
    PgResult next;
    // After three copied rows, Articulo's row sequence gives 4, so new rows do not reuse copied
    // numbers.
    ASSERT_TRUE(pg.exec("SELECT nextval(pg_get_serial_sequence('\"Articulo\"', 'tv_row'))", {}, &next).ok());
    EXPECT_EQ(next.int64(0, 0), 4);
    // A no-case key refuses the same text in other letters.
    const detail::TablePlan* keyed = nullptr;
    int key = -1;
    // Looks for the first unique, no-case key made of a single text column, since that key shows
    // case folding on the server.
    for (const detail::TablePlan& t : detail::tablePlans()) {
        for (size_t k = 0; k < t.def->keys.size() && key < 0; ++k) {
            const storage::KeyDef& kd = t.def->keys[k];
            if (kd.unique && kd.noCase && kd.fields.size() == 1 &&
                t.cols[static_cast<size_t>(kd.fields[0])].kind == detail::ColKind::Text)
                key = static_cast<int>(k);
        }
        if (key >= 0) {
            keyed = &t;
            break;
        }
    }
    ASSERT_NE(keyed, nullptr);
    const detail::TablePlan& art = *keyed;
    const std::string table = storage::quoteId(art.table);
    const std::string col = art.cols[static_cast<size_t>(art.def->keys[static_cast<size_t>(key)].fields[0])].name;
    PgResult stored;
    ASSERT_TRUE(
        pg.exec("SELECT " + storage::quoteId(col) + " FROM " + table + " ORDER BY tv_row LIMIT 1", {}, &stored).ok());
    // The stored value is lowercased and given three trailing spaces. The expected duplicate-key
    // error shows that the key ignores both differences.
    std::string other(stored.text(0, 0));
    for (char& ch : other) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    other = std::string(other) + "   ";
    // The insert runs inside a unit that is rolled back, so it never leaves a row, even if it were
    // accepted.
    ASSERT_TRUE(pg.beginUnit(std::chrono::seconds(5)).ok());
    st = pg.exec("INSERT INTO " + table + "(" + storage::quoteId(col) + ") VALUES($1)",
                 storage::server::PgParams().add(other));
    pg.rollback();
    EXPECT_EQ(st.code, storage::kCreatesDuplicateKey) << st.text;
    // The index is named aside; the text is the one both stores give.
    EXPECT_NE(st.detail.find(storage::server::serverIndexName(*art.def, key)), std::string::npos) << st.detail;

    st = CopyToFile(schema.conninfo(), target, report);
    ASSERT_TRUE(st.ok()) << st.text;
    // The copy back leaves only the database in its folder, with no temporary files beside it.
    EXPECT_EQ(filesIn(target.parent_path()), std::set<std::string>{"talvor.db"});
    const std::vector<std::string> before = test::dumpDatabase(source), after = test::dumpDatabase(target);
    EXPECT_EQ(before, after);
    // More lines than three rows per table means the counters were dumped as well.
    EXPECT_GT(before.size(), 3 * detail::tablePlans().size());

    // On the new file: the no-case key finds the record in other letters,
    // and the reserved number is not given again.
    storage::Connection c(target);
    // The file made from the server must fold keys the same way: the lowered, padded text finds
    // the stored record.
    ASSERT_TRUE(c.openStatus().ok()) << c.openStatus().text;
    storage::Table articles(c, art.def);
    Record rec(art.def->layout);
    rec.setText(art.def->keys[static_cast<size_t>(key)].fields[0], other);
    EXPECT_TRUE(articles.readByKey(key, rec).ok());
    const detail::TablePlan& reserved = planOf(filled.reservedTable);
    storage::Table numbered(c, reserved.def);
    Record fresh(reserved.def->layout);
    // The new record gets reservedNumber + 1, so the reservation left out of the copy still moved
    // the counter.
    ASSERT_TRUE(numbered.insert(fresh).ok());
    EXPECT_EQ(fresh.raw(reserved.def->keys[static_cast<size_t>(reserved.def->autoNumberKey())].fields[0]),
              filled.reservedNumber + 1);
}

// As a user runs it: the server from TALVOR_SERVER, a summary of what went.
TEST_F(CopyServer, TheCommandCopiesBothWaysAndSaysWhat) {
    std::ostringstream out, err;
    // The connection comes only from the TALVOR_SERVER argument here, as it would from a user's
    // environment.
    ASSERT_EQ(RunCopyCommand({"a-servidor", source.string()}, schema.conninfo(), out, err), 0) << err.str();
    const std::string tables = std::to_string(detail::tablePlans().size());
    EXPECT_NE(out.str().find("Copiados " + std::to_string(3 * detail::tablePlans().size()) + " registros de " + tables +
                             " tablas y "),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find(" al servidor.\nRegistros reservados por formas que no los terminaron, que no se "
                             "copiaron: 1;"),
              std::string::npos)
        << out.str();
    // A line per table gives its record count; Kardex is checked as one of them.
    EXPECT_NE(out.str().find("  Kardex: 3\n"), std::string::npos) << out.str();
    // Only out is cleared. err must stay empty through both runs.
    out.str("");
    ASSERT_EQ(RunCopyCommand({"a-archivo", target.string()}, schema.conninfo(), out, err), 0) << err.str();
    EXPECT_NE(out.str().find(" a " + target.string() + ".\n"), std::string::npos) << out.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(test::dumpDatabase(target), test::dumpDatabase(source));
}

TEST_F(CopyServer, ASchemaHoldingTheProgramsTablesIsRefusedUntouched) {
    // A lone tv_autonumber table with one row is enough to mark the schema as holding the
    // program's tables.
    ASSERT_TRUE(schema.admin("CREATE TABLE " + schema.name() +
                             ".tv_autonumber(tbl text, col text, last bigint); "
                             "INSERT INTO " +
                             schema.name() + ".tv_autonumber VALUES('x', 'y', 7)"));
    Status st = CopyToServer(source, schema.conninfo(), report);
    EXPECT_FALSE(st.ok());
    EXPECT_NE(st.text.find("ya tiene tablas del programa (tv_autonumber)"), std::string::npos) << st.text;
    // The refused copy left that table and its row as they were.
    EXPECT_EQ(tablesThere(schema.conninfo()), std::vector<std::string>{"tv_autonumber"});
    EXPECT_EQ(schema.adminValue("SELECT count(*) FROM " + schema.name() + ".tv_autonumber"), "1");

    // A copy made before counts too.
    ASSERT_TRUE(schema.admin("DROP TABLE " + schema.name() + ".tv_autonumber"));
    ASSERT_TRUE(CopyToServer(source, schema.conninfo(), report).ok());
    // A complete earlier copy is refused the same way, and Articulo still has 3 rows rather than
    // 6.
    st = CopyToServer(source, schema.conninfo(), report);
    EXPECT_NE(st.text.find("ya tiene tablas del programa"), std::string::npos) << st.text;
    EXPECT_EQ(schema.adminValue("SELECT count(*) FROM " + schema.name() + ".\"Articulo\""), "3");
}

// A failure anywhere leaves nothing: the server's schema as it was, no
// new file and nothing of it beside its place.
TEST_F(CopyServer, AFailureMidwayLeavesNothing) {
    ASSERT_TRUE(CopyToServer(source, schema.conninfo(), report).ok());
    // empty is a fresh schema, the target of the failing copy to the server. schema already holds
    // a good copy and is the source for the copy to a file.
    tv::test::ServerSchema empty;
    for (const char* at : {"Articulo", "Kardex", "confirmar"}) {
        SCOPED_TRACE(at);
        // fail returns an error only at the named step (a table, or the confirming step) and lets
        // every other step go on.
        auto fail = [at](std::string_view step) { return step == at ? detail::failure("fallo inyectado") : Status{}; };
        Status st = CopyToServer(source, empty.conninfo(), report, fail);
        EXPECT_EQ(st.text, "fallo inyectado");
        // No table, index, sequence or function is left in the target schema.
        EXPECT_EQ(schemaObjects(empty), "0");
        st = CopyToFile(schema.conninfo(), target, report, fail);
        EXPECT_EQ(st.text, "fallo inyectado");
        // The destination folder stays empty, with not even temporary files in it.
        EXPECT_TRUE(filesIn(target.parent_path()).empty());
    }
}

// A copy killed at any point leaves the server's schema empty, and beside
// the file only what the next copy there removes.
TEST_F(CopyServer, AKilledCopyLeavesNothingBehind) {
    ASSERT_TRUE(CopyToServer(source, schema.conninfo(), report).ok());
    tv::test::ServerSchema empty;
    for (bool toServer : {true, false}) {
        for (const char* at : {"Articulo", "confirmar"}) {
            SCOPED_TRACE(std::string(toServer ? "a-servidor " : "a-archivo ") + at);
            // The child writes a byte on ready when it reaches the step, then blocks reading
            // never, which nobody writes. It is therefore held at exactly that step until it is
            // killed.
            int ready[2], never[2];
            ASSERT_EQ(::pipe(ready), 0);
            ASSERT_EQ(::pipe(never), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                auto stop = [&](std::string_view step) {
                    if (step == at) {
                        char b = 1;
                        if (::write(ready[1], &b, 1) == 1) (void)::read(never[0], &b, 1);
                    }
                    return Status{};
                };
                CopyReport r;
                if (toServer)
                    CopyToServer(source, empty.conninfo(), r, stop);
                else
                    CopyToFile(schema.conninfo(), target, r, stop);
                ::_exit(0);
            }
            char b = 0;
            // Waiting for the byte ensures SIGKILL arrives while the child is inside the chosen
            // step.
            ASSERT_EQ(::read(ready[0], &b, 1), 1);
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            // The parent closes its copies of all four pipe ends after each round.
            for (int fd : {ready[0], ready[1], never[0], never[1]}) ::close(fd);
            EXPECT_TRUE(WIFSIGNALED(status));

            if (toServer) {
                // The killed copy to the server left nothing in the schema.
                EXPECT_EQ(schemaObjects(empty), "0");
                // The killed station's unit is gone: the next copy gets the lock and makes everything.
                ASSERT_TRUE(CopyToServer(source, empty.conninfo(), report).ok());
                // One more table than the plan holds, the tv_autonumber table.
                EXPECT_EQ(tablesThere(empty.conninfo()).size(), detail::tablePlans().size() + 1);
                // The schema is emptied again so the next round starts from nothing.
                ASSERT_TRUE(empty.admin("DROP SCHEMA " + empty.name() + " CASCADE; CREATE SCHEMA " + empty.name()));
            } else {
                EXPECT_FALSE(fs::exists(target));
                // The next copy into the folder, whatever its name (a backup named by date), takes them away.
                const fs::path dated = target.parent_path() / "respaldo-2024-01-02.db";
                // The next copy goes to a differently named file in the same folder and still
                // sweeps away the killed copy's leftovers.
                ASSERT_TRUE(CopyToFile(schema.conninfo(), dated, report).ok());
                // (The journals of the database the last round read and removed stay until a new one is put there.)
                for (const std::string& left : filesIn(target.parent_path()))
                    if (left.rfind("talvor.db-", 0) != 0 && left != dated.filename()) ADD_FAILURE() << left;
                fs::remove(dated);
                // A copy under the original name then matches the source exactly.
                ASSERT_TRUE(CopyToFile(schema.conninfo(), target, report).ok());
                EXPECT_EQ(filesIn(target.parent_path()), std::set<std::string>{"talvor.db"});
                EXPECT_EQ(test::dumpDatabase(target), test::dumpDatabase(source));
                fs::remove(target);
            }
        }
    }
}

TEST_F(CopyServer, ACopyToAFileNeverOverwritesOne) {
    ASSERT_TRUE(CopyToServer(source, schema.conninfo(), report).ok());
    auto write = [](const fs::path& p) { std::ofstream(p) << "de otro"; };
    auto content = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // There before the copy starts.
    write(target);
    // A file that exists before the copy starts is refused and left untouched.
    Status st = CopyToFile(schema.conninfo(), target, report);
    EXPECT_NE(st.text.find("ya existe"), std::string::npos) << st.text;
    EXPECT_EQ(content(target), "de otro");
    fs::remove(target);
    // A link to nowhere is something there too.
    fs::create_symlink(dir.file("nada"), target);
    // A dangling link also counts as an existing file: the copy fails and does not create the file
    // the link points to.
    EXPECT_FALSE(CopyToFile(schema.conninfo(), target, report).ok());
    EXPECT_FALSE(fs::exists(dir.file("nada")));
    fs::remove(target);
    // Put there while the copy ran: it stays, and the copy leaves nothing.
    st = CopyToFile(schema.conninfo(), target, report, [&](std::string_view step) {
        if (step == "confirmar") write(target);
        return Status{};
    });
    EXPECT_NE(st.text.find("ya existe"), std::string::npos) << st.text;
    // The file written during the copy wins. The copy's own file is dropped, and nothing else is
    // left in the folder.
    EXPECT_EQ(content(target), "de otro");
    EXPECT_EQ(filesIn(target.parent_path()), std::set<std::string>{"talvor.db"});
}

// A value the server cannot hold is named, with its table, record and
// column, before anything is written.
TEST_F(CopyServer, AValueTheServerCannotHoldIsNamed) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(source.c_str(), &h), SQLITE_OK);
    storage::registerCollation(h);
    // The blob, cast to text, is written into Descripcion of row 2. The expected message says this
    // text is not valid UTF-8.
    ASSERT_EQ(sqlite3_exec(h, "UPDATE \"Articulo\" SET \"Descripcion\"=CAST(x'41ff42' AS TEXT) WHERE tv_row=2", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
    Status st = CopyToServer(source, schema.conninfo(), report);
    EXPECT_EQ(st.text, "tabla Articulo, registro 2, columna Descripcion: el texto no es UTF-8 válido");
    // The check runs before anything is written, so no program table reaches the server.
    EXPECT_TRUE(tablesThere(schema.conninfo()).empty());
}

// A password the server refuses is blamed on where the copy took its
// connection from, the command line or TALVOR_SERVER, never on ~/.pgpass
// (right here), and never shown; nothing is copied either way.
TEST(CopyPassword, ARefusedPasswordIsBlamedOnWhereTheCommandTookItsConnection) {
    tv::test::OwnServer server;
    // This test starts its own server instead of using the fixture's schema, and it is skipped
    // when none is available.
    if (!server.available()) GTEST_SKIP() << "no PostgreSQL server: set TALVOR_TEST_SERVER";
    std::string error;
    ASSERT_TRUE(server.admin("CREATE ROLE clerk LOGIN PASSWORD 'almacen-7'", &error)) << error;
    ASSERT_TRUE(server.run("passwords"));
    tv::test::ScratchDir dir, home;
    // libpq reads ~/.pgpass from HOME; PGPASSFILE names the same file.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    // HOME, PGPASSFILE and PGPASSWORD are saved, then restored by Restore's destructor. That
    // restore also runs when a failed ASSERT returns early.
    for (const char* v : {"HOME", "PGPASSFILE", "PGPASSWORD"}) {
        const char* was = std::getenv(v);
        saved.emplace_back(v, was ? std::optional<std::string>(was) : std::nullopt);
    }
    struct Restore {
        std::vector<std::pair<std::string, std::optional<std::string>>>& saved;
        ~Restore() {
            for (const auto& [name, value] : saved) {
                if (value)
                    setenv(name.c_str(), value->c_str(), 1);
                else
                    unsetenv(name.c_str());
            }
        }
    } restore{saved};
    const fs::path pgpass = home.path() / ".pgpass";
    setenv("HOME", home.path().c_str(), 1);
    setenv("PGPASSFILE", pgpass.c_str(), 1);
    unsetenv("PGPASSWORD");
    // The line holds host, port, database, user and password, separated by colons. libpq ignores a
    // password file that its group or others can read, hence the 0600.
    std::ofstream(pgpass) << server.folder() << ":5432:postgres:clerk:almacen-7\n";
    ASSERT_EQ(::chmod(pgpass.c_str(), 0600), 0);
    // This check confirms the password file alone lets the role in, so any refusal below comes
    // from the wrong password in the connection.
    ASSERT_TRUE(PgSession(server.conninfo() + " user=clerk").open().ok()) << "~/.pgpass is right";

    const fs::path db = dir.file("talvor.db"), copy = dir.file("copia.db");
    test::fillDatabase(db);
    // A password written in the connection takes precedence over the file's, so the server refuses
    // it.
    const std::string wrong = server.conninfo() + " user=clerk password=Zq9-mala";
    const struct Case {
        const char* what;
        std::vector<std::string> args;
        std::optional<std::string> variable;  // TALVOR_SERVER
        std::string origin, notDone;
    } cases[] = {
        {"to the server, from the command line",
         {"a-servidor", db.string(), wrong},
         std::nullopt,
         "la orden de talvor-copiar",
         "No se copió nada al servidor."},
        {"to the server, from TALVOR_SERVER",
         {"a-servidor", db.string()},
         wrong,
         "la variable TALVOR_SERVER",
         "No se copió nada al servidor."},
        {"to a file, from the command line",
         {"a-archivo", wrong, copy.string()},
         std::nullopt,
         "la orden de talvor-copiar",
         "No se creó " + copy.string() + "."},
        {"to a file, from TALVOR_SERVER",
         {"a-archivo", copy.string()},
         wrong,
         "la variable TALVOR_SERVER",
         "No se creó " + copy.string() + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out, err;
        EXPECT_EQ(RunCopyCommand(c.args, c.variable, out, err), 1);
        const std::string said = err.str();
        // The message names where the connection came from, the command line or TALVOR_SERVER,
        // along with the nothing-done line for that direction.
        for (const std::string& words :
             {"El servidor no aceptó la contraseña que lleva " + c.origin + " (password=)", c.notDone})
            EXPECT_NE(said.find(words), std::string::npos) << words << "\n" << said;
        // The password file is correct, so the message must not blame it.
        EXPECT_EQ(said.find("que ~/.pgpass tiene"), std::string::npos) << "the file is right: " << said;
        EXPECT_EQ(said.find("Zq9"), std::string::npos) << "never the password: " << said;
        // No case may leave the copied file behind.
        EXPECT_FALSE(fs::exists(copy));
    }
}

}  // namespace
}  // namespace tv::copy
