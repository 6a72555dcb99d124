/*
 * Tests ViewCursor, which reads a primary table in a key order, combined with joined tables,
 * ranges, filters, computed values, saved positions and paging. The fixture opens a scratch
 * database, one record buffer per table and one storage handle per table. A cursor loads each row
 * into those same buffers, so the tests read results from the buffers, for example noArt() from
 * art, after next, previous or readPage. Each test sets the primary table, any joins and the order
 * before reading. F and K turn field and key labels into the indices the cursor takes.
 */
#include "platform/view/view_cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/tables.h"
#include "data/thread_table_set.h"
#include "platform/types/text.h"
#include "tests/support/scratch_dir.h"

namespace tv::view {
namespace {

using data::TableId;
using storage::Status;

// Field index by label in a table's layout.
int F(TableId t, const char* name) {
    // indexOf gives a negative index for an unknown label. The check names that label but still
    // returns the index.
    int i = data::decl(t).layout->indexOf(name);
    EXPECT_GE(i, 0) << name;
    return i;
}
int K(TableId t, const char* key) { return data::decl(t).keyIndex(key); }

struct Article {
    long long noArt;
    const char* descripcion;
    // Unit and brand default to 1, so a case may give only a number and a description. The four
    // numbers feed the stock, which is the previous stock plus receipts minus issues.
    long long um = 1;
    long long marca = 1;
    double minimo = 0;    // ART:StockMinimo
    double anterior = 0;  // ART:ExistenciaAnterior
    double entradas = 0;
    double salidas = 0;
    const char* modelo = "";
};

// Articles, units, receipts and receipt lines in a scratch database, with
// one record buffer per table as a thread has them.
struct ViewTest : ::testing::Test {
    // Members are initialised in declaration order. The directory comes before the connection, and
    // the connection before the tables built on conn.
    test::ScratchDir dir;
    std::unique_ptr<storage::Connection> store = storage::Connection::open(dir.file("talvor.db"));
    storage::Connection& conn = *store;
    // These buffers are shared with every cursor, which fills them as it moves.
    Record art{data::decl(TableId::Articulo).layout};
    Record uni{data::decl(TableId::Unidades).layout};
    Record ent{data::decl(TableId::Entradas).layout};
    Record den{data::decl(TableId::DetEntradas).layout};
    storage::Table artT{conn, data::storageDef(TableId::Articulo)};
    storage::Table uniT{conn, data::storageDef(TableId::Unidades)};
    storage::Table entT{conn, data::storageDef(TableId::Entradas)};
    storage::Table denT{conn, data::storageDef(TableId::DetEntradas)};

    void addArticle(const Article& a) {
        // A fresh record is used, so inserting never disturbs what a cursor left in art. An ASSERT
        // failure here returns only from this helper.
        Record r(art.layoutPtr());
        r.setRaw(F(TableId::Articulo, "ART:NoArt"), a.noArt);
        r.setText(F(TableId::Articulo, "ART:Descripcion"), a.descripcion);
        r.setRaw(F(TableId::Articulo, "ART:UM"), a.um);
        r.setRaw(F(TableId::Articulo, "ART:Marca"), a.marca);
        r.setText(F(TableId::Articulo, "ART:Modelo"), a.modelo);
        r.setNumber(F(TableId::Articulo, "ART:StockMinimo"), Decimal::fromDouble(a.minimo));
        r.setNumber(F(TableId::Articulo, "ART:ExistenciaAnterior"), Decimal::fromDouble(a.anterior));
        r.setNumber(F(TableId::Articulo, "ART:Entradas"), Decimal::fromDouble(a.entradas));
        r.setNumber(F(TableId::Articulo, "ART:Salidas"), Decimal::fromDouble(a.salidas));
        ASSERT_TRUE(artT.insert(r).ok());
    }
    void addUnit(long long codigo, const char* um) {
        Record r(uni.layoutPtr());
        r.setRaw(F(TableId::Unidades, "UNI:Codigo"), codigo);
        r.setText(F(TableId::Unidades, "UNI:UM"), um);
        // Units are inserted with Numbering::Keep, unlike articles and receipt lines.
        ASSERT_TRUE(uniT.insert(r, storage::Table::Numbering::Keep).ok());
    }
    void addLine(long long entrada, long long articulo, double cantidad) {
        Record r(den.layoutPtr());
        r.setRaw(F(TableId::DetEntradas, "DEN:ENTRADA"), entrada);
        r.setRaw(F(TableId::DetEntradas, "DEN:CodigoArticulo"), articulo);
        r.setNumber(F(TableId::DetEntradas, "DEN:Cantidad"), Decimal::fromDouble(cantidad));
        ASSERT_TRUE(denT.insert(r).ok());
    }

    void articleView(ViewCursor& v, const char* key = "ART:KeyNoArt") {
        // Passing artT makes this handle the one whose current record later updates, deletes and
        // setPositionRow use.
        v.setPrimary(data::storageDef(TableId::Articulo), art, &artT);
        ASSERT_TRUE(v.setOrder(K(TableId::Articulo, key)));
    }
    long long noArt() const { return art.raw(F(TableId::Articulo, "ART:NoArt")); }

