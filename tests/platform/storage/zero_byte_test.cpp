// A text holding a zero byte is refused alike on either store, by every
// write (a new record, a whole rewrite, a rewrite of some fields), with a
// message naming the field, and nothing of it is stored: the server cannot
// be given such a text whole, and what one store keeps the other must too.
// Nor is a record found by what comes before the byte.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/storage/storage.h"
#include "tests/platform/storage/storage_fixture.h"

namespace tv::storage {
namespace {

using ZeroByte = Storage;

TEST_F(ZeroByte, ATextWithAZeroByteIsRefusedByEveryWriteAndNothingIsStored) {
    std::unique_ptr<Connection> c = Connection::open(db);
    Table t(*c, def);
    add(t, 1, "primero", "C-1");
    const std::string zero("pri\0mero", 8);
    struct Write {
        const char* what;
        int field;
        std::function<Status(Record&)> run;
    } writes[] = {
        {"a new record", kNombre, [&](Record& r) { return t.insert(r); }},
        {"a whole rewrite", kCodigo, [&](Record& r) { return t.update(r); }},
        {"a rewrite of the memo alone", kNotas, [&](Record& r) { return t.update(r, {kNotas}); }},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.what);
        Record r = rec(1);
        ASSERT_TRUE(t.readByKey(kKeyNoArt, r).ok());
        if (w.field == kNombre) r = rec(2, "");
        r.setText(w.field, zero);
        const Status st = w.run(r);
        EXPECT_EQ(st.code, kFileSystemError);
        EXPECT_NE(st.text.find("carácter nulo"), std::string::npos) << st.text;
        EXPECT_NE(st.text.find(def->layout->field(w.field).name), std::string::npos) << st.text;
    }
    int64_t n = 0;
    ASSERT_TRUE(t.count(n).ok());
    EXPECT_EQ(n, 1);
    Record stored = rec(1);
    ASSERT_TRUE(t.readByKey(kKeyNoArt, stored).ok());
    EXPECT_EQ(rtrim(stored.text(kNombre)), "primero");
    EXPECT_EQ(rtrim(stored.text(kCodigo)), "C-1");
    EXPECT_EQ(rtrim(stored.text(kNotas)), "");
    // A text without one is stored as ever.
    stored.setText(kNotas, "una nota");
    EXPECT_TRUE(t.update(stored).ok());

    // Sought by a key holding one, the record whose key is the text before
    // the byte is never found in its place: not found, or refused saying so.
    Record sought = rec();
    sought.setText(kCodigo, std::string("C-1\0X", 5));
    const Status st = t.readByKey(kKeyCodigo, sought);
    EXPECT_FALSE(st.ok());
    EXPECT_TRUE(st.code == kRecordNotAvailable || st.text.find("carácter nulo") != std::string::npos) << st.text;
}

}  // namespace
}  // namespace tv::storage
