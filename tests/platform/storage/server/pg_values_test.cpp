// What needs no server: values in text form, placeholders, the meaning of
// the server's SQLSTATEs, the store setting's checks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <fstream>

#include "platform/storage/server/detail/pg_connection.h"
#include "platform/storage/server/detail/pg_errors.h"
#include "platform/storage/server/pg_sql.h"
#include "platform/storage/server/store_setting.h"
#include "tests/support/scratch_dir.h"

namespace tv::storage::server {
namespace {

// Each row must round-trip both ways: 12345 at 2 places prints "123.45" and parses back to 12345,
// and -5 at 2 places prints "-0.05", so the sign is kept even when the whole part is zero.
TEST(PgValues, ScaledNumbersRoundTripExactly) {
    struct Case {
        int64_t scaled;
        int places;
        const char* text;
    } cases[] = {
        {0, 0, "0"},
        {0, 2, "0.00"},
        {12345, 2, "123.45"},
        {-5, 2, "-0.05"},
        {7, 0, "7"},
        {-7, 0, "-7"},
        {1, 4, "0.0001"},
        {99999999999999999, 2, "999999999999999.99"},
        {INT64_MAX, 0, "9223372036854775807"},
        {INT64_MIN + 1, 3, "-9223372036854775.807"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scaledText(c.scaled, c.places), c.text);
        int64_t back = 0;
        // ASSERT ends the whole test at the first text that does not parse, so the next line never
        // compares a value that was not set.
        ASSERT_TRUE(parseScaled(c.text, c.places, back)) << c.text;
        EXPECT_EQ(back, c.scaled) << c.text;
    }
}

// A text with more places than the field is rounded half away from zero: "12.345" at 2 places
// gives 1235, "-12.345" gives -1235, "-0.005" gives -1 and "0.004" gives 0. An exponent, a second
// dot, an empty text or a value beyond int64 is refused.
TEST(PgValues, ServerNumbersAreScaledToTheFieldsPlaces) {
    struct Case {
        const char* text;
        int places;
        bool ok;
        int64_t scaled;
    } cases[] = {
        {"12.5", 2, true, 1250},     {"12", 2, true, 1200},  {".5", 1, true, 5},
        {"-0.005", 2, true, -1},     {"0.004", 2, true, 0},  {"12.345", 2, true, 1235},
        {"-12.345", 2, true, -1235}, {"+3", 0, true, 3},     {"abc", 0, false, 0},
        {"", 0, false, 0},           {"1.2.3", 2, false, 0}, {"99999999999999999999", 0, false, 0},
        {"1e5", 0, false, 0},
    };
    for (const Case& c : cases) {
        // The -999 start value is checked only when the parse succeeds, so a leftover value would
        // show up as a mismatch.
        int64_t v = -999;
        EXPECT_EQ(parseScaled(c.text, c.places, v), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(v, c.scaled) << c.text;
    }
}

// A bare "?" takes the number after the highest one seen so far, so "?3" then "?" gives $3 then
// $4, and a repeated "?1" reuses $1. A "?" inside single or double quotes is left alone, and a
// doubled quote such as '''' does not end the quoted text.
TEST(PgValues, PlaceholdersAreNumberedAsSqliteNumbersThem) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"SELECT a FROM t WHERE b=? AND c=?", "SELECT a FROM t WHERE b=$1 AND c=$2"},
        {"WHERE x=?1 AND y=?2 OR x=?1", "WHERE x=$1 AND y=$2 OR x=$1"},
        {"WHERE x=?3 AND y=?", "WHERE x=$3 AND y=$4"},
        {"WHERE x='?' AND \"a?b\"=? AND y=''''", "WHERE x='?' AND \"a?b\"=$1 AND y=''''"},
        {"(a,b)>=(?,?) ORDER BY a", "(a,b)>=($1,$2) ORDER BY a"},
        {"tv_match(\"x\", ?, 17, 2)", "tv_match(\"x\", $1, 17, 2)"},
    };
    for (const Case& c : cases) EXPECT_EQ(serverPlaceholders(c.in), c.out) << c.in;
}

