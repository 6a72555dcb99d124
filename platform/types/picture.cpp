/*
 * Turns picture texts into a Picture holding a kind, a width, decimal places and flags, then uses
 * it both ways: format turns a Value into display text and read turns what a user typed back into
 * a Value. Number pictures are the rich case. format rounds to the places, groups whole digits in
 * threes, and right-aligns to the width without ever cutting. read accepts only the shapes format
 * produces. largestShown and wideEnoughFor measure by calling format itself, so they follow any
 * change to it.
 */
#include "platform/types/picture.h"

#include <algorithm>
#include <cstdio>

#include "platform/types/date.h"
#include "platform/types/text.h"

namespace tv {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads digits at s[i...]; false when there are none or too many.
bool readInt(std::string_view s, size_t& i, int& out) {
    size_t start = i;
    long v = 0;
    while (i < s.size() && isDigit(s[i])) {
        v = v * 10 + (s[i] - '0');
        if (v > 100000) return false;
        ++i;
    }
    out = static_cast<int>(v);
    return i > start;
}

void setError(std::string* error, const char* text) {
    if (error) *error = text;
}

std::string padLeft(std::string s, int width) {
    // This only pads; a text longer than the width is returned whole.
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
    return s;
}

constexpr const char* kBadNumber = "Número no válido";
constexpr const char* kBadDate = "Fecha no válida (use dd/mm/aaaa)";

}  // namespace

std::optional<Picture> Picture::parse(std::string_view text) {
    if (!text.empty() && text.front() == '@') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    Picture p;
    // Reading starts after the kind letter at text[0].
    size_t i = 1;
    switch (text[0]) {
    case 'n':
    case 'N': {
        p.kind_ = Kind::Number;
        bool sawMinus = false, sawUnderscore = false;
        // The '-' and '_' flags may come in either order, each at most once: "n-_9" and "n_-9"
        // parse, but "n--9" is refused.
        while (i < text.size() && (text[i] == '-' || text[i] == '_')) {
            bool& seen = text[i] == '-' ? sawMinus : sawUnderscore;
            if (seen) return std::nullopt;
            seen = true;
            ++i;
        }
        p.minus_ = sawMinus;
        p.group_ = !sawUnderscore;
        if (!readInt(text, i, p.width_) || p.width_ == 0) return std::nullopt;
        if (i < text.size() && text[i] == '.') {
            ++i;
            if (!readInt(text, i, p.places_) || p.places_ > 32) return std::nullopt;
        }
        if (i < text.size() && (text[i] == 'b' || text[i] == 'B')) {
            p.blankZero_ = true;
            ++i;
        }
        // Any leftover character refuses the picture, e.g. "n9x".
        if (i != text.size()) return std::nullopt;
        return p;
    }
    case 's':
    case 'S':
        p.kind_ = Kind::Text;
        if (!readInt(text, i, p.width_) || p.width_ == 0 || i != text.size()) return std::nullopt;
        return p;
    case 'd':
    case 'D':
        // dd/mm/yyyy is the only date layout in use.
        if (text.substr(1) != "6") return std::nullopt;
        p.kind_ = Kind::Date;
        p.width_ = 10;
        return p;
    case 'p':
    case 'P': {
        p.kind_ = Kind::Page;
        // The width counts the '<' and '#' marks: "p<<#p" gives width 3. The closing 'p' must be
        // the last character.
        while (i < text.size() && (text[i] == '<' || text[i] == '#')) {
            ++p.width_;
            ++i;
        }
        if (p.width_ == 0 || i + 1 != text.size() || (text[i] != 'p' && text[i] != 'P')) return std::nullopt;
        return p;
    }
    default: return std::nullopt;
    }
}

std::string Picture::format(const Value& v) const {
    switch (kind_) {
    case Kind::Text: return fitText(v.asText(), static_cast<size_t>(width_));
    case Kind::Date: {
        auto ymd = ymdFromDate(static_cast<long>(v.asNumber().toInt64()));
        // When ymdFromDate gives no date, the cell is blanks of the full width.
        if (!ymd) return std::string(static_cast<size_t>(width_), ' ');
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", ymd->day, ymd->month, ymd->year);
        return buf;
    }
    case Kind::Page: return padLeft(v.asNumber().rounded(0).toText(), width_);
    case Kind::Number: break;
    }
    // Rounding comes before the zero test, so under "n5.2b" the value 0.004 rounds to zero and
    // shows blank.
    Decimal d = v.asNumber().rounded(places_);
    if (d.isZero() && blankZero_) return std::string(static_cast<size_t>(width_), ' ');
    // Digits come from the absolute value and the sign is put in front, so grouping never counts
    // the '-'.
    std::string fixed = d.abs().toFixed(places_);
    size_t point = fixed.find('.');
    std::string whole = fixed.substr(0, point);
    std::string out = d.sign() < 0 ? "-" : "";
    if (group_) {
        // This is the length of the first group. For "1234567", 7 % 3 = 1, so the result is "1"
        // then ",234" and ",567", giving "1,234,567". For "123456" it is 3, giving "123,456".
        size_t lead = whole.size() % 3 == 0 ? 3 : whole.size() % 3;
        out += whole.substr(0, lead);
        for (size_t k = lead; k < whole.size(); k += 3) {
            out += ',';
            out += whole.substr(k, 3);
        }
    } else {
        out += whole;
    }
    if (point != std::string::npos) out += fixed.substr(point);
    // Never cut: a number wider than its picture is shown whole.
    return padLeft(std::move(out), width_);
}

