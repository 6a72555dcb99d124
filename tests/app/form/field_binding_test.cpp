/*
 * Tests the form field helpers with records built from table declarations in memory, with no
 * database or window. ShowField turns a stored value into the text an entry shows under a picture.
 * ReadField does the reverse and, when it refuses, leaves the record's field as it was and returns
 * the reason in the result's error text. The other tests check which fields count as blank, which
 * ones IsDittoExcluded rules out, how two records are matched through their unique keys, and which
 * toolbar buttons each kind of form gets.
 */
#include "app/form/field_binding.h"

#include <gtest/gtest.h>

#include "app/form/form_toolbar_binding.h"
#include "platform/threads/thread_state.h"
#include "platform/types/text.h"

namespace tv::app {
namespace {

// An empty Articulo record with every field at its default, so each case sets only the field it
// tests.
Record article() { return Record(data::decl(data::TableId::Articulo).layout); }
int fieldOf(const char* name) { return data::decl(data::TableId::Articulo).fieldIndex(name); }

TEST(FieldBinding, ShowsWithThePictureWithoutItsPadding) {
    struct Case {
        const char* field;
        const char* picture;
        Value value;
        const char* shown;
    };
    // Trailing padding in a string is dropped. 123456 at scale 2 is 1234.56, which n11.2 shows
    // with a thousands comma. The trailing b shows zero as an empty entry. n_11 prints eleven
    // digits without a comma. n9 still shows zero as 0.
    const Case cases[] = {
        {"ART:Descripcion", "s70", Value("Tornillo   "), "Tornillo"},
        {"ART:StockMaximo", "n11.2", Value(Decimal::fromScaled(123456, 2)), "1,234.56"},
        {"ART:StockMaximo", "n11.2b", Value(0), ""},
        {"ART:NoArt", "n_11", Value(12345678901LL), "12345678901"},
        {"ART:ID", "n9", Value(0), "0"},
    };
    for (const Case& c : cases) {
        Record r = article();
        r.set(fieldOf(c.field), c.value);
        // Each picture in the table parses, so the optional result from Picture::parse is read
        // without a check.
        EXPECT_EQ(ShowField(r, fieldOf(c.field), *Picture::parse(c.picture)), c.shown) << c.field << " " << c.picture;
    }
}

TEST(FieldBinding, ReadsTypedTextBackAndRefusesWhatDoesNotFit) {
    struct Case {
        const char* field;
        const char* picture;
        const char* typed;
        bool ok;
        const char* stored;
    };
    // Empty text reads as 0. 12x and the badly grouped 1,23 are refused. 99999999999 cannot be
    // held by ART:ID, while an s30 entry still stops a barcode at 20 characters. Trailing spaces
    // are trimmed before that count, so twenty digits plus spaces pass.
    const Case cases[] = {
        {"ART:StockMaximo", "n11.2", "1,234.5", true, "1234.5"},
        {"ART:StockMaximo", "n11.2", "  42 ", true, "42"},
        {"ART:StockMaximo", "n11.2", "", true, "0"},
        {"ART:StockMaximo", "n11.2", "12x", false, "7"},
        {"ART:StockMaximo", "n11.2", "1,23", false, "7"},
        // 11 digits with 2 places leave 9 before the point.
        {"ART:StockMaximo", "n14.2", "1234567890", false, "7"},
        {"ART:StockMaximo", "n14.2", "123456789", true, "123456789"},
        {"ART:ID", "n12", "99999999999", false, "7"},  // past a 32-bit LONG
        {"ART:Descripcion", "s70", "Tuerca", true, "Tuerca"},
        {"ART:CodigoBarras", "s30", "123456789012345678901", false, "7"},  // 20 characters at most
        {"ART:CodigoBarras", "s30", "12345678901234567890   ", true, "12345678901234567890"},
    };
    for (const Case& c : cases) {
        Record r = article();
        const int f = fieldOf(c.field);
        // Each field starts at 7, text or number to suit its type, so a refusal shows as 7 left in
        // place and an accepted value shows as the typed one.
        r.set(f, r.layout().field(f).type == FieldType::String ? Value("7") : Value(7));
        ReadResult res = ReadField(r, f, *Picture::parse(c.picture), c.typed);
        EXPECT_EQ(res.ok, c.ok) << c.typed;
        // ok and an empty error must always agree, so a refusal always carries a reason for the
        // user.
        EXPECT_EQ(res.ok, res.error.empty()) << c.typed;
        EXPECT_EQ(std::string(rtrim(r.get(f).asText())), c.stored)
            << c.typed << " leaves the field as it was when refused";
    }
}

// What would not fit is refused with a message, never cut or changed: a
// sign the picture has no room for, decimals beyond its places, a text
// longer than the entry takes, digits beyond the field.
TEST(FieldBinding, ValuesThatDoNotFitAreRefusedNotChanged) {
    struct Case {
        const char* field;
        const char* picture;
        const char* typed;
        const char* why;
        const char* stored;
    };
    // An unsigned n_10 refuses a minus sign and any fraction, but 15.00 reads as 15 because the
    // zeros lose nothing. The minus in n-14.2 allows -3.25, yet 3.255 needs a third decimal place.
    // The picture's width, not the field, limits text: s10 refuses eleven letters, while s20 takes
    // them.
    const Case cases[] = {
        {"ART:NoArt", "n_10", "-5", "negativos", "7"},
        {"ART:NoArt", "n_10", "1.5", "decimales", "7"},
        {"ART:NoArt", "n_10", "15.00", nullptr, "15"},                   // zeros lose nothing
        {"ART:NoArt", "n_10", "123456789012", "demasiado grande", "7"},  // 11 digits at most
        {"ART:StockMaximo", "n-14.2", "-3.25", nullptr, "-3.25"},
        {"ART:StockMaximo", "n-14.2", "3.255", "2 decimales", "7"},
        {"ART:StockMaximo", "n14.2", "-3", "negativos", "7"},
        {"ART:Modelo", "s10", "ABCDEFGHIJK", "10 caracteres", "7"},  // the entry's width
        {"ART:Modelo", "s20", "ABCDEFGHIJK", nullptr, "ABCDEFGHIJK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.picture + " " + c.typed);
        Record r = article();
        const int f = fieldOf(c.field);
        r.set(f, r.layout().field(f).type == FieldType::String ? Value("7") : Value(7));
        ReadResult res = ReadField(r, f, *Picture::parse(c.picture), c.typed);
        // A case with no expected reason must be accepted. Otherwise the error must contain that
        // reason's words.
        EXPECT_EQ(res.ok, c.why == nullptr) << res.error;
        if (c.why != nullptr) {
            EXPECT_NE(res.error.find(c.why), std::string::npos) << res.error;
        }
        EXPECT_EQ(std::string(rtrim(r.get(f).asText())), c.stored);
    }
}

// A fresh record has 0 in ART:NoArt and an empty description, so both count as blank. A
// description of only spaces also counts as blank, and any nonzero number or visible character
// does not.
TEST(FieldBinding, ARequiredNumberIsBlankWhenZero) {
    Record r = article();
    EXPECT_TRUE(IsBlankValue(r, fieldOf("ART:NoArt")));
    EXPECT_TRUE(IsBlankValue(r, fieldOf("ART:Descripcion")));
    r.set(fieldOf("ART:Descripcion"), Value("   "));
    EXPECT_TRUE(IsBlankValue(r, fieldOf("ART:Descripcion")));
    r.set(fieldOf("ART:NoArt"), Value(5));
    r.set(fieldOf("ART:Descripcion"), Value("x"));
    EXPECT_FALSE(IsBlankValue(r, fieldOf("ART:NoArt")));
    EXPECT_FALSE(IsBlankValue(r, fieldOf("ART:Descripcion")));
}

TEST(FieldBinding, DittoNeverBringsBackIdsStockTotalsReceivedQuantitiesOrFolios) {
    struct Case {
        data::TableId table;
        const char* field;
        bool excluded;
    };
    using T = data::TableId;
    // Excluded fields are ids, stock totals, quantities received, folios, and the fields linking a
    // detail line to its document (DOR:ORDEN, DEN:ENTRADA). Descriptive fields and plain
    // quantities are not excluded.
    const Case cases[] = {
        {T::Articulo, "ART:ID", true},
        {T::Articulo, "ART:Entradas", true},
        {T::Articulo, "ART:Salidas", true},
        {T::Articulo, "ART:ExistenciaAnterior", true},
        {T::Articulo, "ART:Pedido", true},
        {T::Articulo, "ART:Recibido", true},
        {T::Articulo, "ART:COSTOPROMEDIO", true},
        {T::Articulo, "ART:Descripcion", false},
        {T::Articulo, "ART:StockMaximo", false},
        {T::Articulo, "ART:Marca", false},
        {T::Articulo, "ART:NoArt", false},
        {T::Marcas, "MAR:Codigo", true},
        {T::Marcas, "MAR:Marca", false},
        {T::DetOrdenes, "DOR:Recibido", true},
        {T::DetOrdenes, "DOR:Cantidad", false},
        {T::DetOrdenes, "DOR:ORDEN", true},
        {T::Entradas, "ENT:Folio", true},
        {T::Entradas, "ENT:Id", true},
        {T::Entradas, "ENT:Referencia", false},
        {T::Salidas, "SAL:Folio", true},
        {T::Ordenes, "ORD:Folio", true},
        {T::DetEntradas, "DEN:ENTRADA", true},
        {T::DetEntradas, "DEN:Cantidad", false},
        {T::Proveedores, "PVD:Id", true},
        {T::Proveedores, "PVD:Nombre", false},
    };
    for (const Case& c : cases) {
        const data::TableDecl& d = data::decl(c.table);
        const int f = d.fieldIndex(c.field);
        // Stops on a misspelled field name before a bad index reaches IsDittoExcluded.
        ASSERT_GE(f, 0) << c.field;
        EXPECT_EQ(IsDittoExcluded(d, f), c.excluded) << c.field;
    }
}

TEST(FieldBinding, TheSameRecordIsFoundByItsFirstHeldUniqueKey) {
    const data::TableDecl& d = data::decl(data::TableId::Articulo);
    Record a = article(), b = article();
    // Two empty records share no held key, so they are not the same record.
    EXPECT_FALSE(SameRecordKey(d, a, b)) << "no key held";
    EXPECT_FALSE(HoldsUniqueKey(d, b));
    b.set(fieldOf("ART:Descripcion"), Value("x"));
    // Only a unique key makes a record identifiable. The description key allows duplicates, so
    // setting it alone is not enough, while a nonzero NoArt is.
    EXPECT_FALSE(HoldsUniqueKey(d, b)) << "the description key allows duplicates";
    b.set(fieldOf("ART:NoArt"), Value(9));
    EXPECT_TRUE(HoldsUniqueKey(d, b));
    // NoArt goes back to 0, so the matching below rests on ART:ID alone.
    b.set(fieldOf("ART:NoArt"), Value(0));
    a.set(fieldOf("ART:ID"), Value(3));
    b.set(fieldOf("ART:ID"), Value(3));
    a.set(fieldOf("ART:Descripcion"), Value("otra"));
    EXPECT_TRUE(SameRecordKey(d, a, b)) << "the id decides, not the other fields";
    b.set(fieldOf("ART:ID"), Value(4));
    EXPECT_FALSE(SameRecordKey(d, a, b));
    // Without a code the description, a no-case key, decides.
    const data::TableDecl& c = data::decl(data::TableId::CatArticulos);
    Record x(c.layout), y(c.layout);
    x.set(c.fieldIndex("CAR:Descripcion"), Value("Pinturas"));
    y.set(c.fieldIndex("CAR:Descripcion"), Value("PINTURAS"));
    // CatArticulos has no code, so the description key decides. It ignores case, so Pinturas and
    // PINTURAS match.
    EXPECT_TRUE(SameRecordKey(c, x, y));
}

TEST(FieldBinding, TheToolbarButtonsOfEachKindOfForm) {
    namespace tb = form_toolbar;
    // An insert form gets only insert, down and history. A change form adds the full set of moves
    // between records. View and delete forms get no buttons.
    EXPECT_EQ(FormToolbarButtons(kInsert), (std::vector<int>{tb::kInsert, tb::kDown, tb::kHistory}));
    EXPECT_EQ(FormToolbarButtons(kChange), (std::vector<int>{tb::kInsert, tb::kBottom, tb::kTop, tb::kPageDown,
                                                             tb::kPageUp, tb::kDown, tb::kUp, tb::kHistory}));
    EXPECT_TRUE(FormToolbarButtons(kView).empty());
    EXPECT_TRUE(FormToolbarButtons(kDelete).empty());
}

}  // namespace
}  // namespace tv::app
