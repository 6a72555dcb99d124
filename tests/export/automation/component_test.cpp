// The spreadsheet component through its container: what each operation
// sends, what it does to the workbook, and how every failure is reported.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export/automation/container.h"
#include "export/automation/spreadsheet_automation.h"

namespace tv::automation {
namespace {

// Drives SpreadsheetAutomation against an AutomationContainer and checks two things per operation:
// the exact calls the container records and the state of the workbook model behind it. SetUp
// installs a recorder that turns each recorded Call into one string ("R path", "W path := value",
// "Create := name", "Language := value" or "Deactivate"), so a test can compare a whole call
// sequence with one vector equality. open() attaches with an application, adds a workbook and
// clears the record, so later expectations see only the test's own calls. book(), cells() and
// style() read the active workbook straight from box.Object(); book() dereferences
// activeWorkbook(), so a workbook must have been added first.
class Component : public ::testing::Test {
protected:
    void SetUp() override {
        // The recorder also sees the calls Attach and AddWorkbook make, which is why open() clears
        // the list once its own setup is done.
        box.SetRecorder([this](const AutomationContainer::Call& c) {
            using K = AutomationContainer::Call::Kind;
            // Each Kind keeps only the fields it carries: a Read has just a name, a Language call
            // just a value.
            switch (c.kind) {
            case K::Read: calls.push_back("R " + c.name); break;
            case K::Write: calls.push_back("W " + c.name + " := " + c.value); break;
            case K::Create: calls.push_back("Create := " + c.name); break;
            case K::Language: calls.push_back("Language := " + c.value); break;
            case K::Deactivate: calls.push_back("Deactivate"); break;
            }
        });
    }
    // An application with one new workbook; what was sent so far forgotten.
    void open() {
        // The last argument is the visibility sent: here it yields "W Visible := 1", as the attach
        // test shows.
        ASSERT_TRUE(xl.Attach(&box, 1, 1, 1));
        ASSERT_TRUE(xl.AddWorkbook());
        calls.clear();
    }
    // Returns a reference into the model the container holds, so edits made through xl show up
    // here without a save.
    Workbook& book() { return *box.Object()->activeWorkbook(); }
    Worksheet& cells() { return book().activeSheet().cells; }
    // Looks up the style index stored at the cell and returns that workbook style, so it works on
    // cells that hold no value, such as B2 after formatting A1:B2.
    const Style& style(int32_t row, int32_t column) { return book().style(cells().styleAt(row, column)); }

