/*
 * Completes a receipt with libpq alone. The constructor connects, prepares each statement of
 * kStatements under its name, and has CheckPlan refuse any statement whose generic plan still
 * scans a table. Complete runs one transaction under advisory lock 1: it checks the folio, reads
 * the lines, updates each article's average cost, writes its ledger and price rows, moves the
 * folio counter and releases the header. CommitWith then sends the auto-number notes and the
 * COMMIT in one pipeline; any failure goes through rollback, which returns false. SchemasDiffer
 * compares two schemas row for row, table by table.
 */
#include "bench/server/bare_receipts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/bare_sqlite.h"
#include "platform/storage/server/pg_session.h"
#include "platform/storage/testing/side_tables.h"

namespace tv::bench {

namespace {

using storage::server::parseScaled;
using storage::server::scaledText;

// Header and ledger values fixed to those the benchmark's program side writes into its receipt
// header, so that both sides can end with equal rows.
constexpr long kDate = 80000;
constexpr const char* kSupplier = "PROV1";
constexpr const char* kReference = "FACT-1";

// The statements, prepared once by name.
const char* const kStatements[][2] = {
    {"folio_used", "SELECT 1 FROM \"Entradas\" WHERE \"Folio\"=$1 AND tv_pending=0 AND (\"Folio\"<>0)"},
    {"lines",
     "SELECT \"ID\",\"CodigoArticulo\",\"Cantidad\",\"CostoUnitario\" FROM \"DetEntradas\" WHERE "
     "\"ENTRADA\"=$1 ORDER BY tv_row"},
    {"type", "SELECT \"Descripcion\" FROM \"TipEntradas\" WHERE \"Codigo\"=$1 AND (\"Codigo\"<>0)"},
    // The highest number given and the highest stored, in one statement
    // as the layer reads them; the key's own condition lets the index answer.
    {"last_kardex",
     "SELECT (SELECT max(\"ID\") FROM \"Kardex\" WHERE (\"ID\"<>0)), "
     "(SELECT last FROM tv_autonumber WHERE tbl='kardex' AND col='id')"},
    {"last_preprov",
     "SELECT (SELECT max(\"ID\") FROM \"PreProv\" WHERE (\"ID\"<>0)), "
     "(SELECT last FROM tv_autonumber WHERE tbl='preprov' AND col='id')"},
    {"article",
     "SELECT tv_row,\"ExistenciaAnterior\",\"Entradas\",\"Salidas\",\"COSTOPROMEDIO\" FROM \"Articulo\" "
     "WHERE \"NoArt\"=$1 AND tv_pending=0 AND (\"NoArt\"<>0) ORDER BY \"NoArt\",tv_row LIMIT 1"},
    {"article_set", "UPDATE \"Articulo\" SET \"Entradas\"=$1,\"COSTOPROMEDIO\"=$2,tv_version=$3 WHERE tv_row=$4"},
    {"ledger",
     "INSERT INTO \"Kardex\"(\"ID\",\"ARTICULO\",\"Fecha\",\"Documento\",\"Concepto\",\"Referencia\","
     "\"Entrada\",\"Salida\",\"Existencia\",\"COSTOUNITARIO\",\"COSTOPROMEDIO\",tv_version,tv_pending) "
     "VALUES($1,$2,$3,$4,$5,$6,$7,0,$8,$9,$10,$11,0)"},
    {"price",
     "INSERT INTO \"PreProv\"(\"ID\",\"Articulo\",\"PROVEEDOR\",\"Entrada\",\"Precio\",tv_version,"
     "tv_pending) VALUES($1,$2,$3,$4,$5,$6,0)"},
    {"counter", "SELECT tv_row,\"ENTRADAS\" FROM \"Folios\" ORDER BY tv_row LIMIT 1"},
    {"advance", "UPDATE \"Folios\" SET \"ENTRADAS\"=$1,tv_version=$2 WHERE tv_row=$3"},
    {"header",
     "UPDATE \"Entradas\" SET \"Folio\"=$1,\"TIPO\"=1,\"Fecha\"=$2,\"OrdenCompra\"=0,\"PROVEEDOR\"=$3,"
     "\"Referencia\"=$4,tv_version=$5,tv_pending=0,tv_owner=NULL WHERE tv_row=$6 AND tv_pending=1"},
    {"note",
     "INSERT INTO tv_autonumber(tbl,col,last) VALUES($1,'id',$2) ON CONFLICT(tbl,col) DO UPDATE SET "
     "last=excluded.last WHERE excluded.last>tv_autonumber.last"},
};

// One prepared statement's result, cleared on the way out.
struct Result {
    // Owned result; the destructor clears it even when Complete returns early through rollback.
    PGresult* r;
    // Every parameter is sent as text; the vector holds pointers into the initializer list's
    // strings, which live until the call returns.
    Result(PGconn* c, const char* name, std::initializer_list<std::string> params) {
        std::vector<const char*> v;
        for (const std::string& p : params) v.push_back(p.c_str());
        r = PQexecPrepared(c, name, static_cast<int>(v.size()), v.data(), nullptr, nullptr, 0);
    }
    ~Result() { PQclear(r); }
    // True for a statement that returned rows, even when there are none.
    bool rows() const { return PQresultStatus(r) == PGRES_TUPLES_OK; }
    // A changed count of -1 skips the row-count check; otherwise the affected-row count must match
    // exactly, so an UPDATE that matched no row fails done(1).
    bool done(int64_t changed = -1) const {
        return PQresultStatus(r) == PGRES_COMMAND_OK && (changed < 0 || std::atoll(PQcmdTuples(r)) == changed);
    }
    int count() const { return PQntuples(r); }
    // libpq gives a NULL field as an empty string, which atoll reads as 0; an empty max() or a
    // missing tv_autonumber row therefore yields 0.
    int64_t i(int row, int col) const { return std::atoll(PQgetvalue(r, row, col)); }
    // Reads a decimal column as an integer scaled by two digits, so an amount of 7.50 becomes 750.
    int64_t cents(int row, int col) const {
        int64_t v = 0;
        parseScaled(PQgetvalue(r, row, col), 2, v);
        return v;
    }
};

// Text forms for parameters: n for plain integers, c2 for amounts held as hundredths.
std::string n(int64_t v) { return std::to_string(v); }
std::string c2(int64_t cents) { return scaledText(cents, 2); }

// The plan a statement gets when it is run with any values: with
// sequential scans left to the planner as its last resort, a plan that
// still scans a table has no index to seek by (a key's condition left out,
// say), and the statement is refused (std::logic_error naming it).
void CheckPlan(PGconn* c, const std::string& name, const std::string& sql) {
    // The parameter count comes from the prepared statement itself, so the EXPLAIN needs no
    // parsing of the SQL.
    PGresult* d = PQdescribePrepared(c, name.c_str());
    const int params = PQresultStatus(d) == PGRES_COMMAND_OK ? PQnparams(d) : 0;
    PQclear(d);
    std::string explain = "EXPLAIN EXECUTE " + name;
    // Builds one NULL per parameter: three parameters give "(NULL,NULL,NULL)", and none gives no
    // parentheses.
    for (int i = 0; i < params; ++i) explain += (i == 0 ? "(NULL" : ",NULL") + std::string(i + 1 == params ? ")" : "");
    // Forcing a generic plan keeps the NULLs from shaping the plan. Both settings apply to the
    // whole session, so the RESET below is needed, or later executions would also run without
    // sequential scans.
    PQclear(PQexec(c, "SET enable_seqscan = off; SET plan_cache_mode = force_generic_plan"));
    PGresult* r = PQexec(c, explain.c_str());
    std::string plan, scan;
    // On failure, plan carries the server's error message, which is then thrown.
    if (PQresultStatus(r) != PGRES_TUPLES_OK) plan = PQresultErrorMessage(r);
    for (int i = 0; i < PQntuples(r); ++i) {
        const std::string line = PQgetvalue(r, i, 0);
        plan += line + "\n";
        if (line.find("Seq Scan") != std::string::npos) scan = line;
    }
    const bool explained = PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
    PQclear(PQexec(c, "RESET enable_seqscan; RESET plan_cache_mode"));
    if (!explained) throw std::logic_error("cannot explain the bare statement " + name + ": " + plan);
    if (!scan.empty())
        throw std::logic_error("the bare statement " + name + " scans a table (" + scan + "): " + sql + "\n" + plan);
}

}  // namespace

BareReceipts::BareReceipts(const std::string& conninfo) : c_(PQconnectdb(conninfo.c_str())) {
    if (PQstatus(c_) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(c_));
    // Each statement is prepared and then checked in turn, so the first bad one stops
    // construction.
    for (const auto& s : kStatements) {
        PGresult* r = PQprepare(c_, s[0], s[1], 0, nullptr);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        const std::string error = PQresultErrorMessage(r);
        PQclear(r);
        if (!ok) throw std::logic_error("cannot prepare the bare statement " + std::string(s[0]) + ": " + error);
        CheckPlan(c_, s[0], s[1]);
    }
}

BareReceipts::~BareReceipts() { PQfinish(c_); }

// Returns false so that each failure path can be written as return rollback().
bool BareReceipts::rollback() {
    PQclear(PQexec(c_, "ROLLBACK"));
    return false;
}

bool BareReceipts::Complete(long long folio, const std::set<long long>& lineIds, int64_t headerRow) {
    // The multi-statement string returns only the SELECT's result, so TUPLES_OK means all three
    // ran. Every session taking lock 1 waits for the others, and lock_timeout makes that wait fail
    // after ten seconds.
    PGresult* b = PQexec(c_, "BEGIN; SET LOCAL lock_timeout = '10000ms'; SELECT pg_advisory_xact_lock(1)");
    const bool begun = PQresultStatus(b) == PGRES_TUPLES_OK;
    PQclear(b);
    if (!begun) return rollback();
    // A stored, non-pending header already carrying this folio means the receipt was completed
    // before. The Folio<>0 condition means folio 0 never counts as used.
    if (Result used(c_, "folio_used", {n(folio)}); !used.rows() || used.count() != 0) return rollback();
    struct Line {
        int64_t article, quantity, cost;
    };
    std::vector<Line> lines;
    {
        Result r(c_, "lines", {n(folio)});
        if (!r.rows()) return rollback();
        for (int i = 0; i < r.count(); ++i) {
            // Every stored line must be one of the form's own; lineIds members with no stored line
            // are not checked. A receipt with no lines passes through with nothing posted.
            if (lineIds.count(r.i(i, 0)) == 0) return rollback();
            lines.push_back({r.i(i, 1), r.cents(i, 2), r.cents(i, 3)});
        }
    }
    std::string concepto;
    // The concepto is the description of entry type 1, or empty when that type is missing.
    if (Result t(c_, "type", {"1"}); t.rows() && t.count() > 0) concepto = PQgetvalue(t.r, 0, 0);
    int64_t ledgerId = 0, priceId = 0;
    {
        Result k(c_, "last_kardex", {});
        Result p(c_, "last_preprov", {});
        if (!k.rows() || !p.rows()) return rollback();
        // The next number continues from whichever is higher, the stored maximum or the noted one.
        // With Kardex at most 40 and a note of 45, the first ledger row gets 46.
        ledgerId = std::max(k.i(0, 0), k.i(0, 1));
        priceId = std::max(p.i(0, 0), p.i(0, 1));
    }
    // Kept so that CommitWith only receives notes for tables that were given new numbers.
    const int64_t firstLedger = ledgerId, firstPrice = priceId;
    const std::string document = "ENT-" + n(folio);
    for (const Line& l : lines) {
        // Each line is checked before its own writes; a bad line later in the receipt still undoes
        // earlier lines through the rollback.
        if (l.quantity <= 0 || l.cost < 0) return rollback();
        Result a(c_, "article", {n(l.article)});
        if (!a.rows() || a.count() != 1) return rollback();
        // Stock in hundredths: opening stock plus entries minus exits, before this line.
        const int64_t row = a.i(0, 0), stock = a.cents(0, 1) + a.cents(0, 2) - a.cents(0, 3);
        int64_t average = a.cents(0, 4), ledgerAverage = 0;
        // Zero-cost lines leave the article's average as it is and write 0 as the ledger's
        // average. With no stock on hand, the line's cost becomes the average. Otherwise a
        // weighted mean is taken: 10 units at 5.00 plus 2 at 7.50 gives 65.00 over 12, about 5.42.
        if (l.cost != 0) {
            if (stock <= 0) {
                average = l.cost;
            } else {
                const int64_t sum = MulCents(stock, average) + MulCents(l.quantity, l.cost);
                average = sum == 0 ? 0 : DivCents(sum, stock + l.quantity);
            }
            ledgerAverage = average;
        }
        // The three writes must each change one row and run in this order, short-circuiting on the
        // first failure. version_ and the ids advance only for the writes reached.
        if (!Result(c_, "article_set", {c2(a.cents(0, 2) + l.quantity), c2(average), n(++version_), n(row)}).done(1) ||
            !Result(c_, "ledger",
                    {n(++ledgerId), n(l.article), n(kDate), document, concepto, kReference, c2(l.quantity),
                     c2(stock + l.quantity), c2(l.cost), c2(ledgerAverage), n(++version_)})
                 .done(1) ||
            !Result(c_, "price", {n(++priceId), n(l.article), kSupplier, n(folio), c2(l.cost), n(++version_)}).done(1))
            return rollback();
    }
    {
        Result counter(c_, "counter", {});
        if (!counter.rows() || counter.count() != 1) return rollback();
        // The counter only moves forward: at 5 with folio 7 it becomes 8, while at 9 it stays.
        if (counter.i(0, 1) < folio + 1 &&
            !Result(c_, "advance", {n(folio + 1), n(++version_), n(counter.i(0, 0))}).done(1))
            return rollback();
    }
    // Only a header still reserved (tv_pending=1) at headerRow is released; its owner is cleared
    // at the same time.
    if (!Result(c_, "header", {n(folio), n(kDate), kSupplier, kReference, n(++version_), n(headerRow)}).done(1))
        return rollback();
    // The counters go out with the COMMIT, in one exchange, as the layer
    // sends them.
    std::vector<std::vector<std::string>> notes;
    // Three lines after a last number of 10 leave ledgerId at 13, noted as {"kardex","13"}.
    if (ledgerId > firstLedger) notes.push_back({"kardex", n(ledgerId)});
    if (priceId > firstPrice) notes.push_back({"preprov", n(priceId)});
    return CommitWith(notes);
}

bool BareReceipts::CommitWith(const std::vector<std::vector<std::string>>& notes) {
    // Each note's upsert and the COMMIT are queued, then one sync flushes them all.
    if (!PQenterPipelineMode(c_)) return rollback();
    bool sent = true;
    for (const std::vector<std::string>& note : notes) {
        const char* v[] = {note[0].c_str(), note[1].c_str()};
        // A failed send stops further sends and skips reading results.
        sent = sent && PQsendQueryPrepared(c_, "note", 2, v, nullptr, nullptr, 0);
    }
    sent = sent && PQsendQueryParams(c_, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) && PQpipelineSync(c_);
    bool ok = sent;
    while (sent) {
        PGresult* r = PQgetResult(c_);
        // A null result only closes one statement's results; reading goes on until the sync.
        if (r == nullptr) continue;  // one statement's results end
        const ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_PIPELINE_SYNC) {
            PQclear(r);
            break;
        }
        // Each note must report INSERT (an upsert that changed nothing still does) and the COMMIT
        // must report COMMIT. A statement skipped after an earlier error shows another status and
        // fails the check.
        if (st != PGRES_COMMAND_OK ||
            (std::strncmp(PQcmdStatus(r), "INSERT", 6) != 0 && std::strcmp(PQcmdStatus(r), "COMMIT") != 0))
            ok = false;
        PQclear(r);
    }
    PQexitPipelineMode(c_);
    // The connection is idle only once the COMMIT has ended the transaction; anything else is
    // rolled back.
    if (!ok || PQtransactionStatus(c_) != PQTRANS_IDLE) return rollback();
    return true;
}

