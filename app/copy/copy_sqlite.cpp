/*
 * Reads an existing program database for a copy and fills a new one, both through the table
 * layer's connection and statements. SqliteSource::open checks the file, opens it read-only and
 * starts a unit whose first read fixes one snapshot. After that, read streams each table's stored
 * rows to a callback and counts the pending ones, and counters lists tv_autonumber.
 * SqliteWriter::begin prepares one INSERT per table, add binds and runs it once per row, and
 * counter writes one tv_autonumber row, all inside a unit the caller holds. Failures name the file
 * or the table through during().
 */
#include "app/copy/copy_sqlite.h"

#include <sys/stat.h>

#include <cmath>

#include "platform/storage/sql_names.h"
#include "platform/types/text.h"

namespace tv::copy::detail {

using storage::quoteId;
using storage::Statement;
using storage::Status;

namespace {

using Step = Statement::Step;
using Type = Statement::Type;

// The file's failure with SQLite's own words where they say more (a damaged
// file is said in the layer's words alone).
Status withWords(Status st) {
    // SQLite's detail is added in parentheses only when the text does not already contain it, so
    // the same words never appear twice.
    if (st.code != storage::kKeyFileMustBeRebuilt && !st.detail.empty() && st.text.find(st.detail) == std::string::npos)
        st.text += " (" + st.detail + ")";
    return st;
}

// SQLite's words for a file that is not a database at all.
constexpr std::string_view kNotADatabase = "file is not a database";

// For example, 2 places gives 100, which turns a stored 12.34 into 1234.
double tenTo(int places) { return std::pow(10.0, places); }

}  // namespace

// ---------------------------------------------------------------------------
// Reading

Status SqliteSource::fileFailure(const Status& st) const { return during(path_.string(), withWords(st)); }

Status SqliteSource::open(const std::filesystem::path& db) {
    path_ = db;
    struct stat s {};
    // The file is checked before SQLite sees it, because SQLite would open a missing or
    // zero-length file as a new, empty database instead of failing.
    if (::stat(db.c_str(), &s) != 0) return failure("No existe el archivo " + db.string());
    if (!S_ISREG(s.st_mode)) return failure(db.string() + " no es un archivo");
    if (s.st_size == 0) return failure("El archivo " + db.string() + " está vacío (0 bytes): no es una base de datos");
    c_ = std::make_unique<storage::Connection>(storage::Connection::ReadOnlyFile{db});
    // An access-denied status is set aside here, so the snapshot start and the sqlite_master read
    // below report whatever real failure remains.
    Status st = c_->openStatus().code == storage::kAccessDenied ? Status{} : c_->openStatus();
    // Every table is read from one snapshot: a station working meanwhile
    // is either wholly in the copy or not at all. The unit takes no lock (a
    // deferred one on the file): its first read fixes the snapshot.
    if (st.ok()) {
        // The unit lives as long as the source, so every later read of every table happens inside
        // it.
        snapshot_.emplace(*c_, std::nullopt, true);
        st = snapshot_->status();
    }
    // This is the first read, so it fixes the snapshot, and it makes SQLite read the file header,
    // so a file that is not a database fails here.
    if (st.ok()) st = c_->exec("SELECT count(*) FROM sqlite_master");
    if (!st.ok()) {
        // Only this code with this detail becomes the short "not a database" message; every other
        // failure carries the path and SQLite's words.
        if (st.code == storage::kKeyFileMustBeRebuilt && st.detail == kNotADatabase)
            return failure(db.string() + " no es una base de datos");
        return fileFailure(st);
    }
    // A real SQLite file with neither tv_autonumber nor any planned table is refused, while one
    // with any of them is accepted.
    bool any = hasTable("tv_autonumber");
    for (const TablePlan& t : tablePlans()) any = any || hasTable(t.table);
    if (!any) return failure(db.string() + " no es una base de datos del programa: no tiene ninguna de sus tablas");
    return {};
}

bool SqliteSource::hasTable(const std::string& name) {
    std::unique_ptr<Statement> st;
    // A failed prepare counts as the table being absent. NOCASE matching lets a table stored with
    // different letter case still be found.
    if (!c_->prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE", st).ok())
        return false;
    st->bindText(1, name);
    return st->step() == Step::Row;
}

Status SqliteSource::read(const TablePlan& t, const std::function<Status(const Row&)>& each, int64_t& pending) {
    pending = 0;
    // A table the file lacks yields zero rows and zero pending, not an error.
    if (!hasTable(t.table)) return {};
    std::vector<std::string> have;
    {
        std::unique_ptr<Statement> st;
        // The table's actual columns are listed so that a plan column the file lacks can be read
        // as NULL.
        Status ps = c_->prepare("SELECT name FROM pragma_table_info(?1)", st);
        if (!ps.ok()) return fileFailure(ps);
        st->bindText(1, t.table);
        Step step;
        while ((step = st->step()) == Step::Row) have.emplace_back(st->columnText(0));
        if (step != Step::Done) return fileFailure(st->failure());
    }
    auto has = [&](const std::string& col) {
        for (const std::string& h : have)
            if (storage::sameNameNoCase(h, col)) return true;
        return false;
    };
    if (!has("tv_row") || !has("tv_version") || !has("tv_pending"))
        return failure("la tabla " + t.table + " de " + path_.string() + " no fue creada por este programa");

    // A column an older declaration did not have holds its empty value.
    std::string sql = "SELECT tv_row,tv_version";
    // With plan columns a and b and only a in the file, the query selects tv_row, tv_version, "a"
    // and NULL.
    for (const PlanColumn& c : t.cols) sql += "," + (has(c.name) ? quoteId(c.name) : std::string("NULL"));
    // Only stored records (tv_pending=0) are read, in tv_row order.
    sql += " FROM " + quoteId(t.table) + " WHERE tv_pending=0 ORDER BY tv_row";
    std::unique_ptr<Statement> st;
    Status ps = c_->prepare(sql, st);
    if (!ps.ok()) return fileFailure(ps);
    // One Row is reused for every record, and each field is reset before it is filled, so the
    // callback sees it overwritten by the next record.
    Row r;
    r.nums.resize(t.cols.size());
    r.texts.resize(t.cols.size());
    Step step;
    while ((step = st->step()) == Step::Row) {
        r.tvRow = st->columnInt(0);
        r.version = st->columnInt(1);
        for (size_t i = 0; i < t.cols.size(); ++i) {
            const PlanColumn& c = t.cols[i];
            // The result columns are offset by 2 because tv_row and tv_version come first.
            const int col = static_cast<int>(i) + 2;
            const Type type = st->columnType(col);
            r.nums[i] = 0;
            r.texts[i].clear();
            // A NULL leaves 0 or empty text.
            if (type == Type::Null) continue;
            if (c.kind == ColKind::Text) {
                const std::string_view v = st->columnText(col);
                if (!storableText(v)) return failure(where(t, r.tvRow, c, "el texto no es UTF-8 válido"));
                r.texts[i] = rtrim(v);
                continue;
            }
            // A text or blob value in a numeric column is refused.
            if (type != Type::Int && type != Type::Real) return failure(where(t, r.tvRow, c, "no es un número"));
            if (c.kind == ColKind::Int) {
                if (type == Type::Int) {
                    r.nums[i] = st->columnInt(col);
                    continue;
                }
                const double d = st->columnReal(col);
                // A real value in an integer column must be finite, whole and below 9.2e18 in
                // magnitude so the cast cannot overflow: 3.0 becomes 3, and 3.5 is refused.
                if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) >= 9.2e18)
                    return failure(where(t, r.tvRow, c, "no es un número entero"));
                r.nums[i] = static_cast<int64_t>(d);
                continue;
            }
            // As the table layer reads it: the nearest value of its places.
            const double x = st->columnReal(col) * tenTo(c.places);
            // The magnitude bound is checked before llround so the rounding stays within int64,
            // and the scaled value must then fit the column's digits.
            if (!std::isfinite(x) || std::fabs(x) >= 9.2e18 || !fitsDigits(std::llround(x), c.digits))
                return failure(where(t, r.tvRow, c,
                                     "el valor " + std::string(st->columnText(col)) + " no cabe en " +
                                         std::to_string(c.digits) + " dígitos con " + std::to_string(c.places) +
                                         " decimales"));
            r.nums[i] = std::llround(x);
        }
        // A failing callback stops the read, and its status is returned unchanged.
        Status s = each(r);
        if (!s.ok()) return s;
    }
    if (step != Step::Done) return fileFailure(st->failure());
    std::unique_ptr<Statement> count;
    // Pending rows are counted from the same snapshot once the stored ones have been streamed.
    ps = c_->prepare("SELECT count(*) FROM " + quoteId(t.table) + " WHERE tv_pending<>0", count);
    if (!ps.ok()) return fileFailure(ps);
    if (count->step() != Step::Row) return fileFailure(count->failure());
    pending = count->columnInt(0);
    return {};
}

