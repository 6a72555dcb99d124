/*
 * Turns query-by-example conditions (a column, an operator, a typed value) into one filter
 * expression in the expression language, and keeps a query as a single line of text. buildFilter
 * finds each condition's column by normalised name and asks conditionText for its piece. Numbers
 * are checked through the column's picture and dates through a fixed date picture, text is quoted,
 * and active pieces are joined with AND. The joined filter is parsed again, so an unreadable one
 * is never returned. One operator table ties the caption shown to the user, the code stored in
 * text and the comparison sign.
 */
#include "platform/qbe/qbe_model.h"

#include <array>

#include "platform/expr/ast.h"
#include "platform/types/decimal.h"
#include "platform/types/picture.h"
#include "platform/types/text.h"

namespace tv::qbe {

namespace {

// The code is what encodeQuery stores. Contains and BeginsWith have no sign because textCondition
// writes them as MATCH, INSTRING or SUB calls instead.
struct OperatorInfo {
    Operator op;
    const char* caption;
    const char* code;
    const char* sign;  // the comparison in the expression language
};

constexpr std::array<OperatorInfo, 8> kOperators{{
    {Operator::Equal, "=", "EQ", "="},
    {Operator::NotEqual, "No Igual", "NE", "<>"},
    {Operator::Greater, ">", "GT", ">"},
    {Operator::GreaterEqual, ">=", "GE", ">="},
    {Operator::Less, "<", "LT", "<"},
    {Operator::LessEqual, "<=", "LE", "<="},
    {Operator::Contains, "Contenga", "CONTAINS", nullptr},
    {Operator::BeginsWith, "Comience", "BEGINS", nullptr},
}};

// Linear search over the table. An operator missing from it falls back to the first entry, Equal.
const OperatorInfo& info(Operator op) {
    for (const auto& i : kOperators)
        if (i.op == op) return i;
    return kOperators[0];
}

// True for an empty view or one of spaces only; tabs and other blanks count as content.
bool isBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

bool hasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// A number as typed, checked through the column's picture (so the user gets
// the picture's message), then kept exactly as typed: a condition
// "> 12.7" on a column shown without decimals must not become "> 13".
std::optional<std::string> numberLiteral(const Field& field, std::string_view typed, std::string* error) {
    auto pic = Picture::parse(field.picture);
    // When the column has no usable numeric picture, a general numeric one is used, so the typed
    // value is still checked.
    if (!pic || pic->kind() != Picture::Kind::Number) pic = Picture::parse("n-_31.31");
    std::string why;
    if (!pic->read(typed, &why)) {
        if (error) *error = why;
        return std::nullopt;
    }
    // Group commas are dropped before parsing, e.g. "1,234.50" becomes "1234.50".
    std::string plain;
    for (char c : trim(typed))
        if (c != ',') plain += c;
    auto d = Decimal::parse(plain);
    if (!d) {
        if (error) *error = "Número no válido";
        return std::nullopt;
    }
    // Places are counted from the text as typed, so "12.70" keeps two places and "12" none,
    // instead of the column's display places.
    std::size_t point = plain.find('.');
    int places = point == std::string::npos ? 0 : static_cast<int>(plain.size() - point - 1);
    std::string text = d->abs().toFixed(places);
    if (text.empty() || text.back() == '.') text += '0';
    // The sign goes back in front of the absolute value, e.g. "-0.5" gives "-" + "0.5".
    return d->sign() < 0 ? "-" + text : text;
}

// The date read by the picture goes into the filter as its number, so dates are compared as
// numbers.
std::optional<std::string> dateLiteral(std::string_view typed, std::string* error) {
    auto pic = Picture::parse("@d6");
    std::string why;
    auto v = pic->read(typed, &why);
    if (!v) {
        if (error) *error = why;
        return std::nullopt;
    }
    return v->asNumber().toText();
}

// For a case-ignoring column both the column (through UPPER) and the value are upper-cased, so the
// comparison matches either case.
std::string textCondition(const Field& field, Operator op, const std::string& value) {
    const bool noCase = field.ignoreCase;
    const std::string subject = noCase ? "UPPER(" + field.name + ")" : field.name;
    if (op != Operator::Contains && op != Operator::BeginsWith)
        return subject + " " + info(op).sign + " " + quoteText(noCase ? toUpper(value) : value);
    // Trailing blanks mean nothing in a stored text (they are ignored by
    // every comparison), so they are not looked for.
    std::string wanted(rtrim(value));
    if (!hasWildcard(wanted)) {
        // Contains "ab" gives the pattern "*ab*", and BeginsWith "ab" gives "ab*".
        std::string pattern = (op == Operator::Contains ? "*" : "") + wanted + "*";
        return "MATCH(" + field.name + ", " + quoteText(pattern) + ", " + (noCase ? "17" : "1") + ")";
    }
    // "*" and "?" typed by the user are characters to find, which a MATCH
    // pattern cannot say: look for the text itself.
    std::string literal = quoteText(noCase ? toUpper(wanted) : wanted);
    // Greater than zero means the text was found somewhere in the column.
    if (op == Operator::Contains) return "INSTRING(" + literal + ", " + subject + ", 1, 1) > 0";
    // The length is counted in characters, not bytes, so the prefix compared has as many
    // characters as the text looked for.
    return "SUB(" + subject + ", 1, " + std::to_string(charCount(wanted)) + ") = " + literal;
}

// Each '%', '|', ';', control byte and DEL becomes '%' and two upper-case hex digits, e.g. ';'
// becomes "%3B". These are exactly the separators encodeQuery uses, plus the escape sign itself.
// Bytes from 0x80 up pass unchanged.
void appendEscaped(std::string& out, std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '%' || c == '|' || c == ';' || c < 0x20 || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += ch;
        }
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reverses appendEscaped; either case of hex digit is accepted. A '%' not followed by two hex
// digits makes the whole text invalid.
std::optional<std::string> unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// Empty parts are kept: "a||b" gives three parts with an empty middle, and an empty text gives one
// empty part.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t b = 0;
    for (;;) {
        std::size_t e = s.find(sep, b);
        parts.push_back(s.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
        if (e == std::string_view::npos) break;
        b = e + 1;
    }
    return parts;
}

}  // namespace

std::string operatorCaption(Operator op) { return info(op).caption; }

std::optional<Operator> operatorFromCaption(std::string_view caption) {
    for (const auto& i : kOperators)
        if (caption == i.caption) return i.op;
    return std::nullopt;
}

std::string operatorCode(Operator op) { return info(op).code; }

std::optional<Operator> operatorFromCode(std::string_view code) {
    for (const auto& i : kOperators)
        if (code == i.code) return i.op;
    return std::nullopt;
}

std::vector<Operator> operatorsFor(FieldType type) {
    std::vector<Operator> ops{Operator::Equal,        Operator::NotEqual, Operator::Greater,
                              Operator::GreaterEqual, Operator::Less,     Operator::LessEqual};
    if (type == FieldType::Text) {
        ops.push_back(Operator::Contains);
        ops.push_back(Operator::BeginsWith);
    }
    return ops;
}

Operator defaultOperator(FieldType type) { return type == FieldType::Text ? Operator::Contains : Operator::Equal; }

// A numeric or date condition counts only when it has non-blank text. A text condition with "="
// and the like counts unless the value is empty, so a value of spaces searches for blanks.
// Contains and BeginsWith ignore an all-blank value.
bool isActive(const Field& field, const Condition& c) {
    if (field.type != FieldType::Text) return !isBlank(trim(c.value));
    if (c.op == Operator::Contains || c.op == Operator::BeginsWith) return !isBlank(c.value);
    return !c.value.empty();
}

// Single quotes are doubled: O'Neil becomes 'O''Neil'.
std::string quoteText(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

// An inactive condition gives an empty string, which adds nothing to the filter. An invalid one
// gives no value and an error naming the column's label.
std::optional<std::string> conditionText(const Field& field, const Condition& c, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<std::string> {
        if (error) *error = "Valor no válido en \"" + field.label + "\": " + why;
        return std::nullopt;
    };
    if (!isActive(field, c)) return std::string();
    if (field.type != FieldType::Text && (c.op == Operator::Contains || c.op == Operator::BeginsWith))
        return fail("el operador \"" + operatorCaption(c.op) + "\" sólo se usa con textos");
    if (field.type == FieldType::Text) return textCondition(field, c.op, c.value);
    std::string why;
    // Any column that is neither text nor number is handled as a date.
    auto literal = field.type == FieldType::Number ? numberLiteral(field, c.value, &why) : dateLiteral(c.value, &why);
    if (!literal) return fail(why);
    return field.name + " " + info(c.op).sign + " " + *literal;
}

const Field* findField(const std::vector<Field>& fields, std::string_view name) {
    const std::string wanted = expr::normalizeName(name);
    for (const Field& f : fields)
        if (expr::normalizeName(f.name) == wanted) return &f;
    return nullptr;
}

// Stops at the first bad condition, recording its index and clearing the filter. A failure of the
// final parse clears the filter but leaves badCondition as it was.
FilterResult buildFilter(const std::vector<Field>& fields, const Query& query) {
    FilterResult r;
    for (std::size_t i = 0; i < query.size(); ++i) {
        const Condition& c = query[i];
        const Field* f = findField(fields, c.field);
        if (f == nullptr) {
            r.badCondition = static_cast<int>(i);
            r.error = "La columna " + c.field + " no está en la lista";
            r.filter.clear();
            return r;
        }
        std::string error;
        auto text = conditionText(*f, c, &error);
        if (!text) {
            r.badCondition = static_cast<int>(i);
            r.error = error;
            r.filter.clear();
            return r;
        }
        if (text->empty()) continue;
        if (!r.filter.empty()) r.filter += " AND ";
        r.filter += *text;
    }
    // What we hand over must read back: a field name the expression
    // language cannot hold would otherwise surface later as a broken list.
    if (!r.filter.empty()) {
        expr::ExprError e;
        if (!expr::parseExpression(r.filter, &e)) {
            r.error = "La consulta no se pudo armar: " + e.describe();
            r.filter.clear();
        }
    }
    return r;
}

// For example {Name, Contains, "a;b"} is stored as "Name|CONTAINS|a%3Bb", with ';' between
// conditions.
std::string encodeQuery(const Query& q) {
    std::string out;
    for (const Condition& c : q) {
        if (!out.empty()) out += ';';
        appendEscaped(out, c.field);
        out += '|';
        out += operatorCode(c.op);
        out += '|';
        appendEscaped(out, c.value);
    }
    return out;
}

// Pieces that do not split into exactly three parts, or that have an unknown code, a bad escape or
// an empty column name, are skipped silently. The rest of the query is still read.
Query decodeQuery(std::string_view text) {
    Query q;
    if (text.empty()) return q;
    for (std::string_view piece : split(text, ';')) {
        auto parts = split(piece, '|');
        if (parts.size() != 3) continue;
        auto field = unescape(parts[0]);
        auto op = operatorFromCode(parts[1]);
        auto value = unescape(parts[2]);
        if (!field || field->empty() || !op || !value) continue;
        q.push_back({*field, *op, *value});
    }
    return q;
}

}  // namespace tv::qbe
