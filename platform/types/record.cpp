/*
 * Implements the value and record model. Value is a number or a text that converts either way.
 * RecordLayout finds fields by name. Record keeps one Cell per field whose meaning depends on the
 * field's type: text types use Cell::text, and numeric types use Cell::num, with DECIMAL scaled by
 * its places. setText and setNumber call each other across the text/number boundary, so either
 * kind of value lands in the right store. setChecked validates a typed value before handing it to
 * setNumber.
 */
#include "platform/types/record.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/types/text.h"

namespace tv {

// ---- Value ---------------------------------------------------------------

Decimal Value::asNumber() const {
    if (const Decimal* d = numberPtr()) return *d;
    return Decimal::leadingNumber(*textPtr());
}

std::string Value::asText() const {
    if (const std::string* s = textPtr()) return *s;
    return numberPtr()->toText();
}

bool Value::truthy() const {
    if (const Decimal* d = numberPtr()) return !d->isZero();
    // A text of only blanks, or an empty one, is false.
    return !rtrim(*textPtr()).empty();
}

// ---- RecordLayout --------------------------------------------------------

RecordLayout::RecordLayout(std::string label, std::string prefix, std::vector<FieldSpec> fields)
    : label_(std::move(label)), prefix_(std::move(prefix)), fields_(std::move(fields)) {}

namespace {
std::string_view afterColon(std::string_view s) {
    size_t c = s.find(':');
    return c == std::string_view::npos ? s : s.substr(c + 1);
}
// compareNoCase ignores trailing blanks, so the size test is what makes "AB " differ from "ab".
bool sameNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && compareNoCase(a, b) == 0; }
}  // namespace

// After a matching prefix is dropped, the rest is compared with each field name's part after its
// colon. With prefix "ART", the name "art:noart" finds "ART:NoArt". The first match wins.
int RecordLayout::indexOf(std::string_view name) const {
    size_t colon = name.find(':');
    if (colon != std::string_view::npos) {
        std::string_view pre = name.substr(0, colon);
        if (!sameNoCase(pre, prefix_)) {
            // A full label that does not carry this layout's prefix may still
            // be a field name as declared.
            for (size_t i = 0; i < fields_.size(); ++i)
                if (sameNoCase(fields_[i].name, name)) return static_cast<int>(i);
            return -1;
        }
        name = name.substr(colon + 1);
    }
    for (size_t i = 0; i < fields_.size(); ++i)
        if (sameNoCase(afterColon(fields_[i].name), name)) return static_cast<int>(i);
    return -1;
}

// ---- Record --------------------------------------------------------------

Record::Record(std::shared_ptr<const RecordLayout> layout) : layout_(std::move(layout)) {
    // The cells are sized first because clear walks cells_ and needs one per field.
    cells_.resize(static_cast<size_t>(layout_->fieldCount()));
    clear();
}

void Record::clear() {
    for (size_t i = 0; i < cells_.size(); ++i) {
        const FieldSpec& f = layout_->field(static_cast<int>(i));
        Cell& c = cells_[i];
        c.num = 0;
        // STRING text becomes f.size blanks, and the buffer is reused when it already has that
        // size.
        if (f.type != FieldType::String)
            c.text.clear();
        else if (c.text.size() == static_cast<size_t>(f.size))
            std::memset(c.text.data(), ' ', c.text.size());
        else
            c.text.assign(static_cast<size_t>(f.size), ' ');
    }
}

Value Record::get(int i) const {
    const FieldSpec& f = layout_->field(i);
    const Cell& c = cells_[static_cast<size_t>(i)];
    switch (f.type) {
    case FieldType::String:
    case FieldType::Memo: return Value(c.text);
    // A DECIMAL cell is scaled: num 12345 with places 2 reads as 123.45.
    case FieldType::Decimal: return Value(Decimal::fromScaled(c.num, f.places));
    default: return Value(Decimal(c.num));
    }
}

Decimal Record::number(int i) const {
    const FieldSpec& f = layout_->field(i);
    const Cell& c = cells_[static_cast<size_t>(i)];
    switch (f.type) {
    case FieldType::String:
    case FieldType::Memo: return Decimal::leadingNumber(c.text);
    case FieldType::Decimal: return Decimal::fromScaled(c.num, f.places);
    default: return Decimal(c.num);
    }
}

void Record::setText(int i, std::string_view s) {
    const FieldSpec& f = layout_->field(i);
    Cell& c = cells_[static_cast<size_t>(i)];
    switch (f.type) {
    case FieldType::String: fitTextInto(c.text, s, static_cast<size_t>(f.size)); return;
    case FieldType::Memo: c.text = cutText(s, static_cast<size_t>(f.size)); return;
    // Text into a number field is read by leadingNumber and stored unchecked.
    default: setNumber(i, Decimal::leadingNumber(s));
    }
}

