/*
 * Turns typed characters into list repositioning decisions, for a key field that may be numeric,
 * case-blind or descending. ListLocator judges one character against the current row.
 * ShadowTextLocator gathers characters into a text capped at kMaxChars characters and turns it
 * into a value when accept() is called. Every path returns a LocatorDecision; an input that is
 * refused comes back as the decision exactly as default-constructed.
 */
#include "app/list/locators.h"

#include "platform/types/decimal.h"
#include "platform/types/text.h"

namespace tv::list {

namespace {

// UTF-8 sequence length from its lead byte: 0xC3 gives 2, 0xE2 gives 3. ASCII and stray
// continuation bytes give 1.
std::size_t charLength(unsigned char c) {
    if (c >= 0xF0) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

// The first character of a text, whole.
std::string_view firstChar(std::string_view s) {
    if (s.empty()) return s;
    // The min keeps a truncated sequence in range: a lone "\xC3" yields one byte, not two.
    return s.substr(0, std::min(s.size(), charLength(static_cast<unsigned char>(s[0]))));
}

// One character, printable: no control characters, no broken UTF-8.
bool isOnePrintableChar(std::string_view s) {
    if (s.empty()) return false;
    auto c = static_cast<unsigned char>(s[0]);
    // Rejects control characters, DEL, a continuation byte in lead position and lead bytes above
    // 0xF4.
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xC0) || c > 0xF4) return false;
    // The whole text must be exactly one sequence: "ab" fails because 'a' announces length 1 but
    // the text is 2 bytes.
    if (charLength(c) != s.size()) return false;
    for (std::size_t k = 1; k < s.size(); ++k)
        if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) return false;
    return true;
}

bool isDigit(std::string_view s) { return s.size() == 1 && s[0] >= '0' && s[0] <= '9'; }

std::string caseOf(const LocatorField& f, std::string_view s) { return f.noCase ? toUpper(s) : std::string(s); }

}  // namespace

bool ListLocator::accepts(std::string_view typed) const {
    if (!isOnePrintableChar(typed)) return false;
    return !field_.numeric || isDigit(typed);
}

LocatorDecision ListLocator::onChar(std::string_view typed, const Value* rowValue) const {
    LocatorDecision d;
    if (!accepts(typed)) return d;
    if (rowValue) {
        std::string rowText = field_.numeric ? rowValue->asNumber().toText() : rowValue->asText();
        // The current row already starts with the typed character (case-blind when noCase), so the
        // list stays where it is.
        if (caseOf(field_, firstChar(rowText)) == caseOf(field_, typed)) return d;
    }
    d.kind = LocatorDecision::Kind::Reposition;
    if (field_.numeric) {
        // The digit becomes its integer value: '7' gives 7.
        d.value = Value(static_cast<long long>(typed[0] - '0'));
    } else {
        std::string v = caseOf(field_, typed);
        // 0xFE sorts above every ordinary continuation byte, so the value follows every key that
        // starts with the typed text.
        if (field_.descending) v += '\xFE';
        d.value = Value(std::move(v));
    }
    return d;
}

bool ShadowTextLocator::accepts(std::string_view typed) const { return isOnePrintableChar(typed); }

LocatorDecision ShadowTextLocator::onListChar(std::string_view typed) {
    LocatorDecision d;
    if (!accepts(typed)) return d;
    typeInEntry(typed);
    d.kind = LocatorDecision::Kind::FocusEntry;
    d.text = text_;
    return d;
}

void ShadowTextLocator::typeInEntry(std::string_view typed) {
    if (!isOnePrintableChar(typed)) return;
    if (charCount(text_) >= kMaxChars) return;
    text_ += typed;
}

void ShadowTextLocator::backspace() {
    if (text_.empty()) return;
    std::size_t k = text_.size() - 1;
    while (k > 0 && (static_cast<unsigned char>(text_[k]) & 0xC0) == 0x80) --k;
    text_.erase(k);
}

void ShadowTextLocator::setText(std::string_view text) { text_ = cutText(text, kMaxChars); }

LocatorDecision ShadowTextLocator::accept() const {
    LocatorDecision d;
    std::string_view t = rtrim(text_);
    if (field_.numeric) {
        std::string_view n = trim(t);
        // A blank numeric text repositions to 0 rather than being refused.
        if (n.empty()) {
            d.kind = LocatorDecision::Kind::Reposition;
            d.value = Value(0);
            return d;
        }
        auto number = Decimal::parse(n);
        if (!number) {
            d.kind = LocatorDecision::Kind::Refused;
            d.message = "El dato a localizar debe ser un número.";
            return d;
        }
        d.kind = LocatorDecision::Kind::Reposition;
        d.value = Value(*number);
        return d;
    }
    std::string v = caseOf(field_, cutText(t, kMaxChars));
    if (field_.descending) v += '\xFE';
    d.kind = LocatorDecision::Kind::Reposition;
    d.value = Value(std::move(v));
    return d;
}

}  // namespace tv::list
