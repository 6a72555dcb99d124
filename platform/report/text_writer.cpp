/*
 * Lays a page out on a character grid. renderTextPage gathers the heights of texts, marks and,
 * unless graphics are left out, line and box edges, and Rows turns those heights into line
 * numbers. Columns come from dividing x by the column width. Lines and boxes are drawn first and
 * texts last, so a text replaces any graphic under it, while Grid remembers which cells hold text
 * so a later text moves right instead of covering them. TextOutput writes each rendered page to a
 * stream as it arrives, and both TextPageWriter methods build one.
 */
#include "platform/report/text_writer.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tv::report {

namespace {

// One entry per character, so a text's length in columns is its count of characters, not bytes.
// The length is read from the lead byte alone: for example, "ñA" (C3 B1 41) gives two entries. A
// sequence cut short at the end is clipped by substr and ends the loop.
std::vector<std::string> splitChars(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// A grid of cells, each holding one whole UTF-8 character. texts_ runs parallel to cells_ and
// marks the cells that a text wrote.
class Grid {
public:
    // Positions below zero are dropped. Rows and columns grow on demand, padded with blank,
    // unmarked cells. A later put replaces both the character and its mark.
    void put(int row, int col, const std::string& ch, bool isText = false) {
        if (row < 0 || col < 0) return;
        if (static_cast<std::size_t>(row) >= cells_.size()) {
            cells_.resize(static_cast<std::size_t>(row) + 1);
            texts_.resize(cells_.size());
        }
        auto& line = cells_[static_cast<std::size_t>(row)];
        auto& marks = texts_[static_cast<std::size_t>(row)];
        if (static_cast<std::size_t>(col) >= line.size()) {
            line.resize(static_cast<std::size_t>(col) + 1, " ");
            marks.resize(line.size(), false);
        }
        line[static_cast<std::size_t>(col)] = ch;
        marks[static_cast<std::size_t>(col)] = isText;
    }
    // Texts never overwrite one another: a text that would land on an
    // earlier one, or right after it with no blank between ("PIEZA" and
    // "999.99" reading as "PIEZA999.99"), moves right past it (and past any
    // further one it would then meet), so every text stays whole and apart,
    // a number too wide for its column included.
    void text(int row, int col, const std::vector<std::string>& chars) {
        const int len = static_cast<int>(chars.size());
        if (row >= 0 && static_cast<std::size_t>(row) < texts_.size()) {
            const auto& marks = texts_[static_cast<std::size_t>(row)];
            const auto& line = cells_[static_cast<std::size_t>(row)];
            // Each pass starts one cell before col, so a text ending right there counts as
            // touching. It finds the rightmost non-blank text cell in the span and restarts two
            // cells past it, which leaves one blank between. For example, with "PIEZA" in columns
            // 0 to 4, "999.99" asked for column 3 finds 4, moves to 6, finds nothing and lands in
            // 6 to 11. Spaces inside a text do not block, and col only grows, so the loop ends.
            for (;;) {
                int last = -1;
                for (int c = std::max(0, col - 1); c < col + len && static_cast<std::size_t>(c) < marks.size(); ++c)
                    if (marks[static_cast<std::size_t>(c)] && line[static_cast<std::size_t>(c)] != " ") last = c;
                if (last < 0) break;
                col = last + 2;
            }
        }
        for (std::size_t i = 0; i < chars.size(); ++i) put(row, col + static_cast<int>(i), chars[i], true);
    }
    // Trailing blanks go, from padding or from a text. Only blank lines at the end are dropped, so
    // leading empty rows keep the page's vertical position.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& line : cells_) {
            std::string s;
            for (const auto& c : line) s += c;
            while (!s.empty() && s.back() == ' ') s.pop_back();
            out.push_back(std::move(s));
        }
        while (!out.empty() && out.back().empty()) out.pop_back();
        return out;
    }

private:
    std::vector<std::vector<std::string>> cells_;
    std::vector<std::vector<bool>> texts_;
};

