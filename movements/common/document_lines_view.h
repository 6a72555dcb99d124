#pragma once
// What a document's list and its form show of the document's lines alike:
// the lines of the document in the thread's header buffer with what they
// are joined to, and their amount.
#include <string>
#include <vector>

#include "app/browse/browse_list.h"
#include "app/printout/document_printout.h"
#include "movements/common/document_kind.h"

namespace tv::movements {

// A table joined to a document's lines or headers, by one field, in a list
// or a printout.
struct DocumentJoin {
    data::TableId table{};
    const char* key = nullptr;    // "UNI:KeyCodigo"
    const char* field = nullptr;  // "UNI:Codigo"
    const char* from = nullptr;   // the field it matches: "ART:UM"

    operator app::BrowseJoin() const { return {table, key, {{field, from}}}; }    // NOLINT: either kind of join
    operator app::PrintoutJoin() const { return {table, key, {{field, from}}}; }  // NOLINT
};
// The line's article.
DocumentJoin ArticleJoin(const DocumentKind& k);
// The article's unit (after the article).
DocumentJoin UnitJoin();
// The line's header, by the number the line carries.
DocumentJoin HeaderJoin(const DocumentKind& k);
// The header's supplier.
DocumentJoin SupplierJoin(const DocumentKind& k);

// The order of the lines' link key (DEN:KeyEntrada), limited to the lines
// of the document in the buffer of the kind's header.
app::BrowseOrderSetup DocumentLinesOrder(const DocumentKind& k);

// What a list shows: its format, its columns (one per format column) and
// the find window's column list.
struct ListColumns {
    std::string format;
    std::vector<app::BrowseColumn> columns;
    std::string find;
};
// The lines of the document in the header's buffer, in control `control`:
// the kind's lines joined to their article and (`withUnit`) its unit, in
// DocumentLinesOrder; the caller gives the buttons.
app::BrowseListSetup DocumentLinesList(const DocumentKind& k, int control, ListColumns c, bool withUnit = true);

// The line's amount (quantity x cost, 2 places), computed for each row under `name`.
app::BrowseColumn LineAmountColumn(const char* name, data::TableId lines, const char* quantity, const char* cost);
app::BrowseColumn LineAmountColumn(const char* name, const DocumentKind& k);

}  // namespace tv::movements
