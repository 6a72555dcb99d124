/*
 * Turns FilterChoices into a filter expression. The article, brand and category groups each add at
 * most one clause, in that order, and the window's closing clause comes last. add joins the
 * clauses with " and ". kAll adds nothing, so default choices with ClosingClause::None give an
 * empty string.
 */
#include "reports/template/filter_text.h"

namespace tv::reports {

std::string FilterNumber(const Decimal& d) {
    // The fraction is dropped: 12.9 writes "12", and 0.75, whose whole part is zero, writes "0".
    const Decimal whole = d.truncated(0);
    return whole.isZero() ? std::string("0") : whole.toText();
}

namespace {

void add(std::string& text, const std::string& clause) {
    // " and " goes only between clauses, never before the first.
    if (!text.empty()) text += " and ";
    text += clause;
}

}  // namespace

std::string BuildFilterText(const FilterChoices& c, ClosingClause closing) {
    std::string text;
    switch (c.articulos) {
    case kRange:
        // A range of 10 to 20 gives "ART:NoArt >= 10 and ART:NoArt <= 20"; the bounds are used as
        // given, not swapped.
        add(text, "ART:NoArt >= " + FilterNumber(c.noArt1) + " and ART:NoArt <= " + FilterNumber(c.noArt2));
        break;
    case kOne: add(text, "ART:NoArt = " + FilterNumber(c.noArtE)); break;
    default: break;
    }
    switch (c.marcas) {
    case kRange:
        add(text, "ART:Marca >= " + FilterNumber(c.marca1) + " and ART:Marca <= " + FilterNumber(c.marca2));
        break;
    case kOne: add(text, "ART:Marca = " + FilterNumber(c.marcaE)); break;
    default: break;
    }
    switch (c.categorias) {
    case kRange:
        add(text,
            "ART:categoria >= " + FilterNumber(c.cat1) + " and " + "ART:categoria" + " <= " + FilterNumber(c.cat2));
        break;
    case kOne: add(text, "art:categoria = " + FilterNumber(c.catE)); break;
    default: break;
    }
    // Stock adds its clause only when CERO is off; Pending adds it every time.
    switch (closing) {
    case ClosingClause::Stock:
        if (!c.cero) add(text, kStockClause);
        break;
    case ClosingClause::Pending: add(text, kPendingClause); break;
    case ClosingClause::None: break;
    }
    return text;
}

}  // namespace tv::reports