    // One container per test; xl drives it and the helpers above read what it holds.
    AutomationContainer box;
    SpreadsheetAutomation xl;
    // One entry per recorded call, in the order the calls were made.
    std::vector<std::string> calls;
};

TEST_F(Component, AttachCreatesTheApplicationOnceAndSetsItsVisibility) {
    ASSERT_TRUE(xl.Attach(&box, 1, 1, 1));
    // The version read comes first: on this fresh container it is followed by a Create, language
    // and activation, while on the second attach, with an application running, it is not.
    EXPECT_EQ(calls, (std::vector<std::string>{"R Application.Version", "Create := Excel.Application",
                                               "Language := 1033", "R Application.Activate", "W Visible := 1"}));
    EXPECT_EQ(box.CreatedCount(), 1);
    calls.clear();
    ASSERT_TRUE(xl.Attach(&box, 1, 0, 0));
    EXPECT_EQ(calls, (std::vector<std::string>{"R Application.Version", "W Visible := 0"}))
        << "a running application is reused, not activated, and hidden";
    EXPECT_EQ(box.CreatedCount(), 1);
    EXPECT_EQ(xl.GetVisible().value, 0);
    // The version is whatever the container reports; the test only checks it passes through
    // unchanged.
    EXPECT_EQ(xl.GetServerVersion().value, 16);
    EXPECT_EQ(xl.IsServerRunning(), 1);

    ASSERT_TRUE(xl.QuitServer());
    EXPECT_EQ(xl.IsServerRunning(), 0) << "quitting ends the application in the container";
    // A null container makes Attach fail.
    EXPECT_FALSE(xl.Attach(nullptr, 1, 1, 1));
}

TEST_F(Component, WithoutAnApplicationReadsGiveZeroAndEveryCallSaysWhy) {
    // Attach fails here; the test checks its message, which names the missing spreadsheet.
    ASSERT_TRUE(xl.Attach(&box, 0, 0, 1).message().find("No hay una hoja de cálculo") != std::string::npos)
        << "the visibility write of an attach without create reaches no application";
    Result<int32_t> visible = xl.GetVisible();
    EXPECT_EQ(visible.value, 0);
    EXPECT_FALSE(visible.ok());
    // A string read with no application falls back to the text "0", the same zero the numeric
    // reads give, and is marked not ok.
    Result<std::string> font = xl.GetFontName();
    EXPECT_EQ(font.value, "0");
    EXPECT_FALSE(font.ok());
    EXPECT_EQ(xl.IsServerRunning(), 0);
    Status st = xl.AddWorkbook();
    EXPECT_FALSE(st);
    EXPECT_FALSE(st.message().empty());
    // Never attached at all, which gives a different message from the attached-without-application
    // case above.
    SpreadsheetAutomation unbound;
    EXPECT_EQ(unbound.SetVisible(1).message(), "El componente de hoja de cálculo no está enlazado a ninguna ventana.");
}

TEST_F(Component, TheCommandPrefixGoesBeforeEveryPath) {
    open();
    ASSERT_TRUE(xl.AddSheet(1));
    // Trailing blanks are dropped from the prefix, leaving "Sheets(2).".
    xl.SetCommandPrefix("Sheets(2).   ");
    EXPECT_EQ(xl.SWITH, "Sheets(2).");
    // With the prefix, the visibility write goes to the second sheet, not the application, so the
    // sheet is hidden and the application is not.
    ASSERT_TRUE(xl.SetVisible(0));
    EXPECT_EQ(calls.back(), "W Sheets(2).Visible := 0");
    EXPECT_FALSE(book().sheets[1]->visible);
    xl.ClearCommandPrefix();
    xl.SetCommandPrefix(std::string(300, 'x'));
    // Prefixes longer than 255 characters are cut to 255.
    EXPECT_EQ(xl.SWITH.size(), 255u);
    xl.ClearCommandPrefix();
    EXPECT_TRUE(xl.SWITH.empty());
}

TEST_F(Component, WhatOnlyASpreadsheetProgramOnTheDesktopDoesIsRefusedAndChangesNothing) {
    open();
    ASSERT_TRUE(xl.WriteRange("A1", "dato"));
    const struct {
        const char* what;
        std::function<Status()> call;
    } refused[] = {
        {"RunMacro", [&] { return xl.RunMacro("Macro1"); }},
        {"SetScreenUpdating", [&] { return xl.SetScreenUpdating(0); }},
        {"SetWindowStateOne", [&] { return xl.SetWindowStateOne(); }},
        {"SetWindowStateTwo", [&] { return xl.SetWindowStateTwo(); }},
        {"CopySelection", [&] { return xl.CopySelection(); }},
        {"CutSelection", [&] { return xl.CutSelection(); }},
        {"PasteSelection", [&] { return xl.PasteSelection(); }},
        {"PrintActiveSheet", [&] { return xl.PrintActiveSheet(1); }},
        {"OpenWorkbook", [&] { return xl.OpenWorkbook("/tmp/libro.xlsx"); }},
        {"AddWorkbookFrom", [&] { return xl.AddWorkbookFrom("/tmp/plantilla.xlsx"); }},
        {"SetDocumentPaper", [&] { return xl.SetDocumentPaper(9, 2); }},
        {"SetDocumentMargins", [&] { return xl.SetDocumentMargins(2, 2, 2, 2); }},
    };
    // Each refused call must fail with an explanation; more than 20 characters rules out an empty
    // or code-only message.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        Status st = r.call();
        EXPECT_FALSE(st);
        EXPECT_GT(st.message().size(), 20u) << st.message();
    }
    // RunMacro still sends its call before being refused, so its record can be found in calls.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "R Application.Run(Macro1)"), calls.end())
        << "the macro name goes unquoted";
    // None of the refused calls changed the model: still one workbook, one sheet and A1 as
    // written.
    EXPECT_EQ(box.Object()->workbookCount(), 1u);
    EXPECT_EQ(cells().value(1, 1), CellValue::Text("dato"));
    EXPECT_EQ(book().sheets.size(), 1u);
}

TEST_F(Component, CellsAreTypedAsWrittenOrReadAsTypedEntries) {
    open();
    const struct {
        const char* what;
        std::function<Status()> write;
        CellValue expected;
    } cases[] = {
        {"bar code with leading zeros", [&] { return xl.SetActiveCellText("0075012345678"); },
         CellValue::Text("0075012345678")},
        {"20-digit code", [&] { return xl.SetActiveCellText("12345678901234567890"); },
         CellValue::Text("12345678901234567890")},
        {"text that looks like a formula", [&] { return xl.SetActiveCellText("=1+1"); }, CellValue::Text("=1+1")},
        {"accented text", [&] { return xl.SetActiveCellText("Cañón Ñandú ÁÉÍÓÚ"); },
         CellValue::Text("Cañón Ñandú ÁÉÍÓÚ")},
        {"empty text", [&] { return xl.SetActiveCellText(""); }, CellValue{}},
        {"number", [&] { return xl.SetActiveCellNumber(12345678901.0); }, CellValue::Number(12345678901.0)},
        {"typed number", [&] { return xl.SetActiveCellValue("007"); }, CellValue::Number(7)},
        {"typed text kept by an apostrophe", [&] { return xl.SetActiveCellValue("'007"); }, CellValue::Text("007")},
        {"typed formula", [&] { return xl.SetActiveCellValue("=R1C1*2"); }, CellValue::Formula("=$A$1*2")},
        {"typed relative formula", [&] { return xl.SetActiveCellValue("=R[-1]C+1"); }, CellValue::Formula("=B1+1")},
        {"typed text", [&] { return xl.SetActiveCellValue("Marca"); }, CellValue::Text("Marca")},
    };
    // Writing "antes" first means a case that fails or clears the cell cannot pass by finding B2
    // already as expected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(xl.SelectRange("B2"));
        ASSERT_TRUE(xl.SetActiveCellText("antes"));
        ASSERT_TRUE(c.write());
        EXPECT_EQ(cells().value(2, 2), c.expected);
    }
    ASSERT_TRUE(xl.SelectRange("C3"));
    // 32768 characters is one past the limit the message names; the cell must stay empty.
    Status tooLong = xl.SetActiveCellText(std::string(32768, 'x'));
    EXPECT_FALSE(tooLong);
    EXPECT_NE(tooLong.message().find("32767"), std::string::npos);
    EXPECT_TRUE(cells().empty(3, 3));
    // B2 holds the value of the last case, "Marca".
    Result<std::string> read = xl.ReadRange("B2");
    EXPECT_EQ(read.value, "Marca");
    // WriteCell types the value, so "=1+1" becomes a formula with no stored value to read.
    ASSERT_TRUE(xl.WriteCell(4, 1, "=1+1"));
    EXPECT_FALSE(xl.ReadCell(4, 1).ok()) << "a formula's value is worked out where the file is opened";
}

