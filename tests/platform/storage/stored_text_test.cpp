// A text holding a zero byte, or bytes that are not UTF-8, is refused alike
// on either store, by every write (a new record, a whole rewrite, a rewrite
// of some fields), with a message naming the field, and nothing of it is
// stored: the server cannot be given such a text (it would keep what comes
// before a zero byte, and refuses the rest), and what one store keeps the
// other must too. Nor is a record found by what comes before a zero byte.
// A text of the file's that is not UTF-8, stored before such texts were
// refused, is read as it is and kept by a rewrite that leaves it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>

#include "platform/storage/storage.h"
#include "platform/storage/testing/sqlite_handle.h"
#include "tests/platform/storage/storage_fixture.h"

namespace tv::storage {
namespace {

using StoredText = Storage;

TEST_F(StoredText, ATextNoStoreCanKeepIsRefusedByEveryWriteAndNothingIsStored) {
    std::unique_ptr<Connection> c = Connection::open(db);
    Table t(*c, def);
    add(t, 1, "primero", "C-1");
    struct Bad {
        const char* what;
        std::string text;
        const char* says;
    } bads[] = {
        {"a zero byte", std::string("pri\0mero", 8), "carácter nulo"},
        {"Latin-1", "ping\xFCino", "no son caracteres UTF-8"},
        {"a cut sequence", "pingu\xC3", "no son caracteres UTF-8"},
        {"an overlong form", "a\xC0\xAF", "no son caracteres UTF-8"},
        {"a surrogate", "a\xED\xA0\x80", "no son caracteres UTF-8"},
    };
    struct Write {
        const char* what;
        int field;
        std::function<Status(Record&)> run;
    } writes[] = {
        {"a new record", kNombre, [&](Record& r) { return t.insert(r); }},
        {"a whole rewrite", kCodigo, [&](Record& r) { return t.update(r); }},
        {"a rewrite of the memo alone", kNotas, [&](Record& r) { return t.update(r, {kNotas}); }},
    };
    for (const Bad& b : bads) {
        for (const Write& w : writes) {
            SCOPED_TRACE(std::string(b.what) + ", " + w.what);
            Record r = rec(1);
            ASSERT_TRUE(t.readByKey(kKeyNoArt, r).ok());
            if (w.field == kNombre) r = rec(2, "");
            r.setText(w.field, b.text);
            const Status st = w.run(r);
            EXPECT_EQ(st.code, kFileSystemError);
            EXPECT_NE(st.text.find(b.says), std::string::npos) << st.text;
            EXPECT_NE(st.text.find(def->layout->field(w.field).name), std::string::npos) << st.text;
        }
    }
    int64_t n = 0;
    ASSERT_TRUE(t.count(n).ok());
    EXPECT_EQ(n, 1);
    Record stored = rec(1);
    ASSERT_TRUE(t.readByKey(kKeyNoArt, stored).ok());
    EXPECT_EQ(rtrim(stored.text(kNombre)), "primero");
    EXPECT_EQ(rtrim(stored.text(kCodigo)), "C-1");
    EXPECT_EQ(rtrim(stored.text(kNotas)), "");
    // A text without them is stored as ever, accents and all.
    stored.setText(kNotas, "una nota: pingüino, €, 😀");
    EXPECT_TRUE(t.update(stored).ok());
    ASSERT_TRUE(t.readByKey(kKeyNoArt, stored).ok());
    EXPECT_EQ(rtrim(stored.text(kNotas)), "una nota: pingüino, €, 😀");

    // Sought by a key holding a zero byte, the record whose key is the text
    // before the byte is never found in its place: not found, or refused
    // saying so.
    Record sought = rec();
    sought.setText(kCodigo, std::string("C-1\0X", 5));
    const Status st = t.readByKey(kKeyCodigo, sought);
    EXPECT_FALSE(st.ok());
    EXPECT_TRUE(st.code == kRecordNotAvailable || st.text.find("carácter nulo") != std::string::npos) << st.text;
}

// What an older version stored in the file (or another program wrote into
// it) is kept: read with its bytes as they are, rewritten whole or in part
// while it stays as it is; only a different such text is refused.
TEST_F(StoredText, ATextOfTheFileThatIsNotUtf8IsReadAndKeptByARewriteThatLeavesIt) {
    if (onServer(*Connection::open(db))) GTEST_SKIP() << "only a file may hold such a text";
    const std::string latin1 = "ping\xFCino";
    {
        Connection c(db);
        Table t(c, def);
        add(t, 1, "pinguino", "C-1");
        sqlite3* h = sqliteHandle(c);
        ASSERT_NE(h, nullptr);
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(h, "UPDATE Prueba SET Nombre=?1 WHERE NoArt=1", -1, &s, nullptr), SQLITE_OK);
        sqlite3_bind_text(s, 1, latin1.data(), static_cast<int>(latin1.size()), SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
    }
    Connection c(db);
    Table t(c, def);
    Record r = rec(1);
    ASSERT_TRUE(t.readByKey(kKeyNoArt, r).ok());
    EXPECT_EQ(rtrim(r.text(kNombre)), latin1);
    r.setText(kCodigo, "C-2");
    EXPECT_TRUE(t.update(r).ok());
    EXPECT_TRUE(t.update(r, {kNombre, kCodigo}).ok());

    Record other = r;
    other.setText(kNombre, "ping\xFC");
    Status st = t.update(other);
    EXPECT_NE(st.text.find("no son caracteres UTF-8"), std::string::npos) << st.text;
    other = r;
    other.setRaw(kNoArt, 2);
    st = t.insert(other);
    EXPECT_NE(st.text.find("no son caracteres UTF-8"), std::string::npos) << st.text;

    Record again = rec(1);
    ASSERT_TRUE(t.readByKey(kKeyNoArt, again).ok());
    EXPECT_EQ(rtrim(again.text(kNombre)), latin1);
    EXPECT_EQ(rtrim(again.text(kCodigo)), "C-2");
    int64_t n = 0;
    ASSERT_TRUE(t.count(n).ok());
    EXPECT_EQ(n, 1);
}

}  // namespace
}  // namespace tv::storage
