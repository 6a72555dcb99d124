/*
 * Helpers a posting uses to read, total and write Articulo records and to append Kardex ledger
 * rows, all through a Posting, so the first failure is recorded and later helpers return false at
 * once on p.Failed(). Field indexes are resolved once into a function-local static Fields that
 * every helper shares. A typical path: ReadArticle loads an article, whole or only the totals a
 * posting needs; AddToArticle checks a new total and stores it into the buffer; WriteArticle or
 * RaiseArticleTotal writes back only the stored fields. Overflow is refused before anything is
 * stored, and the refusal names the article, rereading it whole when only its totals were read.
 */
#include "movements/common/stock.h"

#include <tuple>
#include <vector>

#include "platform/types/picture.h"
#include "platform/types/text.h"

namespace tv::movements {

namespace {
using data::TableId;

// Field indexes, looked up once (a posting uses them per line).
struct Fields {
    // Posting::Field throws std::invalid_argument for an unknown label, so a wrong label here
    // makes the first call to F() throw rather than fail inside a posting.
    int noArt = Posting::Field(TableId::Articulo, "ART:NoArt");
    int descripcion = Posting::Field(TableId::Articulo, "ART:Descripcion");
    int anterior = Posting::Field(TableId::Articulo, "ART:ExistenciaAnterior");
    int entradas = Posting::Field(TableId::Articulo, "ART:Entradas");
    int salidas = Posting::Field(TableId::Articulo, "ART:Salidas");
    int pedido = Posting::Field(TableId::Articulo, "ART:Pedido");
    int promedio = Posting::Field(TableId::Articulo, "ART:COSTOPROMEDIO");
    // These lists are built from the indexes above and rely on those members being declared, and
    // so initialized, first. ReadArticle hands them to Posting::Find per ArticleNeeds.
    std::vector<int> ordered{pedido};
    std::vector<int> stock{anterior, entradas, salidas};
    std::vector<int> stockAndCost{anterior, entradas, salidas, promedio};
    int karArticulo = Posting::Field(TableId::Kardex, "KAR:ARTICULO");
    int karFecha = Posting::Field(TableId::Kardex, "KAR:Fecha");
    int karDocumento = Posting::Field(TableId::Kardex, "KAR:Documento");
    int karConcepto = Posting::Field(TableId::Kardex, "KAR:Concepto");
    int karReferencia = Posting::Field(TableId::Kardex, "KAR:Referencia");
    int karEntrada = Posting::Field(TableId::Kardex, "KAR:Entrada");
    int karSalida = Posting::Field(TableId::Kardex, "KAR:Salida");
    int karExistencia = Posting::Field(TableId::Kardex, "KAR:Existencia");
    int karCosto = Posting::Field(TableId::Kardex, "KAR:COSTOUNITARIO");
    int karPromedio = Posting::Field(TableId::Kardex, "KAR:COSTOPROMEDIO");
};

// Built on the first call and shared afterwards; the language makes initialization of a
// function-local static thread-safe.
const Fields& F() {
    static const Fields f;
    return f;
}

// How a refusal names an article total.
std::string TotalWords(std::string_view field) {
    // Any label not listed here, for example one with no phrase yet, appears in the message as the
    // raw label.
    if (field == "ART:Entradas") return "sus entradas";
    if (field == "ART:Salidas") return "sus salidas";
    if (field == "ART:Pedido") return "lo pedido";
    if (field == "ART:Recibido") return "lo recibido";
    return std::string(field);
}

// The three cached totals are answered from Fields; any other label is looked up on every call and
// throws when unknown.
int articleField(std::string_view field) {
    const Fields& f = F();
    if (field == "ART:Entradas") return f.entradas;
    if (field == "ART:Salidas") return f.salidas;
    if (field == "ART:Pedido") return f.pedido;
    return Posting::Field(TableId::Articulo, field);
}
}  // namespace

Decimal StockOnHand(const Record& a) {
    const Fields& f = F();
    // Exact Decimal arithmetic with no rounding, so the result can need more integer digits than
    // any single total (see WidestStock).
    return a.number(f.anterior) + a.number(f.entradas) - a.number(f.salidas);
}

Decimal LineAmount(const Value& quantity, const Value& cost) {
    // The full product is rounded once, so totals summed from line amounts add already-rounded
    // values.
    return (quantity.asNumber() * cost.asNumber()).rounded(2);
}

Decimal WidestAmount(data::TableId lines, const char* quantity, const char* cost) {
    const data::TableDecl& d = data::decl(lines);
    return largestHeld(d.layout->field(d.fieldIndex(quantity))) * largestHeld(d.layout->field(d.fieldIndex(cost)));
}

Decimal WidestStock() {
    const Fields& f = F();
    const RecordLayout& a = *data::decl(TableId::Articulo).layout;
    // Salidas is added rather than subtracted: the sum of the three maxima bounds the magnitude
    // StockOnHand can reach, whatever the signs of the totals.
    return largestHeld(a.field(f.anterior)) + largestHeld(a.field(f.entradas)) + largestHeld(a.field(f.salidas));
}

std::string OrderTotalExcess(const Decimal& total) {
    const data::TableDecl& o = data::decl(TableId::Ordenes);
    const FieldSpec& held = o.layout->field(o.fieldIndex("ORD:TOTALARTICULO"));
    if (FitsIn(held, total)) return {};
    return "la orden pediría " + QuantityText(total) + " en total, más de " + QuantityText(largestHeld(held)) +
           ", lo más que guarda una orden";
}

LineRefusal OrderLineRefusal(const Decimal& total, std::string_view article) {
    const std::string excess = OrderTotalExcess(total);
    if (excess.empty()) return {};
    std::string named(article);
    // "El artículo 20 (...)" within the sentence.
    if (named.rfind("El ", 0) == 0) named[0] = 'e';
    return {"Cantidad no válida", "Con " + named + ", " + excess + ": reduzca la cantidad."};
}

std::string DocumentText(std::string_view prefix, long long folio) {
    return std::string(prefix) + std::to_string(folio);
}

// trim drops the padding the picture adds, so the quantity sits in a sentence without surrounding
// blanks.
std::string QuantityText(const Decimal& d) { return std::string(trim(formatWithPicture("n-24.2", Value(d)))); }

bool FitsIn(const FieldSpec& field, const Decimal& d) {
    // Rounding first counts the digits as stored: with size 11 and places 2, nine integer digits
    // fit, so 999,999,999.99 passes but 999,999,999.996 rounds to 1,000,000,000.00, which has ten,
    // and is refused.
    return d.rounded(field.places).integerDigits() <= field.size - field.places;
}

std::string ArticleNamed(const Record& a) {
    const Fields& f = F();
    std::string named = "El artículo " + a.number(f.noArt).toText();
    const std::string description(trim(a.get(f.descripcion).asText()));
    if (!description.empty()) named += " (" + description + ")";
    return named;
}

std::string ArticleNamed(const Record& a, const Decimal& noArt) {
    const Fields& f = F();
    // When the buffer holds another article, a cleared copy that carries only the number is named,
    // so no foreign description is used and the buffer is left untouched.
    if (a.number(f.noArt) == noArt) return ArticleNamed(a);
    Record only = a;
    only.clear();
    only.setNumber(f.noArt, noArt);
    return ArticleNamed(only);
}

bool ReadArticle(Posting& p, const Decimal& noArt, ArticleNeeds needs) {
    if (p.Failed()) return false;
    const Fields& f = F();
    Record& a = p.Buffer(TableId::Articulo);
    // The buffer is cleared and keyed before the zero test, so a zero number still leaves a blank
    // buffer and returns false without a read.
    a.clear();
    a.setNumber(f.noArt, noArt);
    if (noArt.isZero()) return false;
    // Whole maps to nullptr, which selects the full-record Find.
    const std::vector<int>* fields = needs == ArticleNeeds::Ordered        ? &f.ordered
                                     : needs == ArticleNeeds::Stock        ? &f.stock
                                     : needs == ArticleNeeds::StockAndCost ? &f.stockAndCost
                                                                           : nullptr;
    const bool found =
        fields ? p.Find(TableId::Articulo, "ART:KeyNoArt", *fields) : p.Find(TableId::Articulo, "ART:KeyNoArt");
    if (found) return true;
    // Not found: the buffer is cleared so no fields of an earlier article remain; on a read error
    // it is left as the failure left it.
    if (!p.Failed()) a.clear();
    return false;
}

bool WriteArticle(Posting& p) { return p.UpdateStored(TableId::Articulo); }

namespace {
// Article `noArt` as a refusal names it: its description is read when the
// posting read only its totals (the unit is rolled back anyway).
std::string ArticleRefused(Posting& p, const Decimal& noArt) {
    const Fields& f = F();
    const Record& a = p.Buffer(TableId::Articulo);
    // A read that got only totals leaves the description blank, so the article is read whole
    // again; the result is ignored, and if it is not found ArticleNamed falls back to the number
    // alone.
    if (a.number(f.noArt) != noArt || trim(a.get(f.descripcion).asText()).empty())
        ReadArticle(p, noArt, ArticleNeeds::Whole);
    return ArticleNamed(a, noArt);
}
}  // namespace

// Changes only the buffer; nothing reaches the table until WriteArticle or RaiseArticleTotal
// writes it.
bool AddToArticle(Posting& p, std::string_view field, const Decimal& amount) {
    if (p.Failed()) return false;
    const int f = articleField(field);
    const Record& a = p.Buffer(TableId::Articulo);
    const Decimal total = a.number(f) + amount;
    const FieldSpec& column = a.layout().field(f);
    if (!FitsIn(column, total)) {
        const std::string largest = QuantityText(largestHeld(column));
        return p.RefuseWith("Total demasiado grande", ArticleRefused(p, a.number(F().noArt)) + " llegaría a " +
                                                          QuantityText(total) + " en " + TotalWords(field) +
                                                          ", más de " + largest +
                                                          ", lo más que puede guardar. No se guardó nada.");
    }
    // Store also records the field in the posting's stored list, which is what lets WriteArticle
    // rewrite just this column.
    return p.Store(TableId::Articulo, f, Value(total));
}

bool RaiseArticleTotal(Posting& p, std::string_view field, const Decimal& amount) {
    // Writes only this one column through Update with fields, leaving the article's other columns
    // and their keys as stored.
    return AddToArticle(p, field, amount) && p.Update(TableId::Articulo, {articleField(field)});
}

bool ReadTypeDescription(Posting& p, const TypeRule& rule, const Value& code, std::string& out) {
    // Cleared first, so `out` is "" on every false return and when no type is found.
    out.clear();
    if (p.Failed()) return false;
    Record& t = p.Buffer(rule.table);
    t.clear();
    t.set(Posting::Field(rule.table, rule.code), code);
    if (p.Find(rule.table, rule.key)) out = t.get(Posting::Field(rule.table, rule.text)).asText();
    // A missing type is not a failure: Find returns false without recording anything, so this
    // returns true with `out` empty.
    return !p.Failed();
}

bool AddLedgerRow(Posting& p, const LedgerRow& row) {
    if (p.Failed()) return false;
    constexpr TableId k = TableId::Kardex;
    const Fields& f = F();
    // A stock is a sum of three article totals and may need more digits
    // than the ledger holds; a count's difference may be as large.
    for (const auto& [value, field, words] :
         {std::tuple{&row.stock, f.karExistencia, "una existencia"}, std::tuple{&row.in, f.karEntrada, "una entrada"},
          std::tuple{&row.out, f.karSalida, "una salida"}}) {
        // All three quantities are checked before anything is stored, so a refusal leaves the
        // Kardex buffer as it was.
        const FieldSpec& column = p.Buffer(k).layout().field(field);
        if (FitsIn(column, *value)) continue;
        const std::string largest = QuantityText(largestHeld(column));
        return p.RefuseWith("Existencia demasiado grande", ArticleRefused(p, row.article) + " quedaría con " + words +
                                                               " de " + QuantityText(*value) +
                                                               ", que no cabe en el kardex: sus cantidades van de -" +
                                                               largest + " a " + largest + ". No se guardó nada.");
    }
    // Cleared so that no field of an earlier row carries over; the && chain stops at the first
    // Store that is refused, and that Store has already recorded why.
    p.Buffer(k).clear();
    return p.Store(k, f.karArticulo, Value(row.article)) && p.Store(k, f.karFecha, Value(row.date)) &&
           p.Store(k, f.karDocumento, Value(row.document)) && p.Store(k, f.karConcepto, Value(row.concepto)) &&
           p.Store(k, f.karReferencia, Value(row.reference)) && p.Store(k, f.karEntrada, Value(row.in)) &&
           p.Store(k, f.karSalida, Value(row.out)) && p.Store(k, f.karExistencia, Value(row.stock)) &&
           p.Store(k, f.karCosto, Value(row.unitCost)) && p.Store(k, f.karPromedio, Value(row.averageCost)) &&
           p.Insert(k);
}

}  // namespace tv::movements