TEST_F(Component, EachCellCostsASelectionAndAWriteAndAFailedSelectionWritesNothing) {
    open();
    ASSERT_TRUE(xl.WriteCell(5, 2, "Marca"));
    // Each cell write is a Select followed by a FormulaR1C1 write on ActiveCell.
    EXPECT_EQ(calls, (std::vector<std::string>{"R Cells(5,2).Select", "W ActiveCell.FormulaR1C1 := Marca"}));
    EXPECT_EQ(xl.OBJECT, "1");
    calls.clear();
    ASSERT_TRUE(xl.WriteRange("A5", "x"));
    // WriteRange selects through Range with the address in double quotes.
    EXPECT_EQ(calls.front(), "R Range(\"A5\").Select");

    const struct {
        const char* what;
        std::function<Status()> write;
    } bad[] = {
        {"range A0", [&] { return xl.WriteRange("A0", "perdido"); }},
        {"cell 0,1", [&] { return xl.WriteCell(0, 1, "perdido"); }},
        {"column past XFD", [&] { return xl.WriteCell(1, 16385, "perdido"); }},
        {"sheet that is not there", [&] { return xl.WriteRange("Otra!A1", "perdido"); }},
    };
    // Row 0, column 0 style addresses, a column past 16384 and an unknown sheet all fail at the
    // selection, before any write.
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        Status st = b.write();
        EXPECT_FALSE(st);
        EXPECT_FALSE(st.message().empty());
    }
    EXPECT_EQ(cells().value(5, 1), CellValue::Text("x")) << "the cell selected before keeps its value";
    // Only B5 ("Marca") and A5 ("x") hold values: 2 cells, so none of the failed writes created
    // one.
    EXPECT_EQ(cells().cellCount(), 2u);

    const std::string before = xl.OBJECT;
    ASSERT_TRUE(xl.SelectSheet(1));
    EXPECT_EQ(xl.OBJECT, before) << "selecting a sheet leaves OBJECT alone";
}

