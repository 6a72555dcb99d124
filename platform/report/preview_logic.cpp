/*
 * Holds the preview logic that needs no window. It parses typed page lists into sorted, unique
 * page numbers. It tracks the first page shown, the grid of pages per view and the zoom. It also
 * reads and writes a window's placement through an abstract key-value store. PreviewNavigator
 * keeps current_ within 1..pages_, or 0 when there are no pages. Its moves return false and change
 * nothing when refused. Stored numbers are read back through readNumber, the same digit check page
 * lists use.
 */
#include "platform/report/preview_logic.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "platform/types/text.h"

namespace tv::report {

namespace {

// Accepts only 1 to 9 decimal digits after trimming. So no sign, inner blank or value above
// 999999999 reaches from_chars, and the result always fits in an int. from_chars must also consume
// the whole text.
bool readNumber(std::string_view s, int& out) {
    s = trim(s);
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Stores the message only when the caller passed a non-null error.
bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

}  // namespace

std::optional<std::vector<int>> parsePageList(std::string_view text, int pageCount, std::string* error) {
    // The limit applies to the raw text, blanks included, before any parsing.
    if (text.size() > kPageListMaxLength) {
        fail(error, "La lista de páginas es demasiado larga.");
        return std::nullopt;
    }
    if (trim(text).empty()) {
        fail(error, "Indique las páginas a imprimir, por ejemplo 1-3,5.");
        return std::nullopt;
    }
    // The set drops duplicates and sorts, so "3,1-3" gives 1,2,3.
    std::set<int> pages;
    std::size_t pos = 0;
    // Each pass takes the text up to the next comma. A trailing comma leaves pos at text.size(),
    // which yields an empty part that fails as not a number. Example with six pages: "1-3, 5"
    // gives parts "1-3" and " 5", hence 1,2,3,5.
    while (pos <= text.size()) {
        std::size_t comma = text.find(',', pos);
        std::string_view part =
            text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        std::string shown(trim(part));
        int from = 0, to = 0;
        // Only the first dash splits. In "1-2-3" the upper side "2-3" is rejected, and "-3" or
        // "3-" fail on an empty side.
        std::size_t dash = part.find('-');
        // A single number sets to equal to from, so it acts as a one-page range.
        bool ok = dash == std::string_view::npos
                      ? readNumber(part, from) && (to = from, true)
                      : readNumber(part.substr(0, dash), from) && readNumber(part.substr(dash + 1), to);
        if (!ok) {
            fail(error, "\"" + shown + "\" no es una página ni un rango de páginas.");
            return std::nullopt;
        }
        if (from > to) {
            fail(error, "El rango \"" + shown + "\" va hacia atrás.");
            return std::nullopt;
        }
        // With pageCount 0 every page is out of range, so no list parses.
        if (from < 1 || to > pageCount) {
            fail(error,
                 "El reporte tiene las páginas 1 a " + std::to_string(pageCount) + "; \"" + shown + "\" queda fuera.");
            return std::nullopt;
        }
        for (int p = from; p <= to; ++p) pages.insert(p);
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    return std::vector<int>(pages.begin(), pages.end());
}

PreviewNavigator::PreviewNavigator(int pageCount) { setPageCount(pageCount); }

// Negative counts become 0. Otherwise current_ is pulled into 1..n, which also moves a fresh
// navigator from 0 to page 1.
void PreviewNavigator::setPageCount(int n) {
    pages_ = std::max(0, n);
    current_ = pages_ > 0 ? std::clamp(current_, 1, pages_) : 0;
}

bool PreviewNavigator::setView(int across, int down) {
    if (across < 1 || across > 8 || down < 1 || down > 8) return false;
    across_ = across;
    down_ = down;
    return true;
}

// Lists up to pagesPerView pages from current_, cut at the last page. With current 5, a 2x2 view
// and 6 pages it gives 5,6; it gives none when current_ is 0.
std::vector<int> PreviewNavigator::visiblePages() const {
    std::vector<int> out;
    for (int p = current_; p > 0 && p <= pages_ && p < current_ + pagesPerView(); ++p) out.push_back(p);
    return out;
}

// Next is allowed only when the next view's first page exists. With 6 pages and 4 per view,
// current 1 gives 5<=6 (allowed) and current 5 gives 9>6 (refused).
bool PreviewNavigator::canNext() const { return current_ > 0 && current_ + pagesPerView() <= pages_; }
bool PreviewNavigator::canPrevious() const { return current_ > 1; }

bool PreviewNavigator::next() {
    if (!canNext()) return false;
    current_ += pagesPerView();
    return true;
}

bool PreviewNavigator::previous() {
    if (!canPrevious()) return false;
    // Stops at page 1: current 3 with 4 per view goes to 1, not below.
    current_ = std::max(1, current_ - pagesPerView());
    return true;
}

bool PreviewNavigator::goTo(int page) {
    if (page < 1 || page > pages_) return false;
    current_ = page;
    return true;
}

void PreviewNavigator::first() { current_ = pages_ > 0 ? 1 : 0; }

void PreviewNavigator::last() {
    if (pages_ == 0) return;
    // Starts the view so it ends on the last page: 6 pages with 4 per view gives 3, showing 3 to
    // 6. When there are fewer pages than a view holds, it gives 1.
    current_ = std::max(1, pages_ - pagesPerView() + 1);
}

const std::vector<int>& PreviewNavigator::zoomSteps() {
    static const std::vector<int> steps = {25, 50, 75, 100, 125, 150, 200, 300, 400};
    return steps;
}

bool PreviewNavigator::setZoom(int percent) {
    // Any value in range is accepted, not only a listed step.
    if (percent < zoomSteps().front() || percent > zoomSteps().back()) return false;
    zoom_ = percent;
    return true;
}

bool PreviewNavigator::zoomIn() {
    // Moves to the first step above the zoom, so 110 goes to 125. Returns false at 400.
    for (int s : zoomSteps())
        if (s > zoom_) return setZoom(s);
    return false;
}

bool PreviewNavigator::zoomOut() {
    const auto& steps = zoomSteps();
    // Searches from the top for the first step below the zoom, so 110 goes to 100. Returns false
    // at 25.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        if (*it < zoom_) return setZoom(*it);
    return false;
}

std::optional<WindowPlacement> loadPlacement(const PlacementStore& store, std::string_view section) {
    // Allows one leading minus for positions. With nine digits at most, negating cannot overflow.
    auto number = [&](const char* key, int& out) {
        std::optional<std::string> v = store.read(section, key);
        if (!v) return false;
        std::string_view s = trim(*v);
        bool negative = !s.empty() && s[0] == '-';
        if (negative) s.remove_prefix(1);
        if (!readNumber(s, out)) return false;
        if (negative) out = -out;
        return true;
    };
    WindowPlacement p;
    // Reading stops at the first missing or invalid key, and a non-positive size discards the
    // whole placement.
    if (!number("XPos", p.x) || !number("YPos", p.y) || !number("Width", p.width) || !number("Height", p.height) ||
        p.width <= 0 || p.height <= 0)
        return std::nullopt;
    // A missing key, or any text that is not YES after trimming and upper-casing, reads as false.
    auto yes = [&](const char* key) {
        std::optional<std::string> v = store.read(section, key);
        return v && toUpper(trim(*v)) == "YES";
    };
    p.maximized = yes("Maximize");
    p.minimized = yes("Minimize");
    return p;
}

bool savePlacement(PlacementStore& store, std::string_view section, const WindowPlacement& p) {
    // Each write is called before "&& ok", so later keys are still written after one fails, while
    // the result still reports that failure.
    bool ok = store.write(section, "XPos", std::to_string(p.x));
    ok = store.write(section, "YPos", std::to_string(p.y)) && ok;
    ok = store.write(section, "Width", std::to_string(p.width)) && ok;
    ok = store.write(section, "Height", std::to_string(p.height)) && ok;
    ok = store.write(section, "Maximize", p.maximized ? "Yes" : "No") && ok;
    ok = store.write(section, "Minimize", p.minimized ? "Yes" : "No") && ok;
    return ok;
}

}  // namespace tv::report
