/*
 * Translates a parsed filter expression into a SQL WHERE text whose "?" placeholders are bound, in
 * order, from the collected params, so that the database keeps exactly the rows the evaluator
 * would. Translator walks the tree: condition() turns each node into a SQL truth, comparisons go
 * to the text path or the numeric path by what sideOf() says their operands are, and numbers
 * become exact scaled integers (Scaled). Any construct that cannot be matched exactly throws
 * NotPushable. toSqlWhere then gives up on the whole expression, while toSqlPrefilter keeps the
 * top-level AND terms that did translate.
 */
#include "platform/expr/sql_filter.h"

#include <memory>

#include "platform/expr/value_ops.h"
#include "platform/types/text.h"

namespace tv::expr {

namespace {

// Largest magnitude an int64 column expression may reach here: 18 digits.
constexpr int kMaxDigits = 18;

// Thrown from any depth of the translation and caught only by toSqlWhere and toSqlPrefilter, which
// turn it into nullopt or a skipped term.
struct NotPushable {};

// Repeated exact multiplication; pow10(0) is 1.
Decimal pow10(int n) {
    Decimal d(1);
    for (int i = 0; i < n; ++i) d = d * Decimal(10);
    return d;
}

bool isIntegral(const Decimal& d) { return d.truncated(0) == d; }

// Fewest decimal places that hold `d` exactly (at most 32).
int placesOf(const Decimal& d) {
    // For example, 2.50 is found exact at p = 1 (2.5), and 7 at p = 0.
    for (int p = 0; p < 32; ++p)
        if (d.truncated(p) == d) return p;
    return 32;
}

// A zero still needs one digit, so digit bounds never drop below 1.
int integerDigits(const Decimal& d) { return std::max(1, d.integerDigits()); }

// Only the six comparisons have SQL spellings; any other operator that reaches here abandons the
// translation.
const char* sqlOp(Op op) {
    switch (op) {
    case Op::Eq: return "=";
    case Op::Ne: return "<>";
    case Op::Lt: return "<";
    case Op::Le: return "<=";
    case Op::Gt: return ">";
    case Op::Ge: return ">=";
    default: throw NotPushable{};
    }
}

// The operator to use when the operands swap sides, so 5 < x becomes x > 5; "=" and "<>" stay as
// they are.
Op mirror(Op op) {
    switch (op) {
    case Op::Lt: return Op::Gt;
    case Op::Le: return Op::Ge;
    case Op::Gt: return Op::Lt;
    case Op::Ge: return Op::Le;
    default: return op;
    }
}

// An integer-valued SQL expression equal to value * 10^scale.
struct Scaled {
    std::string sql;
    int scale = 0;
    int digits = 1;  // bound on the digits of the integer it yields
};

// Each translator writes its params and usesFunctions into the one SqlFilter it was given, in the
// order the SQL text is built.
class Translator {
public:
    Translator(const ColumnLookup& columns, SqlFilter& out, const SqlWords& words)
        : columns_(columns), out_(out), words_(words) {}

    // Returns SQL that is true exactly where the node, taken as a condition, is non-zero or
    // non-blank.
    std::string condition(const Node& n) {
        switch (n.kind) {
        case Node::Kind::Binary:
            if (n.op == Op::And || n.op == Op::Or) {
                // Kept as two statements so the left side's params are appended before the right
                // side's; inside one "+" expression the order of the two calls would not be fixed,
                // and the "?" marks could bind the wrong values.
                std::string a = condition(*n.args[0]);
                std::string b = condition(*n.args[1]);
                return "(" + a + (n.op == Op::And ? " AND " : " OR ") + b + ")";
            }
            if (isComparison(n.op)) return comparison(n.op, *n.args[0], *n.args[1]);
            return numericTruth(n);
        case Node::Kind::Unary:
            if (n.op == Op::Not) return "(NOT " + condition(*n.args[0]) + ")";
            return numericTruth(n);
        case Node::Kind::Call:
            if (n.text == "MATCH") return match(n);
            if (n.text == "UPPER") {
                // A text is true when not blank; case does not change that.
                return textTruth(*n.args[0]);
            }
            throw NotPushable{};
        // Literals are decided now and become the dialect's true or false word.
        case Node::Kind::Number: return truth(!n.number.isZero());
        case Node::Kind::Text: return truth(!rtrim(n.text).empty());
        case Node::Kind::Name: {
            SqlColumn c = column(n);
            // A text column falls through to the non-blank test below.
            if (c.kind == SqlColumn::Kind::Number) return "(" + c.sql + " <> 0)";
            return textTruth(n);
        }
        }
        throw NotPushable{};
    }

private:
    const ColumnLookup& columns_;
    SqlFilter& out_;
    const SqlWords& words_;

