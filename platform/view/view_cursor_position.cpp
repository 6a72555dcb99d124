// ViewCursor's positions: the saved text of a record's place in an order
// (its order's signature, values and record number) and putting the view
// back at one.
#include "platform/view/view_cursor_p.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "platform/types/text.h"

namespace tv::view {

namespace {

// How an order item compares, as saved positions have always named it.
const char* signatureOf(Collation c) {
    // The text returned here is part of the hashed signature. Changing it gives every order a new
    // signature, so saved positions stop matching in setPosition and fall back to the record
    // number.
    switch (c) {
    case Collation::NoCase: return " COLLATE TVNOCASE";
    case Collation::Binary: return " COLLATE BINARY";
    default: return "";
    }
}

// Each byte is folded in by xor then multiply. uint32_t arithmetic wraps, so the result always
// fits the eight hex digits that orderSignature prints.
uint32_t fnv1a(std::string_view s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

}  // namespace

// The hashed text is the primary table's name, then one item per order entry. For table name T and
// an ascending no-case order on field 2 of table 0 it is "T|0.2+ COLLATE TVNOCASE". With no tables
// the name part is empty.
std::string ViewCursor::orderSignature() const {
    std::string s = tables_.empty() ? std::string() : tables_[0]->def->table;
    for (const OrderItem& o : order_)
        s += "|" + std::to_string(o.table) + "." + std::to_string(o.field) + (o.desc ? "-" : "+") + signatureOf(o.coll);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08" PRIx32, fnv1a(s));
    return buf;
}

// The next seek has no anchor and starts at the first record. position() returns empty text until
// a record is read again.
void ViewCursor::reset() {
    release();
    anchor_ = Anchor::None;
    anchorVals_.clear();
    anchorRow_ = 0;
    anchorRowGiven_ = false;
    hasLast_ = false;
    lastVals_.clear();
    lastRow_ = 0;
}

namespace {

// Each value carries a kind letter and ends in ';'. Text is length-prefixed so it may hold ';'
// itself: 42 gives "i42;" and "a;b" gives "t3:a;b;". %.17g prints enough digits for a double to
// read back unchanged.
std::string encodeValue(const SqlValue& v) {
    char buf[40];
    switch (v.kind) {
    case SqlValue::Kind::Int: std::snprintf(buf, sizeof buf, "i%" PRId64 ";", v.i); return buf;
    case SqlValue::Kind::Real: std::snprintf(buf, sizeof buf, "r%.17g;", v.d); return buf;
    case SqlValue::Kind::Text: return "t" + std::to_string(v.s.size()) + ":" + v.s + ";";
    }
    return {};
}

struct Parsed {
    std::string sig;
    bool partial = false;
    int64_t row = 0;
    std::vector<SqlValue> vals;
};

// "TVP1;<signature>;<F|P>;<row>;<count>;<values>": F all of the order's
// values, P only the first ones (the rest did not fit).
std::optional<Parsed> decodePosition(std::string_view pos) {
    pos = rtrim(pos);
    Parsed p;
    // Takes the text up to the next ';' and moves past it. With no ';' left it returns false and
    // leaves pos as it was.
    auto field = [&](std::string& out) {
        auto semi = pos.find(';');
        if (semi == std::string_view::npos) return false;
        out = std::string(pos.substr(0, semi));
        pos.remove_prefix(semi + 1);
        return true;
    };
    std::string magic, flag, row, cnt;
    if (!field(magic) || magic != "TVP1" || !field(p.sig) || !field(flag) || !field(row) || !field(cnt))
        return std::nullopt;
    if (flag != "F" && flag != "P") return std::nullopt;
    p.partial = flag == "P";
    char* end = nullptr;
    p.row = std::strtoll(row.c_str(), &end, 10);
    // strtoll on an empty string leaves end at its terminator, so emptiness is checked separately.
    // *end catches trailing characters such as "12x".
    if (row.empty() || *end) return std::nullopt;
    long n = std::strtol(cnt.c_str(), &end, 10);
    if (cnt.empty() || *end || n < 0 || n > 64) return std::nullopt;
    for (long i = 0; i < n; ++i) {
        if (pos.empty()) return std::nullopt;
        char k = pos[0];
        pos.remove_prefix(1);
        SqlValue v;
        if (k == 't') {
            auto colon = pos.find(':');
            if (colon == std::string_view::npos) return std::nullopt;
            std::string len(pos.substr(0, colon));
            unsigned long l = std::strtoul(len.c_str(), &end, 10);
            // Checks that the colon and the l bytes after it lie inside the remaining text before
            // substr is taken.
            if (len.empty() || *end || l > pos.size() || colon + 1 + l > pos.size()) return std::nullopt;
            v.kind = SqlValue::Kind::Text;
            v.s = std::string(pos.substr(colon + 1, l));
            pos.remove_prefix(colon + 1 + l);
            if (pos.empty() || pos[0] != ';') return std::nullopt;
            pos.remove_prefix(1);
        } else {
            std::string num;
            if (!field(num) || num.empty()) return std::nullopt;
            if (k == 'i') {
                v.kind = SqlValue::Kind::Int;
                v.i = std::strtoll(num.c_str(), &end, 10);
            } else if (k == 'r') {
                v.kind = SqlValue::Kind::Real;
                v.d = std::strtod(num.c_str(), &end);
            } else {
                return std::nullopt;
            }
            // Anything strtoll or strtod did not consume, such as "4.5" under 'i', rejects the
            // position.
            if (*end) return std::nullopt;
        }
        p.vals.push_back(std::move(v));
    }
    return p;
}

}  // namespace

// Trailing values that do not fit in kPositionSize are dropped, and the flag P says so. total(n)
// counts the header, the two-character flag, the row, the count and the first n values. For
// example, head 14 + flag 2 + "57;" 3 + "2;" 2 + "i42;t3:abc;" 11 = 32.
std::string ViewCursor::position() const {
    if (!hasLast_) return {};
    std::string head = "TVP1;" + orderSignature() + ";";
    std::string tail = std::to_string(lastRow_) + ";";
    std::vector<std::string> enc;
    for (const SqlValue& v : lastVals_) enc.push_back(encodeValue(v));
    size_t k = enc.size();
    auto total = [&](size_t n) {
        size_t t = head.size() + 2 + tail.size() + std::to_string(n).size() + 1;
        for (size_t i = 0; i < n; ++i) t += enc[i].size();
        return t;
    };
    while (k > 0 && total(k) > kPositionSize) --k;
    std::string out = head + (k == enc.size() ? "F;" : "P;") + tail + std::to_string(k) + ";";
    for (size_t i = 0; i < k; ++i) out += enc[i];
    return out;
}

bool ViewCursor::setPosition(std::string_view pos) {
    reset();
    auto p = decodePosition(pos);
    if (!p) return false;
    // Only a full set of values under the same signature is used as is. The anchor is inclusive at
    // those values and that row, so the next read returns that record if it still exists.
    if (p->sig == orderSignature() && !p->partial && p->vals.size() == order_.size()) {
        anchor_ = Anchor::At;
        anchorVals_ = p->vals;
        anchorRow_ = p->row;
        anchorRowGiven_ = true;
        return true;
    }
    // Another order, or values that did not fit: the record's own values now.
    setPositionRow(p->row);
    // anchor_ still being None here means setPositionRow did not find the row.
    if (anchor_ == Anchor::None && p->sig == orderSignature() && !p->vals.empty()) {
        // Gone, and only the first values are known: at or after them.
        anchor_ = Anchor::At;
        anchorVals_ = p->vals;
        anchorRowGiven_ = false;
    }
    // This returns true even when the row is gone and no values apply; the cursor then reads from
    // the first record.
    return true;
}

bool ViewCursor::setPositionRow(int64_t row) {
    reset();
    if (!ensureReady().ok()) return false;
    std::string sql = "SELECT " + selectList() + " FROM " + tables_[0]->tableQ + " WHERE tv_row=?1";
    Status st;
    Statement* s = prepareCached(sql, st);
    if (!s) return false;
    s->bindInt(1, row);
    bool found = s->step() == Statement::Step::Row;
    if (found) {
        int nf = tables_[0]->nf();
        // The order values follow the fields, tv_row and tv_version in the select list, hence
        // column nf + 2 + i.
        for (size_t i = 0; i < order_.size(); ++i) anchorVals_.push_back(columnValue(*s, nf + 2 + static_cast<int>(i)));
        anchor_ = Anchor::At;
        anchorRow_ = row;
        anchorRowGiven_ = true;
    }
    s->reset();
    return found;
}

void ViewCursor::setPositionFromBuffer() {
    reset();
    if (tables_.empty()) return;
    anchorVals_.clear();
    for (const OrderItem& o : order_) {
        SqlValue v = fieldValue(o.table, o.field);
        // For a primary-table order field held to one value by a Value or Relation range, that
        // value replaces the buffer's, since every row read has it. Between ranges leave the
        // buffer value.
        if (o.table == 0) {
            for (const Range& r : ranges_) {
                if (r.field != o.field) continue;
                if (r.type == Range::Type::Value) v = toSqlValue(*tables_[0], r.field, r.low);
                if (r.type == Range::Type::Relation) v = toSqlValue(*tables_[0], r.field, r.other->get(r.otherField));
            }
        }
        anchorVals_.push_back(std::move(v));
    }
    anchor_ = Anchor::At;
    // Without a row number, the seek starts at the first record whose order values are at or after
    // these.
    anchorRowGiven_ = false;
}

// Reads the saved row number back into the buffers without comparing the signature or applying
// filters. A position that does not parse and a row that is gone both give kRecordNotAvailable.
Status ViewCursor::reget(std::string_view pos) {
    auto p = decodePosition(pos);
    if (!p) return Status::make(storage::kRecordNotAvailable);
    release();
    bool found = false;
    Status st = rowToBuffers(p->row, found);
    if (!st.ok()) return st;
    return found ? Status{} : Status::make(storage::kRecordNotAvailable);
}

}  // namespace tv::view