Decimal Picture::largestShown(bool negative) const {
    if (kind_ != Kind::Number) return Decimal();
    Decimal largest;
    // Tries 9, 99, 999… (with places nines after the point) and keeps the last whose trimmed text
    // fits the width. For "n-14.2", nine digits give "999,999,999.99" (14 characters) and ten give
    // 16, so it stops.
    for (int digits = 1; digits <= width_; ++digits) {
        std::string nines = (negative ? "-" : "") + std::string(static_cast<size_t>(digits), '9');
        if (places_ > 0) nines += "." + std::string(static_cast<size_t>(places_), '9');
        const auto d = Decimal::parse(nines);
        if (!d || static_cast<int>(trim(format(Value(*d))).size()) > width_) break;
        largest = *d;
    }
    return largest;
}

Picture Picture::wideEnoughFor(const Decimal& largest) const {
    Picture p = *this;
    if (kind_ != Kind::Number) return p;
    auto need = [&p](const Decimal& d) { return static_cast<int>(trim(p.format(Value(d))).size()); };
    // The width only grows. It becomes the largest of the current width and the width of
    // |largest|, plus the width of -|largest| when the picture shows a sign.
    p.width_ = std::max({p.width_, need(largest.abs()), minus_ ? need(-largest.abs()) : 0});
    return p;
}

std::optional<Value> Picture::read(std::string_view typed, std::string* error) const {
    // Text is cut to width characters but neither trimmed nor padded.
    if (kind_ == Kind::Text) return Value(cutText(typed, static_cast<size_t>(width_)));
    std::string_view t = trim(typed);
    if (kind_ == Kind::Date) {
        if (t.empty()) return Value(0);
        size_t i = 0;
        int d = 0, m = 0, y = 0;
        size_t s0 = i;
        // Day and month take one or two digits and the year exactly four, joined by '/', with
        // nothing after. A two-digit year is refused.
        bool ok = readInt(t, i, d) && i - s0 <= 2 && i < t.size() && t[i] == '/';
        if (ok) {
            size_t s1 = ++i;
            ok = readInt(t, i, m) && i - s1 <= 2 && i < t.size() && t[i] == '/';
        }
        if (ok) {
            size_t s2 = ++i;
            ok = readInt(t, i, y) && i - s2 == 4 && i == t.size();
        }
        // A 0 from dateFromYmd is taken as no valid date, so a malformed text and an impossible
        // date give the same message.
        long day = ok ? dateFromYmd(y, m, d) : 0;
        if (day == 0) {
            setError(error, kBadDate);
            return std::nullopt;
        }
        return Value(static_cast<long long>(day));
    }
    if (t.empty()) return Value(0);
    // A number: an optional leading "-", digits grouped by "," in threes or
    // not at all, an optional point and fraction. Anything else is refused so
    // that a mistyped value is never taken as some other number.
    std::string plain;
    size_t i = 0;
    // Only Number pictures accept '-' and a point; a Page picture reads whole digits.
    if (t[0] == '-' && kind_ == Kind::Number) {
        plain += '-';
        ++i;
    }
    size_t groupLen = 0, groups = 0;
    bool grouped = false, digits = false;
    for (; i < t.size() && (isDigit(t[i]) || t[i] == ','); ++i) {
        if (t[i] == ',') {
            // A comma needs digits before it, the first group at most three and later ones exactly
            // three. "1234,567" and ",5" fail here.
            if (groupLen == 0 || (groups > 0 && groupLen != 3) || (groups == 0 && groupLen > 3)) {
                setError(error, kBadNumber);
                return std::nullopt;
            }
            grouped = true;
            ++groups;
            groupLen = 0;
            continue;
        }
        plain += t[i];
        ++groupLen;
        digits = true;
    }
    // The group after the last comma must also be three digits, so "12,34" fails.
    if (grouped && groupLen != 3) {
        setError(error, kBadNumber);
        return std::nullopt;
    }
    if (i < t.size() && t[i] == '.' && kind_ == Kind::Number) {
        plain += '.';
        for (++i; i < t.size() && isDigit(t[i]); ++i) {
            plain += t[i];
            digits = true;
        }
    }
    std::optional<Decimal> n;
    // There must be some digits and nothing left over, so "-", "." and "12a" are refused.
    if (digits && i == t.size()) n = Decimal::parse(plain);
    if (!n) {
        setError(error, kBadNumber);
        return std::nullopt;
    }
    return Value(n->rounded(places_));
}

std::string formatWithPicture(std::string_view picture, const Value& v) {
    auto p = Picture::parse(picture);
    return p ? p->format(v) : v.asText();
}

}  // namespace tv
