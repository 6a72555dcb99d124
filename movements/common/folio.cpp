/*
 * Hands out and guards document numbers. Read-only helpers look at the folio counter record, the
 * header's folio key and the claim table without opening a unit. The functions that take a Posting
 * run inside a unit and go through meetFolio, which sorts a folio into free, this form's, left by
 * a closed form, stored, held by a live owner, or failed, releasing dead owners' claims along the
 * way. HoldFolio makes a free folio this connection owner's only claim; CheckFolio and
 * ReleaseFolio drop that claim at completion, and AdvanceFolio moves the counter. ReserveLine,
 * CancelNewDocument and CloseNewDocument wrap these steps in their own units.
 */
#include "movements/common/folio.h"

#include <algorithm>
#include <optional>

#include "data/leftovers.h"
#include "platform/storage/owners.h"

namespace tv::movements {

namespace {

// How many folios a new document passes over at the most before it takes
// one anyway (its completion still checks it).
constexpr int kMostPassedOver = 10000;

// Resolves the rule's counter field name to its index in the Folios table.
int counterField(const FolioRule& rule) { return Posting::Field(data::TableId::Folios, rule.counterField); }

std::string keyLabel(const FolioRule& rule) {
    const data::TableDecl& d = data::decl(rule.header);
    const int key = d.keyIndex(rule.folioKey);
    // When the header declaration has no key named folioKey, the raw key name serves as the label.
    return key >= 0 ? d.keys[static_cast<std::size_t>(key)].label : std::string(rule.folioKey);
}

std::string folioText(long long folio) { return std::to_string(folio); }

}  // namespace

long long FolioCounter(data::ThreadTableSet& tables, const FolioRule& rule) {
    data::TableGateway& g = tables.gateway(data::TableId::Folios);
    // A Folios table that cannot be used, or that has no record, gives 0, so callers' max with 1
    // starts at folio 1.
    if (g.UseOnDemand() != data::kDone || g.file() == nullptr) return 0;
    storage::Table& f = *g.file();
    const KeepHandle keep(&f);
    Record probe(g.BUFFER.layoutPtr());
    probe.clear();
    // Only the first record in record order is read, because the counter lives in the single
    // Folios record.
    f.setOrder(storage::Table::kRecordOrder);
    if (!f.next(probe).ok()) return 0;
    return probe.number(counterField(rule)).toInt64();
}

bool FolioStored(data::ThreadTableSet& tables, const FolioRule& rule, long long folio) {
    data::TableGateway& g = tables.gateway(rule.header);
    if (g.UseOnDemand() != data::kDone || g.file() == nullptr) return false;
    const data::TableDecl& d = g.declaration();
    Record probe(g.BUFFER.layoutPtr());
    probe.clear();
    probe.set(d.fieldIndex(rule.folioField), Value(folio));
    const KeepHandle keep(g.file());
    // The probe carries only the folio, so a successful read on the folio key means a stored
    // document has this number.
    return g.file()->readByKey(d.keyIndex(rule.folioKey), probe).ok();
}

namespace {

std::string claimTable(const FolioRule& rule) { return data::ClaimTable(rule.header); }

const data::HeldLines& heldLines(const FolioRule& rule) {
    static const data::HeldLines none{};
    const data::HeldLines* h = data::HeldLinesOf(rule.header);
    // A header with no held-lines declaration gets an empty static set.
    return h != nullptr ? *h : none;
}

bool claimed(data::ThreadTableSet& tables, const FolioRule& rule, long long folio) {
    std::optional<storage::Claim> claim;
    // A claim lookup that fails counts as claimed, so FolioForNewDocument passes over a folio it
    // cannot check instead of offering it.
    return !storage::findClaim(tables.connection(), claimTable(rule), folio, claim).ok() || claim.has_value();
}

bool storageFailed(Posting& p, const FolioRule& rule, const storage::Status& st) {
    data::TableGateway& g = p.Gateway(rule.header);
    // The status is recorded on the header's gateway so that TableFailed reports it; the function
    // returns TableFailed's result.
    g.recordError(1, st);
    return p.TableFailed(g);
}

std::string storedText(const FolioRule& rule, long long folio) {
    return "El folio " + folioText(folio) + " ya es de " + rule.what + " registrada. Escriba otro folio.";
}

std::string heldText(long long folio) {
    return "El folio " + folioText(folio) + " es de otro documento que se está capturando. Escriba otro folio.";
}

std::string leftText(long long folio) {
    return "El folio " + folioText(folio) +
           " es de un documento que se cerró sin guardarse y cuyos artículos aún no pudieron quitarse. "
           "Escriba otro folio.";
}

constexpr const char* kZeroText = "Escriba el folio antes de agregar artículos: no puede ser cero.";

// Whether this thread's claim on `folio` is one a closed form left (given
// back at the thread's next unit of work), not its open form's.
bool leftBehind(data::ThreadTableSet& tables, const FolioRule& rule, long long folio) {
    return tables.LeftBehindFolio(rule.header, folio);
}

enum class Met { Free, Ours, Left, Stored, Held, Failed };

// In a unit: what `folio` is to this form, once what forms that are no
// longer open left under it (their claim, with its lines) is released;
// with `releaseUnheld`, also the lines under it that nobody holds.
// `storedAsked`: the caller has just found no stored document under it.
Met meetFolio(Posting& p, const FolioRule& rule, long long folio, bool releaseUnheld, bool storedAsked = false) {
    if (p.Failed()) return Met::Failed;
    // The stored check comes first and is skipped when the caller has already made it, so the
    // header is not read twice.
    if (!storedAsked && FolioStored(p.Tables(), rule, folio)) return Met::Stored;
    storage::Connection& c = p.Tables().connection();
    std::optional<storage::Claim> claim;
    storage::Status st = storage::findClaim(c, claimTable(rule), folio, claim);
    if (st.ok() && claim) {
        // A claim with this connection's owner is Left when the thread has marked it as left by a
        // closed form, and Ours otherwise.
        if (claim->owner == c.owner()) return leftBehind(p.Tables(), rule, folio) ? Met::Left : Met::Ours;
        if (storage::ownersOf(c).isAlive(claim->owner)) return Met::Held;
        // The claim belongs to an owner that is no longer alive, so its claim is released and the
        // folio can become Free.
        st = data::ReleaseOwner(c, claim->owner);
    }
    // Unheld lines are released whether or not a claim was found, but only when every earlier
    // storage step succeeded.
    if (st.ok() && releaseUnheld) st = data::ReleaseUnheldLines(c, heldLines(rule), folio);
    if (!st.ok()) {
        storageFailed(p, rule, st);
        return Met::Failed;
    }
    return Met::Free;
}

}  // namespace

long long FolioForNewDocument(data::ThreadTableSet& tables, const FolioRule& rule) {
    // Example: counter 0 gives a start of 1; counter 57 tries 57 through 10056.
    const long long start = std::max(FolioCounter(tables, rule), 1LL);
    for (long long f = start; f < start + kMostPassedOver; ++f)
        if (!FolioStored(tables, rule, f) && !HasLines(tables, rule.lines, Value(f)) && !claimed(tables, rule, f))
            return f;
    // When every candidate is taken, the start is returned anyway, and the completion's check
    // decides.
    return start;
}

std::optional<std::string> FolioRefusal(data::ThreadTableSet& tables, const FolioRule& rule, long long folio) {
    if (folio <= 0) return std::string(kZeroText);
    if (FolioStored(tables, rule, folio)) return storedText(rule, folio);
    storage::Connection& c = tables.connection();
    std::optional<storage::Claim> claim;
    // Unlike meetFolio, nothing is released here: a failed lookup, no claim, or a dead owner's
    // claim all mean no refusal.
    if (!storage::findClaim(c, claimTable(rule), folio, claim).ok() || !claim) return std::nullopt;
    if (claim->owner == c.owner()) {
        if (leftBehind(tables, rule, folio)) return leftText(folio);
    } else if (storage::ownersOf(c).isAlive(claim->owner)) {
        return heldText(folio);
    }
    return std::nullopt;
}

bool HoldFolio(Posting& p, const FolioRule& rule, long long folio) {
    if (p.Failed()) return false;
    // A zero or negative folio is refused before any storage is touched.
    if (folio <= 0) return p.RefuseWith(kFolioCaption, kZeroText);
    switch (meetFolio(p, rule, folio, true)) {
    case Met::Ours: return true;
    case Met::Stored: return p.RefuseWith(kFolioCaption, storedText(rule, folio));
    case Met::Held: return p.RefuseWith(kFolioCaption, heldText(folio));
    case Met::Left: return p.RefuseWith(kFolioCaption, leftText(folio));
    case Met::Failed: return false;
    case Met::Free: break;
    }
    storage::Connection& c = p.Tables().connection();
    const std::string owner = c.owner();
    // This owner's claims are dropped first so a form holds one folio: holding 12 after 11 gives
    // up 11.
    storage::Status st = storage::dropClaims(c, claimTable(rule), owner);
    if (st.ok()) st = storage::putClaim(c, {claimTable(rule), folio, owner});
    // Success gives true; a storage failure gives whatever TableFailed returns.
    return st.ok() || storageFailed(p, rule, st);
}

bool ReleaseFolio(Posting& p, const FolioRule& rule) {
    if (p.Failed()) return false;
    storage::Connection& c = p.Tables().connection();
    const storage::Status st = storage::dropClaims(c, claimTable(rule), c.owner());
    return st.ok() || storageFailed(p, rule, st);
}

long long HoldFolioForNewDocument(data::ThreadTableSet& tables, const FolioRule& rule) {
    long long folio = 0;
    const bool held = RunAsOneUnit(tables, {.primary = rule.header, .quiet = true}, [&](Posting& p) {
        const long long start = std::max(FolioCounter(p.Tables(), rule), 1LL);
        for (long long f = start; f < start + kMostPassedOver; ++f) {
            // Stored, Held and Left folios are skipped; the first Free or Ours folio is held in
            // this same unit.
            const Met m = meetFolio(p, rule, f, true);
            if (m == Met::Failed) return false;
            if (m == Met::Free || m == Met::Ours) {
                folio = f;
                return HoldFolio(p, rule, f);
            }
        }
        return false;
    });
    // When the quiet unit did not hold a folio, the read-only search supplies one that is not
    // held.
    return held ? folio : FolioForNewDocument(tables, rule);
}

bool TryHoldFolio(data::ThreadTableSet& tables, const FolioRule& rule, long long folio) {
    // Zero or negative returns false without opening a unit.
    if (folio <= 0) return false;
    return RunAsOneUnit(tables, {.primary = rule.header, .quiet = true},
                        [&](Posting& p) { return HoldFolio(p, rule, folio); });
}

bool ReserveLine(data::ThreadTableSet& tables, const FolioRule& rule, long long folio,
                 const std::function<void(Record&)>& prime) {
    const data::TableId t = rule.lines.lines;
    data::TableGateway& g = tables.gateway(t);
    // A reservation nobody completed is not left behind.
    if (g.AUTOINCDONE != 0) tables.relations(t).CancelPendingInsert();
    bool reserved = false;
    const bool ok = RunAsOneUnit(tables, {.primary = t}, [&](Posting& p) {
        // The folio is held in the same unit as the reservation, so a line is reserved only under
        // a folio this form holds.
        if (!HoldFolio(p, rule, folio) || !p.Step("reserve line")) return false;
        g.BUFFER.clear();
        // `prime` may be empty, and then the cleared buffer is reserved as it is.
        if (prime) prime(g.BUFFER);
        if (g.ReserveAutoNumberQuiet() != data::kDone) return p.TableFailed(g);
        reserved = true;
        return true;
    });
    // The rollback took the reservation back; so ends the log it opened.
    if (!ok && reserved) tables.EndCreationLog();
    return ok;
}

bool CancelNewDocument(data::ThreadTableSet& tables, const FolioRule& rule, LineTracker& own) {
    data::TableGateway& g = tables.gateway(rule.header);
    return own.DeleteStored(tables, [&g, &rule](Posting& p) {
        // The tracked lines' deletion, the cancel of a pending header insert (only when
        // AUTOINCDONE is set) and the folio's release share one unit, so a failure in any of them
        // rolls all of them back.
        return (g.AUTOINCDONE == 0 || g.CancelPendingInsert() == data::kDone || p.TableFailed(g)) &&
               ReleaseFolio(p, rule);
    });
}

bool CloseNewDocument(data::ThreadTableSet& tables, const FolioRule& rule, LineTracker& own, long long folio) {
    if (CancelNewDocument(tables, rule, own)) return true;
    // The tracker's lines are no form's now: the thread gives them back.
    tables.LeaveBehind(
        {rule.header, folio, rule.lines.lines, std::vector<int64_t>(own.Ids().begin(), own.Ids().end())});
    // The tracker starts empty under the same rule, because the left-behind record now owns those
    // ids.
    own = LineTracker(rule.lines);
    return false;
}

bool CheckFolio(Posting& p, const FolioRule& rule, long long folio, const LineTracker* own,
                std::vector<Record>* lines) {
    if (p.Failed()) return false;
    if (folio <= 0)
        return p.RefuseWith(kFolioCaption, "El folio es obligatorio y no puede ser cero; no se guardó nada.");
    // A stored folio is refused here with message 15, and meetFolio is then told the stored check
    // is done.
    if (FolioStored(p.Tables(), rule, folio)) return p.Refuse(15, keyLabel(rule));
    // Unheld lines are released only when the form's tracker was given and holds none of its own
    // lines.
    switch (meetFolio(p, rule, folio, own != nullptr && own->Empty(), true)) {
    case Met::Held:
        return p.RefuseWith(kFolioCaption, "El folio " + folioText(folio) +
                                               " es de otro documento que se está capturando; no se guardó nada.");
    case Met::Left: return p.RefuseWith(kFolioCaption, leftText(folio));
    case Met::Failed: return false;
    default: break;
    }
    if (lines != nullptr) {
        *lines = ReadLines(p, rule.lines, Value(folio));
        if (p.Failed()) return false;
    }
    // When lines were read, Foreign counts from them instead of reading again; any line not this
    // form's refuses.
    if (own != nullptr &&
        (lines != nullptr ? own->Foreign(p.Tables(), *lines) : own->Foreign(p.Tables(), Value(folio))) > 0)
        return p.RefuseWith(kFolioCaption, "El folio " + folioText(folio) +
                                               " tiene artículos de otro documento que se está capturando; "
                                               "no se guardó nada.");
    // A folio that passes every check ends with this form's claim on it released.
    return ReleaseFolio(p, rule);
}

bool AdvanceFolio(Posting& p, const FolioRule& rule, long long folio) {
    if (p.Failed()) return false;
    data::TableGateway& g = p.Gateway(data::TableId::Folios);
    const int field = counterField(rule);
    if (g.SetPositionToStart() != data::kDone) return p.TableFailed(g);
    const int r = g.ReadNextQuiet();
    if (r == data::kDone) {
        // Example: counter 20 and folio 15 keep 20 and write nothing; folio 25 stores 26.
        const Decimal next = std::max(g.BUFFER.number(field), Decimal(folio + 1));
        if (next == g.BUFFER.number(field)) return true;
        return p.Store(data::TableId::Folios, field, Value(next)) && p.Update(data::TableId::Folios);
    }
    // A read that stopped for any reason other than end of file is reported; at end of file there
    // is no record yet.
    if (g.ATEOF == 0) return p.TableFailed(g);
    // No folio record yet: this completion adds it.
    g.BUFFER.clear();
    return p.Store(data::TableId::Folios, field, Value(Decimal(folio + 1))) && p.Insert(data::TableId::Folios);
}

}  // namespace tv::movements
