#include "platform/storage/storage.h"
#include "platform/storage/testing/sqlite_handle.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>

#include "platform/storage/detail/sql_util.h"
#include "platform/types/text.h"
#include "tests/platform/storage/storage_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace tv::storage {
namespace {

// ---------------------------------------------------------------------------

TEST_F(Storage, AutoNumbersAreNeverGivenTwice) {
    Connection c(db);
    ASSERT_TRUE(c.openStatus().ok()) << c.openStatus().text;
    Table t(c, def);
    EXPECT_EQ(add(t, 0, "a"), 1);
    EXPECT_EQ(add(t, 0, "b"), 2);
    EXPECT_EQ(add(t, 0, "c"), 3);
    // Deleting the last one does not free its number.
    Record r = rec();
    r.setRaw(kId, 3);
    ASSERT_TRUE(t.readByKey(kKeyId, r).ok());
    ASSERT_TRUE(t.deleteCurrent().ok());
    EXPECT_EQ(add(t, 0, "d"), 4);
    // A record stored with its own number (an import) moves the counter on.
    Record k = rec(0, "e");
    k.setRaw(kId, 50);
    ASSERT_TRUE(t.insert(k, Table::Numbering::Keep).ok());
    EXPECT_EQ(add(t, 0, "f"), 51);
    // ... and so does a table filled behind the layer's back.
    ASSERT_TRUE(c.exec("INSERT INTO Prueba(ID) VALUES(70)").ok());
    EXPECT_EQ(add(t, 0, "g"), 71);
    // A fresh connection (another station) continues from there.
    Connection c2(db);
    Table t2(c2, def);
    EXPECT_EQ(add(t2, 0, "h"), 72);
    // Inside one transaction the numbers keep counting.
    {
        Transaction tx(c);
        ASSERT_TRUE(tx.ok());
        EXPECT_EQ(add(t, 0, "i"), 73);
        EXPECT_EQ(add(t, 0, "j"), 74);
        ASSERT_TRUE(tx.commit().ok());
    }
    EXPECT_EQ(add(t2, 0, "k"), 75);
}

// Inside a unit of work the counter is written once, at the commit: a number
// the unit gave stays given whatever happened to its record, and a unit
// rolled back gives nothing away.
TEST_F(Storage, NumbersGivenInsideAUnitStayGivenOnceItCommits) {
    Connection c(db), other(db);
    Table t(c, def), t2(other, def);
    EXPECT_EQ(add(t, 0, "a"), 1);
    {
        Transaction tx(c);
        ASSERT_TRUE(tx.ok());
        EXPECT_EQ(add(t, 0, "b"), 2);
        EXPECT_EQ(add(t, 0, "c"), 3);
        tx.rollback();
    }
    {
        Transaction tx(c);
        ASSERT_TRUE(tx.ok());
        EXPECT_EQ(add(t, 0, "b"), 2) << "a unit rolled back gave nothing away";
        EXPECT_EQ(add(t, 0, "c", "C"), 3);
        // Its record deleted inside the unit: number 3 is still given.
        Record r = rec();
        r.setRaw(kId, 3);
        ASSERT_TRUE(t.readByKey(kKeyId, r).ok());
        ASSERT_TRUE(t.deleteCurrent().ok());
        // A failed add (a repeated code) makes the unit ask the table for
        // its numbers again; the one it gave but has not written yet counts.
        Record dup = rec(0, "d", "X");
        ASSERT_TRUE(t.insert(dup).ok());
        EXPECT_EQ(dup.raw(kId), 4);
        ASSERT_TRUE(t.readByKey(kKeyId, dup).ok());
        ASSERT_TRUE(t.deleteCurrent().ok());
        Record again = rec(0, "e", "A");
        ASSERT_TRUE(t.insert(again).ok());
        EXPECT_EQ(again.raw(kId), 5);
        Record clash = rec(0, "f", "a");
        EXPECT_EQ(t.insert(clash).code, kCreatesDuplicateKey);
        ASSERT_TRUE(t.readByKey(kKeyId, again).ok());
        ASSERT_TRUE(t.deleteCurrent().ok());
        EXPECT_EQ(add(t, 0, "g"), 6);
        ASSERT_TRUE(tx.commit().ok());
    }
    // Another station goes on after the highest number the unit gave.
    Record last = rec();
    last.setRaw(kId, 6);
    ASSERT_TRUE(t.readByKey(kKeyId, last).ok());
    ASSERT_TRUE(t.deleteCurrent().ok());
    EXPECT_EQ(add(t2, 0, "h"), 7);
}

TEST_F(Storage, AutoNumberThatDoesNotFitFails) {
    auto d = std::make_shared<TableDef>(*def);
    auto layout = std::make_shared<RecordLayout>(
        "Chico", "CHI",
        std::vector<FieldSpec>{{"CHI:ID", FieldType::Decimal, 1, 0}, {"CHI:X", FieldType::String, 5, 0}});
    d->table = "Chico";
    d->layout = layout;
    d->keys = {{"CHI:KeyId", {0}, true, true, false, true}};
    Connection c(db);
    Table t(c, d);
    Record r(layout);
    for (int i = 1; i <= 9; ++i) ASSERT_TRUE(t.insert(r).ok());
    Status st = t.insert(r);
    EXPECT_FALSE(st.ok());
    int64_t n = 0;
    ASSERT_TRUE(t.count(n).ok());
    EXPECT_EQ(n, 9);
}

TEST_F(Storage, DuplicateKeyNamesTheFirstDuplicatedKey) {
    Connection c(db);
    Table t(c, def);
    add(t, 100, "uno", "A1");
    add(t, 200, "dos", "B2");
    struct Case {
        long long noArt;
        const char* codigo;
        int key;  // -1: stored
    } cases[] = {
        {100, "A1", kKeyNoArt},   // both duplicated: the first in declaration order
        {300, "a1", kKeyCodigo},  // no-case: "a1" duplicates "A1"
        {200, "ZZ", kKeyNoArt},
        {0, "", -1},  // optional keys: zero and blank are never duplicates
        {0, "", -1},
        {0, "B2 ", kKeyCodigo},  // trailing blanks do not count
    };
    for (const Case& cs : cases) {
        Record r = rec(cs.noArt, "x", cs.codigo);
        Status st = t.insert(r);
        if (cs.key < 0) {
            EXPECT_TRUE(st.ok()) << cs.noArt << " " << cs.codigo << ": " << st.text;
        } else {
            EXPECT_EQ(st.code, kCreatesDuplicateKey) << cs.noArt << " " << cs.codigo;
            EXPECT_EQ(st.keyIndex, cs.key) << cs.noArt << " " << cs.codigo;
        }
    }
    // A rewrite that duplicates is refused the same way and changes nothing.
    Record r = rec(200);
    ASSERT_TRUE(t.readByKey(kKeyNoArt, r).ok());
    r.setText(kCodigo, "a1");
    Status st = t.update(r);
    EXPECT_EQ(st.code, kCreatesDuplicateKey);
    EXPECT_EQ(st.keyIndex, kKeyCodigo);
    Record again = rec(200);
    ASSERT_TRUE(t.readByKey(kKeyNoArt, again).ok());
    EXPECT_EQ(rtrim(again.text(kCodigo)), "B2");
}

TEST_F(Storage, OptionalKeysLeaveOutZeroAndBlank) {
    Connection c(db);
    Table t(c, def);
    for (int i = 0; i < 5; ++i) add(t, 0, "sin numero");
    add(t, 7, "siete", "C7");
    Record r = rec(0);
    EXPECT_EQ(t.readByKey(kKeyNoArt, r).code, kRecordNotAvailable);  // 0 finds none
    r = rec(0, "", "");
    EXPECT_EQ(t.readByKey(kKeyCodigo, r).code, kRecordNotAvailable);
    // Reading through an optional key passes over them.
    EXPECT_EQ(namesInOrder(t, kKeyNoArt), std::vector<std::string>{"siete"});
    EXPECT_EQ(namesInOrder(t, kKeyCodigo), std::vector<std::string>{"siete"});
    int64_t n = 0;
    ASSERT_TRUE(t.count(n).ok());
    EXPECT_EQ(n, 6);
}

TEST_F(Storage, NoCaseKeysMatchAndOrderAccentedLetters) {
    Connection c(db);
    Table t(c, def);
    std::vector<std::string> names = {"árbol", "Zorro", "Ñandú", "nube",  "ÁRBOL",
                                      "Avión", "ñandú", "Oso",   "ábaco", "abeja"};
    for (const auto& n : names) add(t, 0, n);
    // Matching ignores case, also of the accented pairs; the first added wins.
    struct Case {
        const char* probe;
        const char* found;
    } cases[] = {{"ÁRBOL", "árbol"}, {"árbol", "árbol"}, {"ÑANDÚ", "Ñandú"}, {"avión", "Avión"}, {"AVIÓN  ", "Avión"}};
    for (const Case& cs : cases) {
        Record r = rec(0, cs.probe);
        ASSERT_TRUE(t.readByKey(kKeyNombre, r).ok()) << cs.probe;
        EXPECT_EQ(rtrim(r.text(kNombre)), cs.found) << cs.probe;
    }
    Record r = rec(0, "arbol");  // without the accent it is another word
    EXPECT_EQ(t.readByKey(kKeyNombre, r).code, kRecordNotAvailable);
    // Key order is the no-case order; equal values in the order they were added.
    std::vector<std::string> expected = names;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const std::string& a, const std::string& b) { return compareNoCase(a, b) < 0; });
    EXPECT_EQ(namesInOrder(t, kKeyNombre), expected);
    std::vector<std::string> backwards(expected.rbegin(), expected.rend());
    auto rev = namesInOrder(t, kKeyNombre, -1);
    // Backwards, equal values come newest first.
    EXPECT_EQ(rev.size(), backwards.size());
    for (size_t i = 0; i < rev.size(); ++i) EXPECT_EQ(compareNoCase(rev[i], backwards[i]), 0) << i;
    auto iN = std::find(expected.begin(), expected.end(), "Ñandú") - expected.begin();
    EXPECT_EQ(expected[static_cast<size_t>(iN) + 1], "ñandú");
}