    // Every record from the position on, forward or backward, as NoArt.
    std::vector<long long> readAll(ViewCursor& v, bool forward = true) {
        std::vector<long long> out;
        while ((forward ? v.next() : v.previous()).ok()) out.push_back(noArt());
        return out;
    }
    // The same, a page of n at a time (each page a fresh seek).
    std::vector<long long> readPaged(ViewCursor& v, int n, bool forward = true) {
        std::vector<long long> out;
        // Paging stops at the first page shorter than n. When the last page is full, one extra
        // empty page is read.
        while (v.readPage(n, forward, [&] { out.push_back(noArt()); }) == n) {}
        return out;
    }
};

// --- joins --------------------------------------------------------------

TEST_F(ViewTest, JoinsClearOrSkipRowsWhoseRecordIsMissing) {
    addUnit(1, "PIEZA");
    addArticle({10, "Tornillo", 1});
    // Tuerca points to unit 7, which does not exist, and the second line points to article 99,
    // which does not exist either.
    addArticle({11, "Tuerca", 7});  // unit 7 does not exist
    addLine(5, 10, 1);
    addLine(5, 99, 2);  // article 99 does not exist
    addLine(5, 11, 3);

    struct Case {
        JoinKind article, unit;
        std::vector<std::string> rows;  // "qty:article:unit"
    };
    // Outer keeps a row whose joined record is missing and clears that buffer, while Inner drops
    // the row. An inner unit join also drops the "2::" line, because its cleared article gives no
    // unit.
    const Case cases[] = {
        {JoinKind::Outer, JoinKind::Outer, {"1:Tornillo:PIEZA", "2::", "3:Tuerca:"}},
        {JoinKind::Inner, JoinKind::Outer, {"1:Tornillo:PIEZA", "3:Tuerca:"}},
        {JoinKind::Outer, JoinKind::Inner, {"1:Tornillo:PIEZA"}},
        {JoinKind::Inner, JoinKind::Inner, {"1:Tornillo:PIEZA"}},
    };
    for (const Case& c : cases) {
        ViewCursor v(conn);
        v.setPrimary(data::storageDef(TableId::DetEntradas), den);
        // addJoin returns the new table's index, and 0 is the primary. Each link pair names the
        // table and field that supply the join key, and the unit join links through ta, the
        // article.
        int ta = v.addJoin(data::storageDef(TableId::Articulo), art, K(TableId::Articulo, "ART:KeyNoArt"),
                           {{0, F(TableId::DetEntradas, "DEN:CodigoArticulo")}}, c.article);
        v.addJoin(data::storageDef(TableId::Unidades), uni, K(TableId::Unidades, "UNI:KeyCodigo"),
                  {{ta, F(TableId::Articulo, "ART:UM")}}, c.unit);
        ASSERT_TRUE(v.setOrder(K(TableId::DetEntradas, "DEN:KeyEntrada")));
        std::vector<std::string> rows;
        while (v.next().ok()) {
            rows.push_back(den.get(F(TableId::DetEntradas, "DEN:Cantidad")).asText() + ":" +
                           std::string(rtrim(art.text(F(TableId::Articulo, "ART:Descripcion")))) + ":" +
                           std::string(rtrim(uni.text(F(TableId::Unidades, "UNI:UM")))));
            // For the line with the missing article, the article buffer must be cleared and not
            // still hold the previous row's Tornillo.
            if (rows.back() == "2::") {
                EXPECT_EQ(art.raw(F(TableId::Articulo, "ART:NoArt")), 0) << "a missing record leaves a cleared buffer";
            }
        }
        EXPECT_EQ(rows, c.rows);
        int64_t n = -1;
        // count() must agree with the rows read, so it applies the same joins.
        ASSERT_TRUE(v.count(n).ok());
        EXPECT_EQ(n, static_cast<int64_t>(c.rows.size()));
    }
}

TEST_F(ViewTest, OrderByAFieldOfAJoinedTableTakesMissingRecordsAsBlank) {
    addUnit(1, "PIEZA");
    addUnit(2, "CAJA");
    addArticle({10, "Tornillo", 1});
    addArticle({11, "Tuerca", 7});
    addArticle({12, "Clavo", 2});
    for (long long a : {10, 99, 11, 12}) addLine(5, a, static_cast<double>(a));
    ViewCursor v(conn);
    v.setPrimary(data::storageDef(TableId::DetEntradas), den);
    int ta = v.addJoin(data::storageDef(TableId::Articulo), art, K(TableId::Articulo, "ART:KeyNoArt"),
                       {{0, F(TableId::DetEntradas, "DEN:CodigoArticulo")}}, JoinKind::Outer);
    // The unit join uses key index 0.
    v.addJoin(data::storageDef(TableId::Unidades), uni, 0, {{ta, F(TableId::Articulo, "ART:UM")}}, JoinKind::Outer);
    // The start order runs before the key order, and a leading minus sorts descending.
    ASSERT_TRUE(v.setStartOrder("UNI:UM, -ART:Descripcion"));
    ASSERT_TRUE(v.setOrder(K(TableId::DetEntradas, "DEN:KeyEntrada")));
    auto lines = [&](bool forward) {
        std::vector<std::string> out;
        // reset() before each pass makes each direction start from its own end.
        v.reset();
        while ((forward ? v.next() : v.previous()).ok())
            out.push_back(den.get(F(TableId::DetEntradas, "DEN:CodigoArticulo")).asText());
        return out;
    };
    // No unit (article 99 missing, article 11's unit missing), then CAJA, then PIEZA.
    EXPECT_EQ(lines(true), (std::vector<std::string>{"11", "99", "12", "10"}));
    EXPECT_EQ(lines(false), (std::vector<std::string>{"10", "12", "99", "11"}));
}

// --- ranges ----------------------------------------------------------------

TEST_F(ViewTest, RangeByRelationFollowsTheHeaderBuffer) {
    addArticle({10, "Tornillo"});
    // The lines belong to receipts 5, 6, 5, 7 and 6, with quantities 1 to 5.
    for (auto [entrada, qty] : std::vector<std::pair<int, int>>{{5, 1}, {6, 2}, {5, 3}, {7, 4}, {6, 5}})
        addLine(entrada, 10, qty);
    ViewCursor v(conn);
    v.setPrimary(data::storageDef(TableId::DetEntradas), den);
    ASSERT_TRUE(v.setOrder(K(TableId::DetEntradas, "DEN:KeyEntrada")));
    // The range ties DEN:ENTRADA to whatever ENT:Folio holds in the ent buffer at reset. Changing
    // the buffer therefore changes the rows without rebuilding the cursor, and folio 8 has no
    // lines.
    v.addRangeByRelation(F(TableId::DetEntradas, "DEN:ENTRADA"), ent, F(TableId::Entradas, "ENT:Folio"));
    auto quantities = [&] {
        std::vector<std::string> out;
        v.reset();
        while (v.next().ok()) out.push_back(den.get(F(TableId::DetEntradas, "DEN:Cantidad")).asText());
        return out;
    };
    struct Case {
        long long folio;
        std::vector<std::string> qty;
    };
    for (const Case& c : {Case{5, {"1", "3"}}, Case{6, {"2", "5"}}, Case{8, {}}, Case{7, {"4"}}}) {
        ent.setRaw(F(TableId::Entradas, "ENT:Folio"), c.folio);
        EXPECT_EQ(quantities(), c.qty) << "folio " << c.folio;
    }
}

TEST_F(ViewTest, RangesOnFieldValues) {
    // The brand is n % 3, so articles 1 to 9 get brands 1, 2, 0, 1, 2, 0, 1, 2, 0.
    for (long long n = 1; n <= 9; ++n) addArticle({n, "x", 1, n % 3});
    struct Case {
        std::function<void(ViewCursor&)> range;
        std::vector<long long> rows;
    };
    int marca = F(TableId::Articulo, "ART:Marca"), no = F(TableId::Articulo, "ART:NoArt");
    // One value means equality, and two values are inclusive bounds. Several ranges combine, so 3
    // to 8 with brand 2 leaves 5 and 8. Brand 5 matches nothing.
    const Case cases[] = {
        {[&](ViewCursor& v) { v.addRange(marca, Value(1)); }, {1, 4, 7}},
        {[&](ViewCursor& v) { v.addRange(no, Value(3), Value(6)); }, {3, 4, 5, 6}},
        {[&](ViewCursor& v) {
             v.addRange(no, Value(3), Value(8));
             v.addRange(marca, Value(2));
         },
         {5, 8}},
        {[&](ViewCursor& v) { v.addRange(marca, Value(5)); }, {}},
    };
    for (const Case& c : cases) {
        ViewCursor v(conn);
        articleView(v);
        c.range(v);
        EXPECT_EQ(readAll(v), c.rows);
        v.reset();
        // Reading backward after reset must give the same rows reversed.
        std::vector<long long> back = c.rows;
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(readAll(v, false), back);
    }
}

// --- order texts -------------------------------------------------------------

TEST_F(ViewTest, OrderTextsAfterAndBeforeTheKey) {
    addUnit(1, "PIEZA");
    addUnit(2, "caja");
    // The unit names mix case (PIEZA, caja, Bolsa), so byte order and UPPER order differ.
    addUnit(3, "Bolsa");
    addArticle({1, "pera", 1, 2});
    addArticle({2, "Manzana", 2, 1});
    addArticle({3, "uva", 3, 2});
    addArticle({4, "Anís", 1, 1});
    addArticle({5, "manzana", 3, 2});
    addArticle({6, "Zarzamora", 2, 1});
    struct Case {
        const char* key;
        const char* added;
        const char* start;
        std::vector<long long> rows;
    };
    // Case fields: the key, the text added after the key, and the start text placed before it.
    // Under KeyMarca, brand 1 holds 2, 4 and 6, and brand 2 holds 1, 3 and 5. "-ART:NoArt"
    // reverses each group to 6, 4, 2 and then 5, 3, 1. Sorting by UNI:UM gives Bolsa (3, 5), PIEZA
    // (1, 4), caja (2, 6), while -UPPER gives PIEZA, CAJA, BOLSA.
    const Case cases[] = {
        {"ART:KeyNoArt", "", "", {1, 2, 3, 4, 5, 6}},
        {"ART:KeyDescripcion", "", "", {4, 2, 5, 1, 3, 6}},  // no-case key, equal values in record order
        {"ART:KeyMarca", "", "", {2, 4, 6, 1, 3, 5}},
        {"ART:KeyMarca", "-ART:NoArt", "", {6, 4, 2, 5, 3, 1}},
        {"ART:KeyMarca", "UPPER(ART:Descripcion)", "", {4, 2, 6, 5, 1, 3}},
        {"ART:KeyNoArt", "", "ART:Descripcion", {4, 2, 6, 5, 1, 3}},  // byte order: "Z" < "m"
        {"ART:KeyNoArt", "", "UPPER(ART:Descripcion)", {4, 2, 5, 1, 3, 6}},
        {"ART:KeyMarca", "-UPPER(ART:Descripcion), ART:NoArt", "", {6, 2, 4, 3, 1, 5}},
        {"ART:KeyNoArt", "", "-ART:Marca", {1, 3, 5, 2, 4, 6}},
        {"ART:KeyNoArt", "", "UNI:UM", {3, 5, 1, 4, 2, 6}},  // joined field: "Bolsa" < "PIEZA" < "caja"
        {"ART:KeyNoArt", "", "-UPPER(UNI:UM)", {1, 4, 2, 6, 3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " + '" + c.added + "' after '" + c.start + "'");
        ViewCursor v(conn);
        v.setPrimary(data::storageDef(TableId::Articulo), art);
        // Units join on ART:UM for every case, so UNI:UM can be used in order texts.
        v.addJoin(data::storageDef(TableId::Unidades), uni, 0, {{0, F(TableId::Articulo, "ART:UM")}}, JoinKind::Outer);
        ASSERT_TRUE(v.setStartOrder(c.start));
        ASSERT_TRUE(v.setOrder(K(TableId::Articulo, c.key), c.added));
        EXPECT_EQ(readAll(v), c.rows);
        std::vector<long long> back = c.rows;
        std::reverse(back.begin(), back.end());
        v.reset();
        EXPECT_EQ(readAll(v, false), back);
        v.reset();
        // Each page of two seeks again from the saved place. It must still reproduce the single
        // pass, as must sequential reading.
        EXPECT_EQ(readPaged(v, 2), c.rows) << "pages of two, each from the saved place";
        v.reset();
        v.setSequential(true);
        EXPECT_EQ(readAll(v), c.rows) << "sequential reading";
        v.setSequential(false);
    }
}

TEST_F(ViewTest, BadOrderTextsAreRefused) {
    addArticle({1, "a"});
    ViewCursor v(conn);
    articleView(v);
    // The three texts are an unknown field, a trailing comma and a missing parenthesis. Each is
    // refused with a message.
    for (const char* bad : {"ART:Nada", "ART:NoArt,", "UPPER(ART:NoArt"}) {
        expr::ExprError e;
        EXPECT_FALSE(v.setOrder(K(TableId::Articulo, "ART:KeyNoArt"), bad, &e)) << bad;
        EXPECT_FALSE(e.message.empty()) << bad;
    }
    EXPECT_EQ(readAll(v), std::vector<long long>{1}) << "the view keeps working in its previous order";
}

// --- filters and computed values ------------------------------------------------

TEST_F(ViewTest, StandardAndNamedFiltersWithComputedValues) {
    // The stocks are 5 + 0 − 5 = 0, 1 + 2 − 0 = 3, 0 + 4 − 1 = 3 and 2 + 0 − 3 = −1.
    addArticle({1, "a", 1, 1, 0, 5, 0, 5});  // stock 0
    addArticle({2, "b", 1, 2, 0, 1, 2, 0});  // stock 3
    addArticle({3, "c", 1, 1, 0, 0, 4, 1});  // stock 3
    addArticle({4, "d", 1, 1, 0, 2, 0, 3});  // stock -1
    ViewCursor v(conn);
    articleView(v);
    Decimal existencia;
    // The closure reads the art buffer, so it yields the value for whatever record the cursor has
    // just loaded.
    v.addComputed("Existencia", [&] {
        existencia = art.number(F(TableId::Articulo, "ART:ExistenciaAnterior")) +
                     art.number(F(TableId::Articulo, "ART:Entradas")) - art.number(F(TableId::Articulo, "ART:Salidas"));
        return Value(existencia);
    });
    struct Step {
        const char* standard;
        const char* namedName;
        const char* named;
        std::vector<long long> rows;
    };
    // Names match without regard to case. The named filter "marca" is combined with the standard
    // one, so stock > 0 with brand 1 leaves only 3. A blank standard filter keeps the named one
    // (1, 3, 4), and a blank named text removes it.
    const Step steps[] = {
        {"", "", "", {1, 2, 3, 4}},
        {"Existencia <> 0", "", "", {2, 3, 4}},
        {"existencia > 0", "marca", "ART:Marca = 1", {3}},
        {"", "", "", {1, 3, 4}},          // the named filter stays
        {"", "marca", "", {1, 2, 3, 4}},  // and goes with a blank text
        {"Existencia < 0 OR art:noart = 1", "", "", {1, 4}},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(v.setFilter(s.standard)) << s.standard;
        // A step changes the named filter only when it names one.
        if (*s.namedName) {
            ASSERT_TRUE(v.setNamedFilter(s.namedName, s.named));
        }
        v.reset();
        EXPECT_EQ(readAll(v), s.rows) << s.standard << " / " << s.named;
        int64_t n = -1;
        ASSERT_TRUE(v.count(n).ok());
        EXPECT_EQ(n, static_cast<int64_t>(s.rows.size()));
    }
    // The computed value is the one of the current record.
    ASSERT_TRUE(v.setFilter(""));
    v.reset();
    ASSERT_TRUE(v.next().ok());
    ASSERT_TRUE(v.next().ok());
    // In number order the second record is 2, whose stock is 3. The upper-case lookup shows that
    // computed names ignore case.
    EXPECT_EQ(v.computed("EXISTENCIA")->asText(), "3");

    expr::ExprError e;
    // Refused filters keep the previous one, "", and fill in the message.
    EXPECT_FALSE(v.setFilter("ART:NoArt = ", &e));
    EXPECT_FALSE(v.setFilter("Desconocido > 1", &e));
    EXPECT_FALSE(e.message.empty());
    EXPECT_EQ(v.filter(), "");
}

// --- positions ---------------------------------------------------------------

TEST_F(ViewTest, RepositionsOnASavedPositionAlsoAfterTheRecordWasDeleted) {
    for (long long n = 1; n <= 6; ++n) addArticle({n, n % 2 ? "impar" : "par"});
    ViewCursor v(conn);
    // In description order the odd ("impar") records come first, in record order 1, 3, 5, then the
    // even ones 2, 4, 6.
    articleView(v, "ART:KeyDescripcion");  // impar 1 3 5, par 2 4 6
    ASSERT_TRUE(v.next().ok());
    ASSERT_TRUE(v.next().ok());
    ASSERT_EQ(noArt(), 3);
    std::string pos = v.position();
    ASSERT_FALSE(pos.empty());
    EXPECT_LE(pos.size(), kPositionSize);
    // Padding with trailing spaces up to kPositionSize must still be accepted.
    std::string padded = pos + std::string(kPositionSize - pos.size(), ' ');  // as a list line keeps it

    ViewCursor other(conn);
    articleView(other, "ART:KeyDescripcion");
    ASSERT_TRUE(other.setPosition(padded));
    // A saved position yields its own record first in both directions: forward gives 3, 5, 2, 4, 6
    // and backward 3, 1.
    EXPECT_EQ(readAll(other), (std::vector<long long>{3, 5, 2, 4, 6}));
    ASSERT_TRUE(other.setPosition(pos));
    EXPECT_EQ(readAll(other, false), (std::vector<long long>{3, 1}));
    // reget reloads the saved record into art.
    ASSERT_TRUE(other.reget(pos).ok());
    EXPECT_EQ(noArt(), 3);

    // Deleted since: the next one in order.
    Record r(art.layoutPtr());
    r.setRaw(F(TableId::Articulo, "ART:NoArt"), 3);
    ASSERT_TRUE(artT.readByKey(K(TableId::Articulo, "ART:KeyNoArt"), r).ok());
    ASSERT_TRUE(artT.deleteCurrent().ok());
    // With the record gone, forward continues at the next one in order (5) and backward at the
    // previous (1). reget then reports kRecordNotAvailable.
    ASSERT_TRUE(other.setPosition(pos));
    EXPECT_EQ(readAll(other), (std::vector<long long>{5, 2, 4, 6}));
    ASSERT_TRUE(other.setPosition(pos));
    EXPECT_EQ(readAll(other, false), (std::vector<long long>{1}));
    EXPECT_EQ(other.reget(pos).code, storage::kRecordNotAvailable);

    // A position taken in another order finds its record by number.
    ASSERT_TRUE(v.next().ok());
    ASSERT_EQ(noArt(), 5);
    ViewCursor byNumber(conn);
    articleView(byNumber, "ART:KeyNoArt");
    ASSERT_TRUE(byNumber.setPosition(v.position()));
    EXPECT_EQ(readAll(byNumber), (std::vector<long long>{5, 6}));

    // Damaged texts are refused without harm.
    std::string good = v.position();
    // Every truncated prefix of a valid position is tried. Results are ignored, since only the
    // absence of harm is checked.
    for (size_t cut = 0; cut + 1 < good.size(); ++cut) byNumber.setPosition(good.substr(0, cut));
    // A malformed position text and plain nonsense are refused. The cursor then reads from the
    // start without the deleted 3.
    EXPECT_FALSE(byNumber.setPosition("TVP1;00000000;F;1;1;t99999999999999999999:x;"));
    EXPECT_FALSE(byNumber.setPosition("nonsense"));
    EXPECT_EQ(readAll(byNumber), (std::vector<long long>{1, 2, 4, 5, 6})) << "bad text starts over";
}

TEST_F(ViewTest, RepositionsOnAChangedRecordByItsNumber) {
    for (long long n = 1; n <= 4; ++n) addArticle({n, n % 2 ? "impar" : "par"});
    ViewCursor v(conn);
    articleView(v, "ART:KeyDescripcion");
    EXPECT_EQ(readAll(v), (std::vector<long long>{1, 3, 2, 4}));
    // A form changes article 4 so that it sorts first; the list finds it
    // again by the record the table handle holds.
    Record r(art.layoutPtr());
    r.setRaw(F(TableId::Articulo, "ART:NoArt"), 4);
    ASSERT_TRUE(artT.readByKey(K(TableId::Articulo, "ART:KeyNoArt"), r).ok());
    // "antes" sorts before "impar", so article 4 moves to the front of the description order.
    r.setText(F(TableId::Articulo, "ART:Descripcion"), "antes");
    ASSERT_TRUE(artT.update(r).ok());
    // The handle's current row after the update positions the cursor on article 4 in its new
    // place.
    ASSERT_TRUE(v.setPositionRow(artT.currentRow()));
    EXPECT_EQ(readAll(v), (std::vector<long long>{4, 1, 3, 2}));
    // An unknown row is refused, and reading then starts over from the first record.
    EXPECT_FALSE(v.setPositionRow(999));
    EXPECT_EQ(readAll(v), (std::vector<long long>{4, 1, 3, 2}));
}

TEST_F(ViewTest, PositionsOfLongValuesStayWithinTheirSize) {
    // Ordered by a 255-character path and a 1,000-character memo: the
    // values do not all fit in a position.
    int foto = F(TableId::Articulo, "ART:FOTOGRAFIA"), notas = F(TableId::Articulo, "ART:Notas");
    // Photos end in n % 3 (1, 2, 0, 1, 2) and notes in 10 − n (9, 8, 7, 6, 5). Ordered by photo
    // and then notes this gives 3, then 4 before 1, then 5 before 2.
    for (long long n = 1; n <= 5; ++n) {
        Record r(art.layoutPtr());
        r.setRaw(F(TableId::Articulo, "ART:NoArt"), n);
        r.setText(foto, std::string(250, 'f') + std::to_string(n % 3));
        r.setText(notas, std::string(900, 'n') + std::to_string(10 - n));
        ASSERT_TRUE(artT.insert(r).ok());
    }
    ViewCursor v(conn);
    articleView(v);
    ASSERT_TRUE(v.setStartOrder("ART:FOTOGRAFIA, ART:Notas"));
    ASSERT_EQ(readAll(v), (std::vector<long long>{3, 4, 1, 5, 2}));
    v.reset();
    ASSERT_TRUE(v.next().ok());
    ASSERT_TRUE(v.next().ok());
    ASSERT_EQ(noArt(), 4);
    std::string pos = v.position();
    // The position still fits within kPositionSize even though the ordered values are longer.
    EXPECT_LE(pos.size(), kPositionSize);
    ASSERT_TRUE(v.setPosition(pos));
    EXPECT_EQ(readAll(v), (std::vector<long long>{4, 1, 5, 2}));
    // Reading by row 4 puts article 4 in art, so that deleteCurrent removes it.
    ASSERT_TRUE(artT.readByRow(4, art).ok());  // records numbered in the order added
    ASSERT_EQ(noArt(), 4);
    ASSERT_TRUE(artT.deleteCurrent().ok());
    ASSERT_TRUE(v.setPosition(pos));
    // After the deletion, the position resumes at the first record at or after its stored values,
    // which is 1.
    EXPECT_EQ(readAll(v), (std::vector<long long>{1, 5, 2})) << "gone: at or after its first values";
}

TEST_F(ViewTest, LocatorPositionsAtOrAfterABufferValue) {
    for (auto [n, d] : std::vector<std::pair<long long, const char*>>{
             {1, "Broca"}, {2, "martillo"}, {3, "Clavo"}, {4, "Pinza"}, {5, "Martillo"}})
        addArticle({n, d});
    ViewCursor v(conn);
    articleView(v, "ART:KeyDescripcion");
    struct Case {
        const char* typed;
        long long first;  // 0: none
    };
    // The typed text goes into the description buffer, and the cursor is placed at or after it,
    // ignoring case. "m" and "MARTILLO" both give martillo (2) before Martillo (5). "N" gives
    // Pinza, "Z" gives nothing, and "" gives the first record.
    for (const Case& c : {Case{"m", 2}, Case{"MARTILLO", 2}, Case{"C", 3}, Case{"N", 4}, Case{"Z", 0}, Case{"", 1}}) {
        art.setText(F(TableId::Articulo, "ART:Descripcion"), c.typed);
        v.setPositionFromBuffer();
        Status st = v.next();
        if (c.first == 0) {
            EXPECT_EQ(st.code, storage::kRecordNotAvailable) << c.typed;
        } else {
            ASSERT_TRUE(st.ok()) << c.typed;
            EXPECT_EQ(noArt(), c.first) << c.typed;
        }
    }
}

// --- paging -------------------------------------------------------------------

TEST_F(ViewTest, PagesBothWaysAtBothEnds) {
    for (long long n = 1; n <= 7; ++n) addArticle({n, "x"});
    ViewCursor v(conn);
    articleView(v);
    auto page = [&](bool forward) {
        std::vector<long long> out;
        v.readPage(3, forward, [&] { out.push_back(noArt()); });
        return out;
    };
    using V = std::vector<long long>;
    // With no position, a backward page starts at the last record.
    EXPECT_EQ(page(false), (V{7, 6, 5})) << "no position: backward starts at the last";
    v.reset();
    EXPECT_EQ(page(true), (V{1, 2, 3})) << "first page";
    EXPECT_EQ(page(true), (V{4, 5, 6}));
    EXPECT_EQ(page(true), (V{7})) << "last page, short";
    EXPECT_EQ(page(true), V{}) << "past the end";
    // The buffer keeps the last record read. The next backward page starts before it (6, 5, 4)
    // rather than repeating it.
    EXPECT_EQ(noArt(), 7) << "the position stays on the last record";
    EXPECT_EQ(page(false), (V{6, 5, 4})) << "back up from the last";
    EXPECT_EQ(page(false), (V{3, 2, 1}));
    EXPECT_EQ(page(false), V{}) << "before the start";
    // After going before the start, a forward page continues after record 1.
    EXPECT_EQ(page(true), (V{2, 3, 4}));

    // From the middle, through a saved position.
    v.reset();
    // Reading four records with no callback leaves record 4 current, and that is the position
    // saved.
    v.readPage(4, true, {});
    std::string mid = v.position();
    ViewCursor w(conn);
    articleView(w);
    // A cursor placed on a saved position includes that record in both directions: forward gives
    // 4, 5, 6 and backward 4, 3, 2.
    ASSERT_TRUE(w.setPosition(mid));
    std::vector<long long> out;
    w.readPage(3, true, [&] { out.push_back(noArt()); });
    EXPECT_EQ(out, (V{4, 5, 6}));
    ASSERT_TRUE(w.setPosition(mid));
    out.clear();
    w.readPage(3, false, [&] { out.push_back(noArt()); });
    EXPECT_EQ(out, (V{4, 3, 2}));

    // An empty view.
    ViewCursor e(conn);
    articleView(e);
    e.addRange(F(TableId::Articulo, "ART:NoArt"), Value(100));
    Status st;
    // An empty view returns 0 from both directions, and the status reports kRecordNotAvailable.
    EXPECT_EQ(e.readPage(3, true, {}, &st), 0);
    EXPECT_EQ(st.code, storage::kRecordNotAvailable);
    EXPECT_EQ(e.readPage(3, false, {}, &st), 0);
}

TEST_F(ViewTest, ReadRecordBecomesCurrentForAWatchedUpdate) {
    addArticle({1, "a"});
    addArticle({2, "b"});
    ViewCursor v(conn);
    articleView(v);
    std::vector<std::string> positions;
    v.readPage(2, true, [&] { positions.push_back(v.position()); });
    ASSERT_EQ(noArt(), 2);
    // reget makes record 1 current on artT, so the update writes article 1 and not 2, which was
    // read last.
    ASSERT_TRUE(v.reget(positions[0]).ok());
    ASSERT_EQ(noArt(), 1);
    art.setText(F(TableId::Articulo, "ART:Descripcion"), "cambiado");
    ASSERT_TRUE(artT.update(art).ok());
    v.reset();
    ASSERT_TRUE(v.next().ok());
    EXPECT_EQ(rtrim(art.text(F(TableId::Articulo, "ART:Descripcion"))), "cambiado");
}

TEST_F(ViewTest, CountLeavesThePositionAndBuffersAlone) {
    for (long long n = 1; n <= 5; ++n) addArticle({n, "x", 1, n % 2});
    ViewCursor v(conn);
    articleView(v);
    v.addComputed("Par", [&] { return Value(noArt() % 2 == 0 ? 1 : 0); });
    // A filter on a computed value is evaluated per row. Only 1, 3 and 5 pass, and counting leaves
    // both the buffer and the computed value on record 1.
    ASSERT_TRUE(v.setFilter("Par = 0"));  // evaluated, not pushed
    ASSERT_TRUE(v.next().ok());
    ASSERT_EQ(noArt(), 1);
    int64_t n = 0;
    ASSERT_TRUE(v.count(n).ok());
    EXPECT_EQ(n, 3);
    EXPECT_EQ(noArt(), 1);
    EXPECT_EQ(v.computed("Par")->asText(), "0");
    ASSERT_TRUE(v.next().ok());
    EXPECT_EQ(noArt(), 3);
    // A plain field comparison is pushed to SQL. Brand n % 2 equals 0 for articles 2 and 4.
    ASSERT_TRUE(v.setFilter("ART:Marca = 0"));  // pushed: counted by SQL
    EXPECT_EQ(v.pushedFilterCount(), 1);
    ASSERT_TRUE(v.count(n).ok());
    EXPECT_EQ(n, 2);
}

// --- push-down -------------------------------------------------------------------

TEST_F(ViewTest, PushedFiltersSelectExactlyTheEvaluatedRows) {
    // The rows mix case, accents, leading and trailing spaces, an empty description, a quote,
    // numeric text and negative or fractional minimums. These are where SQL and the evaluator
    // could disagree.
    const Article fixture[] = {
        {1, "Cañón", 1, 1, 0},
        {2, "cañón", 1, 2, -1.5},
        {3, "CAÑÓN  ", 1, 3, 1.25},
        {4, "abc", 1, 0, -0.01},
        {5, "abc  x", 1, -1, 100},
        {6, "", 1, 1, 0, 0, 0, 0, "abc"},
        {7, "Ábaco", 1, 1, 12},
        {8, "12", 1, 1, 0.5},
        {9, " abc", 1, 1, -3, 1, 1, 2},
        {10, "zeta*", 1, 1, 0, 0, 3, 0, "zeta*"},
        {11, "a'b", 1, -7, 7, 0, 0, 0, "A'B"},
        {120, "ÑANDÚ", 1, 1, 0.01},
    };
    for (const Article& a : fixture) addArticle(a);
    const char* filters[] = {
        "ART:Descripcion = 'Cañón'",
        "ART:Descripcion = 'cañón   '",
        "UPPER(ART:Descripcion) = 'CAÑÓN'",
        "UPPER(ART:Descripcion) = UPPER('cañón')",
        "ART:Descripcion < 'B'",
        "ART:Descripcion >= 'abc'",
        "ART:Descripcion <> ''",
        "NOT ART:Descripcion",
        "ART:Descripcion = ART:Modelo",
        "ART:Descripcion = 'a''b'",
        "MATCH(ART:Descripcion, '*ñ*', 17)",
        "MATCH(ART:Descripcion, 'CAÑ?N', 17)",
        "MATCH(ART:Descripcion, '*', 17)",
        "MATCH(ART:Descripcion, '', 17)",
        "MATCH(ART:Descripcion, 'zeta*', 4)",
        "MATCH(ART:NoArt, '1?', 17)",
        "MATCH(ART:StockMinimo, '*.5', 17)",
        "ART:StockMinimo = 0",
        "ART:StockMinimo < 0",
        "ART:StockMinimo >= -1.5",
        "ART:StockMinimo > 0.001",
        "ART:StockMinimo = 1.25",
        "ART:StockMinimo = '0'",
        "ART:StockMinimo = ''",
        "ART:StockMinimo",
        "-ART:StockMinimo > 1",
        "ART:Marca <= 0 AND ART:NoArt > 3",
        "ART:Marca = 1 OR ART:StockMinimo < -1",
        "NOT (ART:Marca = 1)",
        "ART:ExistenciaAnterior + ART:Entradas - ART:Salidas <> 0",
        "ART:NoArt >= 100000000000",
        "ART:NoArt > -5",
        "ART:Descripcion = 12",
        "ART:Descripcion > 5",
        "art:noart = '  8 '",
        // Partly pushed: the conjuncts SQL takes, the rest evaluated.
        "ART:Marca = 1 AND ART:Descripcion > 5",
        "ART:Descripcion = 12 AND (ART:StockMinimo > 0 OR ART:NoArt < 3) AND MATCH(ART:Descripcion, '*a*', 17)",
        "ART:Descripcion > 5 AND ART:StockMinimo <> -0.01 AND NOT ART:Marca = 'x'",
    };
    // A fresh cursor per call. Pushing off with verification on gives the evaluator's rows, while
    // pushing on with verification off gives SQL's.
    auto rowsOf = [&](std::string_view filter, bool push, bool verify, int* pushed) {
        ViewCursor v(conn);
        articleView(v);
        v.setPushDown(push);
        v.setVerifyPushed(verify);
        EXPECT_TRUE(v.setFilter(filter)) << filter;
        if (pushed) *pushed = v.pushedFilterCount();
        return readAll(v);
    };
    int pushedCount = 0;
    for (const char* f : filters) {
        int pushed = 0;
        std::vector<long long> evaluated = rowsOf(f, false, true, nullptr);
        std::vector<long long> sqlOnly = rowsOf(f, true, false, &pushed);
        // SQL and the evaluator must select the same rows for every filter.
        EXPECT_EQ(sqlOnly, evaluated) << f << (pushed ? " (pushed)" : " (evaluated)");
        pushedCount += pushed;
    }
    // Most of these must really run in SQL, or the test proves nothing.
    EXPECT_GE(pushedCount, 30);
    // A zero byte typed into find or the query window: SQL would stop at
    // it (a find's "*\0abc*" taken for "*": every row), so such a filter
    // selects what the evaluator selects.
    const std::string zero(1, '\0');
    // Comparisons holding a zero byte must select exactly what the evaluator selects.
    for (const std::string& f : {"ART:Descripcion >= '" + zero + "'", "ART:Descripcion = '" + zero + "'",
                                 "UPPER(ART:Descripcion) = 'ABC" + zero + "'"})
        EXPECT_EQ(rowsOf(f, true, false, nullptr), rowsOf(f, false, true, nullptr)) << f;
    // Patterns holding a zero byte must select no row when pushing is on.
    for (const std::string& f :
         {"MATCH(ART:Descripcion,'*" + zero + "abc*',17)", "MATCH(ART:Descripcion,'" + zero + "*',1)"})
        EXPECT_EQ(rowsOf(f, true, false, nullptr), std::vector<long long>{}) << f;
    // Plain equality matches case, so only 1 passes. Under UPPER, 3 passes as well even with its
    // trailing spaces.
    EXPECT_EQ(rowsOf("ART:Descripcion = 'Cañón'", true, false, nullptr), (std::vector<long long>{1}));
    EXPECT_EQ(rowsOf("UPPER(ART:Descripcion) = 'CAÑÓN'", true, false, nullptr), (std::vector<long long>{1, 2, 3}));
}

}  // namespace
}  // namespace tv::view
