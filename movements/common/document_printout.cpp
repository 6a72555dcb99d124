/*
 * Builds the parts that the documents' printouts share. DocumentPrintout fills the template's
 * setup from the kind, chooses how the lines are limited, and adds LineAmountStep, which computes
 * LOC:IMPORTE for each line that LineDetailBand prints. DocumentPageHeader starts from
 * DocumentPageTop, appends the document's own items, then adds the column headings, whose x
 * positions line up with the detail band's boxes. SetPlainFontSize is meant to run once the bands'
 * items are set, since it only touches items already present.
 */
#include "movements/common/document_printout.h"

#include <utility>

#include "movements/common/stock.h"

namespace tv::movements {

using report::Align;
using report::Item;

app::DocumentPrintoutSetup DocumentPrintout(const DocumentKind& k, std::string procedure, report::ReportLayout layout,
                                            app::PrintoutRange range, std::vector<app::PrintoutJoin> joins) {
    app::DocumentPrintoutSetup s;
    s.procedure = std::move(procedure);
    s.layout = std::move(layout);
    s.lines = k.Lines();
    s.linkKey = k.LineRules().linkKey;
    s.range = range;
    // LineBufferValue limits the lines by the number held in the line buffer's link field. Any
    // other range goes through the header table, so only one of linkField and header is set.
    if (range == app::PrintoutRange::LineBufferValue)
        s.linkField = k.LineRules().linkField;
    else
        s.header = k.Header();
    s.joins = std::move(joins);
    // Kinds whose lines have no cost, such as count lines, get no compute step, so nothing fills
    // LOC:IMPORTE for them.
    if (k.cost != nullptr) s.compute = LineAmountStep(k);
    return s;
}

report::ReportLayout DocumentLayout(const char* title, report::Mils headerHeight, report::Mils detailTop,
                                    report::Mils footerTop) {
    report::ReportLayout l;
    l.title = title;
    // Every area starts 250 mils from the left and is 8000 mils wide; the footer is given a height
    // of 0.
    l.pageHeaderArea = {250, 250, 8000, headerHeight};
    // The detail area runs from detailTop up to the footer. For example, detailTop 2000 with the
    // default footerTop 10740 gives a height of 8740 mils.
    l.detailArea = {250, detailTop, 8000, footerTop - detailTop};
    l.pageFooterArea = {250, footerTop, 8000, 0};
    return l;
}

std::function<void(const report::RecordValues&, report::OverlayValues&)> LineAmountStep(const DocumentKind& k) {
    // The field names are captured as std::string copies, so the step owns them after
    // DocumentPrintout returns.
    return [q = std::string(k.quantity), c = std::string(k.cost)](const report::RecordValues& r,
                                                                  report::OverlayValues& o) {
        o.set("LOC:IMPORTE", Value(LineAmount(r.value(q), r.value(c))));
    };
}

std::vector<Item> DocumentPageTop(const char* title) {
    report::Font big;
    big.size = 14;
    big.bold = true;
    // The company font copies big, keeping bold, and only drops the size to 12.
    report::Font company = big;
    company.size = 12;
    return {
        Item::value("GLO:EMPRESA", "s60", 1344, 0, 5313, Align::Center).withFont(company),
        Item::fixed(title, 2823, 281, 2354, Align::Center).withFont(big),
        Item::pageNumber(7240, 52, 500, Align::Right),
    };
}

std::vector<Item> DocumentPageHeader(const char* title, const char* description, report::Mils headingsY,
                                     std::vector<Item> own) {
    std::vector<Item> items = DocumentPageTop(title);
    // The document's own items follow the page top and come before the headings.
    items.insert(items.end(), own.begin(), own.end());
    for (const auto& [text, x] : {std::pair{"Codigo", 396}, std::pair{description, 844}, std::pair{"UM", 4969},
                                  std::pair{"Cantidad", 5927}, std::pair{"Costo", 6823}, std::pair{"Importe", 7625}})
        items.push_back(Item::fixed(text, x, headingsY));
    // A rule 8000 mils long, 166 mils below the headings.
    items.push_back(Item::line(0, headingsY + 166, 8000, 0));
    return items;
}

report::Band LineDetailBand(const DocumentKind& k) {
    report::Band b;
    b.height = 250;
    b.items = {
        Item::value(k.LineRules().articleField, "n_10", 50, 50, 700, Align::Right),
        Item::value("ART:Descripcion", "s70", 844, 52, 3990),
        Item::value("UNI:UM", "s40", 4969, 52, 646),
        // Each box ends where the next begins, the quantity's and the cost's
        // as wide as the most a line holds (9,999,999.99), so the amount has
        // the most room left for the widest it can be (99,999,999,800,000.00).
        Item::value(k.quantity, "n10.2", 5719, 52, 665, Align::Right),
        Item::value(k.cost, "n10.2", 6390, 52, 660, Align::Right),
        Item::value("LOC:IMPORTE", "n-14.2", 7056, 52, 940, Align::Right),
    };
    return b;
}

void SetPlainFontSize(report::ReportLayout& l, int points) {
    report::Font plain;
    plain.size = points;
    // Only items whose font equals a default Font are changed, so the title and company fonts set
    // with withFont keep their own.
    for (report::Band* b : {&l.pageHeader, &l.detail})
        for (Item& i : b->items)
            if (i.font == report::Font{}) i.font = plain;
}

}  // namespace tv::movements
