/*
 * Turns article and supplier records into typed export rows and writes them, cell by cell, into a
 * new workbook through the spreadsheet automation component. ReadArticleRows and ReadSupplierRows
 * open a view joined to the catalogue tables and scan it through readAll, handing each row to a
 * RowSink. writeWorkbook supplies the sink that places rows from kFirstDataRow down with writeRow,
 * after the company, the title and the headers. The row count and the repaired texts accumulate in
 * one ExportSummary, which RunExport copies to the caller and RepairedTextsNotice turns into the
 * user's message. RunExport must attach and add a workbook before anything is written, and once a
 * workbook was added it closes it whatever the outcome.
 */
#include "export/exports/export_rows.h"

#include <cmath>
#include <optional>

#include "data/table_set_view.h"
#include "export/automation/address.h"
#include "export/automation/file_text.h"
#include "platform/storage/storage.h"
#include "platform/threads/logical_thread.h"
#include "platform/types/text.h"
#include "platform/view/view_cursor.h"

namespace tv::exports {

using automation::SpreadsheetAutomation;
using data::TableId;

// Only trailing blanks are dropped. A text of blanks alone, or an empty one, stays Empty so that
// no cell is written. ReadableText sets repaired when the stored bytes were not UTF-8, and
// writeRow later counts that.
ExportValue ExportValue::Text(std::string_view t) {
    ExportValue v;
    const std::string_view kept = rtrim(t);
    if (kept.empty()) return v;
    v.kind = Kind::Text;
    v.text = automation::ReadableText(kept, false, &v.repaired);
    return v;
}

ExportValue ExportValue::Number(double d) {
    ExportValue v;
    v.kind = Kind::Number;
    v.number = d;
    return v;
}

// Both layouts are built on the first call and returned by reference. Any kind other than Articles
// gets the supplier layout. Header positions match, from A, the columns the two readers fill.
const ExportLayout& LayoutOf(ExportKind kind) {
    static const ExportLayout articles{
        "Catálogo de artículos",
        {"No art.", "Descripción", "UM", "Marca", "Categoría", "Cod Barras", "Modelo", "Tamaño", "Capacidad"}};
    // C4 is the empty text and F4 is never written: with an empty text
    // writing no cell, both stay empty.
    static const ExportLayout suppliers{"Catálogo de proveedores",
                                        {"Código", "Nombre", "", "Nombre comercial", "Dirección", "", "Ciudad",
                                         "Estado", "País", "CP", "RFC", "Email"}};
    return kind == ExportKind::Articles ? articles : suppliers;
}

std::string FilterNumber(double d) { return automation::NumberText(d); }

// Any choice other than 2 or 3 gives the empty filter, so an unexpected value exports every
// supplier rather than failing.
std::string SupplierFilter(const SupplierChoice& c) {
    switch (c.suppliers) {
    case 2: return "pvd:ID >= " + FilterNumber(c.first) + " and pvd:ID <= " + FilterNumber(c.last);
    case 3: return "pvd:ID = " + FilterNumber(c.id);
    default: return {};
    }
}

namespace {

// The fields of a table's buffer, looked up once.
struct Fields {
    const Record& record;
    std::vector<int> index;
    // Indices are resolved by name once, here. The record is held by reference, so text and number
    // read whatever the buffer holds at the moment they are called, which is why the readers call
    // them inside the row callback.
    Fields(const Record& r, data::TableId t, std::initializer_list<const char*> names) : record(r) {
        for (const char* n : names) index.push_back(data::decl(t).fieldIndex(n));
    }
    ExportValue text(size_t i) const { return ExportValue::Text(record.get(index[i]).asText()); }
    double number(size_t i) const { return record.get(index[i]).asNumber().toDouble(); }
};

Status viewFailure(const std::string& what, const expr::ExprError& e) {
    return Status::Fail("El filtro de " + what + " no es válido: " + e.message);
}

// Reads every record of the view, in order, handing each to `row`.
Status readAll(view::ViewCursor& v, const std::string& what, const std::function<bool()>& row) {
    v.setSequential(true);
    // kRecordNotAvailable marks the end of the view and is not an error; any other failing status
    // ends the read with the storage text. A false from row stops early but still returns Ok, so a
    // caller that stops the read must keep its own reason.
    for (;;) {
        const storage::Status st = v.next();
        if (st.code == storage::kRecordNotAvailable) break;
        if (!st) return Status::Fail("No se pudieron leer los " + what + ": " + st.text);
        if (!row()) break;
        // Yields the logical thread between records so that a long export does not hold it.
        threads::maybeYield();
    }
    v.setSequential(false);
    return Status::Ok();
}

}  // namespace

Status ReadArticleRows(data::ThreadTableSet& set, std::string_view filter, double order, const RowSink& onRow) {
    // Only the whole part of order counts: 2.9 becomes 2, brand order. An order outside 1 to 3,
    // such as 0 or 4, returns Ok without reading, and the workbook keeps its headers only.
    const int orden = static_cast<int>(std::trunc(order));
    if (orden < 1 || orden > 3) return Status::Ok();
    view::ViewCursor v(set.connection());
    data::TableSetView tv(v, set);
    if (!tv.setPrimary(TableId::Articulo)) return Status::Fail("No se pudo abrir la tabla de artículos.");
    // Each catalogue is joined to the article by its code; a negative result from any join fails
    // the read before any row is given.
    if (tv.join(TableId::Unidades, "UNI:KeyCodigo", {{"UNI:Codigo", "ART:UM"}}) < 0 ||
        tv.join(TableId::Marcas, "MAR:KeyCodigo", {{"MAR:Codigo", "ART:Marca"}}) < 0 ||
        tv.join(TableId::CatArticulos, "CAR:KeyId", {{"CAR:Codigo", "ART:categoria"}}) < 0)
        return Status::Fail("No se pudieron abrir las unidades, las marcas o las categorías.");
    // Indexed by orden - 1. Each order ends in ART:NoArt, so the articles of one brand or category
    // come by number.
    static const char* const orders[] = {"ART:NoArt", "ART:marca,ART:NoArt", "ART:categoria,ART:NoArt"};
    expr::ExprError error;
    if (!tv.setOrder("", orders[orden - 1], &error)) return viewFailure("los artículos", error);
    if (!v.setFilter(filter, &error)) return viewFailure("los artículos", error);
    set.Articulo().clear();

    // Positions 6 and 7, the brand and category codes, serve only the grouping and are never
    // written as cells.
    const Fields art(set.Articulo(), TableId::Articulo,
                     {"ART:NoArt", "ART:Descripcion", "ART:CodigoBarras", "ART:Modelo", "ART:Tamano", "ART:CAPACIDAD",
                      "ART:Marca", "ART:categoria"});
    const Fields uni(set.Unidades(), TableId::Unidades, {"UNI:UM"});
    const Fields mar(set.Marcas(), TableId::Marcas, {"MAR:Marca"});
    const Fields car(set.CatArticulos(), TableId::CatArticulos, {"CAR:Descripcion"});
    double group = 0;  // the cleared record's brand or category
    ExportRow row;
    return readAll(v, "artículos", [&] {
        // In orders 2 and 3 the brand (6) or category (7) code is compared with the previous
        // record's, and a change puts an empty row first. With brand codes 0, 0, 4, 4, 9: no blank
        // row before the 0s, one before the first 4 and one before the 9. A sink that refuses the
        // blank row stops the read before the article's own row.
        if (orden != 1) {
            const double code = art.number(orden == 2 ? 6 : 7);
            if (code != group) {
                group = code;
                if (!onRow({})) return false;
            }
        }
        row = {ExportValue::Number(art.number(0)),
               art.text(1),
               uni.text(0),
               mar.text(0),
               car.text(0),
               art.text(2),
               art.text(3),
               art.text(4),
               art.text(5)};
        return onRow(row);
    });
}

Status ReadSupplierRows(data::ThreadTableSet& set, std::string_view filter, const RowSink& onRow) {
    view::ViewCursor v(set.connection());
    data::TableSetView tv(v, set);
    if (!tv.setPrimary(TableId::Proveedores)) return Status::Fail("No se pudo abrir la tabla de proveedores.");
    // City, state and country are joined by name, not by code.
    if (tv.join(TableId::Ciudades, "CIU:KeyNombre", {{"CIU:Nombre", "PVD:CIUDAD"}}) < 0 ||
        tv.join(TableId::Estados, "EST:KeyNombre", {{"EST:Nombre", "PVD:ESTADO"}}) < 0 ||
        tv.join(TableId::Paises, "PAI:KeyNombre", {{"PAI:Nombre", "PVD:PAIS"}}) < 0)
        return Status::Fail("No se pudieron abrir las ciudades, los estados o los países.");
    expr::ExprError error;
    if (!tv.setOrder("", {}, &error)) return viewFailure("los proveedores", error);
    if (!v.setFilter(filter, &error)) return viewFailure("los proveedores", error);

    const Fields pvd(set.Proveedores(), TableId::Proveedores,
                     {"PVD:Codigo", "PVD:Nombre", "PVD:Nombre2", "PVD:NombreComercial", "PVD:DIRECCION",
                      "PVD:DIRECCION2", "PVD:CP", "PVD:RFC", "PVD:EMAIL"});
    const Fields ciu(set.Ciudades(), TableId::Ciudades, {"CIU:Nombre"});
    const Fields est(set.Estados(), TableId::Estados, {"EST:Nombre"});
    const Fields pai(set.Paises(), TableId::Paises, {"PAI:Nombre"});
    ExportRow row;
    return readAll(v, "proveedores", [&] {
        row = {pvd.text(0), pvd.text(1), pvd.text(2), pvd.text(3), pvd.text(4), pvd.text(5),
               ciu.text(0), est.text(0), pai.text(0), pvd.text(6), pvd.text(7), pvd.text(8)};
        return onRow(row);
    });
}

namespace {

// Writes one cell the way the exports do: select it, then set its value.
Status writeCell(SpreadsheetAutomation& xl, int32_t row, int32_t column, const ExportValue& v) {
    // An Empty value neither selects nor writes, so the cell stays blank and the active cell is
    // left where it was.
    if (v.kind == ExportValue::Kind::Empty) return Status::Ok();
    if (Status st = xl.SelectRange(automation::CellAddress(row, column)); !st) return st;
    return v.kind == ExportValue::Kind::Number ? xl.SetActiveCellNumber(v.number) : xl.SetActiveCellText(v.text);
}

// Columns count from 1, so cells[0] lands in A. The count is checked before it is raised, so only
// the first repaired cell's address is kept: with repairs in B7 and D9, firstRepaired stays "B7"
// and repairedTexts ends at 2.
Status writeRow(SpreadsheetAutomation& xl, int32_t row, const ExportRow& cells, ExportSummary& summary) {
    for (size_t c = 0; c < cells.size(); ++c) {
        const auto column = static_cast<int32_t>(c + 1);
        if (Status st = writeCell(xl, row, column, cells[c]); !st) return st;
        if (!cells[c].repaired) continue;
        if (summary.repairedTexts++ == 0) summary.firstRepaired = automation::CellAddress(row, column);
    }
    return Status::Ok();
}

// Characters the article numbers' column needs for the largest number
// ART:NoArt holds, and a blank.
int32_t articleNumberWidth() {
    // The width is the length of the field's largest value as text, plus one blank: for
    // 99999999999, 11 characters, the width is 12.
    const data::TableDecl& a = data::decl(TableId::Articulo);
    return static_cast<int32_t>(largestHeld(a.layout->field(a.fieldIndex("ART:NoArt"))).toText().size()) + 1;
}

Status writeWorkbook(SpreadsheetAutomation& xl, data::ThreadTableSet& set, const ExportRequest& request,
                     ExportSummary& summary) {
    const ExportLayout& layout = LayoutOf(request.kind);
    // A number wider than its column shows in scientific notation
    // (1E+11): the article numbers' column holds the largest whole.
    if (request.kind == ExportKind::Articles)
        if (Status st = xl.SetColumnWidth(1, articleNumberWidth()); !st) return st;
    // An empty company writes nothing, and A1 stays blank.
    if (Status st = writeCell(xl, 1, 1, ExportValue::Text(request.company)); !st) return st;
    if (Status st = writeCell(xl, kTitleRow, 1, ExportValue::Text(layout.title)); !st) return st;
    ExportRow headers;
    for (const std::string& h : layout.headers) headers.push_back(ExportValue::Text(h));
    if (Status st = writeRow(xl, kHeaderRow, headers, summary); !st) return st;

    int32_t next = kFirstDataRow;
    Status written;
    // The sink stops the reader on a failed write, or when the next row would pass the sheet's
    // last row. written keeps the reason because the reader itself returns Ok when its sink stops
    // it.
    const RowSink sink = [&](const ExportRow& r) {
        if (next > automation::kMaxRows) {
            written = Status::Fail("Los datos no caben en una hoja (1,048,576 filas).");
            return false;
        }
        written = writeRow(xl, next++, r, summary);
        ++summary.rows;
        return written.ok();
    };
    const Status read = request.kind == ExportKind::Articles ? ReadArticleRows(set, request.filter, request.order, sink)
                                                             : ReadSupplierRows(set, request.filter, sink);
    // A write failure takes precedence; otherwise the reader's own status is returned, which may
    // be a bad filter or a storage error.
    return !written ? written : read;
}

}  // namespace

Status RunExport(SpreadsheetAutomation& xl, automation::AutomationContainer& container, data::ThreadTableSet& set,
                 const ExportRequest& request, ExportSummary* summary) {
    // summary is zeroed at once, so a failure in Attach or AddWorkbook leaves the caller no counts
    // from an earlier export. It is filled again after closing with what was written, even on
    // failure.
    ExportSummary done;
    if (summary != nullptr) *summary = done;
    if (Status st = xl.Attach(&container, 1, 1, 1); !st) return st;
    if (Status st = xl.AddWorkbook(); !st) return st;
    Status st = writeWorkbook(xl, set, request, done);
    // Saving is tried only when every row was written.
    if (st) st = xl.SaveWorkbookAs(request.path);
    // The workbook was saved, or it is of no use: it goes either way, so a
    // window that exports many times does not keep every workbook in memory.
    Status closed = xl.CloseActiveWindow(0);
    if (summary != nullptr) *summary = done;
    // A write or save failure is reported over the close's status; a close failure is returned
    // only when the rest succeeded.
    return st ? closed : st;
}

// With repairedTexts 3 and first B7 the text starts "3 celdas (la primera, B7) tienen"; with one
// cell it starts "La celda B7 tiene".
std::string RepairedTextsNotice(const ExportSummary& summary) {
    if (summary.repairedTexts == 0) return {};
    const std::string cells =
        summary.repairedTexts == 1
            ? "La celda " + summary.firstRepaired + " tiene"
            : std::to_string(summary.repairedTexts) + " celdas (la primera, " + summary.firstRepaired + ") tienen";
    return cells + " un texto guardado con caracteres que no se pueden leer; en el libro aparecen como \"" +
           std::string(automation::kReplacementCharacter) + "\". Corrija ese dato en el catálogo.";
}

}  // namespace tv::exports