TEST_F(Storage, PositionAndReadNextPrevious) {
    Connection c(db);
    Table t(c, def);
    for (const char* n : {"c", "a", "b", "b", "d"}) add(t, 0, n);
    Record r = rec();
    // At or after a value.
    t.setPosition(kKeyNombre, rec(0, "b"));
    ASSERT_TRUE(t.next(r).ok());
    EXPECT_EQ(r.raw(kId), 3);  // the first "b" added
    ASSERT_TRUE(t.next(r).ok());
    EXPECT_EQ(r.raw(kId), 4);
    ASSERT_TRUE(t.next(r).ok());
    EXPECT_EQ(rtrim(r.text(kNombre)), "c");
    ASSERT_TRUE(t.previous(r).ok());
    EXPECT_EQ(r.raw(kId), 4);
    t.setPosition(kKeyNombre, rec(0, "bb"));
    ASSERT_TRUE(t.next(r).ok());
    EXPECT_EQ(rtrim(r.text(kNombre)), "c");
    t.setPosition(kKeyNombre, rec(0, "bb"));
    ASSERT_TRUE(t.previous(r).ok());
    EXPECT_EQ(r.raw(kId), 4);
    // Past the end: not available, again and again; the position stays.
    t.setPosition(kKeyNombre, rec(0, "d"));
    ASSERT_TRUE(t.next(r).ok());
    EXPECT_EQ(t.next(r).code, kRecordNotAvailable);
    EXPECT_EQ(t.next(r).code, kRecordNotAvailable);
    ASSERT_TRUE(t.previous(r).ok());
    EXPECT_EQ(rtrim(r.text(kNombre)), "c");
    // Record order.
    t.setOrder(Table::kRecordOrder);
    std::vector<long long> ids;
    while (t.next(r).ok()) ids.push_back(r.raw(kId));
    EXPECT_EQ(ids, (std::vector<long long>{1, 2, 3, 4, 5}));
    t.setPositionRow(3);
    ASSERT_TRUE(t.previous(r).ok());
    EXPECT_EQ(r.raw(kId), 3);
    ASSERT_TRUE(t.previous(r).ok());
    EXPECT_EQ(r.raw(kId), 2);
    // A read by key is a position for the order that is set.
    t.setOrder(kKeyNombre);
    Record k = rec(0, "a");
    ASSERT_TRUE(t.readByKey(kKeyNombre, k).ok());
    ASSERT_TRUE(t.next(r).ok());
    EXPECT_EQ(rtrim(r.text(kNombre)), "b");
    // Empty table: not available both ways.
    auto d2 = std::make_shared<TableDef>(*def);
    d2->table = "Vacia";
    Table e(c, d2);
    EXPECT_EQ(e.next(r).code, kRecordNotAvailable);
    EXPECT_EQ(e.previous(r).code, kRecordNotAvailable);
}

