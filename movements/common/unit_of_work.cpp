/*
 * Runs a posting's reads and writes as one transaction and keeps the first failure's reason to
 * show after the rollback. Every Posting refusal method returns false and changes nothing once
 * Failed(), so the earliest reason wins and later steps fall through. RunAsOneUnit opens every
 * table, snapshots the thread's buffers and handles, then inside a DataTransaction runs the
 * "begin" step, returns left-behind records, runs the work, rereads whole any record read in part,
 * and runs the "commit" step. It then commits, or rolls back and restores the snapshot. Per table,
 * Posting tracks the fields stored since the last find or write, so UpdateStored rewrites only
 * those. A single process-wide probe can veto any step.
 */
#include "movements/common/unit_of_work.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "data/table_set_snapshot.h"
#include "data/transaction.h"
#include "platform/errors/error_reporter.h"

namespace tv::movements {

namespace {

// One probe shared by every unit on every thread; SetPostingProbe replaces it, and an empty
// function means no probe.
PostingProbe& probe() {
    static PostingProbe p;
    return p;
}

}  // namespace

void SetPostingProbe(PostingProbe p) { probe() = std::move(p); }

int Posting::Field(data::TableId t, std::string_view name) {
    const int f = data::decl(t).fieldIndex(name);
    if (f < 0) throw std::invalid_argument("no field " + std::string(name) + " in " + data::decl(t).label);
    return f;
}

bool Posting::Refuse(int message, std::string_view messageText) {
    // First failure wins: a later refusal leaves the recorded kind and text untouched.
    if (Failed()) return false;
    kind_ = Kind::Message;
    message_ = message;
    text_ = std::string(messageText);
    return false;
}

bool Posting::RefuseWith(std::string caption, std::string text) {
    if (Failed()) return false;
    kind_ = Kind::Box;
    caption_ = std::move(caption);
    text_ = std::move(text);
    return false;
}

bool Posting::TableFailed(data::TableGateway& g) {
    if (Failed()) return false;
    kind_ = Kind::Table;
    failed_ = &g;
    return false;
}

void Posting::ShowRefusal() const {
    switch (kind_) {
    case Kind::None: return;
    case Kind::Message: ErrorReporter::instance().raise(message_, text_); return;
    // failed_ is set only together with Kind::Table in TableFailed, so it is non-null here.
    case Kind::Table: failed_->ShowLastError(); return;
    case Kind::Box: {
        MessageBox box;
        box.caption = caption_;
        box.text = text_;
        box.icon = MessageBox::Icon::Warning;
        // Without a presenter the reason still goes out, as "caption: text" on stderr.
        if (MessagePresenter* p = ErrorReporter::instance().presenter())
            p->show(box);
        else
            std::fprintf(stderr, "%s: %s\n", caption_.c_str(), text_.c_str());
        return;
    }
    }
}

int Posting::FailureCode() const { return kind_ == Kind::Table ? failed_->LastErrorCode() : 0; }

void Posting::AddToReason(std::string_view words) {
    if (kind_ == Kind::Table) failed_->AddToLastErrorText(words);
}

bool Posting::Step(std::string_view step, long long n) {
    if (Failed()) return false;
    if (!probe() || probe()(step, n)) return true;
    return RefuseWith("Error al registrar", "El registro se interrumpió (" + std::string(step) + " " +
                                                std::to_string(n) + "); no se guardó nada.");
}

bool Posting::Find(data::TableId t, std::string_view keyName) { return FindReading(t, keyName, nullptr); }

bool Posting::Find(data::TableId t, std::string_view keyName, const std::vector<int>& fields) {
    return FindReading(t, keyName, &fields);
}

bool Posting::FindReading(data::TableId t, std::string_view keyName, const std::vector<int>* fields) {
    if (Failed()) return false;
    data::TableGateway& g = Gateway(t);
    const int key = g.declaration().keyIndex(keyName);
    if (key < 0) throw std::invalid_argument("no key " + std::string(keyName));
    if (g.UseOnDemand() != data::kDone) return TableFailed(g);
    // A new read starts a fresh stored list, so values stored into the buffer before this Find are
    // not written by a later UpdateStored.
    stored_[static_cast<std::size_t>(t)].clear();
    const storage::Status st =
        fields ? g.file()->readByKey(key, g.BUFFER, *fields) : g.file()->readByKey(key, g.BUFFER);
    if (st.ok()) {
        // A later whole Find does not clear this flag; ReadWholeWhatWasReadInPart then sees
        // currentPartial() false and skips the table.
        if (fields) readInPart_[static_cast<std::size_t>(t)] = true;
        return true;
    }
    // Not found is not a failure: false with nothing recorded, so callers can tell it from a read
    // error.
    if (st.code == storage::kRecordNotAvailable) return false;
    g.recordError(1, st);
    return TableFailed(g);
}

bool Posting::ReadWholeWhatWasReadInPart() {
    for (std::size_t i = 0; i < readInPart_.size(); ++i) {
        // Each flag is cleared as it is handled; once a failure is recorded, the remaining tables
        // are skipped.
        if (!readInPart_[i] || Failed()) continue;
        readInPart_[i] = false;
        data::TableGateway& g = Gateway(static_cast<data::TableId>(i));
        storage::Table* file = g.file();
        if (file == nullptr || !file->currentPartial()) continue;
        const storage::Status st = file->readByRow(file->currentRow(), g.BUFFER);
        if (!st.ok()) {
            g.recordError(1, st);
            return TableFailed(g);
        }
    }
    return !Failed();
}

bool Posting::Insert(data::TableId t) {
    if (Failed()) return false;
    // After an insert or a whole update the record is written in full, so the stored list starts
    // again.
    stored_[static_cast<std::size_t>(t)].clear();
    data::TableGateway& g = Gateway(t);
    return g.InsertRecordQuiet() == data::kDone || TableFailed(g);
}

bool Posting::Update(data::TableId t) {
    if (Failed()) return false;
    stored_[static_cast<std::size_t>(t)].clear();
    data::TableGateway& g = Gateway(t);
    return g.UpdateRecordQuiet() == data::kDone || TableFailed(g);
}

// Unlike the whole-record Update, this leaves the stored list as it is.
bool Posting::Update(data::TableId t, const std::vector<int>& fields) {
    if (Failed()) return false;
    data::TableGateway& g = Gateway(t);
    return g.UpdateFieldsQuiet(fields) == data::kDone || TableFailed(g);
}

bool Posting::UpdateStored(data::TableId t) {
    if (Failed()) return false;
    std::vector<int>& fields = stored_[static_cast<std::size_t>(t)];
    if (fields.empty()) return true;
    const bool ok = Update(t, fields);
    // Cleared whether or not the write succeeded; a failure is recorded anyway and ends the unit.
    fields.clear();
    return ok;
}

bool Posting::Store(data::TableId t, int field, const Value& v) {
    if (Failed()) return false;
    if (Buffer(t).setChecked(field, v) == StoreStatus::Ok) {
        std::vector<int>& fields = stored_[static_cast<std::size_t>(t)];
        // A field stored twice is listed once, so UpdateStored writes each column once.
        if (std::find(fields.begin(), fields.end(), field) == fields.end()) fields.push_back(field);
        return true;
    }
    const std::string shown = v.isText() ? v.asText() : v.asNumber().toText();
    return RefuseWith("Valor demasiado grande", "El valor " + shown + " no cabe en " +
                                                    data::decl(t).layout->field(field).name + "; no se guardó nada.");
}

namespace {

constexpr int kMsgDelete = 13;

// What a unit the server's loss cut short adds to its reason: nothing of it
// was stored (a commit whose outcome is unknown says otherwise, and is left
// as it is), and the button that runs it again once the server is back.
std::string NotStoredWords(int code, std::string_view again) {
    // Only these two storage codes add words. With a button they name it; without one only an
    // unreachable server adds ". No se guardó nada".
    if (code != storage::kServerUnreachable && code != storage::kConnectionLost) return {};
    if (!again.empty())
        return ". El documento no se guardó: cuando el servidor vuelva, oprima «" + std::string(again) + "» otra vez";
    // A lost session's own words say that what was unfinished was not stored.
    return code == storage::kServerUnreachable ? ". No se guardó nada" : "";
}

bool GiveBackLeftBehind(Posting& p, data::TableId primary) {
    // ReleaseLeftBehind reports through failedOn the table it failed on; it starts as the primary
    // table.
    data::TableId failedOn = primary;
    const storage::Status st = p.Tables().ReleaseLeftBehind(&failedOn);
    if (st.ok()) return true;
    data::TableGateway& g = p.Gateway(failedOn);
    g.recordError(kMsgDelete, st);
    return p.TableFailed(g);
}

}  // namespace

bool RunAsOneUnit(data::ThreadTableSet& tables, const UnitOptions& options, const std::function<bool(Posting&)>& work) {
    Posting p(tables);
    // Every table exists before the unit begins: a table created inside a
    // unit that is rolled back would be gone again.
    for (int i = 0; i < data::kTableCount; ++i) {
        data::TableGateway& g = tables.gateway(static_cast<data::TableId>(i));
        if (g.UseOnDemand() != data::kDone) {
            p.TableFailed(g);
            p.ShowRefusal();
            return false;
        }
    }
    // Taken after every table is open and before the transaction, so restore() puts back buffers
    // and handles exactly as the caller had them.
    data::TableSetSnapshot before(tables);
    // What forms of this thread that are closed could not give back goes
    // first, in this unit: as soon as the store lets this thread write.
    const bool giveBack = tables.HasLeftBehind() && tables.connection().transactionDepth() == 0;
    bool committed = false;
    {
        data::DataTransaction tx(tables, options.lockTimeout);
        if (!tx.ok()) {
            data::TableGateway& g = tables.gateway(options.primary);
            g.recordError(data::kMsgTransaction, tx.status());
            p.TableFailed(g);
            // The transaction never began, but it is rolled back and the snapshot restored below,
            // like any other failure.
            tx.rollback();
        } else {
            bool ok = false;
            try {
                // && runs these in order and stops at the first false. Work that returns true
                // after recording a failure still stops here, and partial records are reread whole
                // before the final step.
                ok = p.Step("begin") && (!giveBack || GiveBackLeftBehind(p, options.primary)) && work(p) &&
                     !p.Failed() && p.ReadWholeWhatWasReadInPart() && p.Step("commit");
            } catch (...) {
                tx.rollback();
                before.restore();
                throw;
            }
            if (ok) {
                committed = tx.commit();
                if (!committed) {
                    // Why the commit failed (a full disk, a damaged file, ...)
                    // is what the user can act on.
                    data::TableGateway& g = tables.gateway(options.primary);
                    g.recordError(data::kMsgTransaction, tx.status());
                    p.TableFailed(g);
                }
            } else {
                // A step that failed without saying why is still a failure.
                if (!p.Failed()) p.RefuseWith("Error al registrar", "No se guardó nada.");
                tx.rollback();
            }
        }
    }
    if (committed) {
        // The probe's answer is ignored here: the data is already committed.
        if (probe()) probe()("committed", 0);
        return true;
    }
    before.restore();
    // In quiet mode the rollback and restore still happen; only the message is skipped.
    if (options.quiet) return false;
    // Whether the unit could not begin for want of the server or lost it
    // on the way (its first statement, its commit): said alike.
    p.AddToReason(NotStoredWords(p.FailureCode(), options.again));
    p.ShowRefusal();
    return false;
}

}  // namespace tv::movements