std::string SchemasDiffer(const std::string& conninfo, const std::string& a, const std::string& b) {
    PGconn* c = PQconnectdb(conninfo.c_str());
    std::string differs;
    // Lists each table of a with its quoted columns in order, leaving out row versions, owners and
    // the two tables that differ per connection.
    PGresult* tables = PQexec(c, ("SELECT table_name, string_agg(quote_ident(column_name), ',' ORDER BY "
                                  "ordinal_position) FROM information_schema.columns WHERE table_schema='" +
                                  a + "' AND column_name NOT IN ('tv_version','tv_owner') AND table_name NOT IN ('" +
                                  storage::kStationsTable + "', '" + storage::server::kUnitsTable +
                                  "') GROUP BY table_name "
                                  "ORDER BY table_name")
                                     .c_str());
    // An empty listing counts as a difference, so a missing or empty schema cannot pass as equal.
    if (PQresultStatus(tables) != PGRES_TUPLES_OK || PQntuples(tables) == 0) differs = "no tables to compare";
    for (int t = 0; t < PQntuples(tables) && differs.empty(); ++t) {
        const std::string table = "\"" + std::string(PQgetvalue(tables, t, 0)) + "\"";
        const std::string cols = PQgetvalue(tables, t, 1);
        const std::string sa = "SELECT " + cols + " FROM " + a + "." + table;
        const std::string sb = "SELECT " + cols + " FROM " + b + "." + table;
        // EXCEPT ALL in both directions counts duplicates: a row present twice in a and once in b
        // reports 1. Columns come from a's listing, so tables found only in b are not compared.
        PGresult* r = PQexec(c, ("SELECT (SELECT count(*) FROM (" + sa + " EXCEPT ALL " + sb +
                                 ") x) + (SELECT count(*) FROM (" + sb + " EXCEPT ALL " + sa + ") y)")
                                    .c_str());
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            differs = table + ": " + PQresultErrorMessage(r);
        else if (std::atoll(PQgetvalue(r, 0, 0)) != 0)
            differs = table + ": " + PQgetvalue(r, 0, 0) + " rows differ";
        PQclear(r);
    }
    PQclear(tables);
    PQfinish(c);
    return differs;
}

}  // namespace tv::bench