// The lock, serialization and deadlock states all map to kLockTimeout. The statement-timeout cut
// (57014), a missing table, bad encoding, a rule's raised error and a numeric overflow all map to
// kFileSystemError.
TEST(PgErrors, SqlStatesMeanWhatTheLayerSays) {
    struct Case {
        const char* state;
        int code;
    } cases[] = {
        {"23505", kCreatesDuplicateKey},  {"55P03", kLockTimeout},     {"40001", kLockTimeout},
        {"40P01", kLockTimeout},          {"57014", kFileSystemError}, {"53100", kDiskFull},
        {"25006", kAccessDenied},         {"42501", kAccessDenied},    {"XX001", kKeyFileMustBeRebuilt},
        {"XX002", kKeyFileMustBeRebuilt}, {"08006", kConnectionLost},  {"57P01", kConnectionLost},
        {"42P01", kFileSystemError},      {"22021", kFileSystemError}, {"P0001", kFileSystemError},
        {"22003", kFileSystemError},      {"25P03", kConnectionLost},  {"57P05", kConnectionLost},
    };
    // The arguments are the state, the server's message, an empty third value and the server's
    // name, which is shown to the user.
    for (const Case& c : cases)
        EXPECT_EQ(statusForSqlState(c.state, "words", "", "«srv:5432/talvor»").code, c.code) << c.state;
    // The lost connection and the full disk name the server; a rule's
    // refusal keeps the rule's own words.
    EXPECT_NE(statusForSqlState("57P01", "terminating", "", "«srv:5432/talvor»").text.find("«srv:5432/talvor»"),
              std::string::npos);
    // A full disk is reported in Spanish.
    EXPECT_NE(statusForSqlState("53100", "no space", "", "«srv:5432/talvor»").text.find("Disco lleno"),
              std::string::npos);
    // The trailing newline of the rule's message is dropped, and nothing else is changed.
    EXPECT_EQ(statusForSqlState("P0001", "No puede quedar sin administrador\n", "", "x").text,
              "No puede quedar sin administrador");
    // 08003 counts as a lost connection even though it is not listed in the table above.
    EXPECT_TRUE(isConnectionLoss("08003"));
    EXPECT_FALSE(isConnectionLoss("23505"));
    // A session the server ended for sitting idle (inside a unit, or at
    // all) is a lost connection, said with the reason in Spanish.
    for (const char* state : {"25P03", "57P05"}) {
        EXPECT_TRUE(isConnectionLoss(state)) << state;
        const Status st = statusForSqlState(state, "terminating connection due to idle timeout", "", "«s»");
        // The server's English reason must not show through to the user.
        EXPECT_EQ(st.text.find("terminating"), std::string::npos) << st.text;
        EXPECT_NE(st.text.find("no se guardó"), std::string::npos) << st.text;
    }
    // A statement the server's time limit cut short is no wait for another
    // station; a number too wide for its column is said in Spanish.
    const Status cut = statusForSqlState("57014", "canceling statement due to statement timeout", "", "«s»");
    EXPECT_EQ(cut.text.find("otra estación"), std::string::npos) << cut.text;
    // Instead, the message names the statement_timeout setting that cut the statement.
    EXPECT_NE(cut.text.find("statement_timeout"), std::string::npos) << cut.text;
    const Status wide = statusForSqlState("22003", "numeric field overflow", "", "«s»");
    EXPECT_EQ(wide.text.find("overflow"), std::string::npos) << wide.text;
    EXPECT_NE(wide.text.find("no cabe"), std::string::npos) << wide.text;
}

// Only names of the form tv_<table>_<number> for the given table yield a key number. A different
// table, a suffix that is not a number, or the server's own _pkey name gives -1.
TEST(PgErrors, AUniqueViolationNamesTheKeyByItsIndex) {
    EXPECT_EQ(keyIndexFromIndexName("tv_Articulo_3", "Articulo"), 3);
    EXPECT_EQ(keyIndexFromIndexName("tv_Articulo_12", "Articulo"), 12);
    EXPECT_EQ(keyIndexFromIndexName("tv_Articulo_x", "Articulo"), -1);
    EXPECT_EQ(keyIndexFromIndexName("tv_Marcas_1", "Articulo"), -1);
    EXPECT_EQ(keyIndexFromIndexName("Articulo_pkey", "Articulo"), -1);
}

