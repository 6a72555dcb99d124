#pragma once
// Values to and from a PostgreSQL server in text form: a statement's bound
// parameters, its answer, and exact decimals as scaled integers.
#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv::storage::server {

// Values bound to a statement's $1, $2, ... in text form; a missing value
// is SQL NULL.
class PgParams {
public:
    PgParams& add(std::string_view text);
    PgParams& add(const char* text) { return add(std::string_view(text)); }
    PgParams& add(int64_t v);
    PgParams& add(int v) { return add(static_cast<int64_t>(v)); }
    // A number of `places` decimal places held scaled as an integer
    // (12345 with 2 places is "123.45"): exact, never through a double.
    PgParams& addScaled(int64_t scaled, int places);
    PgParams& addNull();
    void clear();
    int size() const { return static_cast<int>(values_.size()); }

    // For libpq: pointers into the values (valid until the next change).
    const char* const* values() const;

private:
    std::vector<std::optional<std::string>> values_;
    mutable std::vector<const char*> ptrs_;
};

// The answer to one statement: rows in text form, or a command's count.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(PGresult* r) : r_(r, &PQclear) {}
    bool empty() const { return !r_; }
    int rows() const { return r_ ? PQntuples(r_.get()) : 0; }
    int columns() const { return r_ ? PQnfields(r_.get()) : 0; }
    bool isNull(int row, int col) const { return PQgetisnull(r_.get(), row, col) != 0; }
    std::string_view text(int row, int col) const;
    // Whole numbers; a NUMERIC column with places, scaled exactly by 10^places.
    int64_t int64(int row, int col) const;
    int64_t scaled(int row, int col, int places) const;
    bool boolean(int row, int col) const { return text(row, col) == "t"; }
    // Rows an INSERT, UPDATE or DELETE touched.
    int64_t affected() const;
    PGresult* raw() const { return r_.get(); }

private:
    std::shared_ptr<PGresult> r_;
};

// A number's text ("-123.45", "7", "0.5") scaled by 10^places into an
// integer, rounding half away from zero beyond `places`; false when it is
// not a number or does not fit.
bool parseScaled(std::string_view text, int places, int64_t& out);
// The text of scaled/10^places, exact ("-0.05" for -5 with 2 places).
std::string scaledText(int64_t scaled, int places);

}  // namespace tv::storage::server
