/*
 * Builds a scratch database with one unit, one article and three receipt lines, then drives a
 * TableSetView over a ViewCursor to check joins, key order, a range tied to the thread's Entradas
 * record, write-back through the gateway, and filters naming other open tables' fields. The view
 * reads into the thread's table set records, so each row is inspected through set.DetEntradas(),
 * set.Articulo() and set.Unidades() rather than through the cursor.
 */
#include "data/table_set_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/types/text.h"
#include "tests/support/scratch_dir.h"

namespace tv::data {
namespace {

// Field position by name in the table's declared layout, so the test sets and reads records by
// field name.
int F(TableId t, const char* name) { return decl(t).layout->indexOf(name); }

// The receipt window's line list on a thread's table set: lines of the
// receipt in the header buffer, joined to their article and its unit.
TEST(TableSetView, LinesOfTheCurrentReceiptWithTheirArticles) {
    test::ScratchDir dir;
    storage::Connection conn(dir.file("talvor.db"));
    ThreadTableSet set(conn);
    {
        // Rows go in through plain storage tables scoped to this block; the view below reads them
        // back over the same connection.
        storage::Table art(conn, storageDef(TableId::Articulo));
        storage::Table den(conn, storageDef(TableId::DetEntradas));
        storage::Table uni(conn, storageDef(TableId::Unidades));
        Record u(decl(TableId::Unidades).layout);
        u.setRaw(F(TableId::Unidades, "UNI:Codigo"), 3);
        u.setText(F(TableId::Unidades, "UNI:UM"), "CAJA");
        // Keep stores the given code 3 as written, so ART:UM = 3 below finds this unit.
        ASSERT_TRUE(uni.insert(u, storage::Table::Numbering::Keep).ok());
        Record a(decl(TableId::Articulo).layout);
        a.setRaw(F(TableId::Articulo, "ART:NoArt"), 10);
        a.setText(F(TableId::Articulo, "ART:Descripcion"), "Tornillo");
        a.setRaw(F(TableId::Articulo, "ART:UM"), 3);
        ASSERT_TRUE(art.insert(a).ok());
        // Lines for folios 5, 6 and 5; article 11 has no Articulo row, so its line joins to
        // nothing.
        for (auto [folio, articulo] : std::vector<std::pair<int, int>>{{5, 10}, {6, 10}, {5, 11}}) {
            Record l(decl(TableId::DetEntradas).layout);
            l.setRaw(F(TableId::DetEntradas, "DEN:ENTRADA"), folio);
            l.setRaw(F(TableId::DetEntradas, "DEN:CodigoArticulo"), articulo);
            ASSERT_TRUE(den.insert(l).ok());
        }
    }

    view::ViewCursor v(conn);
    TableSetView tv(v, set);
    ASSERT_TRUE(tv.setPrimary(TableId::DetEntradas));
    // join returns the joined table's position in the view: Articulo is 1 after the primary,
    // Unidades 2.
    int a = tv.join(TableId::Articulo, "ART:KeyNoArt", {{"ART:NoArt", "DEN:CodigoArticulo"}});
    ASSERT_EQ(a, 1);
    ASSERT_EQ(tv.join(TableId::Unidades, "UNI:KeyCodigo", {{"UNI:Codigo", "ART:UM"}}), 2);
    // -1 for a key label the table lacks.
    EXPECT_EQ(tv.join(TableId::Unidades, "UNI:KeyNada", {{"UNI:Codigo", "ART:UM"}}), -1);
    // -1 for a link field that resolves in no table of the view.
    EXPECT_EQ(tv.join(TableId::Unidades, "UNI:KeyCodigo", {{"UNI:Codigo", "XXX:UM"}}), -1);
    ASSERT_TRUE(tv.setOrder("DEN:KeyEntrada"));
    // Limits lines to the Entradas record's folio through the Entradas-to-DetEntradas relation; no
    // relation links Salidas to DetEntradas, so that range is refused.
    ASSERT_TRUE(tv.addRangeByRelation(TableId::Entradas));
    EXPECT_FALSE(tv.addRangeByRelation(TableId::Salidas));

    Record& ent = set.Entradas();
    Record& den = set.DetEntradas();
    auto rows = [&] {
        std::vector<std::string> out;
        v.reset();
        while (v.next().ok())
            out.push_back(den.get(F(TableId::DetEntradas, "DEN:CodigoArticulo")).asText() + ":" +
                          std::string(rtrim(set.Articulo().text(F(TableId::Articulo, "ART:Descripcion")))) + ":" +
                          std::string(rtrim(set.Unidades().text(F(TableId::Unidades, "UNI:UM")))));
        return out;
    };
    ent.setRaw(F(TableId::Entradas, "ENT:Folio"), 5);
    // Folio 5 gives articles 10 and 11 in key order; 11 finds no article, so its joined text
    // fields come out empty.
    EXPECT_EQ(rows(), (std::vector<std::string>{"10:Tornillo:CAJA", "11::"}));
    ent.setRaw(F(TableId::Entradas, "ENT:Folio"), 6);
    EXPECT_EQ(rows(), (std::vector<std::string>{"10:Tornillo:CAJA"}));

    // The record read is the gateway's current one: the form's change goes
    // to that line.
    v.reset();
    ASSERT_TRUE(v.next().ok());
    den.setNumber(F(TableId::DetEntradas, "DEN:Cantidad"), Decimal(4));
    // Writes back the line the cursor last read, so reading folio 6 again shows Cantidad 4.
    EXPECT_EQ(set.DetEntradasTableGateway().UpdateRecordQuiet(), kDone);
    ent.setRaw(F(TableId::Entradas, "ENT:Folio"), 6);
    v.reset();
    ASSERT_TRUE(v.next().ok());
    EXPECT_EQ(den.get(F(TableId::DetEntradas, "DEN:Cantidad")).asText(), "4");

    // Fields of the thread's other open tables are known to filters.
    EXPECT_FALSE(v.setFilter("DEN:ENTRADA = ENT:Folio")) << "Entradas is not open yet";
    // Opening Entradas through its gateway makes ENT: fields resolvable in the filter.
    ASSERT_EQ(set.EntradasTableGateway().OpenTable(), kDone);
    ASSERT_TRUE(v.setFilter("DEN:ENTRADA = ENT:Folio AND ART:NoArt = 10"));
    // Range folio 6 and the filter both keep only article 10's line.
    EXPECT_EQ(rows().size(), 1u);
}

}  // namespace
}  // namespace tv::data