TEST_F(Storage, ScanResumesInsideRunsOfEqualValues) {
    Connection c(db), c2(db);
    Table t(c, def), other(c2, def);
    for (int i = 0; i < 300; ++i) add(t, i + 1, "n" + std::to_string(i % 7));
    for (int dir : {+1, -1}) {
        // A posting loop: read, rewrite, read on ... each record once, in key
        // order, although every rewrite makes the scan find its place again.
        t.setOrder(kKeyNombre);
        Record r = rec();
        std::vector<std::pair<std::string, long long>> seen;
        while ((dir > 0 ? t.next(r) : t.previous(r)).ok()) {
            seen.emplace_back(std::string(rtrim(r.text(kNombre))), r.raw(kId));
            r.setRaw(kMonto, r.raw(kMonto) + 150);
            ASSERT_TRUE(t.update(r).ok());
            if (seen.size() == 100) add(other, 999 + dir, dir > 0 ? "a" : "z");  // behind the position
        }
        ASSERT_EQ(seen.size(), dir > 0 ? 300u : 301u);  // the first pass added "a"
        auto sorted = seen;
        std::sort(sorted.begin(), sorted.end());
        if (dir < 0) std::reverse(sorted.begin(), sorted.end());
        EXPECT_EQ(seen, sorted);
    }
    Record x = rec(5);
    ASSERT_TRUE(other.readByKey(kKeyNoArt, x).ok());
    EXPECT_EQ(x.raw(kMonto), 300);
}

