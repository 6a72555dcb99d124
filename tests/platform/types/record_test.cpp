/*
 * Tests a Record, which holds one cell per field of a shared RecordLayout, and the Value type used
 * to read and write those cells. Text fields are cut and padded to their width in characters, and
 * memo fields are cut but not padded. set stores without checks: it rounds, and it drops high
 * digits or wraps to fit. setChecked instead refuses a value that does not fit and leaves the cell
 * as it was. Further tests cover field lookup by name, the largest value each field type can hold,
 * and how Value converts between text and numbers.
 */
#include "platform/types/record.h"

#include <gtest/gtest.h>

#include <memory>

namespace tv {
namespace {

// A literal that fails to parse becomes a default Decimal, which compares equal to the zero of a
// blank field.
Decimal D(std::string_view s) { return Decimal::parse(s).value_or(Decimal()); }

class RecordTest : public ::testing::Test {
protected:
    // Costo holds 7 digits with 2 decimals, so at most 99999.99, and its raw cell is the value
    // times 100. Id holds a single digit.
    std::shared_ptr<const RecordLayout> layout =
        std::make_shared<RecordLayout>("Articulo", "ART",
                                       std::vector<FieldSpec>{
                                           {"ART:Descripcion", FieldType::String, 6, 0},
                                           {"ART:Costo", FieldType::Decimal, 7, 2},
                                           {"ART:Id", FieldType::Decimal, 1, 0},
                                           {"ART:Cuenta", FieldType::Long, 0, 0},
                                           {"ART:Corto", FieldType::Short, 0, 0},
                                           {"ART:Permiso", FieldType::Byte, 0, 0},
                                           {"ART:Fecha", FieldType::Date, 0, 0},
                                           {"ART:Notas", FieldType::Memo, 8, 0},
                                       });
    Record rec{layout};
    // These indexes are positions in the spec list above, so the two must stay in the same order.
    enum { kDesc, kCosto, kId, kCuenta, kCorto, kPermiso, kFecha, kNotas };
};

TEST_F(RecordTest, ClearedRecordIsBlankAndZero) {
    EXPECT_EQ(rec.text(kDesc), "      ");
    EXPECT_EQ(rec.text(kNotas), "");
    // The date field starts at raw 0, just like the number fields.
    for (int i : {kCosto, kId, kCuenta, kCorto, kPermiso, kFecha}) EXPECT_EQ(rec.raw(i), 0) << i;
    rec.set(kDesc, "abc");
    rec.set(kCosto, 5);
    rec.set(kNotas, "x");
    rec.clear();
    EXPECT_EQ(rec.text(kDesc), "      ");
    EXPECT_EQ(rec.raw(kCosto), 0);
    EXPECT_EQ(rec.text(kNotas), "");
}

TEST_F(RecordTest, TextFieldsFitTheirWidth) {
    // Width counts characters, not bytes: "camión" is 6 characters but 7 bytes.
    rec.set(kDesc, "camión grande");
    EXPECT_EQ(rec.text(kDesc), "camión");
    rec.set(kDesc, "año");
    EXPECT_EQ(rec.text(kDesc), "año   ");
    EXPECT_EQ(rec.get(kDesc).asText(), "año   ");
    // A number stored into a text field is kept as its text, padded to the width.
    rec.set(kDesc, D("-12.5"));  // a number joined to text
    EXPECT_EQ(rec.text(kDesc), "-12.5 ");
    rec.set(kNotas, "notas de más");
    EXPECT_EQ(rec.text(kNotas), "notas de");
    rec.set(kNotas, "ñ");
    EXPECT_EQ(rec.text(kNotas), "ñ");  // a memo is not padded
}

TEST_F(RecordTest, UncheckedStoresRoundAndDropLeadingDigits) {
    struct Case {
        int field;
        const char* value;
        long long raw;
    };
    // Costo rounds half away from zero, so 12.345 becomes 1235. For 123456.78 the raw 12345678
    // keeps only its low 7 digits, giving 2345678. 99999.995 rounds to 10000000, whose low 7
    // digits are 0. Long wraps at 32 bits, Short at 16, and Byte modulo 256, so -1 becomes 255.
    const Case cases[] = {
        {kCosto, "12.345", 1235},
        {kCosto, "-12.345", -1235},
        {kCosto, "12.344", 1234},
        {kCosto, "123456.78", 2345678},
        {kCosto, "99999.995", 0},
        {kId, "10", 0},
        {kId, "9", 9},
        {kId, "9.5", 0},
        {kId, "-7", -7},
        {kCuenta, "2147483648", -2147483648LL},
        {kCuenta, "-2.5", -3},
        {kCuenta, "2.5", 3},
        {kCorto, "32768", -32768},
        {kCorto, "-1", -1},
        {kPermiso, "256", 0},
        {kPermiso, "-1", 255},
        {kPermiso, "1", 1},
        {kFecha, "80000", 80000},
    };
    for (const auto& c : cases) {
        rec.set(c.field, D(c.value));
        EXPECT_EQ(rec.raw(c.field), c.raw) << layout->field(c.field).name << " <- " << c.value;
    }
    // Text stored into a number field yields its leading number, "12.5 kg" becoming 1250. Text
    // with no leading number yields 0.
    rec.set(kCosto, "12.5 kg");  // text into a number: its leading number
    EXPECT_EQ(rec.raw(kCosto), 1250);
    rec.set(kCuenta, "abc");
    EXPECT_EQ(rec.raw(kCuenta), 0);
}

TEST_F(RecordTest, GetGivesTheFieldValue) {
    rec.set(kCosto, D("-3.5"));
    EXPECT_EQ(rec.get(kCosto).asText(), "-3.5");
    EXPECT_EQ(rec.number(kCosto), D("-3.5"));
    rec.setRaw(kCuenta, 42);
    EXPECT_EQ(rec.get(kCuenta).asText(), "42");
    EXPECT_TRUE(rec.get(kCuenta).isNumber());
    EXPECT_TRUE(rec.get(kDesc).isText());
    // 1.005 rounds half away from zero to 101 hundredths.
    rec.setNumber(kCosto, D("1.005"));
    EXPECT_EQ(rec.raw(kCosto), 101);
}

TEST_F(RecordTest, CheckedStoreRefusesWithoutChangingTheField) {
    rec.set(kCosto, D("1.5"));
    rec.set(kId, 3);
    rec.set(kPermiso, 7);
    struct Case {
        int field;
        Value value;
        StoreStatus status;
        long long raw;
    };
    // Each raw is the cell's value after the attempt, so a refusal shows the previous value. 150
    // survives until 99999.994 is stored, and 9999999 then survives "12,5" and "abc".
    const Case cases[] = {
        {kCosto, Value(D("123456.78")), StoreStatus::TooWide, 150},
        {kCosto, Value(D("99999.995")), StoreStatus::TooWide, 150},  // rounds to 6 digits
        {kCosto, Value(D("99999.994")), StoreStatus::Ok, 9999999},
        {kCosto, Value("12,5"), StoreStatus::NotANumber, 9999999},
        {kCosto, Value("abc"), StoreStatus::NotANumber, 9999999},
        {kCosto, Value(" -7.125 "), StoreStatus::Ok, -713},
        {kCosto, Value("   "), StoreStatus::Ok, 0},
        {kId, Value(10), StoreStatus::TooWide, 3},
        {kId, Value(D("-9")), StoreStatus::Ok, -9},
        {kCuenta, Value(D("2147483648")), StoreStatus::TooWide, 0},
        {kCuenta, Value(D("-2147483648")), StoreStatus::Ok, -2147483648LL},
        {kCorto, Value(40000), StoreStatus::TooWide, 0},
        {kPermiso, Value(-1), StoreStatus::TooWide, 7},
        {kPermiso, Value(256), StoreStatus::TooWide, 7},
        {kPermiso, Value(255), StoreStatus::Ok, 255},
        {kFecha, Value(-1), StoreStatus::TooWide, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rec.setChecked(c.field, c.value), c.status)
            << layout->field(c.field).name << " <- " << c.value.asText();
        EXPECT_EQ(rec.raw(c.field), c.raw) << layout->field(c.field).name << " <- " << c.value.asText();
    }
    // A text too long for a text field is cut, never refused.
    EXPECT_EQ(rec.setChecked(kDesc, Value("más largo")), StoreStatus::Ok);
    EXPECT_EQ(rec.text(kDesc), "más la");
}

TEST_F(RecordTest, FieldsFoundByNameWithoutCase) {
    // The match ignores case, and a bare name matches the part after the colon. A different prefix
    // does not match.
    EXPECT_EQ(layout->indexOf("ART:Costo"), kCosto);
    EXPECT_EQ(layout->indexOf("art:COSTO"), kCosto);
    EXPECT_EQ(layout->indexOf("fecha"), kFecha);
    EXPECT_EQ(layout->indexOf("PVD:Costo"), -1);
    EXPECT_EQ(layout->indexOf("Nada"), -1);
}

TEST_F(RecordTest, EqualityComparesCells) {
    Record other(layout);
    // Equality compares the stored cells, so a difference of one hundredth is enough to make two
    // records unequal.
    EXPECT_TRUE(rec == other);
    other.set(kCosto, D("0.01"));
    EXPECT_FALSE(rec == other);
}

// The largest value each kind of number field holds; nothing for the others.
TEST(FieldSpecs, TheLargestValueEachHolds) {
    struct Case {
        FieldSpec field;
        const char* largest;
    };
    // A decimal field holds nines in all its digits, with the given number of decimals, so 9
    // digits with 2 decimals is 9999999.99. Long, Short and Byte hold their type limits. Text and
    // date fields give 0.
    const Case cases[] = {
        {{"DEN:Cantidad", FieldType::Decimal, 9, 2}, "9999999.99"},
        {{"ART:Entradas", FieldType::Decimal, 11, 2}, "999999999.99"},
        {{"ART:NoArt", FieldType::Decimal, 11, 0}, "99999999999"},
        {{"X:Fraction", FieldType::Decimal, 2, 2}, "0.99"},
        {{"DEN:ID", FieldType::Long}, "2147483647"},
        {{"X:Short", FieldType::Short}, "32767"},
        {{"X:Byte", FieldType::Byte}, "255"},
        {{"X:Text", FieldType::String, 20}, "0"},
        {{"X:Date", FieldType::Date}, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(largestHeld(c.field), D(c.largest)) << c.field.name;
}

TEST(Value, NumbersAndTexts) {
    // asNumber skips leading blanks and takes the number that starts the text, or zero if there is
    // none. truthy means non-blank text or a non-zero number.
    EXPECT_EQ(Value("  12.5abc").asNumber(), D("12.5"));
    EXPECT_EQ(Value("x1").asNumber(), Decimal());
    EXPECT_EQ(Value(D("-0.50")).asText(), "-0.5");
    EXPECT_FALSE(Value("   ").truthy());
    EXPECT_TRUE(Value(" a").truthy());
    EXPECT_FALSE(Value(0).truthy());
    EXPECT_TRUE(Value(D("-0.001")).truthy());
}

}  // namespace
}  // namespace tv
