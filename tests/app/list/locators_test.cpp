/*
 * Tests two locators: ListLocator judges each key typed on a list, and ShadowTextLocator builds a
 * search text in an entry and gives it on accept. ListLocator's onChar is given the row the list
 * stepped to, or null for an empty list. It answers None when that row already starts with the
 * key, or Reposition with a value made from the key. The setUp flags choose a number field, a
 * descending order and case-free comparison. ShadowTextLocator is opened by the first key typed on
 * the list, then fed keys and backspaces, and accept turns its text into a Reposition value or a
 * Refused with a message.
 */
#include "app/list/locators.h"

#include <gtest/gtest.h>

namespace tv::list {
namespace {

using K = LocatorDecision::Kind;

TEST(ListLocator, StepsThroughTheSameLetterAndJumpsOnAnother) {
    ListLocator loc;
    loc.setUp({});  // text, ascending, no-case
    struct Case {
        const char* typed;
        const char* rowAfterStep;  // nullptr: the list has no row
        K kind;
        const char* value;
    };
    const Case cases[] = {
        {"t", "Tornillo", K::None, ""},  // same letter, any case: the step was enough
        {"T", "tuerca", K::None, ""},       {"t", "Clavo", K::Reposition, "T"},  // another letter: jump, upper-cased
        {"é", "Éter", K::None, ""},  // accented letters compare through their capitals
        {"É", "éxito", K::None, ""},        {"é", "Escuadra", K::Reposition, "É"},  // É is not E
        {"ñ", "Nudo", K::Reposition, "Ñ"},  {"ñ", "Ñandú", K::None, ""},
        {"a", "", K::Reposition, "A"},       // blank field
        {"a", nullptr, K::Reposition, "A"},  // empty list: every key goes to the locator
        {"3", "3/4 codo", K::None, ""},     {" ", "Clavo", K::Reposition, " "},
    };
    for (const auto& c : cases) {
        // A row is always built, but onChar is given a pointer to it only when the case names one.
        Value row(c.rowAfterStep ? c.rowAfterStep : "");
        // Every key here is one printable character, so it must pass accepts before onChar judges
        // it.
        ASSERT_TRUE(loc.accepts(c.typed)) << c.typed;
        LocatorDecision d = loc.onChar(c.typed, c.rowAfterStep ? &row : nullptr);
        EXPECT_EQ(d.kind, c.kind) << c.typed << " on " << (c.rowAfterStep ? c.rowAfterStep : "(none)");
        if (c.kind == K::Reposition) {
            EXPECT_EQ(d.value.asText(), c.value) << c.typed;
        }
    }
}

TEST(ListLocator, CaseKeptWhenNotNoCaseAndDescendingEndsHigh) {
    ListLocator exact;
    exact.setUp({false, false, false});
    Value row("tuerca");
    // With case kept, "T" does not match "tuerca", while "t" below does.
    EXPECT_EQ(exact.onChar("T", &row).kind, K::Reposition);
    EXPECT_EQ(exact.onChar("T", &row).value.asText(), "T");
    EXPECT_EQ(exact.onChar("t", &row).kind, K::None);

    ListLocator down;
    down.setUp({false, true, true});
    Value other("Martillo");
    LocatorDecision d = down.onChar("c", &other);
    ASSERT_EQ(d.kind, K::Reposition);
    // Descending ends the upper-cased letter with the byte \xFE, so the reposition lands before
    // every name starting with C.
    EXPECT_EQ(d.value.asText(), "C\xFE");
}

TEST(ListLocator, NumberFieldTakesDigitsOnly) {
    ListLocator loc;
    loc.setUp({true, false, true});
    EXPECT_FALSE(loc.accepts("a"));
    EXPECT_FALSE(loc.accepts("-"));
    EXPECT_TRUE(loc.accepts("7"));
    Value row(123);
    EXPECT_EQ(loc.onChar("1", &row).kind, K::None);  // 123 starts with 1
    LocatorDecision d = loc.onChar("4", &row);
    ASSERT_EQ(d.kind, K::Reposition);
    EXPECT_TRUE(d.value.isNumber());
    // On a number field the digit becomes the number 4, not the text "4".
    EXPECT_EQ(d.value.asNumber(), Decimal(4));
    // A refused key on a number field gives None, not a reposition.
    EXPECT_EQ(loc.onChar("x", &row).kind, K::None);
}

TEST(ListLocator, RefusesWhatIsNotOnePrintableCharacter) {
    ListLocator loc;
    // Refused keys: empty text, two characters, control bytes, a lone UTF-8 continuation byte, a
    // lead byte cut short or followed by a non-continuation byte, and 0xFF.
    for (const char* bad : {"", "ab", "\t", "\x7f", "\x80", "\xC3", "\xC3\x28", "\xFF"})
        EXPECT_FALSE(loc.accepts(bad)) << static_cast<int>(static_cast<unsigned char>(bad[0]));
    // Multi-byte UTF-8 characters count as one character.
    for (const char* good : {"a", " ", "ñ", "Ü", "€", "3"}) EXPECT_TRUE(loc.accepts(good)) << good;
}

TEST(ShadowTextLocator, TypingBackspaceAndAccept) {
    ShadowTextLocator loc;
    loc.setUp({});
    LocatorDecision first = loc.onListChar("m");
    // The first key typed on the list moves focus to the entry and carries that key as its text.
    EXPECT_EQ(first.kind, K::FocusEntry);
    EXPECT_EQ(first.text, "m");
    for (const char* c : {"a", "r", "t", "í"}) loc.typeInEntry(c);
    EXPECT_EQ(loc.text(), "martí");
    loc.backspace();  // removes the whole "í", not one byte of it
    EXPECT_EQ(loc.text(), "mart");
    loc.typeInEntry("ñ");
    LocatorDecision d = loc.accept();
    ASSERT_EQ(d.kind, K::Reposition);
    // The value is upper-cased, ñ to Ñ included, while the entry keeps its own case.
    EXPECT_EQ(d.value.asText(), "MARTÑ");
    loc.typeInEntry("\n");  // not printable: ignored
    EXPECT_EQ(loc.text(), "martñ");
    // More backspaces than characters stop at an empty text.
    for (int k = 0; k < 10; ++k) loc.backspace();
    EXPECT_EQ(loc.text(), "");
    // A blank entry goes back to the start of the order.
    EXPECT_EQ(loc.accept().kind, K::Reposition);
    EXPECT_EQ(loc.accept().value.asText(), "");
    loc.setText("tornillo");
    loc.reset();
    EXPECT_EQ(loc.text(), "");
}

TEST(ShadowTextLocator, FortyCharactersAtMostAndDescending) {
    ShadowTextLocator loc;
    loc.setUp({false, true, true});
    for (int k = 0; k < 45; ++k) loc.typeInEntry("é");
    EXPECT_EQ(loc.text().size(), 80u);  // 40 characters of two bytes
    // setText cuts to 40 characters as typing does.
    loc.setText(std::string(50, 'x'));
    EXPECT_EQ(loc.text(), std::string(40, 'x'));
    LocatorDecision d = loc.accept();
    EXPECT_EQ(d.value.asText(), std::string(40, 'X') + "\xFE");
}

TEST(ShadowTextLocator, NumberEntry) {
    ShadowTextLocator loc;
    loc.setUp({true, false, true});
    // Spaces around the digits are ignored.
    loc.setText(" 1250 ");
    LocatorDecision d = loc.accept();
    ASSERT_EQ(d.kind, K::Reposition);
    EXPECT_EQ(d.value.asNumber(), Decimal(1250));
    loc.setText("12a");
    LocatorDecision bad = loc.accept();
    // A non-digit in a number entry is refused with a message instead of repositioning.
    EXPECT_EQ(bad.kind, K::Refused);
    EXPECT_FALSE(bad.message.empty());
}

}  // namespace
}  // namespace tv::list
