/*
 * Turns a stream of records into laid-out pages. The constructor copies the layout, lists its
 * fields and makes one running total per totalled item, noting which group resets it. addRecord
 * compares each group's break key with the previous one to find the outermost changed group,
 * prints footers for the groups it closes and headers for those it opens, then the detail band.
 * Each flowing band goes through ensureRoom, which opens a page and, when the band does not fit,
 * closes it and starts another. closePage hands the page to the sink or keeps it, and finish
 * flushes the last footers and page.
 */
#include "platform/report/paginator.h"

#include <cmath>

#include "platform/report/page_geometry.h"
#include "platform/types/picture.h"
#include "platform/types/text.h"

namespace tv::report {

namespace {

// Points to mils: size/72 inch times 1000, then times 1.25 for line spacing. Example 10 pt:
// 10*1000/72 ≈ 138.9, times 1.25 ≈ 173.6, rounded to 174.
Mils defaultTextHeight(const Font& f) { return static_cast<Mils>(std::lround(f.size * 1000.0 / 72.0 * 1.25)); }

// Whether |d| < 10^digits.
bool fitsWholeDigits(const Decimal& d, int digits) { return d.integerDigits() <= digits; }

// A numeric field compares as decimals, so "1.0" matches 1, and a radio value that does not parse
// never matches a number. Text compares without trailing spaces.
bool radioSelected(const Value& v, const std::string& want) {
    if (v.isNumber()) {
        std::optional<Decimal> d = Decimal::parse(want);
        return d && *d == *v.numberPtr();
    }
    return rtrim(*v.textPtr()) == rtrim(want);
}

}  // namespace

Paginator::Paginator(ReportLayout layout) : layout_(std::move(layout)) {
    fields_ = layout_.referencedFields();
    // -1 when there are no groups. Totals in page bands and in the detail band without an explicit
    // group reset with the innermost group.
    const int innermost = static_cast<int>(layout_.groups.size()) - 1;
    auto collect = [&](const Band& band, int ownGroup) {
        for (const Item& it : band.items) {
            if (it.total == TotalKind::None) continue;
            Total t;
            // item points into layout_, and totalOfItem_ is keyed by the same address, so
            // placeItem finds an item's total by identity.
            t.item = &it;
            if (it.reset == TotalReset::Group) {
                // An explicit resetGroup wins over the band's own group. Totals left at -1 are
                // never reset by resetTotals, which is only called with groups 0 and up.
                t.resetGroup = it.resetGroup >= 0 ? it.resetGroup : ownGroup;
            } else if (it.reset == TotalReset::Page) {
                t.perPage = true;
            }
            totalOfItem_[&it] = totals_.size();
            totals_.push_back(t);
        }
    };
    collect(layout_.pageForm, innermost);
    collect(layout_.pageHeader, innermost);
    collect(layout_.pageFooter, innermost);
    for (std::size_t g = 0; g < layout_.groups.size(); ++g) {
        if (layout_.groups[g].header) collect(*layout_.groups[g].header, static_cast<int>(g));
        if (layout_.groups[g].footer) collect(*layout_.groups[g].footer, static_cast<int>(g));
    }
    collect(layout_.detail, innermost);
    keys_.resize(layout_.groups.size());
}

// Copies only the fields the layout uses, so the values survive after the record source moves on.
// last_ keeps such a copy for footers.
ValueMap Paginator::snapshot(const RecordValues& record) const {
    ValueMap out;
    for (const std::string& f : fields_) out.set(f, record.value(f));
    return out;
}

std::string Paginator::breakKey(const ValueMap& values, std::size_t group) const {
    const std::string& f = layout_.groups[group].field;
    // A group with no field always has an empty key, so it never breaks after the first record.
    if (f.empty()) return {};
    Value v = values.value(f);
    // Numbers are keyed by their text form and texts without trailing spaces, so "A " and "A" are
    // the same group.
    return v.isNumber() ? v.asText() : std::string(rtrim(*v.textPtr()));
}

void Paginator::addRecord(const RecordValues& record) {
    if (finished_) return;
    ValueMap cur = snapshot(record);
    const std::size_t n = layout_.groups.size();
    // The first record gets level 0, which opens every group and prints every header. Later, level
    // n means nothing broke.
    std::size_t level = started_ ? n : 0;
    if (started_) {
        // The first differing group wins, because a change in an outer group closes every inner
        // one. Example with 3 groups where group 1's key changes: footers 2 then 1 print with
        // last_, their totals reset, and headers 1 and 2 print.
        for (std::size_t g = 0; g < n; ++g) {
            if (breakKey(cur, g) != keys_[g]) {
                level = g;
                break;
            }
        }
        if (level < n) printFooters(level, last_);
    }
    for (std::size_t g = level; g < n; ++g) keys_[g] = breakKey(cur, g);
    started_ = true;

    if (level < n) {
        // A group header does not stay alone at the foot of a page.
        Mils need = layout_.detail.height;
        bool keep = false;
        for (std::size_t g = level; g < n; ++g) {
            if (!layout_.groups[g].header) continue;
            need += layout_.groups[g].header->height;
            keep = keep || layout_.groups[g].keepHeaderWithDetail;
        }
        if (!pageOpen_) startPage(cur);
        // If any opened group keeps its header with the detail and headers plus detail would cross
        // the bottom, the page breaks first. Example: 200 mils left, headers 150 plus detail 100 =
        // 250, so a new page starts. On a page with nothing printed yet a break would not help, so
        // none happens.
        if (keep && bodyUsed_ && cursor_ + need > bottom()) {
            closePage();
            startPage(cur);
        }
        for (std::size_t g = level; g < n; ++g)
            if (layout_.groups[g].header) printFlowBand(*layout_.groups[g].header, cur);
    }
    // The page is settled before the record counts, so that page totals
    // count it on the page it prints on.
    ensureRoom(layout_.detail.height, cur);
    accumulate(cur);
    printFlowBand(layout_.detail, cur);
    ++records_;
}

std::vector<Page> Paginator::finish() {
    if (!finished_) {
        if (started_) {
            // Closes every group from the innermost out to group 0, then the last page. Later
            // calls return the same pages_, which is empty when pages went to a sink or were
            // taken.
            printFooters(0, last_);
            if (pageOpen_) closePage();
        }
        finished_ = true;
    }
    return pages_;
}

void Paginator::printFooters(std::size_t downTo, const ValueMap& values) {
    // Counts down from the innermost group to downTo. The g-- > downTo test keeps the unsigned
    // index from wrapping.
    for (std::size_t g = layout_.groups.size(); g-- > downTo;) {
        if (layout_.groups[g].footer) printFlowBand(*layout_.groups[g].footer, values);
        resetTotals(static_cast<int>(g));
    }
}

void Paginator::resetTotals(int group) {
    for (Total& t : totals_) {
        // Only totals tied to this group. Report totals (-1) and page totals are left alone here.
        if (t.resetGroup == group) {
            t.sum = Decimal();
            t.count = 0;
        }
    }
}

void Paginator::accumulate(const ValueMap& values) {
    for (Total& t : totals_) {
        // Every total counts each record. A sum adds the totalOf field if one is named, or else
        // the item's own field.
        ++t.count;
        if (t.item->total == TotalKind::Sum) {
            const std::string& f = t.item->totalOf.empty() ? t.item->field : t.item->totalOf;
            t.sum += values.value(f).asNumber();
        }
    }
}

void Paginator::ensureRoom(Mils height, const ValueMap& values) {
    // Opens the first page when none is open.
    if (!pageOpen_) startPage(values);
    // A band taller than the whole area prints at the top of a page, cut.
    if (bodyUsed_ && cursor_ + height > bottom()) {
        closePage();
        startPage(values);
    }
}

void Paginator::printFlowBand(const Band& band, const ValueMap& values) {
    ensureRoom(band.height, values);
    // Flowing bands sit at the detail area's left edge at the cursor, and the cursor moves down by
    // the band's height. last_ is updated so the page footer shows the values of the last band
    // printed.
    placeBand(band, layout_.detailArea.x, cursor_, values);
    cursor_ += band.height;
    bodyUsed_ = true;
    last_ = values;
}

void Paginator::startPage(const ValueMap& values) {
    current_ = Page{};
    // Page numbers start at 1 and count every page started.
    current_.number = ++pageCount_;
    current_.width = layout_.pageWidth;
    current_.height = layout_.pageHeight;
    pageOpen_ = true;
    bodyUsed_ = false;
    cursor_ = layout_.detailArea.y;
    // Per-page totals restart before the page form and header are placed, so those bands see zero.
    for (Total& t : totals_) {
        if (t.perPage) {
            t.sum = Decimal();
            t.count = 0;
        }
    }
    // The page form is placed from the page origin, so its items use absolute positions, while the
    // header is offset to its own area.
    placeBand(layout_.pageForm, 0, 0, values);
    placeBand(layout_.pageHeader, layout_.pageHeaderArea.x, layout_.pageHeaderArea.y, values);
}

void Paginator::closePage() {
    // The footer uses last_, the values of the last band printed on this page.
    placeBand(layout_.pageFooter, layout_.pageFooterArea.x, layout_.pageFooterArea.y, last_);
    pageOpen_ = false;
    if (sink_) {
        sink_(std::move(current_));
    } else {
        current_.items.shrink_to_fit();
        pages_.push_back(std::move(current_));
    }
    // Leaves current_ as a defined empty page after the move.
    current_ = Page{};
}

void Paginator::placeBand(const Band& band, Mils ox, Mils oy, const ValueMap& values) {
    for (const Item& it : band.items) placeItem(it, ox, oy, values);
}

std::shared_ptr<const ImageData> Paginator::image(const std::string& path) {
    // Caches whatever load returns for each path, unreadable pictures included, so each path is
    // loaded only once.
    auto it = images_.find(path);
    if (it != images_.end()) return it->second;
    auto img = ImageData::load(path);
    images_[path] = img;
    return img;
}

void Paginator::placeItem(const Item& it, Mils ox, Mils oy, const ValueMap& values) {
    Page& page = current_;
    Primitive p;
    p.x = ox + it.x;
    p.y = oy + it.y;
    p.w = it.w;
    p.h = it.h;
    p.font = it.font;
    p.align = it.align;
    p.pen = it.pen;
    p.doubleLine = it.doubleLine;
    switch (it.kind) {
    case ItemKind::Text:
        p.kind = PrimKind::Text;
        p.text = it.text;
        fitInBox(p, false);
        break;
    case ItemKind::Field: {
        p.kind = PrimKind::Text;
        std::optional<Picture> pic;
        if (!it.picture.empty()) pic = Picture::parse(it.picture);
        Value v;
        // A page-number picture wins over totals and fields.
        if (pic && pic->kind() == Picture::Kind::Page) {
            v = Value(page.number);
        } else if (auto t = totalOfItem_.find(&it); t != totalOfItem_.end()) {
            const Total& total = totals_[t->second];
            // Count items show the count and every other kind shows the sum.
            v = it.total == TotalKind::Count ? Value(total.count) : Value(total.sum);
        } else {
            v = values.value(it.field);
        }
        std::string shown = pic ? pic->format(v) : v.asText();
        p.text = std::string(trim(shown));
        // A field that formats to empty text places no primitive at all.
        if (p.text.empty()) return;
        // Marks a number whose integer part has more digits than allowed. Example: with
        // wholeDigits 3, 1234.5 has 4 integer digits and gets kOverflowMark.
        if (it.wholeDigits > 0 && v.isNumber() && !fitsWholeDigits(*v.numberPtr(), it.wholeDigits))
            p.text += kOverflowMark;
        // Nothing runs over its neighbours: what is too wide shrinks into its box.
        fitInBox(p, v.isNumber());
        if (p.text.empty()) return;
        break;
    }
    case ItemKind::Line: p.kind = PrimKind::Line; break;
    case ItemKind::Box:
        p.kind = PrimKind::Rect;
        p.fill = it.fill;
        p.border = it.border;
        break;
    case ItemKind::Image: {
        std::string path = it.imagePath;
        // With no fixed path, the picture's path comes from the field, trimmed.
        if (path.empty() && !it.field.empty()) path = std::string(trim(values.value(it.field).asText()));
        if (path.empty()) return;
        auto img = image(path);
        // A picture that cannot be read leaves its place blank.
        if (!img->valid()) return;
        p.kind = PrimKind::Image;
        p.image = std::move(img);
        break;
    }
    case ItemKind::CheckBox:
        p.kind = PrimKind::CheckBox;
        p.text = it.text;
        p.checked = values.value(it.field).truthy();
        break;
    case ItemKind::Radio:
        p.kind = PrimKind::Radio;
        p.text = it.text;
        p.checked = radioSelected(values.value(it.field), it.radioValue);
        break;
    }
    // Texts and marks given no height get one line's height for their font.
    if ((p.kind == PrimKind::Text || p.kind == PrimKind::CheckBox || p.kind == PrimKind::Radio) && p.h == 0)
        p.h = defaultTextHeight(p.font);
    page.items.push_back(std::move(p));
}

}  // namespace tv::report