TEST_F(Storage, ValuesRoundTrip) {
    Connection c(db);
    Table t(c, def);
    Record r = rec(99999999999LL, "  con blancos  ", "x");
    r.setRaw(kMonto, -123456789012LL);  // -1,234,567,890.12
    r.setText(kNotas, "línea uno\nlínea dos");
    ASSERT_TRUE(t.insert(r).ok());
    Record back = rec(99999999999LL);
    ASSERT_TRUE(t.readByKey(kKeyNoArt, back).ok());
    EXPECT_EQ(back, r);
    EXPECT_EQ(back.text(kNombre), fitText("  con blancos", 30));
    // Text is stored without its trailing blanks.
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(sqliteHandle(c), "SELECT Nombre FROM Prueba", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "  con blancos");
    sqlite3_finalize(s);
}

// Rows another program wrote are read as a store into the fields would
// hold them: decimals rounded half away from zero to the places (also past
// what a double holds exactly), texts cut or padded to their width, plain or
// accented, whether they sit in the cell or arrive from elsewhere.
TEST_F(Storage, RowsWrittenElsewhereAreReadAsTheFieldsHoldThem) {
    Connection c(db);
    Table t(c, def);
    add(t, 7, "x");
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(sqliteHandle(c), "UPDATE Prueba SET Monto=?1, Nombre=?2, Notas=?3 WHERE NoArt=7", -1,
                                 &s, nullptr),
              SQLITE_OK);
    const std::string longName(45, 'n');
    struct Case {
        double monto;
        std::string nombre, notas;
    } cases[] = {
        {0.125, "corto", ""},
        {-0.125, "camión de carga", "ñ"},
        {1.005, longName, std::string(250, 'm')},
        {-0.0049, "", "línea uno\nlínea dos"},
        {-2.675, "añejo " + longName, "x"},
        {45035996273704.97, "abc", ""},
        {-45035996273704.955, std::string(30, 'z'), ""},
        {123456789.994999, "  blancos  ", ""},
    };
    for (const Case& k : cases) {
        sqlite3_bind_double(s, 1, k.monto);
        sqlite3_bind_text(s, 2, k.nombre.data(), static_cast<int>(k.nombre.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, k.notas.data(), static_cast<int>(k.notas.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_reset(s);
        // Read over a buffer that holds other texts of other lengths.
        Record back = rec(7, "una descripción que ocupa todo", "código");
        back.setText(kNotas, "otra nota");
        ASSERT_TRUE(t.readByKey(kKeyNoArt, back).ok()) << k.monto;
        Record expected = rec(7);
        expected.setRaw(kId, back.raw(kId));
        expected.setRaw(kMonto, std::llround(k.monto * 100));
        expected.setText(kNombre, k.nombre);
        expected.setText(kNotas, k.notas);
        EXPECT_EQ(back, expected) << k.monto << " " << k.nombre;
        EXPECT_EQ(back.text(kNombre), fitText(k.nombre, 30));
    }
    sqlite3_finalize(s);
}

TEST_F(Storage, ChangeAfterAnotherStationChangedIsRefused) {
    Connection a(db), b(db);
    Table ta(a, def), tb(b, def);
    add(ta, 1, "original");
    Record ra = rec(1), rb = rec(1);
    ASSERT_TRUE(ta.readByKey(kKeyNoArt, ra).ok());
    ASSERT_TRUE(tb.readByKey(kKeyNoArt, rb).ok());
    rb.setText(kNombre, "de la otra");
    ASSERT_TRUE(tb.update(rb).ok());
    ra.setText(kNombre, "mio");
    Status st = ta.update(ra);
    EXPECT_EQ(st.code, kRecordChanged);
    EXPECT_EQ(st.text, "Record Changed By Another Station");
    EXPECT_EQ(rtrim(ra.text(kNombre)), "de la otra");  // the buffer shows their version
    // Now watched anew: a second try goes through.
    ra.setText(kNombre, "mio");
    ASSERT_TRUE(ta.update(ra).ok());
    // A record deleted meanwhile is not available.
    ASSERT_TRUE(tb.readByKey(kKeyNoArt, rb).ok());
    ASSERT_TRUE(ta.deleteCurrent().ok());
    EXPECT_EQ(tb.update(rb).code, kRecordNotAvailable);
    EXPECT_EQ(tb.deleteCurrent().code, kRecordNotAvailable);
}

TEST_F(Storage, UpdatingSomeFieldsLeavesTheOthersAsStoredUnderTheSameWatch) {
    Connection a(db), b(db);
    Table ta(a, def), tb(b, def);
    add(ta, 1, "original", "C-1");
    Record ra = rec(1), rb = rec(1);
    ASSERT_TRUE(ta.readByKey(kKeyNoArt, ra).ok());
    ASSERT_TRUE(tb.readByKey(kKeyNoArt, rb).ok());
    // Only the amount is written: the name changed in the buffer is not.
    ra.setRaw(kMonto, 12345);
    ra.setText(kNombre, "no se escribe");
    ASSERT_TRUE(ta.update(ra, {kMonto}).ok());
    Record check = rec(1);
    ASSERT_TRUE(ta.readByKey(kKeyNoArt, check).ok());
    EXPECT_EQ(check.raw(kMonto), 12345);
    EXPECT_EQ(rtrim(check.text(kNombre)), "original");
    EXPECT_EQ(namesInOrder(ta, kKeyNombre), std::vector<std::string>{"original"});
    // It is a change like any other for the other station's watch.
    rb.setRaw(kMonto, 1);
    EXPECT_EQ(tb.update(rb, {kMonto}).code, kRecordChanged);
    EXPECT_EQ(rb.raw(kMonto), 12345);
    rb.setText(kCodigo, "C-2");
    rb.setRaw(kMonto, 2);
    ASSERT_TRUE(tb.update(rb, {kCodigo, kMonto}).ok());
    ASSERT_TRUE(ta.readByKey(kKeyNoArt, check).ok());
    EXPECT_EQ(rtrim(check.text(kCodigo)), "C-2");
    EXPECT_EQ(check.raw(kMonto), 2);
    // A field that is not in the record is refused.
    EXPECT_EQ(ta.update(check, {kNotas + 1}).code, kUnsupported);
    // Some fields of a reserved record do not complete it: it stays
    // reserved, for every station, until it is written whole.
    Record held = rec();
    ASSERT_TRUE(ta.reserve(held).ok());
    held.setRaw(kMonto, 700);
    ASSERT_TRUE(ta.update(held, {kMonto}).ok());
    EXPECT_TRUE(ta.hasReservation());
    EXPECT_TRUE(ta.currentPending());
    Record seen = rec();
    seen.setRaw(kId, held.raw(kId));
    ASSERT_TRUE(tb.readByKey(kKeyId, seen).ok());
    EXPECT_TRUE(tb.currentPending());
    EXPECT_EQ(seen.raw(kMonto), 700);
    held.setText(kNombre, "completo");
    ASSERT_TRUE(ta.completeReservation(held).ok());
    ASSERT_TRUE(tb.readByKey(kKeyId, seen).ok());
    EXPECT_FALSE(tb.currentPending());
}

TEST_F(Storage, AliasHasItsOwnPosition) {
    Connection c(db);
    auto aliasDef = pruebaDef("ALI");  // same table, other labels
    Table t(c, def), alias(c, aliasDef);
    for (const char* n : {"a", "b", "c"}) add(t, 0, n);
    Record r = rec(), ra(aliasDef->layout);
    t.setOrder(kKeyNombre);
    alias.setOrder(kKeyNombre);
    ASSERT_TRUE(t.next(r).ok());
    ASSERT_TRUE(t.next(r).ok());
    ASSERT_TRUE(alias.next(ra).ok());
    EXPECT_EQ(rtrim(ra.text(kNombre)), "a");
    ASSERT_TRUE(t.next(r).ok());
    EXPECT_EQ(rtrim(r.text(kNombre)), "c");
    ASSERT_TRUE(alias.next(ra).ok());
    EXPECT_EQ(rtrim(ra.text(kNombre)), "b");
    // Numbers are shared with the base table.
    Record n(aliasDef->layout);
    ASSERT_TRUE(alias.insert(n).ok());
    EXPECT_EQ(n.raw(kId), 4);
}

// A table of each connection alone: another connection (a logical thread,
// a running copy) neither sees nor deletes its rows, a shared table of the
// same name made earlier is left alone, and the rows go with the connection.
TEST_F(Storage, ConnectionPrivateTableKeepsItsRowsToItsConnection) {
    {
        Connection c(db);
        Table shared(c, def);
        add(shared, 1, "compartido");
    }
    auto own = std::make_shared<TableDef>(*def);
    own->connectionPrivate = true;
    Connection a(db), b(db);
    Table ta(a, own), tb(b, own);
    add(ta, 10, "de a");
    add(ta, 11, "otro de a");
    add(tb, 20, "de b");
    auto rows = [this](Table& t) {
        std::vector<long long> out;
        Record r = rec();
        t.setOrder(Table::kRecordOrder);
        while (t.next(r).ok()) out.push_back(r.raw(kNoArt));
        return out;
    };
    EXPECT_EQ(rows(ta), (std::vector<long long>{10, 11}));
    EXPECT_EQ(rows(tb), (std::vector<long long>{20}));
    // Deleting every row of one leaves the other's.
    Record r = rec();
    ta.setOrder(Table::kRecordOrder);
    while (ta.next(r).ok()) ASSERT_TRUE(ta.deleteCurrent().ok());
    EXPECT_TRUE(rows(ta).empty());
    EXPECT_EQ(rows(tb), (std::vector<long long>{20}));
    // A unique key holds within the connection.
    Record dup = rec(20, "repetido");
    EXPECT_EQ(tb.insert(dup).code, kCreatesDuplicateKey);
    EXPECT_TRUE(ta.insert(dup).ok());
    // The shared table of that name is untouched.
    {
        Connection c(db);
        Table fresh(c, def);
        EXPECT_EQ(rows(fresh), (std::vector<long long>{1}));
    }
    // A new connection starts empty, and another station holding the write
    // lock holds up neither its making nor its writes.
    Connection other(db);
    Transaction hold(other);
    ASSERT_TRUE(hold.ok());
    Connection later(db);
    later.setLockTimeout(std::chrono::milliseconds(30));
    Table tl(later, own);
    EXPECT_TRUE(rows(tl).empty());
    EXPECT_EQ(add(tl, 30, "mientras tanto"), 1);
    EXPECT_EQ(rows(tl), (std::vector<long long>{30}));
    hold.rollback();
    EXPECT_TRUE(later.integrityCheck().ok());
}

TEST_F(Storage, ReservationsFromTwoConnections) {
    Connection a(db), b(db);
    Table ta(a, def), tb(b, def);
    add(ta, 0, "x", "USADO");
    Record ra = rec(), rb = rec();
    ASSERT_TRUE(ta.reserve(ra).ok());
    ASSERT_TRUE(tb.reserve(rb).ok());  // blank code: no collision with the other reservation
    EXPECT_EQ(ra.raw(kId), 2);
    EXPECT_EQ(rb.raw(kId), 3);
    // The reserved records hold their numbers.
    Record probe = rec();
    probe.setRaw(kId, 3);
    EXPECT_TRUE(ta.readByKey(kKeyId, probe).ok());
    // Completing checks the other unique keys then.
    rb.setText(kCodigo, "usado");
    rb.setText(kNombre, "b");
    Status st = tb.completeReservation(rb);
    EXPECT_EQ(st.code, kCreatesDuplicateKey);
    EXPECT_EQ(st.keyIndex, kKeyCodigo);
    EXPECT_TRUE(tb.hasReservation());
    rb.setText(kCodigo, "NUEVO");
    ASSERT_TRUE(tb.completeReservation(rb).ok());
    EXPECT_EQ(rb.raw(kId), 3);
    // Cancelling deletes the reserved record; its number is not given again.
    ASSERT_TRUE(ta.cancelReservation().ok());
    probe.setRaw(kId, 2);
    EXPECT_EQ(ta.readByKey(kKeyId, probe).code, kRecordNotAvailable);
    EXPECT_EQ(add(ta, 0, "z"), 4);
    int64_t n = 0;
    ASSERT_TRUE(ta.count(n).ok());
    EXPECT_EQ(n, 3);
}

TEST_F(Storage, ReservationsOfOtherStationsAreToldApartWhenRead) {
    Connection a(db), b(db);
    Table ta(a, def), tb(b, def);
    add(ta, 0, "guardado");
    Record held = rec();
    ASSERT_TRUE(tb.reserve(held).ok());
    EXPECT_TRUE(tb.currentPending());
    Record r = rec();
    std::vector<bool> pending;
    ta.setOrder(Table::kRecordOrder);
    while (ta.next(r).ok()) pending.push_back(ta.currentPending());
    EXPECT_EQ(pending, (std::vector<bool>{false, true}));
    ASSERT_TRUE(ta.readByRow(2, r).ok());
    EXPECT_TRUE(ta.currentPending());
    held.setText(kNombre, "completo");
    ASSERT_TRUE(tb.completeReservation(held).ok());
    EXPECT_FALSE(tb.currentPending());
    ASSERT_TRUE(ta.readByRow(2, r).ok());
    EXPECT_FALSE(ta.currentPending());
}

TEST_F(Storage, DeleteAllEmptiesTheTableAndNumberingGoesOn) {
    Connection c(db);
    Table t(c, def);
    for (int i = 0; i < 5; ++i) add(t, i + 1, "r" + std::to_string(i));
    {
        // Inside a unit: undone with it.
        Transaction tx(c);
        int64_t gone = 0;
        ASSERT_TRUE(t.deleteAll(&gone).ok());
        EXPECT_EQ(gone, 5);
        tx.rollback();
    }
    int64_t n = 0;
    ASSERT_TRUE(t.count(n).ok());
    EXPECT_EQ(n, 5);
    Record r = rec();
    ASSERT_TRUE(t.next(r).ok());
    int64_t gone = 0;
    ASSERT_TRUE(t.deleteAll(&gone).ok());
    EXPECT_EQ(gone, 5);
    ASSERT_TRUE(t.count(n).ok());
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(t.hasCurrent());
    EXPECT_EQ(t.next(r).code, kRecordNotAvailable);
    EXPECT_EQ(add(t, 1, "nuevo"), 6) << "numbers are not given again";
}

TEST_F(Storage, TransactionsNestAndRollBack) {
    Connection c(db), other(db);
    Table t(c, def), t2(other, def);
    ASSERT_TRUE(t.open().ok());
    int64_t n = 0;
    // Nested: only the outermost commits.
    {
        Transaction outer(c);
        ASSERT_TRUE(outer.ok());
        add(t, 0, "a");
        {
            Transaction inner(c);
            ASSERT_TRUE(inner.ok());
            add(t, 0, "b");
            ASSERT_TRUE(inner.commit().ok());
        }
        ASSERT_TRUE(t2.count(n).ok());
        EXPECT_EQ(n, 0);  // not yet visible to another connection
        ASSERT_TRUE(outer.commit().ok());
    }
    ASSERT_TRUE(t2.count(n).ok());
    EXPECT_EQ(n, 2);
    // An exception rolls everything back.
    try {
        Transaction tx(c);
        add(t, 0, "c");
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {}
    ASSERT_TRUE(t2.count(n).ok());
    EXPECT_EQ(n, 2);
    // An inner unit that fails dooms the outer: its commit fails, nothing stays.
    {
        Transaction outer(c);
        add(t, 0, "d");
        { Transaction inner(c); }
        Record r = rec(0, "e");
        EXPECT_FALSE(t.insert(r).ok());
        EXPECT_FALSE(outer.commit().ok());
    }
    ASSERT_TRUE(t.count(n).ok());
    EXPECT_EQ(n, 2);
    // The write lock is taken at begin: another connection times out.
    Transaction holder(c);
    ASSERT_TRUE(holder.ok());
    Transaction waiter(other, std::chrono::milliseconds(50));
    EXPECT_EQ(waiter.status().code, kLockTimeout);
    Record r = rec(0, "f");
    other.setLockTimeout(std::chrono::milliseconds(50));
    EXPECT_EQ(t2.insert(r).code, kLockTimeout);
}

TEST_F(Storage, StreamModeWritesOnFlush) {
    Connection c(db), other(db);
    Table t(c, def), t2(other, def);
    ASSERT_TRUE(c.beginStream().ok());
    for (int i = 0; i < 100; ++i) add(t, 0, "s");
    int64_t n = 0;
    ASSERT_TRUE(t2.count(n).ok());
    EXPECT_EQ(n, 0);
    ASSERT_TRUE(c.flush().ok());
    ASSERT_TRUE(t2.count(n).ok());
    EXPECT_EQ(n, 100);
    add(t, 0, "s");
    {
        Transaction tx(c);  // flushes the stream first
        add(t, 0, "t");
    }  // rolled back: only "t"
    ASSERT_TRUE(c.endStream().ok());
    ASSERT_TRUE(t2.count(n).ok());
    EXPECT_EQ(n, 101);
    // A connection that closes with buffered writes keeps them.
    {
        Connection c3(db);
        Table t3(c3, def);
        ASSERT_TRUE(c3.beginStream().ok());
        add(t3, 0, "u");
    }
    ASSERT_TRUE(t2.count(n).ok());
    EXPECT_EQ(n, 102);
}

// A full disk makes SQLite roll the whole unit back by itself. A write after
// that must not be committed on its own (half a document stored while the
// caller is told the unit failed): the unit fails as a whole, in a
// Transaction and in stream mode alike.
TEST_F(Storage, UnitRolledBackByTheDatabaseTakesNoFurtherWrites) {
    Connection c(db), other(db);
    Table t(c, def), t2(other, def);
    add(t, 0, "antes");
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(sqliteHandle(c), "PRAGMA page_count", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    const int pages = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    ASSERT_TRUE(c.exec("PRAGMA max_page_count=" + std::to_string(pages + 2)).ok());
    // Fills the database until a write fails.
    auto fill = [&] {
        for (int i = 0; i < 2000; ++i) {
            Record r = rec(0, "relleno " + std::to_string(i));
            r.setText(kNotas, std::string(200, 'x'));
            if (!t.insert(r).ok()) return true;
        }
        return false;
    };
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "transaction");
        int64_t before = 0, after = 0;
        ASSERT_TRUE(t2.count(before).ok());
        {
            std::optional<Transaction> tx;
            if (stream)
                ASSERT_TRUE(c.beginStream().ok());
            else
                tx.emplace(c);
            ASSERT_TRUE(fill());
            Record small = rec(0, "despues");
            EXPECT_FALSE(t.insert(small).ok());
            if (stream)
                EXPECT_FALSE(c.endStream().ok());
            else
                EXPECT_FALSE(tx->commit().ok());
        }
        ASSERT_TRUE(t2.count(after).ok());
        EXPECT_EQ(after, before);
        // The connection works on afterwards.
        ASSERT_TRUE(c.exec("PRAGMA max_page_count=1000000").ok());
        add(t, 0, "luego");
        ASSERT_TRUE(c.exec("PRAGMA max_page_count=" + std::to_string(pages + 2)).ok());
    }
}

TEST_F(Storage, DriverOptions) {
    Connection c(db);
    EXPECT_TRUE(c.setOption("Recover=10").ok());
    EXPECT_EQ(c.lockTimeout(), std::chrono::seconds(10));
    EXPECT_TRUE(c.setOption("QUICKSCAN=on").ok());
    EXPECT_TRUE(c.setOption("quickscan=OFF").ok());
    EXPECT_EQ(c.setOption("Recover=x").code, kUnsupported);
    EXPECT_EQ(c.setOption("Nada").code, kUnsupported);
}

TEST_F(Storage, PerThreadConnectionUsesTheConfiguredPath) {
    setDatabasePath(db);
    Connection& c = Connection::current();
    EXPECT_EQ(&c, &Connection::current());
    EXPECT_EQ(c.path(), db);
    Table t(c, def);
    EXPECT_EQ(add(t, 0, "a"), 1);
    EXPECT_TRUE(fs::exists(db));
}

}  // namespace
}  // namespace tv::storage