Status SqliteSource::counters(std::vector<Counter>& out) {
    out.clear();
    // A file without tv_autonumber gives an empty list.
    if (!hasTable("tv_autonumber")) return {};
    std::unique_ptr<Statement> st;
    Status ps = c_->prepare("SELECT tbl, col, last FROM tv_autonumber ORDER BY tbl, col", st);
    if (!ps.ok()) return fileFailure(ps);
    Step step;
    while ((step = st->step()) == Step::Row) {
        Counter c;
        c.table = std::string(st->columnText(0));
        c.column = std::string(st->columnText(1));
        c.last = st->columnInt(2);
        out.push_back(std::move(c));
    }
    return step == Step::Done ? Status{} : fileFailure(st->failure());
}

// ---------------------------------------------------------------------------
// Writing

Status SqliteWriter::begin(const TablePlan& t) {
    table_ = &t;
    // The previous table's statement is dropped before the new one is prepared.
    insert_.reset();
    std::string sql = "INSERT INTO " + quoteId(t.table) + "(tv_row";
    std::string vals = "?";
    for (const PlanColumn& c : t.cols) {
        sql += "," + quoteId(c.name);
        vals += ",?";
    }
    // Parameter 1 is tv_row, parameters 2 to n+1 are the columns and n+2 is the version; pending
    // is always 0 and the owner NULL. With 3 columns, the version is parameter 5.
    sql += ",tv_version,tv_pending,tv_owner) VALUES(" + vals + ",?,0,NULL)";
    const Status st = c_.prepare(sql, insert_);
    return st.ok() ? st : during("tabla " + t.table, withWords(st));
}

