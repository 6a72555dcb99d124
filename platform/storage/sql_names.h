#pragma once
// How a declared table's fields become SQL columns, for those that write SQL
// over the layer's tables (the views, the copy, the benchmarks' baselines).
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/driver.h"
#include "platform/storage/storage.h"

namespace tv::storage {

// "identifier" with inner quotes doubled: identifiers come only from
// declarations, but quoting keeps names like "Codigo" or "ID" safe.
inline std::string quoteId(std::string_view s) {
    std::string r = "\"";
    for (char c : s) {
        if (c == '"') r += '"';
        r += c;
    }
    r += '"';
    return r;
}

// Names compared as SQL compares identifiers (ASCII letters without case).
inline bool sameNameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The stored columns of a declaration, by field index.
struct ColumnMap {
    std::vector<std::string> cols;  // quoted column names
    std::vector<Kind> kinds;
    std::vector<double> scale;  // 10^places for Real columns, else 1
    std::vector<int> places;    // places of Real columns, else 0
    std::vector<int> digits;    // all digits of Real columns, else 0
};

// The field's column: its name without the prefix.
inline std::string columnOf(const FieldSpec& f) {
    auto c = f.name.find(':');
    return c == std::string::npos ? f.name : f.name.substr(c + 1);
}

inline ColumnMap columnMap(const TableDef& def) {
    ColumnMap m;
    const RecordLayout& lay = *def.layout;
    for (int i = 0; i < lay.fieldCount(); ++i) {
        const FieldSpec& f = lay.field(i);
        auto idx = static_cast<size_t>(i);
        m.cols.push_back(quoteId(idx < def.columns.size() ? def.columns[idx] : columnOf(f)));
        Kind k = Kind::Int;
        double sc = 1;
        int places = 0, digits = 0;
        if (f.type == FieldType::String || f.type == FieldType::Memo) {
            k = Kind::Text;
        } else if (f.type == FieldType::Decimal && f.places > 0) {
            k = Kind::Real;
            sc = std::pow(10.0, f.places);
            places = f.places;
            digits = f.size;
        }
        m.kinds.push_back(k);
        m.scale.push_back(sc);
        m.places.push_back(places);
        m.digits.push_back(digits);
    }
    return m;
}

}  // namespace tv::storage