TEST_F(Component, FontsAlignmentsAndFlagsAsTheyAreSent) {
    open();
    ASSERT_TRUE(xl.SelectRange("A1:B2"));
    calls.clear();
    // Arguments are name, size, colour, bold, italic and alignment; the blank name is skipped and
    // the colour 0x0000FF goes out in decimal as 255.
    ASSERT_TRUE(xl.SetFont("   ", 14, 0x0000FF, 1, 0, 0));
    EXPECT_EQ(calls, (std::vector<std::string>{"W Selection.Font.Size := 14", "W Selection.Font.Bold := 1",
                                               "W Selection.Font.Italic := 0", "W Selection.Font.Color := 255"}))
        << "a blank name and alignment 0 send nothing";
    EXPECT_EQ(style(2, 2).fontSize, 14);
    EXPECT_TRUE(style(2, 2).bold);
    EXPECT_EQ(style(1, 1).fontColor, 0x0000FF);
    EXPECT_EQ(xl.GetFontColorIndex().value, 3) << "red is colour 3 of the index";
    ASSERT_TRUE(xl.SetFont("Arial", 10, 0, 0, 1, 3));
    EXPECT_EQ(style(1, 1).fontName, "Arial");
    // Alignment 3 is sent and read back in the container's own code, not as 3.
    EXPECT_EQ(xl.GetAlignmentOfSelection().value, -4108) << "3 reads as centred";

    calls.clear();
    // Any non-zero flag is sent as 1.
    ASSERT_TRUE(xl.SetFontBold(7));
    EXPECT_EQ(calls.back(), "W Selection.Font.Bold := 1");
    // A negative size is sent unchanged and refused by the container, so the size stays 10.
    Status small = xl.SetFontSize(-3);
    EXPECT_EQ(calls.back(), "W Selection.Font.Size := -3");
    EXPECT_FALSE(small);
    EXPECT_EQ(xl.GetFontSize().value, 10);
    // The wrap flag 2 is sent as given but stored as true, reading back 1.
    ASSERT_TRUE(xl.SetCellWrapText(1, 1, 2));
    EXPECT_EQ(calls.back(), "W Cells(1,1).WrapText := 2");
    EXPECT_EQ(xl.GetCellWrapText(1, 1).value, 1);
    // The underline value read back differs from the one passed: 1 reads as 2.
    ASSERT_TRUE(xl.SetFontUnderline(1));
    EXPECT_EQ(xl.GetFontUnderline().value, 2);
    EXPECT_FALSE(xl.SetRangeHorizontalAlignment("A1", 9)) << "9 is no alignment";
    ASSERT_TRUE(xl.SetCellVerticalAlignment(1, 1, 1));
    EXPECT_EQ(xl.GetCellVerticalAlignment(1, 1).value, -4160);
    ASSERT_TRUE(xl.SetRangeNumberFormat("A1", "#,##0.00"));
    EXPECT_EQ(style(1, 1).numberFormat, "#,##0.00");
}

