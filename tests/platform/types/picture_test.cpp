/*
 * Tests Picture, which parses a picture text (number "n", text "s"/"S", date "d", page "p") into a
 * kind, a width and places. It formats Values into columns of that width and reads typed text back
 * into Values. Number output is grouped with commas unless "_" is present, aligned to the right
 * and rounded half away from zero, and "b"/"B" shows zero as blank. largestShown and wideEnoughFor
 * size a column from the width and a value, and read refuses malformed numbers and dates with a
 * message.
 */
#include "platform/types/picture.h"

#include <gtest/gtest.h>

#include "platform/types/date.h"
#include "platform/types/text.h"

namespace tv {
namespace {

// Unlike D in the read tests, a bad text here quietly becomes zero.
Decimal D(std::string_view s) { return Decimal::parse(s).value_or(Decimal()); }

Picture P(std::string_view s) {
    auto p = Picture::parse(s);
    EXPECT_TRUE(p.has_value()) << s;
    return p.value_or(Picture());
}

// "@d6" has width 10, the length of a dd/mm/yyyy date, and "p<<#p" has width 3.
TEST(Picture, ParsesThePicturesInUse) {
    struct Case {
        const char* text;
        Picture::Kind kind;
        int width, places;
    };
    const Case cases[] = {
        {"n_10", Picture::Kind::Number, 10, 0},   {"@n-14.2", Picture::Kind::Number, 14, 2},
        {"n10.2b", Picture::Kind::Number, 10, 2}, {"n_10B", Picture::Kind::Number, 10, 0},
        {"n-4.0", Picture::Kind::Number, 4, 0},   {"n2", Picture::Kind::Number, 2, 0},
        {"@s40", Picture::Kind::Text, 40, 0},     {"S16", Picture::Kind::Text, 16, 0},
        {"s255", Picture::Kind::Text, 255, 0},    {"@d6", Picture::Kind::Date, 10, 0},
        {"p<<#p", Picture::Kind::Page, 3, 0},
    };
    for (const auto& c : cases) {
        Picture p = P(c.text);
        EXPECT_EQ(p.kind(), c.kind) << c.text;
        EXPECT_EQ(p.width(), c.width) << c.text;
        EXPECT_EQ(p.places(), c.places) << c.text;
    }
    for (const char* bad : {"", "@", "n", "n.2", "nx", "n10.2c", "s", "s10x", "d7", "x10", "p<<#", "n--5"})
        EXPECT_FALSE(Picture::parse(bad).has_value()) << bad;
}

// A value that does not fit is shown whole rather than cut, as 1,234,567.89 is in width 10.
TEST(Picture, FormatsNumbers) {
    struct Case {
        const char* pic;
        const char* value;
        const char* shown;
    };
    const Case cases[] = {
        {"n_10", "1234567", "   1234567"},
        {"n10.2", "1234567.891", "1,234,567.89"},  // wider than the picture: whole
        {"n10.2", "1234.5", "  1,234.50"},
        {"n10.2", "-1234.5", " -1,234.50"},  // minus shown even without "-"
        {"n-14.2", "-1234567.125", " -1,234,567.13"},
        {"n-14.2", "0", "          0.00"},
        {"n10.2b", "0", "          "},
        {"n10.2b", "0.004", "          "},  // rounds to zero: blank
        {"n10.2b", "0.005", "      0.01"},
        {"n_10B", "0", "          "},
        {"n_10B", "-5", "        -5"},
        {"n-4.0", "-2.5", "  -3"},
        {"n_4", "123456", "123456"},
        {"n_3", "-999", "-999"},
        {"n2", "7", " 7"},
        {"n13.2", "999.999", "     1,000.00"},
        {"n10", "-1000", "    -1,000"},
        {"n_16", "-0.4", "               0"},  // no negative zero
        {"n-10.2", "100", "    100.00"},
    };
    // For example, -1234567.125 in n-14.2 rounds half away to -1,234,567.13 and is padded to 14
    // characters.
    for (const auto& c : cases) EXPECT_EQ(P(c.pic).format(Value(D(c.value))), c.shown) << c.pic << " " << c.value;
    // For a text value, its leading number is formatted: "12abc" shows as 12.
    EXPECT_EQ(P("n_5").format(Value("12abc")), "   12");
}

// The value of most digits a number picture shows within its width, and
// with a sign the most negative one: what a column must show whole.
TEST(Picture, TheLargestNumbersShownWithinTheWidth) {
    struct Case {
        const char* pic;
        const char* largest;
        const char* mostNegative;
    };
    // n10.2 has width 10: "999,999.99" fills 10 characters, and so does "-99,999.99". n10 gives
    // "99,999,999", also 10 characters.
    const Case cases[] = {
        {"n-14.2", "999999999.99", "-99999999.99"},
        {"n10.2", "999999.99", "-99999.99"},
        {"n_10", "9999999999", "-999999999"},
        {"n-4.0", "999", "-999"},  // 9,999 is five characters
        {"n10", "99999999", "-9999999"},
        {"n2.2", "0", "0"},  // not even one digit fits
        {"s20", "0", "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(P(c.pic).largestShown().toText(), D(c.largest).toText()) << c.pic;
        EXPECT_EQ(P(c.pic).largestShown(true).toText(), D(c.mostNegative).toText()) << c.pic;
    }
}

// A number picture widened to show a value whole (and, with a sign, its
// negative): its places, grouping and sign kept; wide enough already, or not
// a number, it stays as it is.
TEST(Picture, WidenedToShowAValueWhole) {
    struct Case {
        const char* pic;
        const char* largest;
        int width;
    };
    // n-14.2 fits 999999999.99 as 14 characters, but its sign makes the negative 15 characters, so
    // the width becomes 15. n_10 has no grouping, so 11 digits need a width of 11.
    const Case cases[] = {
        {"n10.2", "9999999.99", 12},       // 9,999,999.99
        {"n-14.2", "999999999.99", 15},    // -999,999,999.99: its negative is the wider
        {"n-14.2", "3999999999.96", 17},   // -3,999,999,999.96
        {"n-14.2", "99999999800000", 22},  // -99,999,999,800,000.00
        {"n_10", "99999999999", 11},       // 99999999999
        {"n-14.2", "1", 14},               // wide enough already
        {"s5", "99999", 5},                // not a number
    };
    for (const auto& c : cases) {
        const Picture p = P(c.pic).wideEnoughFor(D(c.largest));
        EXPECT_EQ(p.width(), c.width) << c.pic << " " << c.largest;
        EXPECT_EQ(p.places(), P(c.pic).places()) << c.pic;
        EXPECT_EQ(p.showsSign(), P(c.pic).showsSign()) << c.pic;
    }
    // A width of 22 holds the negative with sign and commas, so the positive fits too.
    const Picture amount = P("n-14.2").wideEnoughFor(D("99999999800000"));
    EXPECT_EQ(trim(amount.format(Value(D("99999999800000")))), "99,999,999,800,000.00");
    EXPECT_LE(static_cast<int>(trim(amount.format(Value(D("-99999999800000")))).size()), amount.width());
}

TEST(Picture, FormatsTextDatePage) {
    EXPECT_EQ(P("s5").format(Value("año")), "año  ");
    // The width counts characters, not bytes: "camión" is cut to the 5 characters "camió".
    EXPECT_EQ(P("S5").format(Value("camión")), "camió");
    EXPECT_EQ(P("s5").format(Value(D("-1.5"))), "-1.5 ");
    EXPECT_EQ(P("d6").format(Value(dateFromYmd(2024, 3, 7))), "07/03/2024");
    // Zero or a negative day number shows as a blank date of the full width 10.
    EXPECT_EQ(P("d6").format(Value(0)), "          ");
    EXPECT_EQ(P("d6").format(Value(-3)), "          ");
    EXPECT_EQ(P("p<<#p").format(Value(1)), "  1");
    EXPECT_EQ(P("p<<#p").format(Value(120)), "120");
    // Shown whole even though the page picture's width is 3.
    EXPECT_EQ(P("p<<#p").format(Value(1234)), "1234");
    EXPECT_EQ(formatWithPicture("@n_10", Value(5)), "         5");
    // 2.50 comes out as "2.5", the Decimal::toText form.
    EXPECT_EQ(formatWithPicture("zz9", Value(D("2.50"))), "2.5");
}

TEST(Picture, ReadsNumbersBack) {
    struct Case {
        const char* pic;
        const char* typed;
        const char* value;
    };
    // Commas in the typed text are optional, and the value is rounded to the picture's places:
    // "1.005" in n10.2 reads as 1.01, and "2.5" in n_10 reads as 3. Blank or empty text reads as
    // 0.
    const Case cases[] = {
        {"n10.2", "  1,234.50", "1234.5"},
        {"n10.2", "1234.5", "1234.5"},
        {"n10.2", "-1,234,567.89", "-1234567.89"},
        {"n10.2", "1.005", "1.01"},
        {"n10.2", "-1.005", "-1.01"},
        {"n10.2b", "          ", "0"},
        {"n10.2", "", "0"},
        {"n_10", "  42 ", "42"},
        {"n_10", "2.5", "3"},
        {"n-14.2", "-0.5", "-0.5"},
        {"n10.2", ".5", "0.5"},
        {"n10.2", "5.", "5"},
        {"n10", "999,999", "999999"},
    };
    for (const auto& c : cases) {
        std::string err;
        auto v = P(c.pic).read(c.typed, &err);
        ASSERT_TRUE(v.has_value()) << c.pic << " '" << c.typed << "' " << err;
        EXPECT_EQ(v->asNumber(), D(c.value)) << c.pic << " '" << c.typed << "'";
        EXPECT_TRUE(v->isNumber());
    }
    // Every shown value reads back as itself.
    for (const char* pic : {"n10.2", "n-14.2", "n_10", "n10.2b", "n-4.0", "n_4"})
        for (const char* value : {"0", "-1234567.89", "1000", "0.01", "-3", "98765432.1"}) {
            Picture p = P(pic);
            Decimal want = D(value).rounded(p.places());
            // Holds even when a value is wider than the picture, as 98765432.1 is in n_4, because
            // format shows such values whole.
            auto v = p.read(p.format(Value(D(value))));
            ASSERT_TRUE(v.has_value()) << pic << " " << value;
            EXPECT_EQ(v->asNumber(), want) << pic << " " << value;
        }
}

TEST(Picture, RefusesBadNumbers) {
    // Commas must follow the first group of digits in threes, so "1,5", "12,34" and "1,2345" are
    // refused while "999,999" reads as 999999.
    for (const char* typed : {"abc", "12a", "1,5", "12,34", "1,2345", ",123", "123,", "1..2", "--1", "1-", "- 1", "1 2",
                              "1.2.3", "+", "-", ".", "1e3", "12%", "1,234.5,6"}) {
        std::string err;
        EXPECT_FALSE(P("n10.2").read(typed, &err).has_value()) << typed;
        EXPECT_EQ(err, "Número no válido") << typed;
    }
    // A 33-digit integer part is refused, as Decimal::parse refuses it.
    EXPECT_FALSE(P("n_10").read("100000000000000000000000000000000").has_value());
}

TEST(Picture, ReadsTextDatePage) {
    // Text is cut to 16 characters, with its leading spaces kept.
    auto t = P("S16").read("  12345678901234567890");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->asText(), "  12345678901234");
    EXPECT_EQ(P("s3").read("ñandú")->asText(), "ñan");

    struct Case {
        const char* typed;
        long day;
    };
    // A day and month of one or two digits with a four-digit year are read, and spaces around the
    // date are ignored. Blank text reads as day 0.
    const Case dates[] = {
        {"07/03/2024", dateFromYmd(2024, 3, 7)},
        {"7/3/2024", dateFromYmd(2024, 3, 7)},
        {" 29/02/2024 ", dateFromYmd(2024, 2, 29)},
        {"", 0},
        {"          ", 0},
    };
    for (const auto& c : dates) {
        auto v = P("d6").read(c.typed);
        ASSERT_TRUE(v.has_value()) << c.typed;
        EXPECT_EQ(v->asNumber(), Decimal(static_cast<long long>(c.day))) << c.typed;
    }
    // Impossible days, two- or five-digit years, other separators and trailing text are all
    // refused, each with a message.
    for (const char* bad : {"31/02/2024", "29/02/2023", "00/01/2024", "1/13/2024", "1/1/24", "1-1-2024", "01/01/2024x",
                            "abc", "123/1/2024", "1/1/02024"}) {
        std::string err;
        EXPECT_FALSE(P("d6").read(bad, &err).has_value()) << bad;
        EXPECT_FALSE(err.empty()) << bad;
    }
    // The shown date reads back as itself.
    long d = dateFromYmd(2026, 12, 10);
    EXPECT_EQ(P("d6").read(P("d6").format(Value(d)))->asNumber(), Decimal(static_cast<long long>(d)));

    EXPECT_EQ(P("p<<#p").read(" 12")->asNumber(), Decimal(12));
    // A negative page number is refused.
    EXPECT_FALSE(P("p<<#p").read("-1").has_value());
}

}  // namespace
}  // namespace tv