    std::string truth(bool b) const { return b ? words_.trueWord : words_.falseWord; }
    const char* binary() const { return words_.binaryCollation; }

    static bool isComparison(Op op) {
        return op == Op::Eq || op == Op::Ne || op == Op::Lt || op == Op::Le || op == Op::Gt || op == Op::Ge;
    }

    SqlColumn column(const Node& n) {
        std::optional<SqlColumn> c = columns_(n.text);
        if (!c) throw NotPushable{};
        return *c;
    }

    // Appends the value and returns its placeholder. A caller must call this in the same order the
    // "?" marks appear in its SQL.
    std::string param(long long v) {
        out_.params.emplace_back(std::in_place_type<long long>, v);
        return "?";
    }
    std::string param(std::string v) {
        // SQL stops at a zero byte (SQLite's LIKE, the server's parameters),
        // so a text holding one ("\0" pasted into find) could match far more
        // than the evaluator, which compares every byte: it filters itself.
        if (v.find('\0') != std::string::npos) throw NotPushable{};
        out_.params.emplace_back(std::in_place_type<std::string>, std::move(v));
        return "?";
    }

    std::string textTruth(const Node& n) {
        // Only a text column can be tested as a bare text here; an UPPER of anything else is not
        // pushed.
        if (n.kind != Node::Kind::Name) throw NotPushable{};
        SqlColumn c = column(n);
        if (c.kind != SqlColumn::Kind::Text) throw NotPushable{};
        return "(" + trimmedText(c) + " <> '')";
    }

    std::string numericTruth(const Node& n) {
        Scaled s = scaled(n);
        return "(" + s.sql + " <> 0)";
    }

    // Columns already stored without trailing blanks are used as they are, so that blank-padded
    // texts compare as the evaluator compares them.
    static std::string trimmedText(const SqlColumn& c) { return c.trimmed ? c.sql : "rtrim(" + c.sql + ", ' ')"; }

    // --- texts ----------------------------------------------------------
    enum class Side { Text, Number, Other };

    // What a comparison operand is, without translating it.
    Side sideOf(const Node& n) {
        // Classifies an operand without appending params and without throwing: an unknown column,
        // Mul, Div, or any call other than UPPER of a text gives Other, which makes comparison()
        // give up unless a constant text turns out numeric.
        switch (n.kind) {
        case Node::Kind::Text: return Side::Text;
        case Node::Kind::Number: return Side::Number;
        case Node::Kind::Name: {
            std::optional<SqlColumn> c = columns_(n.text);
            if (!c) return Side::Other;
            return c->kind == SqlColumn::Kind::Text ? Side::Text : Side::Number;
        }
        case Node::Kind::Call:
            if (n.text == "UPPER" && n.args[0]->kind != Node::Kind::Number) {
                Side inner = sideOf(*n.args[0]);
                return inner == Side::Text ? Side::Text : Side::Other;
            }
            return Side::Other;
        case Node::Kind::Unary:
            // Negation and Add/Sub keep an operand numeric only when every part is numeric.
            return n.op == Op::Neg && sideOf(*n.args[0]) == Side::Number ? Side::Number : Side::Other;
        case Node::Kind::Binary:
            if (n.op == Op::Add || n.op == Op::Sub)
                return sideOf(*n.args[0]) == Side::Number && sideOf(*n.args[1]) == Side::Number ? Side::Number
                                                                                                : Side::Other;
            return Side::Other;
        }
        return Side::Other;
    }

    // A constant text operand (a literal, or UPPER of one), if it is one.
    static std::optional<std::string> constText(const Node& n) {
        // UPPER of a literal is folded here with toUpper, so no SQL function is needed for it.
        if (n.kind == Node::Kind::Text) return n.text;
        if (n.kind == Node::Kind::Call && n.text == "UPPER") {
            if (auto inner = constText(*n.args[0])) return toUpper(*inner);
        }
        return std::nullopt;
    }

