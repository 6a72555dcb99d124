#pragma once
// Articles and the stock ledger inside a unit of work: every article total
// is read and written within the unit, so no update of another logical
// thread or station is lost.
#include <string>
#include <string_view>

#include "data/tables.h"
#include "movements/common/unit_of_work.h"
#include "platform/types/decimal.h"
#include "platform/types/record.h"

namespace tv::movements {

// Opening stock + receipts - issues, exact.
Decimal StockOnHand(const Record& articulo);
// A line's amount: quantity x cost, rounded half away from zero to 2 places.
Decimal LineAmount(const Value& quantity, const Value& cost);
// The picture a line form's quantity and unit cost entries read with.
inline constexpr const char* kQuantityPicture = "n10.2";
// A line refused as it is typed: its message ("" text when it is taken).
struct LineRefusal {
    std::string caption, text;
    bool refused() const { return !text.empty(); }
};
// The widest amount a line of `lines` can take: the most its quantity field
// holds times the most its cost field holds (99,999,999,800,000.00 for two
// DECIMAL(9,2) fields).
Decimal WidestAmount(data::TableId lines, const char* quantity, const char* cost);
// The widest stock on hand an article can show: the most its opening
// stock, receipts and issues hold, together (2,999,999,999.97).
Decimal WidestStock();
// Why the lines of a purchase order adding up to `total` cannot be kept in
// ORD:TOTALARTICULO ("la orden pediría 1,000,000,000.00 en total, más de
// 999,999,999.99, lo más que guarda una orden"); "" when they can.
std::string OrderTotalExcess(const Decimal& total);
// An order's line of `article` ("El artículo 20 (TUERCA 1/4)") refused as
// its quantity is left, when with it the order's lines add up to `total`,
// more than an order keeps; nothing refused when they fit.
LineRefusal OrderLineRefusal(const Decimal& total, std::string_view article);
// "ENT-" and the folio's plain digits.
std::string DocumentText(std::string_view prefix, long long folio);

// What a refusal says in the user's terms: a quantity with grouped digits,
// two places and its sign; whether a value fits a decimal field (the most it
// holds is largestHeld: 999,999,999.99 for an article's totals and the
// ledger's quantities); "El artículo 10 (TORNILLO 1/4)" from an Articulo
// record (without a description it did not read).
std::string QuantityText(const Decimal& d);
bool FitsIn(const FieldSpec& field, const Decimal& d);
std::string ArticleNamed(const Record& articulo);
// Article `noArt` so named, with the description of `articulo` (an Articulo
// record or its alias's) when it holds that article, by its number alone
// when it holds another.
std::string ArticleNamed(const Record& articulo, const Decimal& noArt);

// What a posting reads of an article per line. A long document reads one
// article per line, and the article is a wide record: reading only the
// totals it works on saves most of the read. The other fields stay blank
// until the unit ends (see Posting::Find).
enum class ArticleNeeds {
    Whole,
    Ordered,       // ART:Pedido
    Stock,         // ART:ExistenciaAnterior, ART:Entradas, ART:Salidas
    StockAndCost,  // those and ART:COSTOPROMEDIO
};
// Reads article `noArt` into the thread's Articulo buffer: true when it is
// stored; false when not (nothing recorded) or on a read error (recorded).
bool ReadArticle(Posting& p, const Decimal& noArt, ArticleNeeds needs = ArticleNeeds::Whole);
// Writes back over the article last read what was stored into the Articulo
// buffer since it was read (AddToArticle, Posting::Store); the other
// columns, and the keys on them, are not rewritten.
bool WriteArticle(Posting& p);
// Adds to a total of the Articulo buffer; refused, naming the article and
// the total, when the total would not fit.
bool AddToArticle(Posting& p, std::string_view field, const Decimal& amount);
// Adds to one total of the article last read and writes that field alone.
bool RaiseArticleTotal(Posting& p, std::string_view field, const Decimal& amount);

// The description of a document's type (TEN or TSA) into `out` ("" when
// the document names no stored type); false only on a read error (recorded).
struct TypeRule {
    data::TableId table{};       // TipEntradas
    const char* key = nullptr;   // "TEN:KeyCodigo"
    const char* code = nullptr;  // "TEN:Codigo"
    const char* text = nullptr;  // "TEN:Descripcion"
};
bool ReadTypeDescription(Posting& p, const TypeRule& rule, const Value& code, std::string& out);

// One ledger row ("Kardex"), every field given (nothing left over from an
// earlier row); KAR:ID is numbered. A quantity or stock the ledger cannot
// hold is refused naming the article (from the Articulo buffer when it is
// the row's) and the value.
struct LedgerRow {
    Decimal article{};
    long date = 0;
    std::string document{}, concepto{}, reference{};
    Decimal in{}, out{}, stock{}, unitCost{}, averageCost{};
};
bool AddLedgerRow(Posting& p, const LedgerRow& row);

}  // namespace tv::movements