TEST_F(Component, SheetsAreAddedNamedAndCounted) {
    open();
    calls.clear();
    // A count of zero sends no call at all.
    ASSERT_TRUE(xl.AddSheet(0));
    EXPECT_TRUE(calls.empty());
    ASSERT_TRUE(xl.AddSheet(3));
    // One Sheets.Add per sheet asked for: 1 existing plus 3 added makes 4.
    EXPECT_EQ(calls, std::vector<std::string>(3, "R Sheets.Add"));
    EXPECT_EQ(xl.GetSheetCount().value, 4);
    ASSERT_TRUE(xl.SetSheetName(1, "Un nombre de hoja de cuarenta caracteres"));
    // The forty-character name is cut to its first 31 characters.
    EXPECT_EQ(xl.GetSheetName(1).value, "Un nombre de hoja de cuarenta c");
    EXPECT_EQ(xl.GetSheetIndex("un nombre de hoja de cuarenta c").value, 1) << "names match without regard to case";
    // Empty, "/", brackets, a leading apostrophe and a name another sheet already has ("Hoja1")
    // are each refused with a message.
    for (const char* bad : {"", "a/b", "[x]", "'x", "Hoja1"}) {
        SCOPED_TRACE(bad);
        Status st = xl.SetSheetName(2, bad);
        EXPECT_FALSE(st);
        EXPECT_FALSE(st.message().empty());
    }
    ASSERT_TRUE(xl.SelectSheetNamed("Hoja1"));
    EXPECT_EQ(xl.GetActiveSheetName().value, "Hoja1");
    // There are only 4 sheets, so index 9 fails.
    EXPECT_FALSE(xl.SelectSheet(9));
}

TEST_F(Component, AProtectedSheetKeepsItsLockedCells) {
    open();
    // Any non-zero lock flag is sent as 1.
    ASSERT_TRUE(xl.LockRange("C1", 5));
    EXPECT_EQ(calls.back(), "W Selection.Locked := 1");
    ASSERT_TRUE(xl.LockRange("B1", 0));
    EXPECT_EQ(calls.back(), "W Selection.Locked := 0");
    ASSERT_TRUE(xl.ProtectActiveSheet("clave   "));
    // Trailing blanks are trimmed from the password before it is quoted into the Protect call.
    EXPECT_EQ(calls.back(), "R ActiveSheet.Protect(\"clave\",1,1,1)");
    // A1 was never unlocked, so it counts as locked once the sheet is protected; B1 was unlocked
    // above and stays writable.
    Status locked = xl.WriteRange("A1", "x");
    EXPECT_FALSE(locked);
    EXPECT_NE(locked.message().find("protegida"), std::string::npos);
    EXPECT_TRUE(cells().empty(1, 1));
    EXPECT_TRUE(xl.WriteRange("B1", "libre"));
    EXPECT_FALSE(xl.InsertRow(1));
    EXPECT_FALSE(xl.LockRange("A1", 0)) << "the locks of a protected sheet stay as they are";
    // Only the password given to Protect lifts the protection.
    EXPECT_FALSE(box.Object()->Read("ActiveSheet.Unprotect(\"otra\")").ok());
    ASSERT_TRUE(box.Object()->Read("ActiveSheet.Unprotect(\"clave\")").ok());
    EXPECT_TRUE(xl.WriteRange("A1", "x"));
}

