// What the user's manual says the program shows is what the program has:
// every text it quotes is one of the program's own (or a heading of the
// manual), every menu path it names is one of the frame's, and the totals
// it says the reports print are the ones their layouts print.
#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "app/frame/main_frame.h"
#include "data/tables.h"
#include "reports/kardex/kardex.h"
#include "reports/pending/pending.h"
#include "reports/stock/stock.h"
#include "reports/value/value.h"
#include "tests/docs/manual_text.h"

namespace tv::docs::test {
namespace {

// The reading of sources itself, on a small text with each thing it must
// get right: what it missed would let a quote pass that the program lacks,
// or fail one it has.
TEST(ManualClaims, SourcesAreReadAsTheProgramShowsTheirTexts) {
    const std::string source =
        "// \"Texto de un comentario\"\n"
        "w.add(\"Ac&tualizar el inventario\");  /* \"otro comentario\" */\n"
        "msg = \"La cantidad \"\n"
        "      \"debe ser mayor que cero.\";\n"
        "char q = '\"'; auto e = \"Comillas: \\\"X\\\" y R&&D\";\n"
        "auto r = u8R\"(Crudo \"sin\" escapes)\"; f(\"a\", \"b\");\n";
    EXPECT_EQ(Literals(source),
              (std::vector<std::string>{"Actualizar el inventario", "La cantidad debe ser mayor que cero.",
                                        "Comillas: \"X\" y R&D", "Crudo \"sin\" escapes", "a", "b"}));
    EXPECT_TRUE(ProgramSays("Actualizar el inventario"));
    EXPECT_TRUE(ProgramSays("...para Actualizar un registro"));
    // A message built around a value, quoted with "..." in its place.
    EXPECT_TRUE(ProgramSays("El registro de cambios de la base de datos ... se borró o se movió"));
    EXPECT_FALSE(ProgramSays("El registro de cambios de la base de datos ... Texto que no sigue"));
    EXPECT_FALSE(ProgramSays("Texto que el programa no muestra en ninguna parte"));

    const std::string md =
        "# Título\n\nUna frase. Otra «cita», con **negrita**; y más:\n\n"
        "- Un renglón\n  que sigue.\n\n| A | Una celda. |\n|:--|:--|\n\n    orden en código.\n";
    EXPECT_EQ(Sentences(md), (std::vector<std::string>{"Título", "Una frase.", "Otra «cita», con negrita; y más:",
                                                       "Un renglón que sigue.", "A", "Una celda."}));
    EXPECT_EQ(Quoted(md), (std::vector<std::string>{"cita"}));
    EXPECT_EQ(Clauses("a; b: c"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Lower("ÁRBOL Ñandú"), "árbol ñandú");
}

// Quoted texts that are not the program's, each with why.
const std::map<std::string, const char*>& NotThePrograms() {
    static const std::map<std::string, const char*> m = {
        {"COMPRA A PROVEEDOR", "an example of a receipt type the user enters"},
        {"DEVOLUCIÓN", "an example of a receipt type the user enters"},
        {"CONSUMO INTERNO", "an example of an issue type the user enters"},
        {"MERMA", "an example of an issue type the user enters"},
        {"no such collation sequence: TVNOCASE", "what the sqlite3 tool answers, not the program"},
    };
    return m;
}

// The manual quotes the program's captions, buttons, menu items and
// messages between « and »: each is in the program's sources as written
// (its "&" marks aside), or names one of the manual's own headings.
TEST(ManualClaims, EveryTextItQuotesIsTheProgramsOwn) {
    const std::vector<std::string> headings = Headings();
    std::set<std::string> exceptionsUsed;
    std::size_t checked = 0;
    for (const Chapter& c : ManualChapters()) {
        for (const std::string& q : Quoted(c.text)) {
            ++checked;
            if (std::find(headings.begin(), headings.end(), q) != headings.end()) continue;
            if (NotThePrograms().count(q) > 0) {
                exceptionsUsed.insert(q);
                continue;
            }
            EXPECT_TRUE(ProgramSays(q)) << c.file << ": the program has no text «" << q << "»";
        }
    }
    EXPECT_GT(checked, 200u) << "the manual quotes the program throughout";
    for (const auto& [text, why] : NotThePrograms())
        EXPECT_EQ(exceptionsUsed.count(text), 1u) << "«" << text << "» (" << why << ") is no longer quoted";
}

// Without the accelerator marks.
std::string plain(const char* text) {
    std::string t(text);
    std::erase(t, '&');
    return t;
}

// "Captura → Entradas de almacén": each menu path the manual names is one
// the frame offers, menus and items spelt as the frame spells them.
TEST(ManualClaims, EveryMenuPathItNamesIsTheFrames) {
    std::map<int, const app::FrameMenuItem*> byControl;
    for (const app::FrameMenuItem& m : app::FrameMenu()) byControl[m.control] = &m;
    std::set<std::string> paths;
    for (const app::FrameMenuItem& m : app::FrameMenu()) {
        std::string path = plain(m.text);
        for (int parent = m.parent; parent != 0; parent = byControl.at(parent)->parent)
            path = plain(byControl.at(parent)->text) + " → " + path;
        paths.insert(path);
    }
    std::size_t named = 0;
    for (const Chapter& c : ManualChapters())
        for (const std::string& b : Bold(c.text)) {
            if (b.find("→") == std::string::npos) continue;
            ++named;
            EXPECT_EQ(paths.count(b), 1u) << c.file << ": the frame has no menu path \"" << b << "\"";
        }
    EXPECT_GT(named, 30u);
}

// ---------------------------------------------------------------- totals

// What a report's layout prints as totals: one for the whole report (a
// footer whose break is on no field of the rows read, so it never breaks
// before the end), and one per group (a footer breaking on a field of the
// rows, such as the article's brand).
struct Totals {
    bool whole = false;
    bool perGroup = false;
};

bool fieldOfTheRows(const reports::ReportDefinition& d, const std::string& field) {
    if (data::decl(d.primary).fieldIndex(field) >= 0) return true;
    return std::any_of(d.lookups.begin(), d.lookups.end(),
                       [&](const reports::ReportLookup& l) { return data::decl(l.table).fieldIndex(field) >= 0; });
}

Totals TotalsOf(const reports::ReportDefinition& d) {
    Totals t;
    const report::ReportLayout l = d.layout();
    for (const report::GroupBreak& g : l.groups) {
        if (!g.footer) continue;
        const bool sums = std::any_of(g.footer->items.begin(), g.footer->items.end(),
                                      [](const report::Item& i) { return i.total != report::TotalKind::None; });
        if (!sums) continue;
        (fieldOfTheRows(d, g.field) ? t.perGroup : t.whole) = true;
    }
    return t;
}

// The reports of each item of the menu "Reportes", every order of each.
std::vector<std::pair<std::string, std::vector<const reports::ReportDefinition*>>> ReportsByMenuItem() {
    using namespace reports;
    return {{"Existencias", {&StockReport(1), &StockReport(2), &StockReport(3)}},
            {"Kardex", {&KardexReport()}},
            {"Artículos por surtir", {&PendingReport()}},
            {"Valor del inventario", {&ValueReport(1), &ValueReport(2), &ValueReport(3)}}};
}

bool mentionsTotal(const std::string& text) {
    return std::regex_search(Lower(text), std::regex("\\b(sub)?totale?s?\\b"));
}
bool negated(const std::string& clause) {
    return std::regex_search(Lower(clause), std::regex("(^|[^a-z])(no|sin|ningún|ninguno|ninguna|nunca)([^a-z]|$)"));
}

// What the chapter of reports says each report prints at its end, and what
// it says of the groups' totals, against the reports' layouts: a total per
// group promised where the layouts print none (or the other way round)
// sends the user looking for what is not on the page.
TEST(ManualClaims, TheTotalsItDescribesAreTheOnesTheReportsPrint) {
    const std::string chapter = ManualChapter("06-consultas-reportes.md").text;
    const std::vector<std::string> sentences = Sentences(chapter);
    bool anyPerGroup = false, anyGrouped = false;
    for (const auto& [item, definitions] : ReportsByMenuItem()) {
        Totals t;
        for (const reports::ReportDefinition* d : definitions) {
            const Totals one = TotalsOf(*d);
            t.whole = t.whole || one.whole;
            t.perGroup = t.perGroup || one.perGroup;
            anyGrouped = anyGrouped || definitions.size() > 1;
        }
        anyPerGroup = anyPerGroup || t.perGroup;
        // The report's own line in the list of reports.
        const std::string lead = "Reportes → " + item + ":";
        const auto line = std::find_if(sentences.begin(), sentences.end(),
                                       [&](const std::string& s) { return s.rfind(lead, 0) == 0; });
        ASSERT_NE(line, sentences.end()) << "the chapter lists \"" << lead << "\"";
        EXPECT_EQ(mentionsTotal(*line), t.whole)
            << (t.whole ? "the report prints a total its description does not mention: "
                        : "the report prints no total, but its description says: ")
            << *line;
    }
    // Every clause that speaks of a group's total says whether there is one.
    std::size_t denials = 0;
    for (const Chapter& c : ManualChapters())
        for (const std::string& s : Sentences(c.text))
            for (const std::string& clause : Clauses(s)) {
                if (!mentionsTotal(clause) || !std::regex_search(Lower(clause), std::regex("\\bgrupos?\\b"))) continue;
                if (negated(clause)) {
                    ++denials;
                    EXPECT_FALSE(anyPerGroup) << c.file << ": a report prints a total per group, but: " << s;
                } else {
                    EXPECT_TRUE(anyPerGroup) << c.file << ": no report prints a total per group, but: " << s;
                }
            }
    // Where reports can be grouped without a total per group, the manual
    // says so: a user would otherwise look for them.
    if (anyGrouped && !anyPerGroup) {
        EXPECT_GE(denials, 1u) << "the manual never says the groups carry no total";
    }
}

}  // namespace
}  // namespace tv::docs::test