    // SQL for a non-constant text operand, trailing blanks removed.
    std::string textSql(const Node& n) {
        if (n.kind == Node::Kind::Name) {
            SqlColumn c = column(n);
            if (c.kind != SqlColumn::Kind::Text) throw NotPushable{};
            return trimmedText(c);
        }
        if (n.kind == Node::Kind::Call && n.text == "UPPER") {
            // tv_upper is a function the database must have registered; the flag tells the caller
            // so.
            out_.usesFunctions = true;
            return "tv_upper(" + textSql(*n.args[0]) + ")";
        }
        throw NotPushable{};
    }

    std::string textComparison(Op op, const Node& a, const Node& b) {
        auto ca = constText(a), cb = constText(b);
        // Two constants are compared now with the evaluator's own text comparison.
        if (ca && cb) return truth(holds(op, compareText(*ca, *cb)));
        // With the constant on the left, the sides are swapped and the operator mirrored, so the
        // constant always ends on the right.
        if (ca) return textComparison(mirror(op), b, a);
        std::string lhs = textSql(a);
        // The constant loses its trailing blanks to match the trimmed column side; the binary
        // collation keeps the comparison byte by byte.
        std::string rhs = cb ? param(std::string(rtrim(*cb))) : textSql(b);
        return "(" + lhs + " " + sqlOp(op) + " " + rhs + binary() + ")";
    }

    // --- numbers --------------------------------------------------------
    Scaled scaled(const Node& n) {
        switch (n.kind) {
        case Node::Kind::Number: {
            // For example, 2.5 gives p = 1 and k = 25, so it is sent as the integer 25 with scale
            // 1 and 2 digits.
            int p = placesOf(n.number);
            Decimal k = n.number * pow10(p);
            int digits = integerDigits(k);
            if (digits > kMaxDigits) throw NotPushable{};
            return Scaled{param(k.toInt64()), p, digits};
        }
        case Node::Kind::Name: {
            SqlColumn c = column(n);
            if (c.kind != SqlColumn::Kind::Number) throw NotPushable{};
            // A column with more digits than int64 can safely hold, or negative places, is not
            // pushed.
            if (c.digits > kMaxDigits || c.places < 0) throw NotPushable{};
            return Scaled{c.sql, c.places, std::max(1, c.digits)};
        }
        case Node::Kind::Unary:
            if (n.op == Op::Neg) {
                Scaled s = scaled(*n.args[0]);
                s.sql = "(-" + s.sql + ")";
                return s;
            }
            throw NotPushable{};
        case Node::Kind::Binary:
            if (n.op == Op::Add || n.op == Op::Sub) {
                Scaled a = scaled(*n.args[0]);
                Scaled b = scaled(*n.args[1]);
                int s = std::max(a.scale, b.scale);
                // Rescaling adds s - scale digits and the sum may carry one more. For example, 5
                // digits at scale 2 plus 2.5 (2 digits, scale 1): s = 2, max(5, 3) + 1 = 6.
                int digits = std::max(a.digits + s - a.scale, b.digits + s - b.scale) + 1;
                if (digits > kMaxDigits) throw NotPushable{};
                return Scaled{"(" + rescale(a, s) + (n.op == Op::Add ? " + " : " - ") + rescale(b, s) + ")", s, digits};
            }
            throw NotPushable{};
        default: throw NotPushable{};
        }
    }

    static std::string rescale(const Scaled& x, int scale) {
        // Multiplies by a literal power of ten to bring x up to `scale`; callers only ever raise
        // the scale.
        if (x.scale == scale) return x.sql;
        return "(" + x.sql + " * " + pow10(scale - x.scale).toText() + ")";
    }

    // expr (integer = value * 10^scale) op literal, exactly.
    std::string numberAgainstConstant(Op op, const Node& exprNode, const Decimal& lit) {
        // Compares with the literal scaled to the expression's scale, so both sides are integers
        // and no rounding takes place in SQL.
        Scaled e = scaled(exprNode);
        Decimal k = lit * pow10(e.scale);
        // |e| < 10^digits: a constant beyond that decides the comparison alone.
        if (k.abs().integerDigits() > e.digits) {
            // For example, with digits 3 (|e| at most 999) and k = 1234, e < k for every row, so
            // "<" is true and ">=" is false without any SQL.
            int c = k.sign() > 0 ? -1 : 1;  // e compared with k
            return truth(holds(op, c));
        }
        if (isIntegral(k)) return "(" + e.sql + " " + sqlOp(op) + " " + param(k.toInt64()) + ")";
        // Between two integers: no row is equal to it.
        Decimal floorK = k.sign() >= 0 ? k.truncated(0) : k.truncated(0) - Decimal(1);
        Decimal ceilK = floorK + Decimal(1);
        switch (op) {
        case Op::Eq: return truth(false);
        case Op::Ne: return truth(true);
        case Op::Lt:
        case Op::Le: return "(" + e.sql + " <= " + param(floorK.toInt64()) + ")";
        case Op::Gt:
        case Op::Ge: return "(" + e.sql + " >= " + param(ceilK.toInt64()) + ")";
        default: throw NotPushable{};
        }
    }

