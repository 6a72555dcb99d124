/*
 * Implements the wizard's picked-line logic over the Temporden and Articulo tables. It provides
 * the article filters and suggested quantities for a selection, reads every picked line into
 * PickedLine values, deletes all lines in one transaction, and adds one article as a new line. It
 * also computes totals and quantity refusals from lines already read. Field indexes are looked up
 * by name once into a function-local static Fields. ReadPicked uses its own storage handle and
 * leaves the gateway's buffer untouched, while ClearPicked and PickArticle work through the
 * gateway and change its buffer.
 */
#include "movements/wizard/picked_lines.h"

#include <algorithm>

#include "data/transaction.h"
#include "movements/common/stock.h"
#include "platform/errors/error_reporter.h"

namespace tv::movements::wizard {

using data::TableId;

namespace {

// Members are initialised in declaration order, so tor and art must stay declared before the
// indexes that use them.
struct Fields {
    const data::TableDecl& tor = data::decl(TableId::Temporden);
    const data::TableDecl& art = data::decl(TableId::Articulo);
    int id = tor.fieldIndex("TOR:ID");
    int article = tor.fieldIndex("TOR:Articulo");
    int quantity = tor.fieldIndex("TOR:Cantidad");
    int cost = tor.fieldIndex("TOR:Costo");
    int noArt = art.fieldIndex("ART:NoArt");
    int minimum = art.fieldIndex("ART:StockMinimo");
    int ideal = art.fieldIndex("ART:StockIdeal");
    int ordered = art.fieldIndex("ART:Pedido");
    int received = art.fieldIndex("ART:Recibido");
};

const Fields& F() {
    static const Fields f;
    return f;
}

}  // namespace

std::string SelectionFilter(Selection s) {
    // The texts as the list has always used them (blanks included).
    switch (s) {
    case Selection::BelowMinimum: return "( ART:ExistenciaAnterior + ART:Entradas - ART:Salidas ) < ART:StockMinimo ";
    case Selection::BelowIdeal: return " ( ART:ExistenciaAnterior + ART:Entradas - ART:Salidas ) < ART:StockIdeal ";
    case Selection::All: break;
    }
    return {};
}

// Worked example: minimum 10, on hand 3, Pedido 5, Recibido 2 give an expected 3 and q = 10 - 3 -
// 3 = 4. With 8 on hand, q would be -2, which becomes 0. A positive q is capped at the largest
// value TOR:Cantidad holds.
Decimal SuggestedQuantity(const Record& a, Selection s) {
    if (s == Selection::All) return Decimal();
    const Fields& f = F();
    const Decimal level = a.number(s == Selection::BelowMinimum ? f.minimum : f.ideal);
    const Decimal expected = a.number(f.ordered) - a.number(f.received);
    const Decimal q = (level - StockOnHand(a) - expected).rounded(2);
    if (q.sign() <= 0) return Decimal();
    return std::min(q, largestHeld(f.tor.layout->field(f.quantity)));
}

bool ReadPicked(data::ThreadTableSet& tables, std::vector<PickedLine>& out) {
    data::TableGateway& g = tables.gateway(TableId::Temporden);
    if (g.UseOnDemand() != data::kDone) return false;
    // A handle of its own: the gateway's record and position stay as they are.
    storage::Table t(tables.connection(), data::storageDef(TableId::Temporden));
    Record r(g.BUFFER.layoutPtr());
    t.setOrder(storage::Table::kRecordOrder);
    storage::Status st;
    const Fields& f = F();
    while ((st = t.next(r)).ok())
        out.push_back({r.number(f.id).toInt64(), r.number(f.article), r.number(f.quantity), r.number(f.cost)});
    // The loop stops at the first status that is not ok. Only kRecordNotAvailable, the end of the
    // rows, counts as success; any other status leaves `out` holding the lines read so far.
    return st.code == storage::kRecordNotAvailable;
}

bool ClearPicked(data::ThreadTableSet& tables) {
    data::TableGateway& g = tables.gateway(TableId::Temporden);
    if (g.UseOnDemand() != data::kDone) return false;
    data::DataTransaction tx(tables);
    if (!tx.ok()) {
        g.report(data::kMsgTransaction, tx.status());
        return false;
    }
    // Reads and deletes row after row; the first delete that fails stops the walk.
    bool failed = g.SetPositionToStart() != data::kDone;
    while (!failed && g.ReadNextQuiet() == data::kDone) failed = g.DeleteCurrentRecord(false) != data::kDone;
    // The walk ends at the end of the rows, not at a read error.
    failed = failed || g.ATEOF == 0;
    // A commit is attempted only when nothing failed. A failed delete or a failed commit both lead
    // to a rollback and the last error being shown.
    const bool ok = !failed && tx.commit();
    if (!ok) {
        tx.rollback();
        g.ShowLastError();
    }
    // Cleared in either case, so the last row read is not left in the gateway's buffer.
    g.BUFFER.clear();
    return ok;
}

PickOutcome PickArticle(data::ThreadTableSet& tables, const Decimal& noArt, Selection s) {
    const Fields& f = F();
    data::TableGateway& ag = tables.gateway(TableId::Articulo);
    Record& a = ag.BUFFER;
    // A zero article number counts as no article, without any read.
    if (noArt.isZero()) return PickOutcome::NoArticle;
    a.clear();
    a.setNumber(f.noArt, noArt);
    // Read again, so that an article deleted since the list showed it comes back as NoArticle.
    if (ag.ReadByKey("ART:KeyNoArt") != data::kDone) return PickOutcome::NoArticle;
    data::TableGateway& g = tables.gateway(TableId::Temporden);
    g.BUFFER.clear();
    g.BUFFER.setNumber(f.article, noArt);
    if (g.ReadByKeyOrClear("TOR:KeyArticulo") == data::kDone) return PickOutcome::AlreadyListed;
    // Cleared again after the duplicate check, so the inserted row starts blank apart from the
    // article and the suggested quantity; its cost stays at the cleared value.
    g.BUFFER.clear();
    g.BUFFER.setNumber(f.article, noArt);
    g.BUFFER.setNumber(f.quantity, SuggestedQuantity(a, s));
    return g.InsertRecord() == data::kDone ? PickOutcome::Added : PickOutcome::Failed;
}

// Worked example: lines of 2 at 2.50 and 1 at 1.25 give a quantity of 3 and an amount of 6.25.
PickedTotals TotalsOf(const std::vector<PickedLine>& lines) {
    PickedTotals t;
    for (const PickedLine& l : lines) {
        t.quantity += l.quantity;
        t.amount += LineAmount(Value(l.quantity), Value(l.cost));
    }
    return t;
}

LineRefusal PickedQuantityRefusal(const std::vector<PickedLine>& lines, long long id, const Decimal& quantity,
                                  std::string_view article) {
    // Starts from the typed quantity and skips the line's own stored quantity by id, so that line
    // is not counted twice. For example, with id 1 at 4 and id 2 at 6, typing 10 on id 2 checks a
    // total of 14.
    Decimal total = quantity;
    for (const PickedLine& l : lines)
        if (l.id != id) total += l.quantity;
    return OrderLineRefusal(total, article);
}

}  // namespace tv::movements::wizard