TEST(PgConnection, AServerThatCannotBeReachedIsNamedAndNeverReadOnly) {
    PgConnection c("host=/nonexistent-talvor-folder port=5999 dbname=almacen user=talvor password=secreto");
    Status st = c.open();
    EXPECT_EQ(st.code, kFileSystemError);
    EXPECT_NE(st.text.find("No se pudo conectar con el servidor de datos"), std::string::npos) << st.text;
    // The place is shown as host:port/dbname, taken from the parts of the connection string.
    EXPECT_NE(st.text.find("/nonexistent-talvor-folder:5999/almacen"), std::string::npos) << st.text;
    // The password is part of the connection string, yet no part of it may reach the message.
    EXPECT_EQ(st.text.find("secreto"), std::string::npos) << "the password must never be shown";
    EXPECT_FALSE(c.isOpen());
    // Every later use says the same, nothing is run on its own.
    PgResult r;
    EXPECT_EQ(c.exec("SELECT 1", {}, &r).code, kFileSystemError);
    EXPECT_EQ(c.beginUnit(std::chrono::milliseconds(100)).code, kFileSystemError);
}

// A connection string libpq cannot read is said in the program's words,
// naming where it came from; libpq's would quote it, password and all.
TEST(PgConnection, AStringThatCannotBeReadIsNamedNotQuoted) {
    // The space leaves "secretos" as a word with no "=", so libpq cannot read the string. The
    // second argument names where the string came from, and the message opens with it capitalized.
    PgConnection c("host=/nonexistent-talvor-folder password=dos secretos", "la variable TALVOR_SERVER");
    const Status st = c.open();
    EXPECT_EQ(st.code, kFileSystemError);
    EXPECT_NE(st.text.find("La variable TALVOR_SERVER no se entiende como conexión"), std::string::npos) << st.text;
    EXPECT_EQ(st.text.find("secretos"), std::string::npos) << st.text;
    EXPECT_EQ(st.text.find("missing"), std::string::npos) << st.text;
    // A string that cannot be read is treated as refused, not as a server gone away, so nothing
    // waits for the server to come back.
    EXPECT_FALSE(c.serverGone()) << "refused, not gone: no wait for it";
}

TEST(StoreSetting, NetworkFileSystemsAreKnownByTheirType) {
    EXPECT_EQ(networkFileSystemName(0x6969), "NFS");
    // Both SMB/CIFS magic values, and 0x517B, are expected to report the same name.
    EXPECT_EQ(networkFileSystemName(static_cast<long>(0xFF534D42UL)), "SMB/CIFS");
    EXPECT_EQ(networkFileSystemName(static_cast<long>(0xFE534D42UL)), "SMB/CIFS");
    EXPECT_EQ(networkFileSystemName(0x517B), "SMB/CIFS");
    EXPECT_FALSE(networkFileSystemName(0xEF53));      // ext4
    EXPECT_FALSE(networkFileSystemName(0x01021994));  // tmpfs
    test::ScratchDir dir;
    // The scratch folder is not on a network share, so a file not yet made is judged by the folder
    // it would go in.
    EXPECT_FALSE(networkFileSystemOf(dir.file("talvor.db")));  // not made yet: its folder counts
    // The warning must name both the file's path and the setting that points to it.
    std::string text = networkShareText("/mnt/almacen/talvor.db", "NFS", "[Datos] Servidor");
    EXPECT_NE(text.find("/mnt/almacen/talvor.db"), std::string::npos);
    EXPECT_NE(text.find("[Datos] Servidor"), std::string::npos);
}

TEST(StoreSetting, APasswordIsRefusedInAFileOthersCanRead) {
    EXPECT_TRUE(conninfoHasPassword("host=srv dbname=talvor password=x"));
    // A password is found in both forms: a password= key and a URI with user:password@host.
    EXPECT_TRUE(conninfoHasPassword("postgresql://talvor:x@srv/talvor"));
    EXPECT_FALSE(conninfoHasPassword("host=srv dbname=talvor user=talvor"));
    test::ScratchDir dir;
    const auto file = dir.file("talvor.INI");
    std::ofstream(file) << "[Datos]\n";
    ::chmod(file.c_str(), 0644);
    // With 0644 the group and others can read the file, so it is an exposure only when the string
    // holds a password.
    EXPECT_TRUE(passwordExposure("host=srv password=x", file, "Servidor"));
    EXPECT_FALSE(passwordExposure("host=srv user=talvor", file, "Servidor"));
    ::chmod(file.c_str(), 0600);
    // With 0600 only the owner can read the file, so the same password is no longer an exposure.
    EXPECT_FALSE(passwordExposure("host=srv password=x", file, "Servidor"));
}

}  // namespace
}  // namespace tv::storage::server