    std::string numberComparison(Op op, const Node& a, const Node& b) {
        // Two number literals are compared now.
        if (a.kind == Node::Kind::Number && b.kind == Node::Kind::Number) {
            auto c = a.number <=> b.number;
            return truth(holds(op, c < 0 ? -1 : (c > 0 ? 1 : 0)));
        }
        if (b.kind == Node::Kind::Number) return numberAgainstConstant(op, a, b.number);
        if (a.kind == Node::Kind::Number) return numberAgainstConstant(mirror(op), b, a.number);
        Scaled x = scaled(a);
        Scaled y = scaled(b);
        int s = std::max(x.scale, y.scale);
        // The larger digit bound after rescaling must fit the 18-digit limit, or the
        // multiplication in SQL could overflow.
        if (std::max(x.digits + s - x.scale, y.digits + s - y.scale) > kMaxDigits) throw NotPushable{};
        return "(" + rescale(x, s) + " " + sqlOp(op) + " " + rescale(y, s) + ")";
    }

    std::string comparison(Op op, const Node& a, const Node& b) {
        // Mixed or unknown operands are pushed only in the number-against-constant-text case
        // below; everything else is left to the evaluator.
        Side sa = sideOf(a), sb = sideOf(b);
        if (sa == Side::Text && sb == Side::Text) return textComparison(op, a, b);
        if (sa == Side::Number && sb == Side::Number) return numberComparison(op, a, b);
        // A number against a constant text: numeric when the text is blank or
        // a plain number (as the evaluator decides), else not translated.
        if (sa == Side::Number && b.kind == Node::Kind::Text) {
            if (auto d = numericText(b.text)) return numberAgainstConstant(op, a, *d);
        }
        if (sb == Side::Number && a.kind == Node::Kind::Text) {
            if (auto d = numericText(a.text)) return numberAgainstConstant(mirror(op), b, *d);
        }
        throw NotPushable{};
    }

    // Blank or all-blank text counts as 0; otherwise the trimmed text must parse as a plain
    // number, or nullopt leaves the comparison untranslated.
    static std::optional<Decimal> numericText(std::string_view t) {
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        if (t.empty()) return Decimal();
        return Decimal::parse(t);
    }

    // Any byte of 0x80 or above (part of a non-ASCII character) sends the case-free match away
    // from LIKE.
    static bool isAscii(std::string_view s) {
        for (char c : s)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
        return true;
    }

    // "*" and "?" as LIKE's "%" and "_"; LIKE's own specials escaped by "\".
    static std::string likePattern(std::string_view p, bool wild) {
        // For example, "a_b*" with wildcards gives "a\_b%", and "50%" without gives "50\%".
        std::string out;
        for (char c : p) {
            if (wild && c == '*')
                out += '%';
            else if (wild && c == '?')
                out += '_';
            else if (c == '%' || c == '_' || c == '\\') {
                out += '\\';
                out += c;
            } else {
                out += c;
            }
        }
        return out;
    }

    // "[" is GLOB's only special that MATCH does not share.
    static std::string globPattern(std::string_view p) {
        // For example, "a[1]" gives "a[[]1]", a class holding only "[".
        std::string out;
        for (char c : p) {
            if (c == '[')
                out += "[[]";
            else
                out += c;
        }
        return out;
    }

