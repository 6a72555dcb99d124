// Where the station keeps its tables: the setting, the variable over it,
// and a password left where others may read it.
#include "app/store_choice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/scratch_dir.h"

namespace tv::app {
namespace {

TEST(StoreChoice, SettingVariableAndPassword) {
    test::ScratchDir dir;
    const auto shared = dir.file("shared.INI"), own = dir.file("own.INI");
    std::ofstream(shared) << "[Datos]\n";
    std::ofstream(own) << "[Datos]\n";
    ::chmod(shared.c_str(), 0644);
    ::chmod(own.c_str(), 0600);
    const struct {
        std::optional<std::string> setting;
        const char* variable;
        std::filesystem::path file;
        std::string server;
        bool refused;
    } cases[] = {
        {std::nullopt, nullptr, shared, "", false},  // nothing: talvor.db
        {"   ", nullptr, shared, "", false},         // blank: talvor.db
        {" host=almacen dbname=talvor ", nullptr, shared, "host=almacen dbname=talvor", false},
        {"host=almacen", "host=otro", shared, "host=otro", false},  // the variable wins
        {std::nullopt, "  ", shared, "", false},                    // a blank variable is unset
        {"host=almacen password=secreta", nullptr, shared, "host=almacen password=secreta", true},
        {"postgresql://talvor:secreta@almacen/talvor", nullptr, shared, "postgresql://talvor:secreta@almacen/talvor",
         true},
        {"host=almacen password=secreta", nullptr, own, "host=almacen password=secreta", false},  // 0600
        {"host=almacen password=secreta", "host=almacen password=secreta", shared, "host=almacen password=secreta",
         false},  // the environment is no file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.value_or("(none)") + " / " + (c.variable ? c.variable : "(unset)"));
        StoreChoice got = ChooseStore(c.setting, c.variable, c.file);
        EXPECT_EQ(got.server, c.server);
        EXPECT_EQ(got.refusal.has_value(), c.refused);
        if (got.refusal) {
            EXPECT_NE(got.refusal->find("[Datos] Servidor"), std::string::npos) << *got.refusal;
            EXPECT_NE(got.refusal->find("~/.pgpass"), std::string::npos) << *got.refusal;
            EXPECT_EQ(got.refusal->find("secreta"), std::string::npos) << "the password is never repeated";
        }
    }
}

// A setting libpq cannot read stops the program before it reaches for a
// server: said in Spanish, naming the setting and where it is, quoting
// nothing of it (any word may be part of a password).
TEST(StoreChoice, ASettingThatCannotBeReadIsNamedAndNotQuoted) {
    test::ScratchDir dir;
    const auto ini = dir.file("talvor.INI");
    std::ofstream(ini) << "[Datos]\n";
    ::chmod(ini.c_str(), 0600);
    const struct {
        std::optional<std::string> setting;
        const char* variable;
        std::string named, place;
    } cases[] = {
        {"host=x basura", nullptr, "[Datos] Servidor de " + ini.string(), "talvor.INI"},
        {"host=x password=dos palabras", nullptr, "[Datos] Servidor de " + ini.string(), "talvor.INI"},
        {"host=x password='sin cerrar", nullptr, "[Datos] Servidor de " + ini.string(), "talvor.INI"},
        {"host=almacen", "host=x basura", "variable TALVOR_SERVER", "TALVOR_SERVER"},
        {std::nullopt, "postgresql://almacen/talvor?basura", "variable TALVOR_SERVER", "TALVOR_SERVER"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable ? c.variable : c.setting->c_str());
        const StoreChoice got = ChooseStore(c.setting, c.variable, ini);
        ASSERT_TRUE(got.refusal.has_value());
        const std::string& t = *got.refusal;
        EXPECT_NE(t.find(c.named), std::string::npos) << t;
        EXPECT_NE(t.find("no se entiende como conexión"), std::string::npos) << t;
        EXPECT_EQ(got.place, c.place);
        for (const char* never : {"basura", "palabras", "cerrar", "missing", "local"})
            EXPECT_EQ(t.find(never), std::string::npos) << never << ": " << t;
    }
    // What a setting that reads names as its origin.
    EXPECT_EQ(ChooseStore("host=almacen", nullptr, ini).origin, "el ajuste [Datos] Servidor de " + ini.string());
    EXPECT_EQ(ChooseStore(std::nullopt, "host=almacen", ini).origin, "la variable TALVOR_SERVER");
}

}  // namespace
}  // namespace tv::app
