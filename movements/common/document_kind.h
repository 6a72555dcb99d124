#pragma once
// A kind of document (a goods receipt, an issue, a purchase order, a
// physical count) described once: its header and its lines, the number the
// lines carry and the counter new numbers come from, the fields the shared
// windows, printouts and tests read, and its completion. Each kind's folder
// holds its own description (`receipts::kReceipt`, ...); what the kinds do
// alike takes it.
#include "data/tables.h"
#include "data/thread_table_set.h"
#include "movements/common/folio.h"
#include "movements/common/lines.h"

namespace tv::movements {

struct DocumentKind {
    // The header table, the number its lines carry (a folio; a count's id),
    // that number's key, the counter new folios come from (none for a count:
    // its id is numbered by its table) and the lines.
    FolioRule folio;
    const char* quantity = nullptr;  // "DEN:Cantidad"
    const char* cost = nullptr;      // "DEN:CostoUnitario"; none: the line has no cost (a count's)
    const char* date = nullptr;      // "ENT:Fecha"
    const char* type = nullptr;      // "ENT:TIPO"; none: the header has no type
    const char* supplier = nullptr;  // "ENT:PROVEEDOR"; none: the header names no supplier
    // The article's total each line's quantity is added to by the
    // completion ("ART:Entradas"); none: the completion sets the stock (a count).
    const char* articleTotal = nullptr;
    // Stored documents are never changed or deleted (a count's may be).
    bool keptAsStored = true;
    // The completion of the document in the header's buffer, its lines
    // stored under its number, as one unit of work; true when it is stored.
    // `own`: the lines its form stored.
    bool (*complete)(data::ThreadTableSet& tables, const LineTracker* own) = nullptr;

    data::TableId Header() const { return folio.header; }
    data::TableId Lines() const { return folio.lines.lines; }
    const LineRule& LineRules() const { return folio.lines; }
    // Whether new documents take their number from a folio counter.
    bool Numbered() const { return folio.counterField != nullptr; }
};

}  // namespace tv::movements
