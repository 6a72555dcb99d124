/*
 * Runs sample records through the paginator and checks the pages it returns, mostly by flattening
 * each page into rows of text with textRows. runSample feeds a record source to addRecord one
 * record at a time and then calls finish, which hands back the pages. The tests check page headers
 * and footers, group headers and totals against sums computed from the same articles, check box
 * and radio states, totals that reset per page, bands that do not fit, and the layout's own check.
 */
#include <gtest/gtest.h>

#include <map>
#include <numeric>

#include "platform/report/paginator.h"
#include "platform/types/picture.h"
#include "tests/platform/report/sample_report.h"
#include "tests/support/scratch_dir.h"

namespace tv::report {
namespace {

using test::sampleArticles;
using test::textRows;

// Formats cents as the layout's money items do: a Decimal of scale 2 under the "n-14.2" picture,
// so 159375 cents reads "1,593.75". Pictures pad to their width, so callers trim the result before
// comparing.
std::string money(long long cents) {
    return formatWithPicture("n-14.2", Value(Decimal::fromScaled(cents, 2))).erase(0, 0);
}
// A string of only spaces ends up empty: the first erase removes everything, and npos + 1 wraps to
// 0 for the second.
std::string trimmed(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// With an empty logo the layout has no image item. The sample globals supply GLO:EMPRESA for the
// page header.
std::vector<Page> runSample(const std::vector<test::SampleArticle>& arts, const std::filesystem::path& logo = {}) {
    Paginator pag(test::sampleLayout(logo));
    VectorRecordSource src(test::sampleRecords(arts), test::sampleGlobals());
    while (src.next()) pag.addRecord(src);
    return pag.finish();
}

TEST(Paginator, SampleReportPagesHeadersGroupsAndTotals) {
    tv::test::ScratchDir dir;
    auto arts = sampleArticles();
    // The logo is written to the scratch directory so that every page header carries one Image
    // primitive.
    std::vector<Page> pages = runSample(arts, test::writeSampleJpeg(dir.path()));

    // 50 details, 3+3 category and 9+9 brand bands and the report footer do
    // not fit two pages of 37 lines.
    ASSERT_EQ(pages.size(), 3u);

    std::vector<std::vector<std::string>> body;  // flow rows of all pages, in order
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const Page& p = pages[i];
        // Page numbers count from 1 in the order finish returns the pages.
        EXPECT_EQ(p.number, static_cast<int>(i + 1));
        auto rows = textRows(p);
        ASSERT_GE(rows.size(), 3u);
        // Page header on every page: company, page number, title, headings.
        EXPECT_EQ(rows[0], (std::vector<std::string>{"Ferretería López", std::to_string(i + 1)}));
        EXPECT_EQ(rows[1], (std::vector<std::string>{"Existencia en almacén"}));
        // "No Art" sits at x 50, so it sorts first and "Descripción" is the row's second cell.
        EXPECT_EQ(rows[2][1], "Descripción");
        // Page footer with the page number.
        EXPECT_EQ(rows.back(), (std::vector<std::string>{"Página", std::to_string(i + 1)}));
        // The header's box and picture are drawn on every page.
        int boxes = 0, images = 0;
        for (const Primitive& prim : p.items) {
            boxes += prim.kind == PrimKind::Rect;
            images += prim.kind == PrimKind::Image;
            // Nothing of the flow runs into the page footer.
            if (prim.kind == PrimKind::Text && prim.y >= 1250 && prim.y < 10500) {
                // 250 is the height of every flow band, and 10500 is the top of the page footer
                // area in the sample layout. A line starting inside the detail area must therefore
                // end at or above the footer.
                EXPECT_LE(prim.y + 250, 10500) << prim.text;
            }
        }
        // The sample header has exactly one box, and the logo is its only picture.
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(images, 1);
        // Drops the three header rows and the footer row, leaving only the flow of this page.
        std::vector<std::vector<std::string>> flow(rows.begin() + 3, rows.end() - 1);
        ASSERT_FALSE(flow.empty());
        // A group header never stays alone at the foot of a page.
        if (i + 1 < pages.size()) {
            EXPECT_NE(flow.back()[0], "Categoría:");
            EXPECT_NE(flow.back()[0], "Marca:");
        }
        body.insert(body.end(), flow.begin(), flow.end());
    }

    // Walk the flow and check it against the data.
    std::map<int, std::pair<int, long long>> perMarca;  // count, cents
    std::map<int, long long> perCategoria;
    long long all = 0;
    for (const auto& a : arts) {
        perMarca[a.marca].first++;
        perMarca[a.marca].second += a.existenciasCents;
        perCategoria[a.categoria] += a.existenciasCents;
        all += a.existenciasCents;
    }
    std::size_t r = 0;
    // Starting at -1 makes the first article open both a category and a brand header.
    int lastCat = -1, lastMarca = -1;
    long long running = 0;
    for (std::size_t k = 0; k < arts.size(); ++k) {
        const auto& a = arts[k];
        // Brand is derived as categoria * 10 + n, so a new category always brings a new brand
        // header right after the category header.
        if (a.categoria != lastCat) {
            ASSERT_EQ(body.at(r), (std::vector<std::string>{"Categoría:", std::to_string(a.categoria)})) << r;
            ++r;
        }
        if (a.marca != lastMarca) {
            ASSERT_EQ(body.at(r), (std::vector<std::string>{"Marca:", std::to_string(a.marca)})) << r;
            ++r;
        }
        lastCat = a.categoria;
        lastMarca = a.marca;
        // The Acumulado column sums with TotalReset::Report, so it runs on across groups and
        // pages.
        running += a.existenciasCents;
        ASSERT_EQ(body.at(r), (std::vector<std::string>{std::to_string(a.noArt), a.descripcion,
                                                        trimmed(money(a.existenciasCents)), trimmed(money(running))}))
            << r;
        ++r;
        bool lastOfMarca = k + 1 == arts.size() || arts[k + 1].marca != a.marca;
        bool lastOfCat = k + 1 == arts.size() || arts[k + 1].categoria != a.categoria;
        // Footers close the inner group first: the brand total comes before the category total.
        if (lastOfMarca) {
            ASSERT_EQ(body.at(r), (std::vector<std::string>{"Total marca:", std::to_string(perMarca[a.marca].first),
                                                            trimmed(money(perMarca[a.marca].second))}))
                << r;
            ++r;
        }
        if (lastOfCat) {
            ASSERT_EQ(body.at(r),
                      (std::vector<std::string>{"Total categoría:", trimmed(money(perCategoria[a.categoria]))}))
                << r;
            ++r;
        }
    }
    // The report footer closes the flow. For 50 articles of i * 125 cents, the total is 125 * (1 +
    // … + 50) = 125 * 1275 = 159375 cents.
    ASSERT_EQ(body.at(r), (std::vector<std::string>{"Total general:", "1,593.75"}));
    EXPECT_EQ(all, 159375);
    // The grand total must be the very last flow row, with nothing printed after it.
    EXPECT_EQ(r + 1, body.size());
}

TEST(Paginator, CheckBoxesFollowTheirField) {
    auto arts = sampleArticles(6);
    std::vector<Page> pages = runSample(arts);
    std::vector<bool> checks;
    for (const Primitive& p : pages.at(0).items)
        if (p.kind == PrimKind::CheckBox) checks.push_back(p.checked);
    // Every third article is inactive (i % 3 == 0), so articles 3 and 6 show unchecked boxes.
    EXPECT_EQ(checks, (std::vector<bool>{true, true, false, true, true, false}));
}

TEST(Paginator, NoRecordNoPage) {
    Paginator pag(test::sampleLayout());
    // Without a record, finish makes no page at all, not even one with only its header and footer.
    EXPECT_TRUE(pag.finish().empty());
    EXPECT_EQ(pag.records(), 0);
}

// Page totals start again on every page; a record that does not fit starts a
// new page, and a band taller than the area still prints (cut) instead of
// looping.
TEST(Paginator, PageTotalsAndOverflow) {
    ReportLayout l;
    // A detail area 1250 high holds five lines of 250. Twelve records therefore fill pages of 5, 5
    // and 2 lines.
    l.detailArea = {250, 1000, 8000, 1250};  // five lines of 250
    l.detail = Band{250, {Item::value("N", "n_4", 0, 0, 500, Align::Right)}};
    l.pageFooter = Band{
        250, {Item::sum("N", "n_6", 0, 0, 500, TotalReset::Page), Item::count("n_3", 600, 0, 300, TotalReset::Page)}};
    Paginator pag(l);
    for (int i = 1; i <= 12; ++i) pag.addRecord(ValueMap{{"N", Value(i)}});
    std::vector<Page> pages = pag.finish();
    ASSERT_EQ(pages.size(), 3u);
    // Page sums are 1..5 = 15, 6..10 = 40 and 11 + 12 = 23, with counts of 5, 5 and 2.
    const std::vector<std::vector<std::string>> footers = {{"15", "5"}, {"40", "5"}, {"23", "2"}};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(textRows(pages[i]).back(), footers[i]) << i;

    ReportLayout tall;
    tall.detailArea = {250, 1000, 8000, 500};
    // The 800-high band is taller than the 500-high area. Each record still prints, cut, on a page
    // of its own, so three records give three pages.
    tall.detail = Band{800, {Item::fixed("x", 0, 0)}};
    Paginator p2(tall);
    for (int i = 0; i < 3; ++i) p2.addRecord(ValueMap{});
    EXPECT_EQ(p2.finish().size(), 3u);
}

TEST(Paginator, RadioButtonsAndAlignment) {
    ReportLayout l;
    l.detail = Band{250,
                    {Item::radio("K", "2", "dos", 0, 0), Item::radio("T", "B", "be", 1000, 0),
                     Item::value("T", "s10", 2000, 0, 1000, Align::Center)}};
    Paginator pag(l);
    pag.addRecord(ValueMap{{"K", Value(2)}, {"T", Value("A")}});
    // The trailing spaces in "B  " must not stop the T radio from matching "B" or change the text
    // printed.
    pag.addRecord(ValueMap{{"K", Value(3)}, {"T", Value("B  ")}});
    auto pages = pag.finish();
    ASSERT_EQ(pages.size(), 1u);
    std::vector<bool> radios;
    for (const Primitive& p : pages[0].items) {
        if (p.kind == PrimKind::Radio) radios.push_back(p.checked);
        if (p.kind == PrimKind::Text) {
            // Pictures pad to their width; the page keeps the bare value and
            // its alignment in its box.
            EXPECT_TRUE(p.text == "A" || p.text == "B") << p.text;
            EXPECT_EQ(p.align, Align::Center);
            EXPECT_EQ(p.w, 1000);
        }
    }
    // Record 1 has K 2 (checked) and T "A" (unchecked); record 2 has K 3 (unchecked) and T "B  "
    // (checked).
    EXPECT_EQ(radios, (std::vector<bool>{true, false, false, true}));
}

TEST(Layout, CheckFindsBadLayouts) {
    // check returns nullopt for a good layout and a message otherwise. Here an item with picture
    // "zz9" and a detail area of zero height each draw a message.
    EXPECT_EQ(test::sampleLayout().check(), std::nullopt);
    ReportLayout bad = test::sampleLayout();
    bad.detail.items.push_back(Item::value("X", "zz9", 0, 0));
    EXPECT_NE(bad.check(), std::nullopt);
    ReportLayout noArea;
    noArea.detailArea.h = 0;
    EXPECT_NE(noArea.check(), std::nullopt);
}

}  // namespace
}  // namespace tv::report
