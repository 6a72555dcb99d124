/*
 * Connects record fields to form controls without touching any window. ShowField formats a field
 * through its picture and trims the padding. ReadField checks typed text for length or for sign
 * and decimals, parses it through the picture and stores it with a checked store. IsBlankValue
 * decides required-entry blanks, and IsDittoExcluded lists the fields the repeat-previous-value
 * key never restores. SameRecordKey and HoldsUniqueKey compare records by their unique keys, and
 * DittoStore keeps the last saved record of each form per logical thread for the form controller
 * to restore from.
 */
#include "app/form/field_binding.h"

#include <algorithm>

#include "platform/threads/logical_thread.h"
#include "platform/types/text.h"

namespace tv::app {

namespace {

// Every type other than String and Memo counts as numeric, so IsBlankValue judges those fields by
// zero.
bool isNumeric(const Record& r, int field) {
    const FieldType t = r.layout().field(field).type;
    return t != FieldType::String && t != FieldType::Memo;
}

// Drops everything up to and including the first colon: "ART:ID" gives "ID", and a name without a
// colon is returned whole.
std::string_view afterPrefix(std::string_view name) {
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Length is compared first, so names differing only in length never reach compareNoCase.
bool sameNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && compareNoCase(a, b) == 0; }

// Kept by the postings or given by the documents' numbering: bringing one
// back from another record would store a false figure or move a line.
constexpr const char* kNeverRepeated[] = {
    // the article's stock totals
    "ART:ExistenciaAnterior",
    "ART:Entradas",
    "ART:Salidas",
    "ART:Pedido",
    "ART:Recibido",
    "ART:COSTOPROMEDIO",
    "AAR:EXISTENCIAANTERIOR",
    "AAR:ENTRADAS",
    "AAR:SALIDAS",
    "AAR:PEDIDO",
    "AAR:RECIBIDO",
    "AAR:COSTOPROMEDIO",
    // received quantities, and an order's totals (its lines' and receipts')
    "DOR:Recibido",
    "TOR:RECIBIDO",
    "ORD:TOTALARTICULO",
    "ORD:TOTALSURTIDO",
    "ORD:PorcSurtido",
    // document folios and the links of lines to their documents
    "ENT:Folio",
    "SAL:Folio",
    "ORD:Folio",
    "DEN:ENTRADA",
    "DES:SALIDA",
    "DOR:ORDEN",
    "TOR:ORDEN",
    "DFI:INVENTARIO",
    // the next folios
    "FOL:ENTRADAS",
    "FOL:SALIDAS",
    "FOL:ORDENCOMPRA",
};

}  // namespace

std::string ShowField(const Record& record, int field, const Picture& picture) {
    const std::string shown = picture.format(record.get(field));
    // Text pictures are trimmed only on the right, so leading spaces the user typed are still
    // shown; other pictures lose padding on both sides.
    if (picture.kind() == Picture::Kind::Text) return std::string(rtrim(shown));
    return std::string(trim(shown));
}

namespace {
// What a typed number would lose in the field: a sign the picture has no
// room for, or decimals beyond the picture's places. Empty when it fits.
std::string numberDoesNotFit(const Picture& picture, std::string_view typed) {
    const std::string_view t = trim(typed);
    // For example, "-5" typed into a picture without a sign is refused here, before the picture
    // parses it.
    if (!picture.showsSign() && !t.empty() && t.front() == '-') return "El dato no admite números negativos";
    const size_t point = t.find('.');
    if (point == std::string_view::npos) return {};
    const std::string_view fraction = t.substr(point + 1);
    // Zeros past the allowed places are accepted: with 2 places "1.500" passes, while "1.505" is
    // refused. With 0 places "3.0" passes and "3.5" is refused.
    for (size_t i = static_cast<size_t>(picture.places()); i < fraction.size(); ++i) {
        if (fraction[i] == '0') continue;
        if (picture.places() == 0) return "El dato no admite decimales";
        return "El dato admite " + std::to_string(picture.places()) + " decimales como máximo";
    }
    return {};
}
}  // namespace

// Every refusal returns before setChecked, which is why the field keeps its value on failure.
ReadResult ReadField(Record& record, int field, const Picture& picture, std::string_view typed) {
    ReadResult r;
    const FieldSpec& def = record.layout().field(field);
    if (def.type == FieldType::String || def.type == FieldType::Memo) {
        // Never cut: the end of what was typed or pasted would be lost.
        size_t most = static_cast<size_t>(def.size);
        // The limit is the smaller of the field size and a text picture's width; with a size of 40
        // and a width of 30, 31 characters are refused. Trailing spaces do not count.
        if (picture.kind() == Picture::Kind::Text) most = std::min(most, static_cast<size_t>(picture.width()));
        if (charCount(rtrim(typed)) > most) {
            r.ok = false;
            r.error = "El texto es demasiado largo (" + std::to_string(most) + " caracteres como máximo)";
            return r;
        }
    }
    if (picture.kind() == Picture::Kind::Number) {
        if (std::string why = numberDoesNotFit(picture, typed); !why.empty()) {
            r.ok = false;
            r.error = why;
            return r;
        }
    }
    std::string error;
    std::optional<Value> v = picture.read(typed, &error);
    if (!v) {
        r.ok = false;
        // A generic message is used when the picture gave no reason.
        r.error = error.empty() ? std::string("Dato no válido") : error;
        return r;
    }
    // A value the picture accepted can still be refused by the field's own width or type.
    switch (record.setChecked(field, *v)) {
    case StoreStatus::Ok: break;
    case StoreStatus::TooWide:
        r.ok = false;
        r.error = "El número es demasiado grande para este dato";
        break;
    case StoreStatus::NotANumber:
        r.ok = false;
        r.error = "Número no válido";
        break;
    }
    return r;
}

bool IsBlankValue(const Record& record, int field) {
    // Text counts as blank when only trailing blanks remain after rtrim.
    if (isNumeric(record, field)) return record.number(field).isZero();
    return rtrim(record.text(field)).empty();
}

bool IsDittoExcluded(const data::TableDecl& table, int field) {
    // An index outside the layout counts as excluded, so nothing is restored from it.
    if (field < 0 || field >= table.layout->fieldCount()) return true;
    const std::string& name = table.layout->field(field).name;
    // Compared after the prefix and without case, so "ART:Id" and "ENT:ID" are both excluded.
    if (sameNoCase(afterPrefix(name), "ID")) return true;
    for (const data::KeyDecl& k : table.keys)
        if (k.autoNumbered)
            for (int c : k.components)
                if (c == field) return true;
    for (const char* n : kNeverRepeated)
        if (sameNoCase(name, n)) return true;
    return false;
}

// Only the first unique key that b holds decides the answer; later unique keys are never compared.
// Text components compare without case, so "abc" matches "ABC", and other components compare as
// numbers.
bool SameRecordKey(const data::TableDecl& table, const Record& a, const Record& b) {
    for (const data::KeyDecl& k : table.keys) {
        if (!k.unique) continue;
        bool held = false;
        // One truthy component is enough for the key to count as held.
        for (int c : k.components) held = held || b.get(c).truthy();
        if (!held) continue;
        for (int c : k.components) {
            const Value va = a.get(c), vb = b.get(c);
            const bool equal =
                va.isText() ? compareNoCase(va.asText(), vb.asText()) == 0 : va.asNumber() == vb.asNumber();
            if (!equal) return false;
        }
        return true;
    }
    return false;
}

bool HoldsUniqueKey(const data::TableDecl& table, const Record& r) {
    for (const data::KeyDecl& k : table.keys) {
        if (!k.unique) continue;
        for (int c : k.components)
            if (r.get(c).truthy()) return true;
    }
    return false;
}

// perThread gives each logical thread its own store, so forms on different threads never see each
// other's saved records.
DittoStore& DittoStore::current() { return threads::perThread<DittoStore>(); }

// Keeps a copy of the record and replaces any earlier one saved for the same form name.
void DittoStore::save(const std::string& form, const Record& record) {
    auto it = saved_.find(form);
    if (it == saved_.end())
        saved_.emplace(form, record);
    else
        it->second = record;
}

const Record* DittoStore::last(const std::string& form) const {
    auto it = saved_.find(form);
    // The pointer refers into the map: a later save for the same form updates the record it points
    // to, and clear() invalidates it.
    return it == saved_.end() ? nullptr : &it->second;
}

}  // namespace tv::app