// Rows come from the distinct heights on the page: tops closer than half a
// line share a row; further ones keep their distance in lines, at least one.
// A line or box edge close to a text (a rule under the headings) gets a row
// of its own rather than run through the text.
class Rows {
public:
    // One height to place: graphic is true for a line or box edge and false for a text or mark.
    struct Top {
        Mils y;
        bool graphic;
    };
    Rows(std::vector<Top> tops, double lineHeight) {
        // At equal heights a text sorts before a graphic, so a graphic at exactly a text's height
        // joins the text's row, because t.y equals clusterY.
        std::sort(tops.begin(), tops.end(),
                  [](const Top& a, const Top& b) { return a.y != b.y ? a.y < b.y : a.graphic < b.graphic; });
        Mils clusterY = 0;
        bool clusterGraphic = false;
        int row = -1;
        for (const Top& t : tops) {
            if (row < 0) {
                row = 0;
                clusterY = t.y;
                clusterGraphic = t.graphic;
            } else if (t.y != clusterY && (t.y - clusterY > lineHeight / 2 || t.graphic != clusterGraphic)) {
                row += std::max(1, static_cast<int>(std::lround((t.y - clusterY) / lineHeight)));
                clusterY = t.y;
                clusterGraphic = t.graphic;
            }
            rows_[t.y] = row;
        }
    }
    // Unknown heights give row 0. renderTextPage only asks for heights it fed in.
    int operator()(Mils y) const {
        auto it = rows_.find(y);
        return it == rows_.end() ? 0 : it->second;
    }

private:
    std::map<Mils, int> rows_;
};

}  // namespace

// Images add no rows and are never drawn. Lines and boxes add both their top and bottom edges.
std::vector<std::string> renderTextPage(const Page& page, const TextWriterOptions& o) {
    std::vector<Rows::Top> ys;
    for (const Primitive& p : page.items) {
        switch (p.kind) {
        case PrimKind::Text:
        case PrimKind::CheckBox:
        case PrimKind::Radio: ys.push_back({p.y, false}); break;
        case PrimKind::Line:
        case PrimKind::Rect:
            if (!o.omitGraphics) {
                ys.push_back({p.y, true});
                ys.push_back({p.y + p.h, true});
            }
            break;
        case PrimKind::Image: break;
        }
    }
    Rows row(ys, o.lineHeight);
    // The column is x divided by columnWidth, rounded, plus the left margin. With the default
    // 1000/12 mils per character, x = 500 gives column 6 plus leftMargin.
    auto col = [&](Mils x) { return o.leftMargin + static_cast<int>(std::lround(x / o.columnWidth)); };
    Grid grid;

    if (!o.omitGraphics) {
        for (const Primitive& p : page.items) {
            if (p.kind == PrimKind::Line) {
                int r1 = row(p.y), r2 = row(p.y + p.h);
                int c1 = col(p.x), c2 = col(p.x + p.w);
                if (r1 > r2) std::swap(r1, r2);
                if (c1 > c2) std::swap(c1, c2);
                // A line whose ends share a row is horizontal and covers c1 up to c2 - 1, at least
                // one cell. One whose ends share a column covers r1 to r2 inclusive. A line
                // differing in both draws nothing.
                if (r1 == r2) {
                    for (int c = c1; c < std::max(c2, c1 + 1); ++c) grid.put(r1, c, o.horizontal);
                } else if (c1 == c2) {
                    for (int r = r1; r <= r2; ++r) grid.put(r, c1, o.vertical);
                }
            } else if (p.kind == PrimKind::Rect) {
                int r1 = row(p.y), r2 = row(p.y + p.h);
                // c2 is the box's last column: one left of its right edge's column, but never left
                // of c1.
                int c1 = col(p.x), c2 = std::max(col(p.x + p.w) - 1, col(p.x));
                // Fill values 0 to 4 index fills; any other value leaves the box unfilled.
                if (p.fill >= 0 && p.fill <= 4) {
                    // Inside the border, or over the lines the box spans.
                    int top = p.border ? r1 + 1 : r1;
                    // Without a border, the row of the bottom edge is not filled. For example,
                    // rows 2 to 5 fill 2, 3 and 4, and a one-row box still fills its single row.
                    int last = p.border ? r2 - 1 : std::max(r1, r2 - 1);
                    int inset = p.border ? 1 : 0;
                    for (int r = top; r <= last; ++r)
                        for (int c = c1 + inset; c <= c2 - inset; ++c)
                            grid.put(r, c, o.fills[static_cast<std::size_t>(p.fill)]);
                }
                if (!p.border) continue;
                // A box flat enough to fit in one row draws as a single horizontal run with no
                // corners.
                if (r1 == r2) {
                    for (int c = c1; c <= c2; ++c) grid.put(r1, c, o.horizontal);
                    continue;
                }
                for (int c = c1 + 1; c < c2; ++c) {
                    grid.put(r1, c, o.horizontal);
                    grid.put(r2, c, o.horizontal);
                }
                for (int r = r1 + 1; r < r2; ++r) {
                    grid.put(r, c1, o.vertical);
                    grid.put(r, c2, o.vertical);
                }
                // Corners go last and take the cells where the edges meet. The edge loops leave
                // those cells out.
                grid.put(r1, c1, o.topLeft);
                grid.put(r1, c2, o.topRight);
                grid.put(r2, c1, o.bottomLeft);
                grid.put(r2, c2, o.bottomRight);
            }
        }
    }
    for (const Primitive& p : page.items) {
        if (p.kind == PrimKind::Text) {
            std::vector<std::string> chars = splitChars(p.text);
            int len = static_cast<int>(chars.size());
            int start = col(p.x);
            if (p.align == Align::Left) {
                // A left-aligned text stays inside its box.
                if (p.w > 0) {
                    // The room is at least one column, so a box narrower than a character still
                    // shows the text's first character.
                    int room = std::max(1, col(p.x + p.w) - col(p.x));
                    if (len > room) chars.resize(static_cast<std::size_t>(room));
                }
            } else if (p.align == Align::Right) {
                // The text ends just left of the right edge's column. For example, with the edge
                // at column 20, "12.50" fills columns 15 to 19.
                start = col(p.x + p.w) - len;
            } else {
                start = col(p.x + p.w / 2) - len / 2;
            }
            // A start pushed left of the page is clamped to column 0. Grid::text may still move
            // the text right.
            grid.text(row(p.y), std::max(0, start), chars);
        } else if (p.kind == PrimKind::CheckBox || p.kind == PrimKind::Radio) {
            std::string mark = p.kind == PrimKind::CheckBox ? (p.checked ? o.checked : o.unchecked)
                                                            : (p.checked ? o.radioOn : o.radioOff);
            // The mark and its label form one text, so both shift together when another text is in
            // the way.
            if (!p.text.empty()) mark += " " + p.text;
            grid.text(row(p.y), col(p.x), splitChars(mark));
        }
    }
    std::vector<std::string> lines = grid.lines();
    // The margins wrap only the content lines. pageLength then pads a short page with empty lines
    // but never cuts a longer one.
    if (o.topMargin > 0) lines.insert(lines.begin(), static_cast<std::size_t>(o.topMargin), "");
    if (o.bottomMargin > 0) lines.insert(lines.end(), static_cast<std::size_t>(o.bottomMargin), "");
    if (o.pageLength > 0 && static_cast<int>(lines.size()) < o.pageLength)
        lines.resize(static_cast<std::size_t>(o.pageLength));
    return lines;
}

