/*
 * Implements the expression language's text rules: blank trimming, UTF-8 decoding with upper-case
 * folding, MATCH and the ordering of numbers against texts. MATCH runs through Matcher: its
 * constructor trims and, when case is ignored, folds the pattern once, then sorts it into a shape,
 * and each matches call trims and folds the value the same way before a substring test or the
 * wildcard walk. compareValues hands the mixed number-and-text case to compareNumberWithText,
 * which compares numerically when it can and as texts otherwise.
 */
#include "platform/expr/value_ops.h"

#include <cstring>
#include <optional>

#include "platform/types/text.h"

namespace tv::expr {

namespace {

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Bytes of the UTF-8 character starting at s[i] (1 for a byte that does not
// start a valid sequence).
size_t charLen(const char* s, size_t i, size_t n) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xC3 has top bits 110, so 2; a continuation byte (10xxxxxx)
    // or 0xF8 and above counts as 1.
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    // A sequence cut off by the end of the text counts as one byte.
    if (i + len > n) return 1;
    for (size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return len;
}

// Wildcard match over UTF-8 bytes, linear in the usual case: on a mismatch it
// falls back to the last "*" only. "?" and the fall-back step move by whole
// characters, so a literal is only ever compared at a character boundary.
bool wildMatch(const char* s, size_t n, const char* p, size_t m) {
    size_t i = 0, j = 0;
    // star is SIZE_MAX until a "*" is seen; mark is where in s the text after that "*" is being
    // tried.
    size_t star = SIZE_MAX, mark = 0;
    while (i < n) {
        if (j < m && p[j] == '*') {
            star = j++;
            mark = i;
        } else if (j < m && p[j] == '?') {
            i += charLen(s, i, n);
            ++j;
        } else if (j < m && p[j] == s[i]) {
            ++i;
            ++j;
        } else if (star != SIZE_MAX) {
            j = star + 1;
            mark += charLen(s, mark, n);
            i = mark;
        } else {
            return false;
        }
    }
    while (j < m && p[j] == '*') ++j;
    return j == m;
}

bool isLowerAccentByte(unsigned char b) {
    // Second bytes of äáåæçéíñóöúü after 0xC3.
    switch (b) {
    case 0xA4:
    case 0xA1:
    case 0xA5:
    case 0xA6:
    case 0xA7:
    case 0xA9:
    case 0xAD:
    case 0xB1:
    case 0xB3:
    case 0xB6:
    case 0xBA:
    case 0xBC: return true;
    default: return false;
    }
}

}  // namespace

char32_t foldUpper(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 32;
    switch (c) {
    case U'ä': return U'Ä';
    case U'á': return U'Á';
    case U'å': return U'Å';
    case U'æ': return U'Æ';
    case U'ç': return U'Ç';
    case U'é': return U'É';
    case U'í': return U'Í';
    case U'ñ': return U'Ñ';
    case U'ó': return U'Ó';
    case U'ö': return U'Ö';
    case U'ú': return U'Ú';
    case U'ü': return U'Ü';
    default: return c;
    }
}

void decodeUtf8(std::string_view s, bool upper, std::vector<char32_t>& out) {
    out.clear();
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = b[i];
        char32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            // An invalid lead byte gets len 0, which fails the ok test below.
            cp = 0;
            len = 0;
        }
        bool ok = len != 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((b[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        if (!ok) {
            // A byte that does not start a valid sequence becomes 0xDC00 plus the byte, and
            // decoding resumes at the next byte.
            cp = 0xDC00 + c;
            len = 1;
        }
        out.push_back(upper ? foldUpper(cp) : cp);
        i += len;
    }
}

bool matchModeSupported(long long mode) {
    if (mode < 0) return false;
    // Drops the no-case bit: 17 gives 1 and 20 gives 4, both accepted, while 2 or 18 give 2 and
    // are refused.
    long long base = mode & ~static_cast<long long>(kMatchNoCase);
    return base == 0 || base == kMatchWild || base == kMatchSimple;
}

namespace {
struct AsciiUpper {
    unsigned char map[256];
    constexpr AsciiUpper() : map() {
        // Bytes from 0x80 up map to themselves, so multi-byte UTF-8 passes through unchanged.
        for (int i = 0; i < 256; ++i) map[i] = static_cast<unsigned char>(i >= 'a' && i <= 'z' ? i - 0x20 : i);
    }
};
constexpr AsciiUpper kAsciiUpper;
}  // namespace

namespace {
constexpr uint64_t kHigh = 0x8080808080808080ULL;
constexpr uint64_t kBlanks = 0x2020202020202020ULL;

// Upper case of eight ASCII bytes at once (no byte has its high bit set).
inline uint64_t asciiUpper8(uint64_t x) {
    // Each byte is below 0x80, so no sum carries into the next byte: 'q' (0x71) + 0x1F = 0x90 sets
    // the high bit, while 0x71 + 0x05 = 0x76 does not, so 'q' is marked lower case.
    uint64_t geA = x + 0x1F1F1F1F1F1F1F1FULL;  // high bit set where byte >= 'a'
    uint64_t gtZ = x + 0x0505050505050505ULL;  // high bit set where byte > 'z'
    uint64_t lower = (geA ^ gtZ) & kHigh;
    // The marked 0x80 shifted right by 2 is 0x20: 0x71 becomes 0x51, 'Q'.
    return x ^ (lower >> 2);  // clears 0x20 of 'a'..'z'
}

// Without trailing blanks, eight bytes at a time: fields are padded.
inline std::string_view rtrimFast(std::string_view s) {
    size_t n = s.size();
    // Drops whole words of eight blanks from the end, then the byte loop trims what is left.
    while (n >= 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + n - 8, 8);
        if (w != kBlanks) break;
        n -= 8;
    }
    while (n > 0 && s[n - 1] == ' ') --n;
    return s.substr(0, n);
}
}  // namespace

void foldUpperInto(std::string_view s, std::string& out) {
    out.resize(s.size());
    const auto* in = reinterpret_cast<const unsigned char*>(s.data());
    char* o = out.data();
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, in + i, 8);
            // The word path is taken only when all eight bytes are ASCII; otherwise one byte is
            // handled, so a multi-byte character is always met at its lead byte.
            if ((w & kHigh) == 0) {
                w = asciiUpper8(w);
                std::memcpy(o + i, &w, 8);
                i += 8;
                continue;
            }
        }
        unsigned char b = in[i];
        // The accented pairs are 0xC3 followed by a second byte that differs by 0x20.
        if (b == 0xC3 && i + 1 < n && isLowerAccentByte(in[i + 1])) {
            o[i] = static_cast<char>(b);
            o[i + 1] = static_cast<char>(in[i + 1] - 0x20);
            i += 2;
            continue;
        }
        // ASCII letters are raised; every other byte is copied as is.
        o[i] = static_cast<char>(kAsciiUpper.map[b]);
        ++i;
    }
}

