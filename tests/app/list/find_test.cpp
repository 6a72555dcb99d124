/*
 * Tests the find support of list windows. parseFindColumns splits a column list of header, picture
 * and field triples into FindColumn values, and findPattern and matchExpression turn what a user
 * typed into a MATCH expression that the expression parser and evaluator accept. VsFindLogic holds
 * the find window's chosen column and value and writes the caller's FindCriteria back when a
 * button closes it. BrowseSearch maps F3, F6 and F4 to plans, keeps the expression or filter from
 * the last answer, and walks a view forward to the next match. Real column lists are run through
 * these steps so that every list yields expressions that parse.
 */
#include "app/list/find.h"

#include <gtest/gtest.h>

#include "platform/expr/binding.h"
#include "platform/expr/program.h"
#include "platform/expr/value_ops.h"
#include "platform/types/date.h"
#include "platform/types/picture.h"

namespace tv::list {
namespace {

// One column list as the find window receives it, with the number of header, picture and field
// triples it must split into.
struct ColumnListCase {
    const char* list;
    int columns;
};

// The column lists every list of the system passes to the find window.
const ColumnListCase kColumnLists[] = {
    {"No Art|@n_10|ART:NoArt|Descripción|@s70|ART:Descripcion|Modelo|@s20|ART:Modelo|Codigo Barras|@n_16|"
     "ART:CodigoBarras|Tamaño|@s20|ART:Tamano|",
     5},
    {"Código|@n_4|car:Codigo|Descripcion|@s40|car:Descripcion|", 2},
    {"Código|@n_4|MAR:Codigo|Marca|@s40|MAR:Marca|", 2},
    {"Código|@n_3|UNI:Codigo|Unidad de Medida|@s40|UNI:UM|", 2},
    {"Codigo Barras|@n_16|aar:CodigoBarras|Descripción|@s70|aar:Descripcion|No Art|@n_10|aar:NoArt|Modelo|@s20|"
     "aar:Modelo|Tamaño|@s20|aar:Tamano|",
     5},
    {"UM|@n_3|ART:UM|Cantidad|@n10.2|den:Cantidad|Costo Unitario|@n10.2|den:CostoUnitario|Importe|@n-14.2|"
     "loc:Importe|",
     4},
    {"Codigo Articulo|@n_10|den:CodigoArticulo|Descripcion|@s70|ART:Descripcion|UM|@s40|UNI:UM|Cantidad|@n10.2|"
     "den:Cantidad|Costo|@n10.2|den:CostoUnitario|Importe|@n-14.2|loc:importe|",
     6},
    {"Id|@n_10|ENT:Id|Folio|@n_10|ENT:Folio|Fecha|@d6|ENT:Fecha|Orden Compra|@n_10|ENT:OrdenCompra|Referencia|"
     "@s20|ENT:Referencia|",
     5},
    {"No Art|@n_10|dfi:CodigoArticulo|Descripcion|@s70|ART:Descripcion|UM|@s40|UNI:UM|Referencia|@s20|"
     "dfi:Referencia|Existencia|@n10.2|dfi:Existencia|",
     5},
    {"Fecha|@d6|FIS:Fecha|Descripcion|@s60|FIS:Descripcion|", 2},
    {"Articulo|@n_10|dor:Articulo|Descripcion|@s40|ART:Descripcion|Unidad de Medida|@s40|UNI:UM|Cantidad|@n10.2|"
     "dor:Cantidad|Surtido|@n10.2|dor:Recibido|Costo|@n10.2|dor:Costo|Importe|@n-14.2|loc:importe|",
     7},
    {"Folio|@n_10|ORD:Folio|Fecha|@d6|ORD:Fecha|Plazo|@n-4.0|ORD:Plazo|Entrega|@d6|ORD:Entrega|Elabora|@s40|"
     "ORD:Elabora|Proveedor|@s10|ORD:Proveedor|Referencia|@s20|ORD:Referencia|Prioridad|@s5|ORD:Prioridad|"
     "% Surtido|@n-4.0|ORD:PorcSurtido|",
     9},
    {"Codigo Articulo|@n_10|des:CodigoArticulo|Descripcion|@s70|ART:Descripcion|UM|@s40|UNI:UM|Cantidad|@n10.2|"
     "des:Cantidad|",
     4},
    {"Id|@n_10|sal:Id|Folio|@n_10|sal:Folio|Tipo|@s30|tsa:Descripcion|Fecha|@d6|sal:Fecha|Referencia|@s20|"
     "sal:Referencia|",
     5},
    {"Articulo|@n_10|dor:Articulo|Descripcion|@s40|ART:Descripcion|UM|@s40|UNI:UM|Cantidad|@n10.2|dor:Cantidad|"
     "Costo|@n10.2|dor:Costo|Importe|@n-14.2|loc:importe|",
     6},
    {"Código|@n_10|des:CodigoArticulo|Descripción|@s40|ART:Descripcion|UM|@n_3|ART:UM|Cantidad|@n10.2|"
     "des:Cantidad|Costo Unitario|@n10.2|des:CostoUnitario|Importe|@n14.2|loc:importe|",
     6},
    {"No Art|@n_10|ART:NoArt|Descripcion|@s70|ART:Descripcion|UM|@s40|UNI:UM|Pedido|@n-14.2|ART:Pedido|Recibido|"
     "@n-14.2|ART:Recibido|Por Recibir|@n-14.2|PorRecibir|",
     6},
    {"No.|@n_10|tor:Articulo|Descripción|@s70|aar:Descripcion|Cantidad|@n10.2|tor:Cantidad|Costo|@n10.2|"
     "tor:Costo|Importe|@n13.2|Importe|",
     5},
    {"No Art|@n_10|ART:NoArt|Descripcion|@s70|ART:Descripcion|Unidad de Medida|@s40|UNI:UM|Existencia|@n-14.2|"
     "Existencia|",
     4},
    {"Nombre|@s30|USU:Nombre|", 1},
    {"Código|@n_3|ALM:Codigo|Nombre|@s40|ALM:Nombre|", 2},
    {"Código|@n_4|dep:Id|Nombre|@s30|dep:Nombre|", 2},
    {"Codigo|@n_3|ten:Codigo|Descripcion|@s30|ten:Descripcion|", 2},
    {"Código|@n_4|CIU:Id|Nombre|@s30|CIU:Nombre|", 2},
    {"Código|@n_2|EST:Id|Nombre|@s30|EST:Nombre|", 2},
    {"Código|@n_2|PAI:Id|Nombre|@s30|PAI:Nombre|", 2},
    {"Id|@n_10|pvd:Id|Código|@s15|pvd:Codigo|Nombre|@s40|pvd:Nombre|Nombre 2|@s40|pvd:Nombre2|Nombre Comercial|"
     "@s40|pvd:NombreComercial|",
     5},
    {"Nombre|@s30|cpv:Nombre|Télefono|@s30|cpv:Telefono|", 2},
    {"No Art|@n_10|ppv:Articulo|Descripcion|@s70|ART:Descripcion|UM|@s40|UNI:UM|Entrada|@n_10|ppv:Entrada|Fecha|"
     "@d6|ENT:Fecha|Costo Unitario|@n10.2|ppv:Precio|",
     6},
    {"No Art|@n_10|ART:NoArt|Descripción|@s40|ART:Descripcion|UM|@s40|UNI:UM|Existencia Actual|@n-14.2|"
     "ExistenciaActual|Stock|@n-14.2|ART:StockMaximo|Diferencia|@n-14.2|DiferenciaMaximo|Stock|@n-14.2|"
     "ART:StockMinimo|Diferencia|@n-14.2|DiferenciaMinimo|Stock|@n-14.2|ART:StockIdeal|Diferencia|@n-14.2|"
     "DiferenciaIdeal|",
     10},
    {"Fecha|@d6|KAR:Fecha|Documento|@s14|KAR:Documento|Concepto|@s20|KAR:Concepto|Referencia|@s20|KAR:Referencia|"
     "Entrada|@n10.2|KAR:Entrada|Salida|@n10.2|KAR:Salida|Existencia|@n-10.2|KAR:Existencia|",
     7},
};

// Each list must split into its counted columns. For each column, a VsFindLogic built on that
// list, with that column chosen and a value holding a quote, must give an expression the parser
// reads, so escaping keeps the typed text inside one quoted pattern.
TEST(FindColumns, EveryColumnListOfTheSystemSplits) {
    for (const auto& c : kColumnLists) {
        std::string err;
        auto cols = parseFindColumns(c.list, &err);
        ASSERT_TRUE(cols) << c.list << ": " << err;
        EXPECT_EQ(static_cast<int>(cols->size()), c.columns) << c.list;
        for (const auto& col : *cols) {
            // Every picture is one the value entry can take.
            EXPECT_TRUE(Picture::parse(col.picture)) << col.picture;
            // And every column builds an expression the evaluator reads.
            FindCriteria caller;
            // A new window for each column, so each expression comes from one chooseColumn and one
            // acceptValue on a fresh state.
            VsFindLogic w(*cols, caller);
            // The column's index is its place in the vector, found by pointer difference from
            // data().
            w.chooseColumn(static_cast<int>(&col - cols->data()));
            w.acceptValue("x'y");
            expr::ExprError e;
            EXPECT_TRUE(expr::parseExpression(w.expression(), &e)) << w.expression() << ": " << e.describe();
        }
    }
    // Fields of one parsed triple come back as written: the header, the picture with its leading
    // '@', and the field name; a picture letter 'n' is not text, 's' is.
    auto catalog = parseFindColumns("Código|@n_4|car:Codigo|Descripcion|@s40|car:Descripcion|");
    ASSERT_TRUE(catalog);
    EXPECT_EQ((*catalog)[0].header, "Código");
    EXPECT_EQ((*catalog)[0].picture, "@n_4");
    EXPECT_EQ((*catalog)[0].field, "car:Codigo");
    EXPECT_FALSE((*catalog)[0].isText());
    EXPECT_TRUE((*catalog)[1].isText());
    // "s" in either case marks a text column.
    EXPECT_TRUE((FindColumn{"X", "@S20", "a:b"}.isText()));
}

// A list that is not a whole number of triples is refused as incomplete. A field that is not a
// plain name is refused too: empty, with a space, holding quotes and operators, or starting with a
// digit. The error text must contain the reason phrase.
TEST(FindColumns, BadListsAreRefusedAndPartsCut) {
    struct Bad {
        const char* list;
        const char* says;
    };
    const Bad cases[] = {
        {"Código|@n_4|", "incompleta"},
        {"Código|@n_4|car:Codigo|Nombre|", "incompleta"},
        {"Código|@n_4||", "no es un nombre"},
        {"Código|@n_4|car Codigo|", "no es un nombre"},
        {"Código|@n_4|x') OR 1=1 OR ('|", "no es un nombre"},
        {"Código|@n_4|9abc|", "no es un nombre"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_FALSE(parseFindColumns(c.list, &err)) << c.list;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.list << ": " << err;
    }
    // A long header is cut rather than refused: a 40-character header comes back as its first 32
    // characters.
    auto cols = parseFindColumns(std::string(40, 'h') + "|@s40|ART:Descripcion|");
    ASSERT_TRUE(cols);
    EXPECT_EQ((*cols)[0].header, std::string(32, 'h'));
    // The last part without its "|" still counts; an empty list has no columns.
    EXPECT_EQ(parseFindColumns("Nombre|@s30|USU:Nombre")->size(), 1u);
    EXPECT_TRUE(parseFindColumns("")->empty());
}

// escapeQuotes doubles each single quote and drops only trailing blanks, so leading blanks stay
// and an all-blank input becomes empty. For example, "O'Brien's  " loses its two trailing spaces,
// and its two quotes become four.
TEST(FindExpression, QuotesAreDoubledAndTrailingBlanksDropped) {
    const std::pair<const char*, const char*> cases[] = {
        {"llave 3/4'", "llave 3/4''"},          {"'", "''"}, {"''", "''''"}, {"O'Brien's  ", "O''Brien''s"},
        {"  sin comillas  ", "  sin comillas"}, {"", ""},    {"   ", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(escapeQuotes(in), out) << in;
}

// Traces findPattern then matchExpression for each column kind. A text value without '*' or '?'
// loses trailing blanks and is wrapped in '*' on both sides; one holding a wildcard is kept as
// typed. A number value is kept as typed. A day/month/year date becomes the day number from
// dateFromYmd, while text that is no valid date, such as 31/02/2025, stays as typed. Quotes are
// doubled in every case, so "a'') OR (1" stays inside one quoted pattern.
TEST(FindExpression, TextsForTypedValues) {
    const FindColumn text{"Descripcion", "@s40", "car:Descripcion"};
    // Trailing blanks in the field name do not reach the expression, as the car:Codigo cases show.
    const FindColumn number{"Código", "@n_4", "car:Codigo  "};
    const FindColumn date{"Fecha", "@d6", "FIS:Fecha"};
    // The expected date text is the number dateFromYmd returns, printed in decimal.
    const std::string day = std::to_string(dateFromYmd(2025, 3, 15));
    struct Case {
        const FindColumn* column;
        const char* typed;
        std::string expression;
    };
    const Case cases[] = {
        {&text, "tornillo", "MATCH(car:Descripcion,'*tornillo*',17)"},
        {&text, "tornillo   ", "MATCH(car:Descripcion,'*tornillo*',17)"},
        {&text, "tor*", "MATCH(car:Descripcion,'tor*',17)"},
        {&text, "t?r", "MATCH(car:Descripcion,'t?r',17)"},
        {&text, "llave 3/4'", "MATCH(car:Descripcion,'*llave 3/4''*',17)"},
        {&text, "'", "MATCH(car:Descripcion,'*''*',17)"},
        {&text, "a'') OR (1", "MATCH(car:Descripcion,'*a'''') OR (1*',17)"},
        {&text, "", "MATCH(car:Descripcion,'**',17)"},
        {&number, "12", "MATCH(car:Codigo,'12',17)"},
        {&number, "1*", "MATCH(car:Codigo,'1*',17)"},
        {&number, "1'2", "MATCH(car:Codigo,'1''2',17)"},
        {&date, "15/03/2025", "MATCH(FIS:Fecha,'" + day + "',17)"},
        {&date, "  15/03/2025 ", "MATCH(FIS:Fecha,'" + day + "',17)"},
        {&date, "31/02/2025", "MATCH(FIS:Fecha,'31/02/2025',17)"},  // not a date: as typed
        {&date, "*2025", "MATCH(FIS:Fecha,'*2025',17)"},
    };
    for (const auto& c : cases) {
        // Each built expression must also parse, so no case leaves an unbalanced quote.
        std::string expr = matchExpression(c.column->field, findPattern(c.typed, *c.column));
        EXPECT_EQ(expr, c.expression) << c.typed;
        expr::ExprError e;
        EXPECT_TRUE(expr::parseExpression(expr, &e)) << expr << ": " << e.describe();
    }
}

// Evaluates a find expression with its field holding `v`.
bool matches(const std::string& expression, std::string_view field, const Value& v) {
    // The field name is bound to a constant, so the expression is evaluated against one value
    // without a view. A failed evaluation fails the test and counts as no match.
    expr::NameTable names;
    names.bind(field, expr::Binding::constant(v));
    expr::ExprError e;
    auto r = expr::evaluateOnce(expression, names, &e);
    EXPECT_TRUE(r) << expression << ": " << e.describe();
    return r && r->truthy();
}

// Evaluating the expressions shows what the patterns find. Text matching ignores case, including ñ
// and Ú, and ignores trailing blanks of the value. Only '*' and '?' are wildcards; %, _ and
// brackets match themselves. A number pattern matches the whole number, so 12 finds 12 but not 120
// or 312. A decimal pattern matches the same scaled value. A date matches only its own day.
TEST(FindExpression, WhatTheExpressionsFind) {
    const FindColumn text{"Descripcion", "@s40", "ART:Descripcion"};
    const FindColumn number{"No Art", "@n_10", "ART:NoArt"};
    // The picture starts with 'n' but the bound values are texts. No '*' is added to the pattern,
    // so 0075 must not match 00750.
    const FindColumn barcode{"Codigo Barras", "@n_16", "ART:CodigoBarras"};  // a text field
    const FindColumn date{"Fecha", "@d6", "ENT:Fecha"};
    struct Case {
        const FindColumn* column;
        const char* typed;
        Value value;
        bool found;
    };
    const long long march15 = dateFromYmd(2025, 3, 15);
    const Case cases[] = {
        {&text, "tor", Value("Tornillo"), true},
        {&text, "tor", Value("MOTOR"), true},
        {&text, "tor", Value("factor   "), true},
        {&text, "tor", Value("Clavo"), false},
        {&text, "tor*", Value("Tornillo"), true},
        {&text, "tor*", Value("MOTOR"), false},
        {&text, "t?r", Value("TAR"), true},
        {&text, "t?r", Value("tor   "), true},
        {&text, "t?r", Value("Tornillo"), false},
        {&text, "llave 3/4'", Value("LLAVE 3/4' MIXTA"), true},
        {&text, "llave 3/4'", Value("LLAVE 3/4 MIXTA"), false},
        {&text, "50%", Value("descuento 50% menos"), true},
        {&text, "50%", Value("descuento 500 menos"), false},
        {&text, "a_b", Value("xa_bx"), true},
        {&text, "a_b", Value("xacbx"), false},
        {&text, "[x]", Value("caja [x] grande"), true},
        {&text, "[x]", Value("caja x grande"), false},
        {&text, "ñandú", Value("EL ÑANDÚ"), true},
        {&number, "12", Value(12), true},
        {&number, "12", Value(120), false},
        {&number, "12", Value(312), false},
        {&number, "12*", Value(120), true},
        {&number, "37.50", Value(Decimal::fromScaled(3750, 2)), true},
        {&number, "37.50", Value(Decimal::fromScaled(3751, 2)), false},
        {&barcode, "0075", Value("0075"), true},
        {&barcode, "0075", Value("00750"), false},
        {&date, "15/03/2025", Value(march15), true},
        {&date, "15/03/2025", Value(march15 + 1), false},
    };
    for (const auto& c : cases) {
        std::string e = matchExpression(c.column->field, findPattern(c.typed, *c.column));
        EXPECT_EQ(matches(e, c.column->field, c.value), c.found) << e << " on " << c.value.asText();
    }
}

// The window starts from the caller's last criteria. With none, column 0 is chosen and the value
// is empty. With a last column found by its header, that column and the last value come back and
// the pattern is rebuilt for its kind. The value picture is the column's picture without its '@'.
TEST(VsFind, SetUpWithTheLastCriteria) {
    auto cols = *parseFindColumns("Código|@n_4|car:Codigo|Descripcion|@s40|car:Descripcion|");
    FindCriteria caller;
    VsFindLogic fresh(cols, caller);
    EXPECT_EQ(fresh.columnEntries(), "Código|Descripcion");
    EXPECT_EQ(fresh.chosen(), 0);  // the first entry selected
    EXPECT_EQ(fresh.valuePicture(), "n_4");
    EXPECT_EQ(fresh.expression(), "MATCH(car:Codigo,'',17)");

    caller.lastColumn = "Descripcion";
    caller.lastValue = "tuerca";
    VsFindLogic again(cols, caller);
    EXPECT_EQ(again.chosen(), 1);
    EXPECT_EQ(again.value(), "tuerca");
    EXPECT_EQ(again.pattern(), "*tuerca*");
    EXPECT_EQ(again.valuePicture(), "s40");
    EXPECT_EQ(again.expression(), "MATCH(car:Descripcion,'*tuerca*',17)");

    // A last column that is no longer in the list leaves the first chosen.
    caller.lastColumn = "Marca";
    // A last column that is no longer listed falls back to column 0 but keeps the last value,
    // which is then used as a number pattern without '*'.
    VsFindLogic gone(cols, caller);
    EXPECT_EQ(gone.chosen(), 0);
    EXPECT_EQ(gone.expression(), "MATCH(car:Codigo,'tuerca',17)");
}

// Choosing another column rebuilds the pattern from the kept value: 12 becomes '*12*' on the text
// column and '12' on the number column. On a number column an accepted value is normalised as a
// number, so 12.00 and 12. give 12, and 37.50 gives 37.5.
TEST(VsFind, ChangingTheColumnRebuildsThePattern) {
    auto cols = *parseFindColumns("Código|@n_4|car:Codigo|Descripcion|@s40|car:Descripcion|");
    FindCriteria caller;
    VsFindLogic w(cols, caller);
    w.chooseColumn(1);
    w.acceptValue("12");
    EXPECT_EQ(w.expression(), "MATCH(car:Descripcion,'*12*',17)");
    w.chooseColumn(0);  // the number column finds 12 itself, not 120
    EXPECT_EQ(w.expression(), "MATCH(car:Codigo,'12',17)");
    EXPECT_EQ(w.valuePicture(), "n_4");
    // A number typed as an entry shows it finds the number itself.
    for (const char* typed : {"12.00", "12."}) {
        w.acceptValue(typed);
        EXPECT_EQ(w.expression(), "MATCH(car:Codigo,'12',17)") << typed;
    }
    w.acceptValue("37.50");
    EXPECT_EQ(w.expression(), "MATCH(car:Codigo,'37.5',17)");
    w.acceptValue("12");
    // Index -1 means no column: the expression is empty and the entry picture falls back to s60.
    w.chooseColumn(-1);
    EXPECT_EQ(w.expression(), "");
    EXPECT_EQ(w.valuePicture(), "s60");
    // The value is a text of 60.
    w.chooseColumn(1);
    // The value is cut to 60 characters. The 60 quotes double to 120 inside the pattern, and the
    // whole expression still fits within kFindFilterChars.
    w.acceptValue(std::string(70, '\''));
    EXPECT_EQ(w.value(), std::string(60, '\''));
    EXPECT_EQ(w.expression(), "MATCH(car:Descripcion,'*" + std::string(120, '\'') + "*',17)");
    EXPECT_LE(w.expression().size(), kFindFilterChars);  // never cut by the filter's 255
    expr::ExprError e;
    EXPECT_TRUE(expr::parseExpression(w.expression(), &e)) << e.describe();
}

// Covers the four ways the window closes, each on a fresh window whose caller holds old criteria.
// Find and FindNext return the expression and write the column header and the typed value back,
// and only FindNext sets findNext. Cancel returns an empty expression and leaves the caller
// untouched. Closing another way still returns the expression but saves nothing.
TEST(VsFind, ButtonsTable) {
    auto cols = *parseFindColumns("Código|@n_4|car:Codigo|Descripcion|@s40|car:Descripcion|");
    enum class Button { Find, FindNext, Cancel, Other };
    struct Case {
        Button button;
        bool closes;
        const char* expression;
        const char* lastColumn;
        const char* lastValue;
        bool flag;
    };
    const Case cases[] = {
        {Button::Find, true, "MATCH(car:Descripcion,'*tor*',17)", "Descripcion", "tor", false},
        {Button::FindNext, true, "MATCH(car:Descripcion,'*tor*',17)", "Descripcion", "tor", true},
        {Button::Cancel, true, "", "old", "older", false},
        {Button::Other, true, "MATCH(car:Descripcion,'*tor*',17)", "old", "older", false},
    };
    for (const auto& c : cases) {
        FindCriteria caller{"old", "older", false};
        VsFindLogic w(cols, caller);
        w.chooseColumn(1);
        w.acceptValue("tor");
        VsFindLogic::Outcome o;
        switch (c.button) {
        case Button::Find: o = w.find(); break;
        case Button::FindNext: o = w.findNext(); break;
        case Button::Cancel: o = w.cancel(); break;
        case Button::Other: o = w.closeOther(); break;
        }
        EXPECT_EQ(o.closes, c.closes);
        EXPECT_EQ(o.expression, c.expression);
        EXPECT_EQ(caller.lastColumn, c.lastColumn);
        EXPECT_EQ(caller.lastValue, c.lastValue);  // as typed, not the pattern
        EXPECT_EQ(caller.findNext, c.flag);
    }
    // No column to choose: the window says so and stays.
    FindCriteria caller;
    // With no columns, chosen() is -1. find then refuses with a message and caption instead of
    // closing, and findNext refuses without setting the flag.
    VsFindLogic empty({}, caller);
    EXPECT_EQ(empty.chosen(), -1);
    auto o = empty.find();
    EXPECT_FALSE(o.closes);
    EXPECT_EQ(o.message, "Select a field first.");
    EXPECT_EQ(o.caption, "Error");
    EXPECT_FALSE(empty.findNext().closes);
    EXPECT_FALSE(caller.findNext);
}

// A view of a few records; the search reads from a position.
struct FakeView {
    std::vector<std::string> rows;
    std::size_t next = 0;
    std::string current;
    // Copies the row at next into current and moves next on, returning false once past the last
    // row. The search only moves forward through this.
    bool read() {
        if (next >= rows.size()) return false;
        current = rows[next++];
        return true;
    }
};

// onKey maps F3 to asking then searching, F6 to searching with the kept expression, F4 to asking
// then filtering, and any other key code to NotMine.
TEST(BrowseSearch, KeysAndStartPoints) {
    EXPECT_EQ(BrowseSearch::onKey(kKeyF3), BrowseSearch::Plan::AskThenSearch);
    EXPECT_EQ(BrowseSearch::onKey(kKeyF6), BrowseSearch::Plan::Search);
    EXPECT_EQ(BrowseSearch::onKey(kKeyF4), BrowseSearch::Plan::AskThenFilter);
    EXPECT_EQ(BrowseSearch::onKey(0x74), BrowseSearch::Plan::NotMine);

    BrowseSearch s("Descripcion|@s40|car:Descripcion|");
    s.criteria().findNext = true;
    // beginAsk clears findNext before the window is shown, so the start point depends only on what
    // the window leaves in that flag.
    s.beginAsk();
    EXPECT_FALSE(s.criteria().findNext);
    // "&Encontrar": from the top.
    EXPECT_EQ(s.askAnswered("MATCH(car:Descripcion,'*a*',17)", false), BrowseSearch::Start::Top);
    // "&Siguiente": after the selected row.
    s.beginAsk();
    s.criteria().findNext = true;  // as the find window leaves it
    // With findNext set by the window, the search starts after the selected row; without it, from
    // the top. The answered expression is kept for later searches.
    EXPECT_EQ(s.askAnswered("MATCH(car:Descripcion,'*b*',17)", false), BrowseSearch::Start::AfterSelected);
    EXPECT_EQ(s.expression(), "MATCH(car:Descripcion,'*b*',17)");
    // The find window open on another thread: nothing changes.
    EXPECT_EQ(s.askAnswered("", true), BrowseSearch::Start::Nothing);
    EXPECT_EQ(s.expression(), "MATCH(car:Descripcion,'*b*',17)");
    // "Cancelar" after F3: the expression is blank, the search says so.
    s.beginAsk();
    // A blank answer still yields Top, but searchView then reports NoCriteria without calling
    // read, so the read count stays 0.
    EXPECT_EQ(s.askAnswered("", false), BrowseSearch::Start::Top);
    auto none = s.searchView([] { return true; }, [] { return true; });
    EXPECT_EQ(none.kind, BrowseSearch::Outcome::Kind::NoCriteria);
    EXPECT_EQ(none.message, "No search criteria specified.");
    EXPECT_EQ(none.caption, "Error");
    EXPECT_EQ(none.read, 0);
}

// An F4 answer sets the filter text, which also becomes the expression F6 searches with. A refused
// answer leaves the filter as it was, and a blank one clears it. A 300-character text is cut to
// kFindFilterChars.
TEST(BrowseSearch, FilterByF4) {
    BrowseSearch s("Descripcion|@s40|car:Descripcion|");
    ASSERT_TRUE(s.filterAnswered("MATCH(car:Descripcion,'*tor*',17)", false));
    EXPECT_EQ(s.filterText(), "MATCH(car:Descripcion,'*tor*',17)");
    EXPECT_EQ(s.expression(), s.filterText());  // F6 then uses it
    // Refused: the filter stays as it was.
    EXPECT_FALSE(s.filterAnswered("", true));
    EXPECT_EQ(s.filterText(), "MATCH(car:Descripcion,'*tor*',17)");
    // "Cancelar": a blank filter, every record again.
    ASSERT_TRUE(s.filterAnswered("", false));
    EXPECT_EQ(s.filterText(), "");
    std::string longText(300, 'x');
    s.filterAnswered(longText, false);
    EXPECT_EQ(s.filterText().size(), kFindFilterChars);
    EXPECT_STREQ(kFindFilterName, "5 vsFind");
}

// searchView calls read until match is true and counts the reads. The first search reads Clavo
// then Tornillo, giving 2. The next resumes from the view's position and finds MOTOR. The third
// reads only Arandela, reports NoMore after 1 read, and does not start again from the top.
TEST(BrowseSearch, WalksOnAndNeverWraps) {
    BrowseSearch s;
    s.askAnswered("MATCH(car:Descripcion,'*tor*',17)", false);
    FakeView view{{"Clavo", "Tornillo", "Tuerca", "MOTOR", "Arandela"}, 0, ""};
    // The match callback tests the current row with a matcher built on the same pattern the
    // expression holds.
    const expr::Matcher m("*tor*", kMatchModeFind);
    auto read = [&] { return view.read(); };
    auto match = [&] { return m.matches(std::string_view(view.current)); };

    auto first = s.searchView(read, match);
    EXPECT_EQ(first.kind, BrowseSearch::Outcome::Kind::Found);
    EXPECT_EQ(view.current, "Tornillo");
    EXPECT_EQ(first.read, 2);
    // F6 from the selected row.
    auto second = s.searchView(read, match);
    EXPECT_EQ(second.kind, BrowseSearch::Outcome::Kind::Found);
    EXPECT_EQ(view.current, "MOTOR");
    // After the last match: no more, no wrap to the top.
    auto third = s.searchView(read, match);
    EXPECT_EQ(third.kind, BrowseSearch::Outcome::Kind::NoMore);
    EXPECT_EQ(third.message, "No se encontraron más coincidencias.");
    EXPECT_EQ(third.caption, "Búsqueda");
    EXPECT_EQ(third.read, 1);
}

}  // namespace
}  // namespace tv::list