namespace {

// The pages as text, each written as it comes.
class TextOutput : public PageOutput {
public:
    TextOutput(const TextWriterOptions& o, std::ostream& out) : options_(o), out_(out) {
        // Written once at the start of the stream, not before each page.
        out_ << std::string(static_cast<std::size_t>(std::max(0, o.initialMargin)), '\n');
    }
    bool add(const Page& page) override {
        // Once error_ holds a failure, no further page is written.
        if (!error_.empty()) return false;
        // pages_ counts pages before the increment, so the separator precedes every page but the
        // first.
        if (pages_++ > 0) out_ << options_.pageSeparator;
        for (const std::string& line : renderTextPage(page, options_)) out_ << line << '\n';
        return static_cast<bool>(out_) || fail("No se pudo escribir el texto del reporte.");
    }
    bool finish() override {
        // Flushing first lets a write that failed in the buffer show in the stream's state before
        // the answer.
        out_.flush();
        return error_.empty() && (static_cast<bool>(out_) || fail("No se pudo escribir el texto del reporte."));
    }

private:
    TextWriterOptions options_;
    std::ostream& out_;
    std::size_t pages_ = 0;
};

}  // namespace

std::string TextPageWriter::render(const std::vector<Page>& pages) const {
    // The whole document goes through one TextOutput, so the initial margin and separators match a
    // file's.
    return renderPages(pages, [this](std::ostream& out) { return std::make_unique<TextOutput>(options, out); });
}

std::unique_ptr<PageOutput> TextPageWriter::open(const std::filesystem::path& file, std::string* error) {
    return fileOutput(file, error, [this](std::ostream& out) { return std::make_unique<TextOutput>(options, out); });
}

}  // namespace tv::report