Matcher::Matcher(std::string_view pattern, int mode) : noCase_((mode & kMatchNoCase) != 0) {
    pattern = rtrim(pattern);
    if (noCase_)
        foldUpperInto(pattern, pattern_);
    else
        pattern_ = std::string(pattern);
    // Every mode other than plain equality, with or without the no-case bit, is a wildcard mode; 0
    // falls here too.
    const bool wild = (mode & ~kMatchNoCase) != kMatchSimple;
    if (!wild) {
        // In plain equality "*" and "?" are ordinary characters.
        shape_ = Shape::Exact;
        literal_ = pattern_;
        return;
    }
    std::string_view p = pattern_;
    const bool lead = !p.empty() && p.front() == '*';
    // Needs more than the leading "*", so the pattern "*" alone has no trailing star.
    const bool trail = p.size() > (lead ? 1u : 0u) && p.back() == '*';
    std::string_view inner = p.substr(lead ? 1 : 0);
    if (trail) inner.remove_suffix(1);
    // A "*" or "?" inside the pattern leaves the walk over the whole pattern_, outer stars
    // included.
    if (inner.find_first_of("*?") != std::string_view::npos) {
        shape_ = Shape::General;
        return;
    }
    literal_ = std::string(inner);
    // "AB*" is Prefix "AB", "*AB" Suffix, "*AB*" Contains, "AB" Exact; "*" alone is Contains with
    // an empty literal and so matches every value.
    shape_ = lead ? (trail || p.size() == 1 ? Shape::Contains : Shape::Suffix) : (trail ? Shape::Prefix : Shape::Exact);
}

bool Matcher::matches(std::string_view value) const {
    value = rtrimFast(value);
    std::string_view v = value;
    if (noCase_) {
        foldUpperInto(value, scratch_);
        v = scratch_;
    }
    switch (shape_) {
    case Shape::Exact: return v == literal_;
    // substr stops at the value's end, so a value shorter than the literal never compares equal.
    case Shape::Prefix: return v.substr(0, literal_.size()) == literal_;
    case Shape::Suffix: return v.size() >= literal_.size() && v.substr(v.size() - literal_.size()) == literal_;
    case Shape::Contains: return v.find(literal_) != std::string_view::npos;
    case Shape::General: break;
    }
    return wildMatch(v.data(), v.size(), pattern_.data(), pattern_.size());
}

bool Matcher::matches(const Value& value) const {
    // A text value is read in place; any other value goes through its text form.
    if (const std::string* t = value.textPtr()) return matches(std::string_view(*t));
    return matches(std::string_view(value.asText()));
}

bool matchValue(const Value& value, std::string_view pattern, long long mode) {
    // Checked before a Matcher is built, so an unsupported mode is false for every value.
    if (!matchModeSupported(mode)) return false;
    return Matcher(pattern, static_cast<int>(mode)).matches(value);
}

std::string textOf(const Value& v) {
    if (const std::string* t = v.textPtr()) return *t;
    return v.asText();
}

int compareNumberWithText(const Decimal& n, std::string_view text) {
    std::string_view t = trimBlanks(text);
    // A blank text counts as 0, so the number's sign is the answer: -2 against "  " gives -1.
    if (t.empty()) return n.sign();
    if (std::optional<Decimal> d = Decimal::parse(t)) {
        auto c = n <=> *d;
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // When the text is no number, the number's own text is compared with the original text.
    std::string nt = Value(n).asText();
    int c = compareText(nt, text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compareValues(const Value& a, const Value& b) {
    const std::string* ta = a.textPtr();
    const std::string* tb = b.textPtr();
    if (!ta && !tb) {
        // Neither value is text, so both must hold numbers here.
        auto c = *a.numberPtr() <=> *b.numberPtr();
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (ta && tb) {
        int c = compareText(*ta, *tb);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (tb) return compareNumberWithText(*a.numberPtr(), *tb);
    // Negated so the result still orders a against b.
    return -compareNumberWithText(*b.numberPtr(), *ta);
}

}  // namespace tv::expr