Status SqliteWriter::add(const Row& r) {
    const TablePlan& t = *table_;
    // The same prepared statement is re-run for each row, and every parameter is bound again each
    // time.
    insert_->reset();
    insert_->bindInt(1, r.tvRow);
    for (size_t i = 0; i < t.cols.size(); ++i) {
        const int at = static_cast<int>(i) + 2;
        switch (t.cols[i].kind) {
        case ColKind::Text: insert_->bindText(at, r.texts[i]); break;
        case ColKind::Int: insert_->bindInt(at, r.nums[i]); break;
        // REAL, as the table layer writes a decimal with places.
        case ColKind::Decimal: insert_->bindDecimal(at, r.nums[i], t.cols[i].places); break;
        }
    }
    insert_->bindInt(static_cast<int>(t.cols.size()) + 2, r.version);
    if (insert_->step() == Step::Done) return {};
    return during("tabla " + t.table + ", registro " + std::to_string(r.tvRow), withWords(insert_->failure()));
}

Status SqliteWriter::counter(const Counter& c) {
    std::unique_ptr<Statement> st;
    // The REPLACE form replaces a row that conflicts on a key instead of failing the insert.
    Status s = c_.prepare("INSERT OR REPLACE INTO tv_autonumber(tbl, col, last) VALUES(?1, ?2, ?3)", st);
    if (s.ok()) {
        st->bindText(1, c.table);
        st->bindText(2, c.column);
        st->bindInt(3, c.last);
        if (st->step() != Step::Done) s = st->failure();
    }
    return s.ok() ? s : during("tv_autonumber", withWords(s));
}

}  // namespace tv::copy::detail