    std::string match(const Node& n) {
        const Node& value = *n.args[0];
        const Node& pattern = *n.args[1];
        // The mode must be a number literal and the pattern a text literal, since the SQL shape is
        // chosen from them here.
        long long mode = kMatchWild;
        if (n.args.size() > 2) {
            if (n.args[2]->kind != Node::Kind::Number) throw NotPushable{};
            mode = n.args[2]->number.toInt64();
        }
        // A mode the evaluator does not support is not pushed either.
        if (!matchModeSupported(mode) || pattern.kind != Node::Kind::Text) throw NotPushable{};
        if (value.kind == Node::Kind::Name) {
            SqlColumn c = column(value);
            if (c.kind == SqlColumn::Kind::Number) {
                // A number is matched by its text as the evaluator writes it.
                out_.usesFunctions = true;
                std::string p = param(pattern.text);
                return "tv_match(" + c.sql + ", " + p + ", " + std::to_string(mode) + ", " + std::to_string(c.places) +
                       ")";
            }
        }
        // noCase is taken from its flag bit; any remaining mode other than kMatchSimple means "*"
        // and "?" act as wildcards.
        const bool noCase = (mode & kMatchNoCase) != 0;
        const bool wild = (mode & ~static_cast<long long>(kMatchNoCase)) != kMatchSimple;
        // Trailing blanks of the pattern are dropped for the SQL operators; tv_match below
        // receives the pattern untouched.
        const std::string_view pat = rtrim(pattern.text);
        const bool upperValue = value.kind == Node::Kind::Call && value.text == "UPPER";
        // SQLite's own operators where they agree exactly with MATCH: LIKE
        // ignores the case of ASCII letters only, which is all a pattern
        // without other letters can tell apart (the accented letters never
        // equal an ASCII one, folded or not); GLOB keeps case and takes "*"
        // and "?" (one character) as MATCH does.
        // The server's ILIKE under the columns' "C" collation folds the same
        // ASCII letters; its LIKE keeps case as GLOB does.
        if (noCase && isAscii(pat)) {
            // An UPPER around the value is dropped, since the operator already folds ASCII case.
            std::string v = upperValue ? textSql(*value.args[0]) : textSql(value);
            return "(" + v + (words_.caseSensitiveLike ? " ILIKE " : " LIKE ") + param(likePattern(pat, wild)) +
                   " ESCAPE '\\')";
        }
        if (!noCase) {
            std::string v = textSql(value);
            // A simple case-kept match is plain equality on trimmed texts under the binary
            // collation.
            if (!wild) return "(" + v + " = " + param(std::string(pat)) + binary() + ")";
            if (words_.caseSensitiveLike) return "(" + v + " LIKE " + param(likePattern(pat, true)) + " ESCAPE '\\')";
            return "(" + v + " GLOB " + param(globPattern(pat)) + ")";
        }
        // The remaining case, no case with non-ASCII letters in the pattern, is handed whole to
        // the registered tv_match function.
        out_.usesFunctions = true;
        std::string v = textSql(value);
        std::string p = param(pattern.text);
        return "tv_match(" + v + ", " + p + ", " + std::to_string(mode) + ")";
    }
};

}  // namespace

// All or nothing: any untranslatable part of the expression gives nullopt, so the caller must
// evaluate every row itself.
std::optional<SqlFilter> toSqlWhere(const Expression& e, const ColumnLookup& columns, const SqlWords& words) {
    SqlFilter out;
    try {
        Translator t(columns, out, words);
        out.where = t.condition(e.root());
        return out;
    } catch (const NotPushable&) {
        return std::nullopt;
    }
}

namespace {
// Flattens nested ANDs, so a AND (b AND c) gives the terms a, b and c.
void conjuncts(const Node& n, std::vector<const Node*>& out) {
    if (n.kind == Node::Kind::Binary && n.op == Op::And) {
        conjuncts(*n.args[0], out);
        conjuncts(*n.args[1], out);
    } else {
        out.push_back(&n);
    }
}
}  // namespace

// A superset filter: rows it passes must still be evaluated unless *complete comes back true.
// nullopt when no term translated.
std::optional<SqlFilter> toSqlPrefilter(const Expression& e, const ColumnLookup& columns, bool* complete,
                                        const SqlWords& words) {
    std::vector<const Node*> terms;
    conjuncts(e.root(), terms);
    SqlFilter out;
    bool all = true;
    for (const Node* term : terms) {
        // Each term gets its own SqlFilter, so a term that throws partway leaves no stray params
        // in out.
        SqlFilter part;
        try {
            Translator t(columns, part, words);
            std::string where = t.condition(*term);
            // The first term opens the parenthesis and later ones are joined by AND; the closing
            // parenthesis is added once after the loop.
            out.where += out.where.empty() ? "(" + where : " AND " + where;
            for (auto& p : part.params) out.params.push_back(std::move(p));
            out.usesFunctions = out.usesFunctions || part.usesFunctions;
        } catch (const NotPushable&) {
            all = false;
        }
    }
    // Complete only when every term translated; an empty result is never complete.
    if (complete) *complete = all && !out.where.empty();
    if (out.where.empty()) return std::nullopt;
    out.where += ")";
    return out;
}

}  // namespace tv::expr
