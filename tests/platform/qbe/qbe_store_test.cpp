/*
 * Tests SavedQueries, which keeps each procedure's named queries, the last one used and the window
 * position in its own section of an IniStore file. Most checks write through one store, open the
 * same file with a new store and read back, so what they compare comes from disk. The tests cover
 * names that match without regard to case, a save that replaces an entry in place, a remove that
 * moves later entries down and takes the last-used entry with it, and hand-edited sections whose
 * count, names or values do not read. Each test gets a fresh scratch file from the fixture.
 */
#include "platform/qbe/qbe_store.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"

namespace tv::qbe {
namespace {

// Reads the file's raw bytes so a test can look for section and key text that the store's own
// methods would not show.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh scratch directory for each test, so the INI file starts absent and no test sees another
// test's queries.
struct QbeStoreTest : ::testing::Test {
    test::ScratchDir dir;
    std::filesystem::path file = dir.file("talvor.INI");
};

TEST_F(QbeStoreTest, QueriesSurviveReopeningTheFileWhateverTheyHold) {
    // The values hold quotes, semicolons, an equals sign, padding spaces, a sign and non-ASCII
    // letters, so whatever the stored form uses as separators must survive the round trip.
    const Query tricky = {
        {"ART:Descripcion", Operator::Contains, "O'Brien; \"x\" = y"},
        {"ART:Modelo", Operator::Equal, "  ñandú  "},
        {"ART:NoArt", Operator::GreaterEqual, "-12.5"},
    };
    const Query plain = {{"PVD:Nombre", Operator::BeginsWith, "acme"}};
    {
        // This store is destroyed at the end of the inner scope, before the second store opens the
        // file, so the reads below come from disk.
        IniStore ini(file);
        SavedQueries articles(ini, "BrowseArticulo");
        SavedQueries suppliers(ini, "BrowseProveedores");
        // The section is the procedure name with a "QBE-" prefix.
        EXPECT_EQ(articles.section(), "QBE-BrowseArticulo");
        ASSERT_TRUE(articles.save("Difíciles = ; 'todas'", tricky)) << articles.error();
        // The padding spaces are trimmed on save: names() lists this entry as "segunda".
        ASSERT_TRUE(articles.save("  segunda  ", plain));
        ASSERT_TRUE(articles.setLastUsed("Difíciles = ; 'todas'"));
        ASSERT_TRUE(suppliers.save("Proveedores A", plain));
        ASSERT_TRUE(articles.setPosition({120, 80, 560, 330}));
    }
    IniStore ini(file);
    SavedQueries articles(ini, "BrowseArticulo");
    EXPECT_EQ(articles.names(), (std::vector<std::string>{"Difíciles = ; 'todas'", "segunda"}));
    EXPECT_EQ(articles.load("Difíciles = ; 'todas'"), tricky);
    EXPECT_EQ(articles.load("SEGUNDA"), plain) << "names match without regard to case";
    EXPECT_FALSE(articles.load("otra"));
    EXPECT_EQ(articles.lastUsed(), "Difíciles = ; 'todas'");
    auto pos = articles.position();
    ASSERT_TRUE(pos);
    EXPECT_EQ(pos->x, 120);
    EXPECT_EQ(pos->height, 330);
    // Each list keeps its own.
    EXPECT_EQ(SavedQueries(ini, "BrowseProveedores").names(), (std::vector<std::string>{"Proveedores A"}));
    // The raw file must hold the section header and a "tsMRU=" key, so the on-disk layout is
    // checked along with the API.
    EXPECT_NE(slurp(file).find("[QBE-BrowseArticulo]"), std::string::npos);
    EXPECT_NE(slurp(file).find("tsMRU="), std::string::npos);
}

TEST_F(QbeStoreTest, ReplaceDeleteAndTheLastUsedEntry) {
    IniStore ini(file);
    SavedQueries s(ini, "BrowseArticulo");
    ASSERT_TRUE(s.save("uno", {{"ART:NoArt", Operator::Equal, "1"}}));
    ASSERT_TRUE(s.save("dos", {{"ART:NoArt", Operator::Equal, "2"}}));
    ASSERT_TRUE(s.save("tres", {{"ART:NoArt", Operator::Equal, "3"}}));
    // "DOS" matches "dos" without regard to case, so it replaces the second entry in its slot and
    // takes the new spelling. It does not add a fourth entry.
    ASSERT_TRUE(s.save("DOS", {{"ART:NoArt", Operator::Equal, "22"}}));
    EXPECT_EQ(s.names(), (std::vector<std::string>{"uno", "DOS", "tres"})) << "replaced in place";
    EXPECT_EQ(s.load("dos")->front().value, "22");

    ASSERT_TRUE(s.setLastUsed("dos"));
    // Removal also matches without regard to case. "dos" was the last-used query, so the last-used
    // entry is cleared with it.
    ASSERT_TRUE(s.remove("Dos"));
    EXPECT_EQ(s.names(), (std::vector<std::string>{"uno", "tres"}));
    EXPECT_EQ(s.load("tres")->front().value, "3") << "the later query moved down intact";
    EXPECT_EQ(s.lastUsed(), "") << "the last-used entry went with its query";
    // Once the second of three is removed, "tres" moves from slot 3 to slot 2 and the slot-3 keys
    // are deleted.
    EXPECT_EQ(ini.find(s.section(), "Nombre3"), std::nullopt) << "no stale entry left behind";
    // The name is gone now, so a second remove finds nothing and returns false.
    EXPECT_FALSE(s.remove("dos"));

    // A name of spaces only trims to empty and is refused. error() gives the message and the list
    // keeps its two entries.
    EXPECT_FALSE(s.save("   ", {}));
    EXPECT_EQ(s.error(), "Escriba el nombre de la consulta");
    EXPECT_EQ(s.names().size(), 2u);
}

TEST_F(QbeStoreTest, AHandEditedSectionDoesNotBreakTheList) {
    {
        // A hand-written section: a count far above the entries, an empty name in slot 2, no slot
        // 3, an unreadable query in slot 4 and an XPos that is not a number.
        std::ofstream out(file);
        out << "[QBE-BrowseArticulo]\nConsultas=999999\nNombre1=buena\nConsulta1=ART:NoArt|EQ|1\n"
               "Nombre2=\nConsulta2=x\nNombre4=rota\nConsulta4=%%%\nXPos=abc\nYPos=1\nWidth=1\nHeight=1\n";
    }
    IniStore ini(file);
    SavedQueries s(ini, "BrowseArticulo");
    // The entry with an empty name is skipped and the missing slot 3 does not end the walk, so
    // slot 4 "rota" is still listed.
    EXPECT_EQ(s.names(), (std::vector<std::string>{"buena", "rota"}));
    // A query text that does not decode loads as an empty Query, not as nullopt.
    EXPECT_EQ(s.load("rota"), Query{});
    EXPECT_FALSE(s.position()) << "a position that does not read is not used";
}

// The count beside the queries is not trusted: whatever it says, the
// queries present are listed, a save never writes over one of them, and a
// count far too large makes nothing walk through keys that are not there.
TEST_F(QbeStoreTest, ASavedQueryCountThatLiesNeitherFreezesNorOverwrites) {
    // The counts are negative, not numeric, too small, the largest int, and beyond 64-bit range.
    // Each must give the same result as a count of 3.
    for (const char* count : {"-3", "abc", "1", "2147483647", "99999999999999999999"}) {
        SCOPED_TRACE(count);
        {
            std::ofstream out(file, std::ios::trunc);
            out << "[QBE-BrowseArticulo]\nConsultas=" << count
                << "\nNombre1=uno\nConsulta1=ART:NoArt|EQ|1\nNombre2=dos\nConsulta2=ART:NoArt|EQ|2\n"
                   "Nombre3=tres\nConsulta3=ART:NoArt|EQ|3\n";
        }
        IniStore ini(file);
        SavedQueries s(ini, "BrowseArticulo");
        EXPECT_EQ(s.names(), (std::vector<std::string>{"uno", "dos", "tres"}));
        // The new query goes after the three present, whatever slot the count names, so none of
        // them is written over.
        ASSERT_TRUE(s.save("cuatro", {{"ART:NoArt", Operator::Equal, "4"}})) << s.error();
        EXPECT_EQ(s.names(), (std::vector<std::string>{"uno", "dos", "tres", "cuatro"}));
        EXPECT_EQ(s.load("dos")->front().value, "2");
        EXPECT_EQ(s.load("tres")->front().value, "3");
        // Removing slot 1 of four moves the other three down one slot each.
        ASSERT_TRUE(s.remove("uno"));
        EXPECT_EQ(s.names(), (std::vector<std::string>{"dos", "tres", "cuatro"}));
        // The count is written back as the true number of entries, even though it started wrong.
        EXPECT_EQ(ini.find(s.section(), "Nombre4"), std::nullopt);
        EXPECT_EQ(ini.find(s.section(), "Consultas"), std::optional<std::string>("3"));
    }
}

}  // namespace
}  // namespace tv::qbe