TEST_F(Component, RangesAreMergedInsertedReplacedFittedAndPasted) {
    open();
    ASSERT_TRUE(xl.WriteRange("A1", "Título"));
    ASSERT_TRUE(xl.MergeAndCenterRange("A1:C1"));
    ASSERT_EQ(cells().merges.size(), 1u);
    // CellRect is first row, first column, last row, last column: A1:C1 is {1, 1, 1, 3}.
    EXPECT_EQ(cells().merges[0], (CellRect{1, 1, 1, 3}));
    EXPECT_EQ(style(1, 1).horizontal, xl::kCenter);
    ASSERT_TRUE(xl.WriteRange("B3", "dato"));
    ASSERT_TRUE(xl.WriteRange("B4", "otro"));
    Status keep = box.Object()->Write("Range(\"B3:B4\").MergeCells", "1");
    EXPECT_FALSE(keep) << "merging would drop B4's value while alerts are on";
    EXPECT_EQ(cells().value(4, 2), CellValue::Text("otro"));

    ASSERT_TRUE(xl.InsertRow(2));
    // Inserting row 2 moves B3 down to B4; inserting column 1 then moves it to C4 and the A1:C1
    // merge to B1:D1, {1, 2, 1, 4}; the merge is in row 1, so the row insert left it alone.
    EXPECT_EQ(cells().value(4, 2), CellValue::Text("dato"));
    ASSERT_TRUE(xl.InsertColumn(1));
    EXPECT_EQ(cells().value(4, 3), CellValue::Text("dato"));
    EXPECT_EQ(cells().merges[0], (CellRect{1, 2, 1, 4}));

    // Mode 2 replaces: the wildcard pattern "dat?" matches "dato" in C4 but not "otro".
    ASSERT_TRUE(xl.GotoOrReplace("dat?", "DATO", 0, 2));
    EXPECT_EQ(cells().value(4, 3), CellValue::Text("DATO"));
    // Mode 1 goes to the address E7 (row 7, column 5) and writes the text there.
    ASSERT_TRUE(xl.GotoOrReplace("E7", "ir aquí", 0, 1));
    EXPECT_EQ(cells().value(7, 5), CellValue::Text("ir aquí"));

    // Tabs split columns and both CRLF and LF end rows; "007" is typed into the number 7, the
    // leading tab leaves A12 empty, and the final newline adds no row, so the block is rows 10 to
    // 12, columns 1 to 2.
    ASSERT_TRUE(xl.PasteTextAtCell(10, 1, "Código\tNombre\r\n007\tTornillo\n\tTuerca\n"));
    EXPECT_EQ(cells().value(10, 2), CellValue::Text("Nombre"));
    EXPECT_EQ(cells().value(11, 1), CellValue::Number(7));
    EXPECT_EQ(cells().value(12, 2), CellValue::Text("Tuerca"));
    EXPECT_TRUE(cells().empty(13, 1));
    EXPECT_EQ(book().activeSheet().selection, (CellRect{10, 1, 12, 2})) << "the pasted block is selected";

    ASSERT_TRUE(xl.WriteRange("F1", "una descripción bastante larga"));
    ASSERT_TRUE(xl.AutoFitColumn(6));
    // The 30-character text in F1 widens column F past 25.
    EXPECT_GT(xl.GetColumnWidth(6).value, 25);
    ASSERT_TRUE(xl.SetColumnsWidthNamed("G:H", 20));
    EXPECT_EQ(xl.GetColumnsWidthNamed("G:H").value, 20);
    EXPECT_FALSE(xl.GetColumnsWidthNamed("F:G").ok()) << "columns of different widths have no one width";
    ASSERT_TRUE(xl.SetRowHeight(3, 30));
    EXPECT_EQ(xl.GetRowHeight(3).value, 30);
    EXPECT_FALSE(xl.SetColumnWidth(1, 300));
    ASSERT_TRUE(xl.AutoFilterRange("A10"));
    // The single cell A10 grows to the block of filled cells around it, A10:B12.
    EXPECT_EQ(cells().autoFilter, (CellRect{10, 1, 12, 2})) << "a single cell filters its block";
    ASSERT_TRUE(xl.AutoFormatRange("A10", 1));
    EXPECT_TRUE(style(10, 1).bold);
    EXPECT_FALSE(xl.AutoFormatSelection(99));
}

