// The command's words and exit status where no server is needed: what it
// does not understand, what it refuses before connecting, a server it
// cannot reach, the password kept out of sight, and what killed copies left.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "app/copy/copy_command.h"
#include "app/copy/copy_tables.h"
#include "tests/app/copy/copy_fixture.h"
#include "tests/support/scratch_dir.h"

namespace tv::copy {
namespace {

namespace fs = std::filesystem;

// The code stays -1 unless RunCopyCommand returns.
struct Outcome {
    int code = -1;
    std::string out, err;
};

// Runs the command with both streams captured. env is the TALVOR_SERVER value handed to the
// command, and nullopt stands for an unset variable.
Outcome run(const std::vector<std::string>& args, std::optional<std::string> env = std::nullopt) {
    std::ostringstream out, err;
    Outcome r;
    r.code = RunCopyCommand(args, env, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// No server answers here: a socket folder that does not exist.
const std::string kNowhere = "host=/nonexistent/talvor port=5 dbname=talvor user=talvor";

TEST(CopyCommand, ACommandLineItDoesNotUnderstandGetsTheUsage) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> env;
        std::string says;
    };
    // Each case exits with 2: no arguments, an unknown verb, an extra word after the connection,
    // a-servidor with no connection, a-archivo with an empty TALVOR_SERVER (distinct from an unset
    // one), and a connection string whose password holds an unquoted space.
    const std::vector<Case> cases = {
        {{}, {}, "Uso:"},
        {{"copiar"}, {}, "no se entiende «copiar»"},
        {{"a-servidor", "a.db", kNowhere, "de más"}, {}, "sobran argumentos"},
        {{"a-servidor", "a.db"}, {}, "falta la conexión"},
        {{"a-archivo"}, std::string(), "falta la conexión"},
        {{"a-archivo", "host=x password=se cret", "n.db"}, {}, "no está bien escrita"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args, c.env);
        EXPECT_EQ(r.code, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Every misunderstood command line gets the usage text along with the reason.
        EXPECT_NE(r.err.find("talvor-copiar a-servidor [talvor.db]"), std::string::npos);
        // The last case's password is split by the space, so not even its second half may appear.
        EXPECT_EQ(r.err.find("cret"), std::string::npos) << "no part of a password";
    }
    // Asking for help is not an error, so it exits with 0.
    EXPECT_EQ(run({"--help"}).code, 0);
}

TEST(CopyCommand, WhatCannotBeCopiedIsRefusedBeforeConnecting) {
    tv::test::ScratchDir dir;
    tv::test::WorkingDir here(dir.path());
    // One file has text but is not a database, one is empty, and one already exists where a copy
    // would be made.
    std::ofstream("texto.db") << "no soy una base de datos, aunque me llame así";
    std::ofstream("vacio.db");
    std::ofstream("existe.db") << "mío";
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // Each case exits with 1. kNowhere could never connect, so seeing these messages shows the
    // disk checks run before any connection. The first case names no file, and the default
    // talvor.db is not in the scratch folder.
    const std::vector<Case> cases = {
        {{"a-servidor", kNowhere}, "No existe el archivo talvor.db"},
        {{"a-servidor", "vacio.db", kNowhere}, "está vacío"},
        {{"a-servidor", "texto.db", kNowhere}, "texto.db no es una base de datos"},
        {{"a-archivo", kNowhere, "existe.db"}, "El archivo existe.db ya existe: la copia no lo sobrescribe"},
        {{"a-archivo", kNowhere, "no-hay/nuevo.db"}, "No existe la carpeta no-hay"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.code, 1) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    std::ifstream in("existe.db");
    // The refused copy left the existing file's bytes as they were.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mío");
}

// The server's name is said, its password never, whichever way it is written.
TEST(CopyCommand, AServerItCannotReachIsNamedWithoutItsPassword) {
    tv::test::ScratchDir dir;
    tv::test::WorkingDir here(dir.path());
    // A real database is made so that the only failure left is the connection.
    test::fillDatabase("talvor.db");
    const std::string withPassword = kNowhere + " password=sekrit-7";
    Outcome r = run({"a-servidor", withPassword});
    EXPECT_EQ(r.code, 1);
    // The server is named as host, port and database, with no part of the connection's password.
    EXPECT_NE(r.err.find("No se pudo conectar con el servidor de datos «/nonexistent/talvor:5/talvor»"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("No se copió nada al servidor."), std::string::npos);
    // This warning appears only because the password was written on the command line.
    EXPECT_NE(r.err.find("la contraseña escrita en la orden la pueden ver otros usuarios"), std::string::npos);
    EXPECT_EQ(r.err.find("sekrit"), std::string::npos) << r.err;

    // From TALVOR_SERVER, into a new file: nothing is made.
    r = run({"a-archivo", "nuevo.db"}, withPassword);
    // The same connection, now given through TALVOR_SERVER, must not get the command-line warning,
    // and no target file may be created.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("No se creó nuevo.db."), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("contraseña escrita en la orden"), std::string::npos);
    EXPECT_EQ(r.err.find("sekrit"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists("nuevo.db"));
}

// What copies killed midway left, whatever file each was making (backups
// named by date), goes with the next copy into the folder, even one that
// then cannot reach its server; a running copy's files and anything else
// stay.
TEST(CopyCommand, TheNextCopyIntoAFolderRemovesWhatKilledCopiesLeftThere) {
    tv::test::ScratchDir dir;
    tv::test::WorkingDir here(dir.path());
    // A child that exits at once and is reaped gives the pid of a process known to have ended,
    // standing for the owner of a killed copy.
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ASSERT_GT(dead, 0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    // Leftovers are named after their target plus ".copiando-", a pid and a number; a leading dot
    // and ".lock" mark a lock file. killed and running share the ended pid and differ only in that
    // number.
    const std::string killed = "respaldo-2024-01-01.db.copiando-" + std::to_string(dead) + "-7";
    const std::string running = "respaldo-2024-01-01.db.copiando-" + std::to_string(dead) + "-77";
    const std::string otherDay = "respaldo-2024-01-02.db.copiando-12-345";
    const std::string starting = ".respaldo-2024-01-04.db.copiando-" + std::to_string(::getpid()) + "-9.lock";
    const std::string killedNaming = ".respaldo-2024-01-05.db.copiando-" + std::to_string(dead) + "-3.lock";
    // The gone set holds a leftover with its -wal, -shm, -journal, .nuevo and .lock companions,
    // another target's leftovers, and a lone dot-lock of the ended pid. The kept set holds a copy
    // whose lock is held, a dot-lock bearing this test's own pid, the database, and names that
    // only look similar.
    const std::set<std::string> gone = {
        killed,           killed + "-wal", killed + "-shm",   killed + "-journal", killed + ".nuevo-5-6",
        killed + ".lock", otherDay,        otherDay + "-wal", otherDay + ".lock",  killedNaming};
    const std::set<std::string> kept = {running,
                                        running + "-wal",
                                        running + ".lock",
                                        starting,
                                        "talvor.db",
                                        "notas.copiando-a.lock",
                                        "respaldo.db.copiando-1-2.txt"};
    for (const std::set<std::string>* names : {&gone, &kept})
        for (const std::string& n : *names) std::ofstream(n) << "x";
    // Holding an exclusive flock on running's lock marks that copy as still alive, so its files
    // must survive the cleanup.
    const int held = ::open((running + ".lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    // The copy goes to a new target, fails to connect, and still clears the folder first.
    const Outcome r = run({"a-archivo", kNowhere, "respaldo-2024-01-03.db"});
    EXPECT_EQ(r.code, 1);
    std::set<std::string> there;
    for (const auto& e : fs::directory_iterator(dir.path())) there.insert(e.path().filename().string());
    EXPECT_EQ(there, kept);
    // Nothing more goes while the lock is held. After it is closed, one more removal is reported,
    // and running's file goes with it.
    EXPECT_EQ(RemoveCopyLeftovers(dir.path()), 0);
    ::close(held);
    EXPECT_EQ(RemoveCopyLeftovers(dir.path()), 1);
    EXPECT_FALSE(fs::exists(running));
}

TEST(CopyCommand, HidePasswordCoversEveryWayOfWritingIt) {
    EXPECT_EQ(HidePassword("falló sekrit y sekrit", "host=a password=sekrit"), "falló ******** y ********");
    EXPECT_EQ(HidePassword("falló s3 aquí", "postgresql://talvor:s3@almacen/talvor"), "falló ******** aquí");
    EXPECT_EQ(HidePassword("falló 'a b'", "host=a password='a b'"), "falló '********'");
    EXPECT_EQ(HidePassword("sin nada", "host=a"), "sin nada");
}

}  // namespace
}  // namespace tv::copy
