/*
 * Checks that a view cursor can feed the report engine as a record source. The first test fills
 * articles and units in a scratch database, then joins, orders and filters them through a
 * ViewCursor. It wraps the cursor in a ViewRecordSource that also supplies a global value, and
 * runs a ReportRunController whose compute hook adds a local field; the page texts and the
 * source's counters are then compared. The second test checks the progress fraction the source
 * derives from the ordering field, and that a filter passing nothing reads no record.
 */
#include <gtest/gtest.h>

#include "data/tables.h"
#include "data/thread_table_set.h"
#include "platform/report/report_run_controller.h"
#include "platform/report/view_record_source.h"
#include "platform/storage/storage.h"
#include "platform/view/view_cursor.h"
#include "tests/support/scratch_dir.h"

namespace tv::report {
namespace {

using data::TableId;

// Column index of a named field in the table's declared layout, so records are filled and joined
// by field name rather than by position.
int F(TableId t, const char* name) { return data::decl(t).layout->indexOf(name); }
// Index of a named key of the table, the form setOrder and addJoin take.
int K(TableId t, const char* key) { return data::decl(t).keyIndex(key); }

// The stock report's shape over real tables: articles with their unit, a
// filter, a computed field, the company name from outside the view.
TEST(ViewRecordSource, FeedsAReportFromAView) {
    tv::test::ScratchDir dir;
    storage::Connection conn(dir.file("talvor.db"));
    Record art(data::decl(TableId::Articulo).layout);
    Record uni(data::decl(TableId::Unidades).layout);
    storage::Table artT(conn, data::storageDef(TableId::Articulo));
    storage::Table uniT(conn, data::storageDef(TableId::Unidades));
    {
        Record u(uni.layoutPtr());
        u.setRaw(F(TableId::Unidades, "UNI:Codigo"), 1);
        u.setText(F(TableId::Unidades, "UNI:UM"), "PIEZA");
        // Keep stores the code set here, 1, so articles whose ART:UM is 1 find this unit and those
        // with 9 find none.
        ASSERT_TRUE(uniT.insert(u, storage::Table::Numbering::Keep).ok());
    }
    struct A {
        long long no;
        const char* desc;
        long long um;
        long long entradas, salidas;  // hundredths
    };
    // Stock with ExistenciaAnterior left unset: 30 gives 15.50 - 4.00 = 11.50, 10 gives 10.00, 20
    // gives 5.00 - 5.00 = 0 and fails the filter, and 40 gives -2.50 and points at unit 9, which
    // does not exist.
    for (const A& a : {A{30, "Tuerca", 1, 1550, 400}, A{10, "Tornillo", 1, 1000, 0}, A{20, "Clavo", 9, 500, 500},
                       A{40, "Arandela", 9, 0, 250}}) {
        Record r(art.layoutPtr());
        r.setRaw(F(TableId::Articulo, "ART:NoArt"), a.no);
        r.setText(F(TableId::Articulo, "ART:Descripcion"), a.desc);
        r.setRaw(F(TableId::Articulo, "ART:UM"), a.um);
        r.setNumber(F(TableId::Articulo, "ART:Entradas"), Decimal::fromScaled(a.entradas, 2));
        r.setNumber(F(TableId::Articulo, "ART:Salidas"), Decimal::fromScaled(a.salidas, 2));
        ASSERT_TRUE(artT.insert(r).ok());
    }
    view::ViewCursor v(conn);
    v.setPrimary(data::storageDef(TableId::Articulo), art);
    // An outer join still passes an article whose unit is missing, with the UNI fields empty,
    // which is why article 40 prints no unit text.
    v.addJoin(data::storageDef(TableId::Unidades), uni, K(TableId::Unidades, "UNI:KeyCodigo"),
              {{0, F(TableId::Articulo, "ART:UM")}}, view::JoinKind::Outer);
    // Reading in key order gives 10, 30, 40, the order of the expected page texts.
    ASSERT_TRUE(v.setOrder(K(TableId::Articulo, "ART:KeyNoArt")));
    ASSERT_TRUE(v.setFilter("ART:ExistenciaAnterior + ART:Entradas - ART:Salidas <> 0"));

    ViewRecordSource src(v);
    src.setGlobal("GLO:EMPRESA", Value("EL NOMBRE DE SU EMPRESA"));
    ReportLayout l;
    l.pageHeader = Band{500, {Item::value("GLO:EMPRESA", "s60", 0, 0, 8000, Align::Center)}};
    l.detail = Band{250,
                    {Item::value("ART:NoArt", "n_10", 0, 0, 700, Align::Right),
                     Item::value("ART:Descripcion", "s70", 800, 0, 3500), Item::value("UNI:UM", "s40", 4400, 0, 800),
                     Item::value("LOC:EXISTENCIAS", "n-14.2", 5300, 0, 1500, Align::Right)}};
    ReportRunController rc("ImpresionExistencias", l, src);
    // Runs once per record and fills LOC:EXISTENCIAS from its fields; the lowercase "art:salidas"
    // still finds ART:Salidas, as the 11.50 and -2.50 in the expected page require.
    rc.setComputeFields([](const RecordValues& r, OverlayValues& out) {
        out.set("LOC:EXISTENCIAS", Value(r.value("ART:ExistenciaAnterior").asNumber() +
                                         r.value("ART:Entradas").asNumber() - r.value("art:salidas").asNumber()));
    });
    std::vector<int> percents;
    rc.processor().setProgressListener([&](const RecordProcessor::Progress& p) { percents.push_back(p.percent); });
    // The callback passed to run is empty here; kCompleted is required before the pages are
    // inspected.
    ASSERT_EQ(rc.run([] {}), ReportRunController::kCompleted);
    ASSERT_EQ(rc.pages().size(), 1u);
    // Article 20 has no stock (filtered out); 40 is negative and its unit is
    // missing (printed blank, that is not at all).
    EXPECT_EQ(rc.pages()[0].texts(),
              (std::vector<std::string>{"EL NOMBRE DE SU EMPRESA", "10", "Tornillo", "PIEZA", "10.00", "30", "Tuerca",
                                        "PIEZA", "11.50", "40", "Arandela", "-2.50"}));
    // Reading past the last filtered record leaves kRecordNotAvailable as the last status, and
    // only the three records that passed the filter count as read.
    EXPECT_EQ(src.lastStatus().code, storage::kRecordNotAvailable);
    EXPECT_EQ(src.recordsRead(), 3);
    // The last progress report must reach 100 even though the count was never known in advance.
    EXPECT_EQ(percents.back(), 100);
}

// The share read follows the ordering field between the first and the last
// record, without counting the records first.
TEST(ViewRecordSource, ProgressFollowsTheOrderingField) {
    tv::test::ScratchDir dir;
    storage::Connection conn(dir.file("talvor.db"));
    Record art(data::decl(TableId::Articulo).layout);
    storage::Table artT(conn, data::storageDef(TableId::Articulo));
    for (long long no : {40, 10, 30, 20}) {
        Record r(art.layoutPtr());
        r.setRaw(F(TableId::Articulo, "ART:NoArt"), no);
        ASSERT_TRUE(artT.insert(r).ok());
    }
    view::ViewCursor v(conn);
    v.setPrimary(data::storageDef(TableId::Articulo), art);
    ASSERT_TRUE(v.setOrder(K(TableId::Articulo, "ART:KeyNoArt")));
    ViewRecordSource src(v);
    // The fraction is placed by ART:NoArt between the first and last values in key order: 10 to 40
    // spans 30, so 20 gives 10 / 30 = 1/3 and 30 gives 2/3.
    src.setProgressField("ART:NoArt");
    EXPECT_LT(src.fractionRead(), 0) << "unknown before the first read";
    std::vector<double> seen;
    while (src.next()) seen.push_back(src.fractionRead());
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_DOUBLE_EQ(seen[0], 0.0);
    EXPECT_NEAR(seen[1], 1.0 / 3, 1e-9);
    EXPECT_NEAR(seen[2], 2.0 / 3, 1e-9);
    EXPECT_DOUBLE_EQ(seen[3], 1.0);

    // Nothing passes the filter: nothing is read twice, no fraction.
    ASSERT_TRUE(v.setFilter("ART:NoArt > 100"));
    // A fresh source over the refiltered cursor: next fails at once, so the count stays zero and
    // no fraction is ever computed.
    ViewRecordSource none(v);
    none.setProgressField("ART:NoArt");
    EXPECT_FALSE(none.next());
    EXPECT_EQ(none.recordsRead(), 0);
}

}  // namespace
}  // namespace tv::report