void Record::setNumber(int i, const Decimal& d) {
    const FieldSpec& f = layout_->field(i);
    Cell& c = cells_[static_cast<size_t>(i)];
    switch (f.type) {
    case FieldType::String:
    // A number into a text field goes through toText, then setText's cut and padding.
    case FieldType::Memo: setText(i, d.toText()); return;
    case FieldType::Decimal: c.num = d.toScaledWrapped(f.size, f.places); return;
    case FieldType::Long:
    // The narrowing casts wrap the integer to the type's width: 256 cast to uint8_t becomes 0.
    case FieldType::Date: c.num = static_cast<int32_t>(d.wrappedInteger()); return;
    case FieldType::Short: c.num = static_cast<int16_t>(d.wrappedInteger()); return;
    case FieldType::Byte: c.num = static_cast<uint8_t>(d.wrappedInteger()); return;
    }
}

void Record::set(int i, const Value& v) {
    // The Value's kind, not the field's type, picks the route.
    if (const std::string* s = v.textPtr())
        setText(i, *s);
    else
        setNumber(i, *v.numberPtr());
}

Decimal largestHeld(const FieldSpec& f) {
    switch (f.type) {
    case FieldType::Decimal: {
        // The whole digits are size minus places, floored at 0. DECIMAL(9,2) gives "9999999.99",
        // and DECIMAL(2,2) gives "0.99".
        const auto whole = static_cast<std::size_t>(std::max(f.size - f.places, 0));
        const auto places = static_cast<std::size_t>(std::max(f.places, 0));
        if (whole + places == 0) return Decimal();
        return Decimal::parse(std::string(std::max<std::size_t>(whole, 1), whole > 0 ? '9' : '0') +
                              (places > 0 ? "." + std::string(places, '9') : ""))
            .value();
    }
    case FieldType::Long: return Decimal(static_cast<long long>(std::numeric_limits<int32_t>::max()));
    case FieldType::Short: return Decimal(static_cast<long long>(std::numeric_limits<int16_t>::max()));
    case FieldType::Byte: return Decimal(255);
    default: return Decimal();
    }
}

StoreStatus Record::setChecked(int i, const Value& v) {
    const FieldSpec& f = layout_->field(i);
    if (f.type == FieldType::String || f.type == FieldType::Memo) {
        set(i, v);
        return StoreStatus::Ok;
    }
    Decimal d;
    if (const std::string* s = v.textPtr()) {
        // Blank text stores zero: d keeps its default.
        if (!trim(*s).empty()) {
            // Unlike set, the whole text must parse, so "12abc" is NotANumber instead of 12.
            auto parsed = Decimal::parse(*s);
            if (!parsed) return StoreStatus::NotANumber;
            d = *parsed;
        }
    } else {
        d = *v.numberPtr();
    }
    Decimal lo, hi;
    switch (f.type) {
    case FieldType::Decimal: {
        // The value is rounded before counting digits: 9999999.996 into DECIMAL(9,2) becomes
        // 10000000.00, which has 8 integer digits against 7 allowed, so it is TooWide.
        if (d.rounded(f.places).integerDigits() > f.size - f.places) return StoreStatus::TooWide;
        setNumber(i, d);
        return StoreStatus::Ok;
    }
    case FieldType::Long:
        lo = Decimal(std::numeric_limits<int32_t>::min());
        hi = Decimal(std::numeric_limits<int32_t>::max());
        break;
    case FieldType::Date:
        // Date accepts only 0 up to the int32 top; negative day numbers are refused.
        lo = Decimal(0);
        hi = Decimal(std::numeric_limits<int32_t>::max());
        break;
    case FieldType::Short:
        lo = Decimal(std::numeric_limits<int16_t>::min());
        hi = Decimal(std::numeric_limits<int16_t>::max());
        break;
    case FieldType::Byte:
        lo = Decimal(0);
        hi = Decimal(255);
        break;
    default: break;
    }
    // The fraction is rounded off before the range test: for BYTE, 255.4 stores 255 but 255.6 is
    // TooWide.
    Decimal r = d.rounded(0);
    if (r < lo || r > hi) return StoreStatus::TooWide;
    setNumber(i, r);
    return StoreStatus::Ok;
}

bool Record::operator==(const Record& o) const {
    return (layout_ == o.layout_ || layout_->fields().size() == o.layout_->fields().size()) && cells_ == o.cells_;
}

}  // namespace tv