TEST_F(Component, ChartsAreMadeFromTheSelectedCells) {
    open();
    ASSERT_TRUE(xl.PasteTextAtCell(1, 1, "Mes\tEntradas\tSalidas\nEne\t10\t4\nFeb\t12\t7\nMar\t9\t3\n"));
    // Row 1 gives the series names and column A the categories; columns B and C become the two
    // series over rows 2 to 4.
    ASSERT_TRUE(xl.SelectRange("A1:C4"));
    ASSERT_TRUE(xl.AddChart("Hoja1", 51, 2));
    ASSERT_EQ(cells().charts.size(), 1u);
    const Chart& c = *cells().charts[0];
    ASSERT_EQ(c.series.size(), 2u);
    EXPECT_EQ(c.series[0].name, "Entradas");
    EXPECT_EQ(c.series[0].values.rect, (CellRect{2, 2, 4, 2}));
    EXPECT_EQ(c.series[1].categories->rect, (CellRect{2, 1, 4, 1}));
    EXPECT_EQ(xl.GetSeriesCount().value, 2);
    ASSERT_TRUE(xl.SetChartTitle("Movimientos"));
    ASSERT_TRUE(xl.SetCategoryAxisTitle("Mes"));
    ASSERT_TRUE(xl.SetValueAxisTitle("Piezas"));
    // This chart has no series axis, so setting its title fails.
    EXPECT_FALSE(xl.SetSeriesAxisTitle("Serie")) << "only 3-D charts have a series axis";
    ASSERT_TRUE(xl.SetGridlines(2, 1, 0));
    ASSERT_TRUE(xl.SetLegendPosition(-4107));
    ASSERT_TRUE(xl.ApplyDataLabels(2));
    ASSERT_TRUE(xl.SetDataTable(1));
    ASSERT_TRUE(xl.FormatPlotArea(5, 2, 1, 19, 1, 1));
    ASSERT_TRUE(xl.FormatChartArea(1, -4138, -4115, 2, 3, -4125));
    EXPECT_FALSE(xl.SetSeriesAxisGroup(1, 2));
    // FormatPlotArea fails for a colour index the container does not know.
    EXPECT_FALSE(xl.FormatPlotArea(99, 2, 1, 19, 1, 1)) << "colour 99 is not in the index";
    EXPECT_EQ(c.title, "Movimientos");
    EXPECT_EQ(c.axes[1].title, "Piezas");
    EXPECT_TRUE(c.axes[1].majorGridlines);
    EXPECT_EQ(c.legendPosition, -4107);
    EXPECT_TRUE(c.hasDataTable && c.dataTableLegendKey);
    EXPECT_EQ(c.plotArea.interiorColorIndex, 19);
    EXPECT_EQ(c.chartArea.pattern, -4125);

    ASSERT_TRUE(xl.SelectRange("B1:B4"));
    // A name that is no existing sheet puts the chart on a new chart sheet of that name, which
    // becomes active.
    ASSERT_TRUE(xl.AddChart("Gráfica de entradas", 5, 1));
    EXPECT_EQ(book().activeSheet().name, "Gráfica de entradas");
    EXPECT_EQ(book().activeSheet().kind, Sheet::Kind::ChartSheet);
    EXPECT_FALSE(xl.SetCategoryAxisTitle("x")) << "a pie has no axes";
    ASSERT_TRUE(xl.SelectSheetNamed("Hoja1"));
    ASSERT_TRUE(xl.SelectRange("Z100"));
    // Z100 and the cells around it are empty, so there is no data to chart.
    EXPECT_FALSE(xl.AddChart("Hoja1", 51, 2)) << "nothing to show";
    EXPECT_FALSE(box.Object()->Write("ActiveChart.ChartType", "-4100").ok());
}

}  // namespace
}  // namespace tv::automation
