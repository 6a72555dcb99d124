/*
 * Keeps a multi-column sort built from header clicks and turns it into order text through
 * expr::formatOrder. A plain click sorts by one column, Shift adds a column or flips its
 * direction, and Ctrl removes it. Every change returns the new order text, or nullopt when nothing
 * changed. Free helpers choose the reaction to an order text, merge a header order with a key
 * order and map a tab to an order number.
 */
#include "app/list/column_header_sort.h"

#include <algorithm>

#include "platform/types/text.h"

namespace tv::list {

std::optional<std::string> ColumnHeaderSort::onHeaderClick(int column, HeaderClick how) {
    // Out-of-range or unsortable columns leave the sort unchanged.
    if (column < 0 || column >= static_cast<int>(columns_.size())) return std::nullopt;
    if (!columns_[static_cast<std::size_t>(column)].sortable) return std::nullopt;
    auto it = std::find_if(sort_.begin(), sort_.end(), [&](const Entry& e) { return e.column == column; });
    switch (how) {
    case HeaderClick::Plain:
        // A plain click on the column already first flips it and drops the others; any other plain
        // click sorts by that column alone, ascending. For example, [2 asc, 5 desc] clicked on 2
        // becomes [2 desc].
        if (it == sort_.begin() && it != sort_.end()) {
            bool desc = !it->descending;
            sort_ = {{column, desc}};
        } else {
            sort_ = {{column, false}};
        }
        break;
    case HeaderClick::Shift:
        if (it != sort_.end())
            it->descending = !it->descending;
        else
            sort_.push_back({column, false});
        break;
    case HeaderClick::Ctrl:
        // Ctrl on a column that is not in the sort changes nothing.
        if (it == sort_.end()) return std::nullopt;
        sort_.erase(it);
        break;
    }
    return orderText();
}

bool ColumnHeaderSort::clearColumnSort() {
    // Returns whether there was a sort to clear.
    bool had = !sort_.empty();
    sort_.clear();
    return had;
}

std::string ColumnHeaderSort::orderText() const {
    std::vector<expr::OrderItem> items;
    for (const Entry& e : sort_) {
        // Entries enter only through onHeaderClick after its range check, so e.column always
        // indexes columns_.
        const SortColumn& c = columns_[static_cast<std::size_t>(e.column)];
        items.push_back({c.name, e.descending, c.noCase});
    }
    return expr::formatOrder(items);
}

std::optional<bool> ColumnHeaderSort::descending(int column) const {
    for (const Entry& e : sort_)
        if (e.column == column) return e.descending;
    return std::nullopt;
}

// Zero-based position in the sort, or -1 when the column is not sorted.
int ColumnHeaderSort::rank(int column) const {
    for (std::size_t k = 0; k < sort_.size(); ++k)
        if (sort_[k].column == column) return static_cast<int>(k);
    return -1;
}

HeaderSortReaction reactToHeaderSort(std::string_view orderText) {
    // An order text that is empty or only whitespace restores the locator.
    return trim(orderText).empty() ? HeaderSortReaction::RestoreLocatorAndResetOrder
                                   : HeaderSortReaction::ApplyStartOrder;
}

// Header items come first; a key item is appended only when no header item has the same name,
// ignoring case. For example, header "B descending" with key "A, B" gives B descending, then A. If
// either text fails to parse, the result is nullopt.
std::optional<std::string> combineWithKeyOrder(std::string_view headerOrder, std::string_view keyOrder) {
    auto head = expr::parseOrder(headerOrder);
    auto key = expr::parseOrder(keyOrder);
    if (!head || !key) return std::nullopt;
    std::vector<expr::OrderItem> all = *head;
    for (const auto& k : *key) {
        bool seen = std::any_of(head->begin(), head->end(),
                                [&](const expr::OrderItem& h) { return toUpper(h.name) == toUpper(k.name); });
        if (!seen) all.push_back(k);
    }
    return expr::formatOrder(all);
}

// With one order or none the result is always 1. Tabs 2..orderCount give tab-1, and tab 1 or any
// tab beyond gives the last order. For example, with orderCount 3: tab 2→1, tab 3→2, tab 1 or 4→3.
int orderForTab(int tab, int orderCount) {
    if (orderCount <= 1) return 1;
    if (tab >= 2 && tab <= orderCount) return tab - 1;
    return orderCount;
}

}  // namespace tv::list
