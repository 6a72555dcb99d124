/*
 * Field values looked up by name, ignoring case and surrounding spaces. ValueMap stores them.
 * OverlayValues lets its own values shadow a base set. VectorRecordSource steps through a list of
 * records, falling back to shared globals.
 */
#include "platform/report/record_source.h"

#include "platform/types/text.h"

namespace tv::report {

// " name" and "NAME" give the same key.
std::string fieldKey(std::string_view name) { return toUpper(trim(name)); }

ValueMap::ValueMap(std::initializer_list<std::pair<const std::string, Value>> init) {
    // For repeated names, the later entry wins.
    for (const auto& [k, v] : init) set(k, v);
}

void ValueMap::set(std::string_view name, Value v) { values_[fieldKey(name)] = std::move(v); }

bool ValueMap::has(std::string_view name) const { return values_.count(fieldKey(name)) != 0; }

Value ValueMap::value(std::string_view name) const {
    auto it = values_.find(fieldKey(name));
    // A missing name yields a default Value.
    return it == values_.end() ? Value() : it->second;
}

Value OverlayValues::value(std::string_view name) const {
    if (own_.has(name)) return own_.value(name);
    return base_->value(name);
}

VectorRecordSource::VectorRecordSource(std::vector<ValueMap> records, ValueMap globals)
    : records_(std::move(records)), globals_(std::move(globals)) {}

// pos_ counts the records stepped onto, so 0 means before the first record.
bool VectorRecordSource::next() {
    if (pos_ >= records_.size()) return false;
    ++pos_;
    return true;
}

Value VectorRecordSource::value(std::string_view name) const {
    // The current record's field wins; otherwise, and before the first next(), the globals answer.
    if (pos_ > 0 && pos_ <= records_.size() && records_[pos_ - 1].has(name)) return records_[pos_ - 1].value(name);
    return globals_.value(name);
}

double VectorRecordSource::fractionRead() const {
    // An empty list reads as fully read; otherwise it is the share stepped onto, e.g. 3 of 4 gives
    // 0.75.
    if (records_.empty()) return 1;
    return static_cast<double>(pos_) / static_cast<double>(records_.size());
}

}  // namespace tv::report
