// The filters' SQL functions on the database file: the evaluator's MATCH
// and UPPER as SQLite functions.
#include "platform/storage/testing/sqlite_sql.h"

#include <memory>
#include <string>
#include <string_view>

#include "platform/expr/value_ops.h"
#include "platform/types/text.h"

namespace tv::storage {

namespace {

using expr::Matcher;
using expr::matchModeSupported;

// Turns an SQLite value into text: an INTEGER goes to Decimal::fromScaled with `places` and is
// printed as that Value, a REAL goes through Decimal::fromDouble, NULL gives "" and anything else
// gives its own bytes.
std::string sqlText(sqlite3_value* v, int places) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return Value(Decimal::fromScaled(sqlite3_value_int64(v), places)).asText();
    case SQLITE_FLOAT: return Value(Decimal::fromDouble(sqlite3_value_double(v))).asText();
    case SQLITE_NULL: return std::string();
    default: {
        const unsigned char* t = sqlite3_value_text(v);
        int n = sqlite3_value_bytes(v);
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(n)) : std::string();
    }
    }
}

// A Matcher kept together with the pattern text and mode it was built from, so a later row reuses
// it only when both are equal.
struct CachedMatcher {
    std::string pattern;
    long long mode;
    Matcher matcher;
};

// The bytes of a TEXT value in place (as a blob: SQLite then needs no
// terminating copy of a column value).
std::string_view valueText(sqlite3_value* v) {
    const void* t = sqlite3_value_blob(v);
    int n = sqlite3_value_bytes(v);
    // SQLite gives a null pointer for a zero-length value, which becomes an empty view here.
    return t ? std::string_view(static_cast<const char*>(t), static_cast<size_t>(n)) : std::string_view();
}

// TEXT values are matched in place without a copy; any other type is matched as the text that
// sqlText prints for it.
bool matchArg(const Matcher& m, sqlite3_value* v, int places) {
    if (sqlite3_value_type(v) == SQLITE_TEXT) return m.matches(valueText(v));
    // The temporary string lives until the end of this full expression, so the view stays valid
    // for the whole call to matches.
    return m.matches(std::string_view(sqlText(v, places)));
}

// tv_match(value, pattern, mode [, places]): the pattern is prepared once per
// statement (SQLite keeps it with the constant argument).
void sqlMatch(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // The mode is checked first: with an unsupported mode every row is a non-match (0) and no
    // Matcher is built.
    long long mode = sqlite3_value_int64(argv[2]);
    if (!matchModeSupported(mode)) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    // The optional fourth argument gives the places; a value outside 0..32 is treated as 0.
    int places = argc > 3 ? sqlite3_value_int(argv[3]) : 0;
    if (places < 0 || places > 32) places = 0;
    // `pattern` owns text only when the pattern argument is not TEXT; `pat` views either the
    // argument's bytes or this string, so `pattern` must outlive every use of `pat`.
    std::string pattern = sqlite3_value_type(argv[1]) == SQLITE_TEXT ? std::string() : sqlText(argv[1], 0);
    std::string_view pat = sqlite3_value_type(argv[1]) == SQLITE_TEXT ? valueText(argv[1]) : pattern;
    // Slot 1 is tied to the pattern argument. Mode and pattern are still compared, because the
    // mode argument may differ from row to row.
    auto* cached = static_cast<CachedMatcher*>(sqlite3_get_auxdata(ctx, 1));
    if (cached && cached->mode == mode && cached->pattern == pat) {
        sqlite3_result_int(ctx, matchArg(cached->matcher, argv[0], places));
        return;
    }
    // On a miss the Matcher is built and used for this row, then moved into a new entry. From then
    // on SQLite owns that entry and frees it with the deleter.
    Matcher m(pat, static_cast<int>(mode));
    sqlite3_result_int(ctx, matchArg(m, argv[0], places));
    sqlite3_set_auxdata(ctx, 1, new CachedMatcher{std::string(pat), mode, std::move(m)},
                        [](void* p) { delete static_cast<CachedMatcher*>(p); });
}

// NULL stays NULL. Any other value is uppercased through its sqlText form. SQLITE_TRANSIENT makes
// SQLite copy `u` before the string is destroyed.
void sqlUpper(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string u = toUpper(sqlText(argv[0], 0));
    sqlite3_result_text(ctx, u.data(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
}

}  // namespace

// Registers tv_match with 3 and with 4 arguments, both on sqlMatch, and tv_upper with 1.
// Registration stops at the first failure and returns false.
bool registerSqlFunctions(sqlite3* db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    bool ok =
        sqlite3_create_function_v2(db, "tv_match", 3, flags, nullptr, sqlMatch, nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_create_function_v2(db, "tv_match", 4, flags, nullptr, sqlMatch, nullptr, nullptr, nullptr) ==
                   SQLITE_OK;
    ok = ok && sqlite3_create_function_v2(db, "tv_upper", 1, flags, nullptr, sqlUpper, nullptr, nullptr, nullptr) ==
                   SQLITE_OK;
    return ok;
}

}  // namespace tv::storage
