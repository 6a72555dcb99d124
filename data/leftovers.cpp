/*
 * Releases what owners that are no longer alive left behind in the shared tables and the claims,
 * together with lines that no document or form holds. ReleaseLeftovers first gathers every holder
 * of a pending row or a claim and keeps the dead ones. Then, in one transaction, it runs
 * ReleaseOwner for each dead owner and deletes the lines under every number that matches no
 * header. Only after a commit does it sweep the owner registry and hand back the counts.
 * ReleaseOwner and ReleaseUnheldLines both work inside a transaction the caller already opened.
 */
#include "data/leftovers.h"

#include <chrono>
#include <cstdio>
#include <set>

#include "platform/storage/owners.h"

namespace tv::data {

namespace {

// How long the start waits for another station's unit of work.
constexpr std::chrono::milliseconds kStartLockTimeout{3000};

// The index is looked up by name in the table's declaration on every call.
int fieldOf(TableId t, const char* name) { return decl(t).fieldIndex(name); }

// The tables whose records can be reserved (every shared base table).
std::vector<TableId> sharedTables() {
    std::vector<TableId> out;
    for (const TableDecl& d : tableDecls())
        if (!d.aliasOf && !d.threadPrivate) out.push_back(d.id);
    return out;
}

// Deletes every line whose link field equals `value` and adds the deleted count to `r->lines` when
// `r` is given.
storage::Status deleteLinesUnder(storage::Connection& c, const HeldLines& held, int64_t value, Released* r) {
    int64_t n = 0;
    storage::Status st =
        storage::deleteWhere(c, *storageDef(held.lines), fieldOf(held.lines, held.linkField), Value(value), &n);
    if (r != nullptr) r->lines += n;
    return st;
}

}  // namespace

const std::vector<HeldLines>& HeldLinesOfDocuments() {
    // Only the physical inventory has `claimed` false: its lines hang on the header's own
    // auto-number, reserved with the header, not on a folio held by a claim.
    static const std::vector<HeldLines> held = {
        {TableId::Entradas, "ENT:Folio", TableId::DetEntradas, "DEN:ENTRADA", true},
        {TableId::Salidas, "SAL:Folio", TableId::DetSalidas, "DES:SALIDA", true},
        {TableId::Ordenes, "ORD:Folio", TableId::DetOrdenes, "DOR:ORDEN", true},
        {TableId::Fisico, "FIS:ID", TableId::DetFisico, "DFI:INVENTARIO", false},
    };
    return held;
}

const HeldLines* HeldLinesOf(TableId header) {
    // Returns the first entry for `header`, or nullptr when that table keeps no lines under its
    // folio.
    for (const HeldLines& h : HeldLinesOfDocuments())
        if (h.header == header) return &h;
    return nullptr;
}

std::string ClaimTable(TableId header) { return storageDef(header)->table; }

// For reserved row 57 this gives the byte "\x01" followed by "57".
std::string PendingChildCode(int64_t reservedRow) { return "\x01" + std::to_string(reservedRow); }

storage::Status ReleaseOwner(storage::Connection& c, const std::string& owner, Released* r) {
    for (TableId t : sharedTables()) {
        std::vector<storage::PendingRow> rows;
        storage::Status st = storage::pendingRowsOf(c, *storageDef(t), owner, rows);
        if (!st.ok()) return st;
        // Each pending row takes with it the lines stored under its number (for unclaimed
        // documents, and only when the number is not 0), the contacts of a supplier that was never
        // stored, and then the row itself, counted as a reservation.
        for (const storage::PendingRow& row : rows) {
            // What was stored under the reservation's own number goes with it.
            for (const HeldLines& held : HeldLinesOfDocuments())
                if (held.header == t && !held.claimed && row.number != 0)
                    if (st = deleteLinesUnder(c, held, row.number, r); !st.ok()) return st;
            if (t == TableId::Proveedores) {
                int64_t n = 0;
                st =
                    storage::deleteWhere(c, *storageDef(TableId::ContProv), fieldOf(TableId::ContProv, "CPV:PROVEEDOR"),
                                         Value(PendingChildCode(row.row)), &n);
                if (!st.ok()) return st;
                if (r != nullptr) r->lines += n;
            }
            int64_t n = 0;
            if (st = storage::deleteRow(c, *storageDef(t), row.row, &n); !st.ok()) return st;
            if (r != nullptr) r->reservations += n;
        }
    }
    // An empty owner stands for the ownerless reservations of older databases, so its claims are
    // not looked up.
    if (owner.empty()) return {};
    std::vector<storage::Claim> claims;
    storage::Status st = storage::listClaims(c, claims, owner);
    if (!st.ok()) return st;
    // For each claimed document kept on the claim's table, the lines under the folio are deleted
    // only if no stored header has that folio. After that the claim itself is dropped and counted.
    for (const storage::Claim& claim : claims) {
        for (const HeldLines& held : HeldLinesOfDocuments()) {
            if (!held.claimed || ClaimTable(held.header) != claim.table) continue;
            bool stored = false;
            st = storage::hasStored(c, *storageDef(held.header), fieldOf(held.header, held.headerField), claim.value,
                                    stored);
            if (st.ok() && !stored) st = deleteLinesUnder(c, held, claim.value, r);
            if (!st.ok()) return st;
        }
        st = storage::dropClaims(c, claim.table, owner, claim.value);
        if (!st.ok()) return st;
        if (r != nullptr) ++r->claims;
    }
    return {};
}

// Nothing is deleted when a stored header has `value`, or when the document is claimed and some
// claim still holds that folio.
storage::Status ReleaseUnheldLines(storage::Connection& c, const HeldLines& held, int64_t value, Released* r) {
    bool stored = false;
    storage::Status st =
        storage::hasStored(c, *storageDef(held.header), fieldOf(held.header, held.headerField), value, stored);
    if (!st.ok() || stored) return st;
    if (held.claimed) {
        std::optional<storage::Claim> claim;
        st = storage::findClaim(c, ClaimTable(held.header), value, claim);
        if (!st.ok() || claim) return st;
    }
    return deleteLinesUnder(c, held, value, r);
}

int ReleaseLeftovers(ThreadTableSet& set, Released* released) {
    storage::Connection& c = set.connection();
    // On a closed or read-only connection nothing is tried at all.
    if (!c.isOpen() || c.readOnly()) return kNotDone;
    storage::OwnerRegistry& owners = storage::ownersOf(c);
    // Who holds anything; a dead owner stays dead, so asking before the unit is enough.
    std::set<std::string> holders;
    for (TableId t : sharedTables()) {
        std::vector<std::string> of;
        if (!storage::pendingOwners(c, *storageDef(t), of).ok()) return kNotDone;
        holders.insert(of.begin(), of.end());
    }
    std::vector<storage::Claim> claims;
    if (!storage::listClaims(c, claims).ok()) return kNotDone;
    for (const storage::Claim& claim : claims) holders.insert(claim.owner);
    std::vector<std::string> dead;
    for (const std::string& o : holders)
        if (!owners.isAlive(o)) dead.push_back(o);

    Released r;
    storage::Status st;
    {
        // The transaction waits at most 3 s for another station. Every step after the first
        // failure is skipped.
        storage::Transaction tx(c, kStartLockTimeout);
        st = tx.status();
        for (std::size_t i = 0; st.ok() && i < dead.size(); ++i) st = ReleaseOwner(c, dead[i], &r);
        // Lines no form holds under a number no document has.
        for (const HeldLines& held : HeldLinesOfDocuments()) {
            if (!st.ok()) break;
            std::vector<int64_t> values;
            const std::string claimTable = ClaimTable(held.header);
            // The claim table is passed only when the link is a claimed folio.
            st = storage::unmatchedValues(
                c, *storageDef(held.lines), fieldOf(held.lines, held.linkField), *storageDef(held.header),
                fieldOf(held.header, held.headerField), held.claimed,
                held.claimed ? std::optional<std::string_view>(claimTable) : std::nullopt, values);
            for (std::size_t i = 0; st.ok() && i < values.size(); ++i) st = deleteLinesUnder(c, held, values[i], &r);
        }
        // On any failure the transaction is rolled back, so a failed run releases nothing, just as
        // the header promises.
        if (st.ok())
            st = tx.commit();
        else
            tx.rollback();
    }
    if (!st.ok()) {
        std::fprintf(stderr, "talvor: leftovers of closed stations not released: %s\n", st.text.c_str());
        return kNotDone;
    }
    // Sweeping happens and `released` is filled only after a successful commit.
    owners.sweep();
    if (released != nullptr) *released = r;
    return kDone;
}

}  // namespace tv::data
