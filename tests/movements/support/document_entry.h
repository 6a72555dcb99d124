#pragma once
// A document as its form leaves it before "Aceptar": the lines stored
// under the folio, the header in the thread's buffer (reserved first, as
// the list does when "&Agregar" is pressed, when `pending`).
#include <ostream>
#include <string>
#include <vector>

#include "data/thread_table_set.h"
#include "movements/common/document_kind.h"
#include "platform/types/decimal.h"
#include "tests/movements/support/document_db.h"

namespace tv::movements {

// A kind in a test's name: "receipt", "issue", "order", "count" (another
// kind by its header table).
inline std::string KindName(const DocumentKind& k) {
    switch (k.Header()) {
    case data::TableId::Entradas: return "receipt";
    case data::TableId::Salidas: return "issue";
    case data::TableId::Ordenes: return "order";
    case data::TableId::Fisico: return "count";
    default: return data::decl(k.Header()).label;
    }
}
inline void PrintTo(const DocumentKind& k, std::ostream* os) { *os << KindName(k); }

}  // namespace tv::movements

namespace tv::movements::test {

struct SeedLine {
    long long article = 0;
    Decimal quantity{};
    Decimal cost{};  // none for a count's line
};

// Stores the lines under `folio` as the line form stores them.
inline void StoreLines(data::ThreadTableSet& tables, const DocumentKind& kind, long long folio,
                       const std::vector<SeedLine>& lines) {
    data::TableGateway& lg = tables.gateway(kind.Lines());
    const data::TableDecl& ld = lg.declaration();
    for (const SeedLine& l : lines) {
        lg.BUFFER.clear();
        lg.BUFFER.set(ld.fieldIndex(kind.LineRules().linkField), Value(folio));
        lg.BUFFER.set(ld.fieldIndex(kind.LineRules().articleField), Value(l.article));
        lg.BUFFER.set(ld.fieldIndex(kind.quantity), Value(l.quantity));
        if (kind.cost != nullptr) lg.BUFFER.set(ld.fieldIndex(kind.cost), Value(l.cost));
        lg.InsertRecord();
    }
}

// The header's fields in the thread's buffer; with `pending`, the header is
// first reserved as the list does when "&Agregar" is pressed.
inline void PutHeader(data::ThreadTableSet& tables, const DocumentKind& kind, const FieldValues& header, bool pending) {
    data::TableGateway& hg = tables.gateway(kind.Header());
    if (pending)
        hg.PrepareNewRecord();
    else
        hg.BUFFER.clear();
    for (const auto& [field, value] : header) hg.BUFFER.set(hg.declaration().fieldIndex(field), value);
}

inline void EnterDocument(data::ThreadTableSet& tables, const DocumentKind& kind, long long folio,
                          const std::vector<SeedLine>& lines, const FieldValues& header, bool pending) {
    StoreLines(tables, kind, folio, lines);
    PutHeader(tables, kind, header, pending);
}

}  // namespace tv::movements::test
