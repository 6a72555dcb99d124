// Charts: made from the selected cells, placed on a sheet of their own or
// in a worksheet, with titles, axes, legend, labels, a data table and the
// formats of the chart and plot areas.
#include <cctype>

#include "export/automation/spreadsheet_server_p.h"
#include "export/automation/xlsx_file.h"

namespace tv::automation {

namespace {

// Builds a Ref to a chart or to one of its parts; the meaning of part depends on kind: the axis (0
// categories, 1 values), the area (0 chart area, 1 plot area), or the zero-based series index.
Ref chartRef(Workbook& book, Chart& c, Ref::Kind kind = Ref::Kind::Chart, int part = 0) {
    Ref r;
    r.kind = kind;
    r.book = &book;
    r.chart = &c;
    r.part = part;
    return r;
}

// Gives the series name held in a header cell: a number cell is turned into its text with
// NumberText, and any other cell gives its stored text.
std::string cellName(const Worksheet& w, int32_t row, int32_t column) {
    const CellValue v = w.value(row, column);
    if (v.kind == CellValue::Kind::Number) return NumberText(v.number);
    return v.text;
}

bool textCell(const Worksheet& w, int32_t row, int32_t column) {
    return w.value(row, column).kind == CellValue::Kind::Text;
}

// Series from a block of cells: along its longer side, the first row (or
// column) naming them when it holds text, the first column (or row) giving
// the categories when it holds text.
Result<std::vector<ChartSeries>> seriesFrom(const Sheet& s, const CellRect& r) {
    const Worksheet& w = s.cells;
    // A block with at least as many rows as columns is read by columns, so a square block counts
    // as columns. Example: 10 rows by 3 columns gives 3 lines (candidate series) of 10 cells each.
    const bool byColumns = r.rows() >= r.columns();
    const int32_t lines = byColumns ? r.columns() : r.rows();
    const int32_t length = byColumns ? r.rows() : r.columns();
    // Maps a position to a cell: line picks the series line across the block, and i is the offset
    // along it.
    auto at = [&](int32_t line, int32_t i, int32_t& row, int32_t& column) {
        row = byColumns ? r.top + i : r.top + line;
        column = byColumns ? r.left + line : r.left + i;
    };
    bool names = false, categories = false;
    // Names are looked for only when each line has more than one cell, so a line is never all
    // header. The loop stops at the first line whose first cell holds text, so one text header is
    // enough to treat the whole first row (or column) as names.
    if (length > 1)
        for (int32_t line = 0; line < lines && !names; ++line) {
            int32_t row, column;
            at(line, 0, row, column);
            names = textCell(w, row, column);
        }
    // Categories are looked for only when there is more than one line. The scan covers the first
    // line, starting past its name cell when names were found, and stops at the first text cell.
    if (lines > 1)
        for (int32_t i = names ? 1 : 0; i < length && !categories; ++i) {
            int32_t row, column;
            at(0, i, row, column);
            categories = textCell(w, row, column);
        }
    // Worked case: a 4 by 3 block with A1 empty, B1 "Ventas", C1 "Coste" and months in A2:A4 is
    // read by columns. B1 makes names true and A2 makes categories true, so it gives two series,
    // B2:B4 and C2:C4, named from row 1 and sharing the categories A2:A4.
    const int32_t first = names ? 1 : 0;
    std::vector<ChartSeries> out;
    // When categories were found, the first line holds them and yields no series of its own.
    for (int32_t line = categories ? 1 : 0; line < lines; ++line) {
        ChartSeries se;
        int32_t r0, c0, r1, c1;
        at(line, first, r0, c0);
        at(line, length - 1, r1, c1);
        if (r0 > r1 || c0 > c1) continue;
        se.values = {s.name, {r0, c0, r1, c1}};
        if (names) {
            int32_t hr, hc;
            at(line, 0, hr, hc);
            se.name = cellName(w, hr, hc);
        }
        if (categories) {
            int32_t k0r, k0c, k1r, k1c;
            at(0, first, k0r, k0c);
            at(0, length - 1, k1r, k1c);
            // Every series gets the same category range: the first line, from past the name cell
            // to the end.
            se.categories = RangeAddress{s.name, {k0r, k0c, k1r, k1c}};
        }
        out.push_back(std::move(se));
    }
    // A block that yields no series is refused, so AddChart never creates a chart without data.
    if (out.empty()) return {{}, Status::Fail("La selección no tiene datos que mostrar en un gráfico.")};
    return {std::move(out), Status::Ok()};
}

// Where a chart lives: its chart sheet, or the worksheet holding it.
Sheet* homeOf(Workbook& book, const Chart* c, bool& own) {
    // Searches chart sheets and the charts embedded in worksheets. own is set to true for a chart
    // sheet and false for an embedded chart; when nothing matches it returns nullptr and leaves
    // own untouched.
    for (auto& s : book.sheets) {
        if (s->chart.get() == c) {
            own = true;
            return s.get();
        }
        for (auto& e : s->cells.charts)
            if (e.get() == c) {
                own = false;
                return s.get();
            }
    }
    return nullptr;
}

// Handles Chart.Location(where, name): where 1 moves the chart to a chart sheet of its own, and
// where 2 embeds it in the named worksheet. All checks run before the chart is detached, so a
// refused move leaves it where it was.
Status location(Workbook& book, Chart& chart, const PathMember& m) {
    Result<double> where = NumberArg(m, 0);
    if (!where.ok()) return where.status;
    const std::string name = HasArg(m, 1) ? m.arguments[1].text : std::string();
    bool own = false;
    Sheet* home = homeOf(book, &chart, own);
    if (home == nullptr) return Status::Fail("El gráfico ya no está en el libro.");
    std::unique_ptr<Chart> taken;
    // Detaches the chart from its current home. When the chart had its own sheet, that sheet is
    // erased, and book.active is pulled back so it stays within the shorter sheet list.
    auto take = [&] {
        if (own) {
            taken = std::move(home->chart);
            book.sheets.erase(book.sheets.begin() + book.indexOf(home));
        } else {
            auto& list = home->cells.charts;
            for (auto it = list.begin(); it != list.end(); ++it)
                if (it->get() == &chart) {
                    taken = std::move(*it);
                    list.erase(it);
                    break;
                }
        }
        book.active = std::min(book.active, static_cast<int>(book.sheets.size()) - 1);
    };
    if (where.value == 1) {  // a chart sheet of its own
        // Without a name, a chart that already has its own sheet keeps that sheet's name, and an
        // embedded chart gets a free name built on "Gráfico".
        const std::string sheetName = name.empty() ? (own ? home->name : book.freeName("Gráfico")) : name;
        // When the chart sheet is only being renamed, home is passed along with the name check.
        if (Status st = book.checkSheetName(sheetName, own ? home : nullptr); !st) return st;
        // A chart that already has its own sheet is renamed and activated in place, without being
        // moved.
        if (own) {
            home->name = sheetName;
            ActivateSheet(book, *home);
            return Status::Ok();
        }
        take();
        auto s = std::make_unique<Sheet>(Sheet::Kind::ChartSheet, sheetName);
        s->chart = std::move(taken);
        Sheet* raw = s.get();
        // The new chart sheet goes in at the active index as left by take, so it lands before the
        // sheet that is active at that point.
        book.sheets.insert(book.sheets.begin() + book.active, std::move(s));
        ActivateSheet(book, *raw);
        return Status::Ok();
    }
    if (where.value == 2) {  // in a worksheet
        Sheet* target = book.sheet(name);
        if (target == nullptr) return Status::Fail("No hay una hoja llamada \"" + name + "\".");
        if (target->kind != Sheet::Kind::Worksheet)
            return Status::Fail("La hoja \"" + name + "\" es un gráfico; un gráfico se coloca en una hoja de cálculo.");
        // A chart already embedded in the target worksheet stays as it is.
        if (!own && target == home) return Status::Ok();
        take();
        // The chart is anchored two columns to the right of the target's used range, on its top
        // row, with the column capped at kMaxColumns. Example: used range B3:D10 gives row 3,
        // column 6. A sheet with nothing used gives row 1, column 1.
        const std::optional<CellRect> used = target->cells.usedRange();
        taken->anchorRow = used ? used->top : 1;
        taken->anchorColumn = used ? std::min(used->right + 2, kMaxColumns) : 1;
        Chart* c = taken.get();
        target->cells.charts.push_back(std::move(taken));
        ActivateSheet(book, *target);
        // Making the moved chart the active chart lets later Selection paths reach it in its new
        // sheet.
        book.activeChart = c;
        return Status::Ok();
    }
    return Status::Fail("El lugar " + NumberText(where.value) +
                        " no existe: 1 en una hoja propia, 2 en una hoja de cálculo.");
}

// Checks a chart-format colour index. It accepts the automatic and none constants, and any index
// that PaletteColor maps to a colour. It returns the index itself, not a colour value.
Result<int32_t> colourIndex(const Variant& v) {
    Result<int32_t> n = WholeOf(v);
    if (!n.ok()) return n;
    if (n.value != xl::kAutomatic && n.value != xl::kNone && PaletteColor(n.value) < 0)
        return {0, Status::Fail("El índice de color " + std::to_string(n.value) + " no existe (1 a 56).")};
    return n;
}

// Part 0 is the chart area; any other part is the plot area.
ChartAreaFormat& areaOf(Chart& c, int part) { return part == 0 ? c.chartArea : c.plotArea; }

}  // namespace

// Creates a chart sheet from the active worksheet's selection and replies with the new sheet's
// name. The chart sheet is inserted before the active sheet and then activated.
TextResult AddChart(AppState&, Workbook& book) {
    Sheet& s = book.activeSheet();
    if (s.kind != Sheet::Kind::Worksheet) return ReplyFail("Seleccione en una hoja de cálculo los datos del gráfico.");
    CellRect r = s.selection;
    // A single selected cell stands for the block of data around it.
    if (r.single()) {
        Result<CellRect> region = CurrentRegion(s.cells, r.top, r.left);
        if (!region.ok()) return ReplyFail("Seleccione los datos del gráfico: " + region.status.message());
        r = region.value;
    } else {
        // Clipping to the used area keeps a whole-column selection from becoming a million-row
        // block. The max keeps the bottom from falling above the top, and the right edge from
        // falling left of the left edge.
        r.bottom = std::min(r.bottom, std::max(s.cells.lastRow(), r.top));
        r.right = std::min(r.right, std::max(s.cells.lastColumn(), r.left));
    }
    Result<std::vector<ChartSeries>> series = seriesFrom(s, r);
    if (!series.ok()) return ReplyFail(series.status.message());
    auto sheet = std::make_unique<Sheet>(Sheet::Kind::ChartSheet, book.freeName("Gráfico"));
    sheet->chart = std::make_unique<Chart>();
    sheet->chart->series = std::move(series.value);
    Sheet* raw = sheet.get();
    book.sheets.insert(book.sheets.begin() + book.active, std::move(sheet));
    ActivateSheet(book, *raw);
    return Reply(raw->name);
}

// Gives what Selection refers to. A selected chart part of the active chart comes first; chart
// parts other than the chart and plot areas fall to the legend. Without one, Selection is the
// active worksheet's selected cells.
RefResult SelectionOf(Workbook& book) {
    if (book.chartPart != Workbook::ChartPart::None && book.activeChart != nullptr) {
        Chart& c = *book.activeChart;
        switch (book.chartPart) {
        case Workbook::ChartPart::ChartArea: return Reached(chartRef(book, c, Ref::Kind::Area, 0));
        case Workbook::ChartPart::PlotArea: return Reached(chartRef(book, c, Ref::Kind::Area, 1));
        default: return Reached(chartRef(book, c, Ref::Kind::Legend));
        }
    }
    Sheet& s = book.activeSheet();
    if (s.kind != Sheet::Kind::Worksheet) return Refused("No hay celdas seleccionadas: la hoja activa es un gráfico.");
    Ref r;
    r.kind = Ref::Kind::Range;
    r.book = &book;
    r.sheet = &s;
    r.rect = s.selection;
    // A selection of whole columns is checked first, so a selection that is both whole rows and
    // whole columns reads as columns.
    r.view = s.selection.wholeColumns() ? Ref::View::Columns
             : s.selection.wholeRows()  ? Ref::View::Rows
                                        : Ref::View::Cells;
    return Reached(r);
}

// Steps one member down a chart path. Parts that the chart has switched off, such as its title or
// legend, are refused instead of being reached.
RefResult StepChart(AppState&, const Ref& at, const PathMember& m) {
    Workbook& book = *at.book;
    Chart& c = *at.chart;
    switch (at.kind) {
    case Ref::Kind::Chart:
        if (Is(m, "ChartTitle")) {
            if (!c.hasTitle) return Refused("El gráfico no tiene título: póngale uno primero (HasTitle).");
            return Reached(chartRef(book, c, Ref::Kind::ChartTitle));
        }
        if (Is(m, "Axes")) {
            Result<double> type = NumberArg(m, 0);
            if (!type.ok()) return Refused(type.status.message());
            if (!ChartHasAxes(c.type)) return Refused("Un gráfico circular no tiene ejes.");
            // Axis type 1 (categories) becomes part 0, and type 2 (values) becomes part 1.
            const auto t = static_cast<int>(type.value);
            if (t == 3) return Refused("El gráfico no tiene eje de series: solo los gráficos en 3D lo tienen.");
            if (t != 1 && t != 2)
                return Refused("El eje " + NumberText(type.value) + " no existe: 1 categorías, 2 valores.");
            // A second argument, when given, must be 1, the primary axis group.
            if (HasArg(m, 1) && NumberArg(m, 1).value != 1)
                return Refused(
                    "El eje secundario no está disponible en los gráficos del archivo .xlsx que se escribe.");
            return Reached(chartRef(book, c, Ref::Kind::Axis, t - 1));
        }
        if (Is(m, "Legend")) {
            if (!c.hasLegend) return Refused("El gráfico no tiene leyenda (HasLegend).");
            return Reached(chartRef(book, c, Ref::Kind::Legend));
        }
        if (Is(m, "ChartArea")) return Reached(chartRef(book, c, Ref::Kind::Area, 0));
        if (Is(m, "PlotArea")) return Reached(chartRef(book, c, Ref::Kind::Area, 1));
        if (Is(m, "DataTable")) return Reached(chartRef(book, c, Ref::Kind::DataTable));
        if (Is(m, "SeriesCollection")) {
            // Without an index, the step reaches the whole collection, which answers Count. With
            // an index, the 1-based number becomes the zero-based part: SeriesCollection(2) gives
            // part 1.
            if (m.arguments.empty()) return Reached(chartRef(book, c, Ref::Kind::SeriesCollection));
            Result<double> i = NumberArg(m, 0);
            if (!i.ok()) return Refused(i.status.message());
            if (i.value < 1 || i.value > static_cast<double>(c.series.size()))
                return Refused("El gráfico no tiene la serie " + NumberText(i.value) + ".");
            return Reached(chartRef(book, c, Ref::Kind::Series, static_cast<int>(i.value) - 1));
        }
        break;
    case Ref::Kind::ChartTitle:
        if (Is(m, "Characters")) return Reached(chartRef(book, c, Ref::Kind::Characters));
        break;
    case Ref::Kind::Axis:
        if (Is(m, "AxisTitle")) {
            if (!c.axes[static_cast<size_t>(at.part)].hasTitle)
                return Refused("El eje no tiene título: póngale uno primero (HasTitle).");
            return Reached(chartRef(book, c, Ref::Kind::AxisTitle, at.part));
        }
        break;
    case Ref::Kind::AxisTitle:
        if (Is(m, "Characters")) {
            // Characters of an axis title keeps the axis index and sets ofAxis, so Text reads and
            // writes that axis's title instead of the chart title.
            Ref r = chartRef(book, c, Ref::Kind::Characters, at.part);
            r.ofAxis = true;
            return Reached(r);
        }
        break;
    case Ref::Kind::Area:
        if (Is(m, "Border")) return Reached(chartRef(book, c, Ref::Kind::AreaBorder, at.part));
        if (Is(m, "Interior")) return Reached(chartRef(book, c, Ref::Kind::AreaInterior, at.part));
        break;
    default: break;
    }
    return Refused(UnknownMember(m.name, "el gráfico"));
}

// Answers reads on a chart Ref. Actions such as Location, Select and ApplyDataLabels also come
// through here, reply "1" when they succeed, and change the workbook.
TextResult ReadChartMember(AppState&, const Ref& at, const PathMember& m) {
    Workbook& book = *at.book;
    Chart& c = *at.chart;
    switch (at.kind) {
    case Ref::Kind::Chart:
        if (Is(m, "ChartType")) return ReplyNumber(c.type);
        if (Is(m, "HasTitle")) return ReplyFlag(c.hasTitle);
        if (Is(m, "HasLegend")) return ReplyFlag(c.hasLegend);
        if (Is(m, "HasDataTable")) return ReplyFlag(c.hasDataTable);
        if (Is(m, "Location")) return ReplyFrom(location(book, c, m));
        // Selecting the chart itself clears any part selection, so SelectionOf falls back to the
        // active sheet's cells.
        if (Is(m, "Select") || Is(m, "Activate")) {
            book.activeChart = &c;
            book.chartPart = Workbook::ChartPart::None;
            return Reply("1");
        }
        if (Is(m, "ApplyDataLabels")) {
            Result<double> kind = NumberArg(m, 0);
            if (!kind.ok()) return ReplyFail(kind.status.message());
            const auto k = static_cast<int32_t>(kind.value);
            // The none constant turns data labels off; label kinds 2 to 6 are stored as given, and
            // every other kind is refused.
            if (k == xl::kNone)
                c.dataLabels = 0;
            else if (k >= 2 && k <= 6)
                c.dataLabels = k;
            else
                return ReplyFail("El tipo de etiqueta de datos " + std::to_string(k) + " no existe.");
            return Reply("1");
        }
        break;
    case Ref::Kind::ChartTitle:
    case Ref::Kind::Characters:
        if (Is(m, "Text")) return Reply(at.ofAxis ? c.axes[static_cast<size_t>(at.part)].title : c.title);
        break;
    case Ref::Kind::Axis: {
        const ChartAxis& a = c.axes[static_cast<size_t>(at.part)];
        if (Is(m, "HasTitle")) return ReplyFlag(a.hasTitle);
        if (Is(m, "HasMajorGridlines")) return ReplyFlag(a.majorGridlines);
        if (Is(m, "HasMinorGridlines")) return ReplyFlag(a.minorGridlines);
        break;
    }
    case Ref::Kind::AxisTitle:
        if (Is(m, "Text")) return Reply(c.axes[static_cast<size_t>(at.part)].title);
        break;
    case Ref::Kind::Legend:
        if (Is(m, "Select")) {
            book.activeChart = &c;
            book.chartPart = Workbook::ChartPart::Legend;
            return Reply("1");
        }
        if (Is(m, "Position")) return ReplyNumber(c.legendPosition);
        break;
    case Ref::Kind::Area:
        if (Is(m, "Select")) {
            book.activeChart = &c;
            book.chartPart = at.part == 0 ? Workbook::ChartPart::ChartArea : Workbook::ChartPart::PlotArea;
            return Reply("1");
        }
        break;
    case Ref::Kind::AreaBorder: {
        const ChartAreaFormat& f = areaOf(c, at.part);
        if (Is(m, "ColorIndex")) return ReplyNumber(f.borderColorIndex);
        if (Is(m, "Weight")) return ReplyNumber(f.borderWeight);
        if (Is(m, "LineStyle")) return ReplyNumber(f.borderLineStyle);
        break;
    }
    case Ref::Kind::AreaInterior: {
        const ChartAreaFormat& f = areaOf(c, at.part);
        if (Is(m, "ColorIndex")) return ReplyNumber(f.interiorColorIndex);
        if (Is(m, "PatternColorIndex")) return ReplyNumber(f.patternColorIndex);
        if (Is(m, "Pattern")) return ReplyNumber(f.pattern);
        break;
    }
    case Ref::Kind::SeriesCollection:
        if (Is(m, "Count")) return ReplyNumber(static_cast<double>(c.series.size()));
        break;
    case Ref::Kind::Series: {
        const ChartSeries& se = c.series[static_cast<size_t>(at.part)];
        if (Is(m, "AxisGroup")) return ReplyNumber(se.axisGroup);
        // An unnamed series reports "Serie" with its 1-based number, so part 0 reads "Serie1".
        if (Is(m, "Name")) return Reply(se.name.empty() ? "Serie" + std::to_string(at.part + 1) : se.name);
        break;
    }
    case Ref::Kind::DataTable:
        if (Is(m, "ShowLegendKey")) return ReplyFlag(c.dataTableLegendKey);
        break;
    default: break;
    }
    return ReplyFail(UnknownMember(m.name, "el gráfico"));
}

// Answers writes on a chart Ref. Each member checks its value before storing it, so a refused
// write leaves the chart unchanged.
Status WriteChartMember(AppState&, const Ref& at, const PathMember& m, const Variant& v) {
    Chart& c = *at.chart;
    // The target is written only when the value converts to a flag; otherwise the conversion error
    // is returned.
    auto flag = [&](bool& target) {
        Result<bool> f = FlagOf(v);
        if (f.ok()) target = f.value;
        return f.status;
    };
    // Text over 255 bytes is refused. A number is stored as its NumberText form.
    auto text = [&](std::string& target) {
        if (v.kind == Variant::Kind::Text && v.text.size() > 255)
            return Status::Fail("El título admite a lo más 255 caracteres.");
        target = v.kind == Variant::Kind::Text ? v.text : NumberText(v.number);
        return Status::Ok();
    };
    switch (at.kind) {
    case Ref::Kind::Chart:
        if (Is(m, "ChartType")) {
            Result<int32_t> t = WholeOf(v);
            if (!t.ok()) return t.status;
            if (!ChartTypeKnown(t.value))
                return Status::Fail("El tipo de gráfico " + std::to_string(t.value) + " no está disponible.");
            c.type = t.value;
            return Status::Ok();
        }
        if (Is(m, "HasTitle")) return flag(c.hasTitle);
        if (Is(m, "HasLegend")) return flag(c.hasLegend);
        if (Is(m, "HasDataTable")) return flag(c.hasDataTable);
        break;
    case Ref::Kind::ChartTitle:
    case Ref::Kind::Characters:
        if (Is(m, "Text")) return text(at.ofAxis ? c.axes[static_cast<size_t>(at.part)].title : c.title);
        break;
    case Ref::Kind::AxisTitle:
        if (Is(m, "Text")) return text(c.axes[static_cast<size_t>(at.part)].title);
        break;
    case Ref::Kind::Axis: {
        ChartAxis& a = c.axes[static_cast<size_t>(at.part)];
        if (Is(m, "HasTitle")) return flag(a.hasTitle);
        if (Is(m, "HasMajorGridlines")) return flag(a.majorGridlines);
        if (Is(m, "HasMinorGridlines")) return flag(a.minorGridlines);
        break;
    }
    case Ref::Kind::Legend:
        if (Is(m, "Position")) {
            Result<int32_t> p = WholeOf(v);
            if (!p.ok()) return p.status;
            // The accepted positions are the bottom, left, right and top constants, plus 2; every
            // other value is refused before it is stored.
            if (p.value != xl::kBottom && p.value != 2 && p.value != xl::kLeft && p.value != xl::kRight &&
                p.value != xl::kTop)
                return Status::Fail("La posición de leyenda " + std::to_string(p.value) + " no existe.");
            c.legendPosition = p.value;
            return Status::Ok();
        }
        break;
    case Ref::Kind::AreaBorder:
    case Ref::Kind::AreaInterior: {
        ChartAreaFormat& f = areaOf(c, at.part);
        const bool border = at.kind == Ref::Kind::AreaBorder;
        // The value is converted to a whole number before the member name is matched. A
        // non-numeric value is therefore refused with the conversion error even when the member is
        // unknown.
        Result<int32_t> n = WholeOf(v);
        if (!n.ok()) return n.status;
        int32_t* target = nullptr;
        Status valid;
        // ColorIndex is taken on both the border and the interior, and PatternColorIndex only on
        // the interior; both are checked by colourIndex.
        if (Is(m, "ColorIndex") || (!border && Is(m, "PatternColorIndex"))) {
            Result<int32_t> ci = colourIndex(v);
            valid = ci.status;
            target = border ? &f.borderColorIndex : Is(m, "ColorIndex") ? &f.interiorColorIndex : &f.patternColorIndex;
        } else if (border && Is(m, "Weight")) {
            if (!BorderWeightKnown(n.value))
                valid = Status::Fail("El grosor de línea " + std::to_string(n.value) + " no existe.");
            target = &f.borderWeight;
        } else if (border && Is(m, "LineStyle")) {
            if (!LineStyleKnown(n.value))
                valid = Status::Fail("El estilo de línea " + std::to_string(n.value) + " no existe.");
            target = &f.borderLineStyle;
        } else if (!border && Is(m, "Pattern")) {
            if (!PatternKnown(n.value)) valid = Status::Fail("La trama " + std::to_string(n.value) + " no existe.");
            target = &f.pattern;
        }
        // No member matched, so the code falls through to the unknown-member reply.
        if (target == nullptr) break;
        if (!valid) return valid;
        *target = n.value;
        // set records that this area's format has been changed.
        f.set = true;
        return Status::Ok();
    }
    case Ref::Kind::Series:
        if (Is(m, "AxisGroup")) {
            Result<int32_t> g = WholeOf(v);
            if (!g.ok()) return g.status;
            // Group 2 is refused with its own message; only group 1 is stored.
            if (g.value == 2)
                return Status::Fail(
                    "El eje secundario no está disponible en los gráficos del archivo .xlsx que se escribe.");
            if (g.value != 1) return Status::Fail("El grupo de ejes " + std::to_string(g.value) + " no existe.");
            c.series[static_cast<size_t>(at.part)].axisGroup = 1;
            return Status::Ok();
        }
        if (Is(m, "Name")) return text(c.series[static_cast<size_t>(at.part)].name);
        break;
    case Ref::Kind::DataTable:
        if (Is(m, "ShowLegendKey")) return flag(c.dataTableLegendKey);
        break;
    default: break;
    }
    return Status::Fail(UnknownMember(m.name, "el gráfico"));
}

}  // namespace tv::automation
