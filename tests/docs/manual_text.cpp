/*
 * Reads the manual's Markdown chapters and the program's C++ sources from the directories named by
 * TALVOR_MANUAL_SOURCES and TALVOR_SOURCE_DIR. It cuts them into the pieces the documentation
 * tests compare: sections, headings, sentences, clauses, quoted and bold text, and string
 * literals. Chapters and program literals are each read once, into function-local statics on first
 * use, and every later call shares those vectors. A test typically narrows a chapter with Section,
 * splits it with Sentences, and checks a quoted text with ProgramSays, which searches the
 * program's literals and reads "..." as a gap.
 */
#include "tests/docs/manual_text.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tv::docs::test {

namespace fs = std::filesystem;

namespace {

// Opens the file in binary mode so UTF-8 bytes and '\r' line endings reach the parsers unchanged.
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The guillemets as their two UTF-8 bytes each, which between matches byte by byte.
constexpr std::string_view kOpenQuote = "\xC2\xAB";   // «
constexpr std::string_view kCloseQuote = "\xC2\xBB";  // »

// Splits at '\n' only, so a CRLF file leaves '\r' at each line's end; blank and trimmed strip '\r'
// for that reason. A final newline adds no empty line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The heading's level and text ("## Kardex" is 2, "Kardex"); 0 for a line
// that is no heading.
int headingLevel(const std::string& line, std::string* text = nullptr) {
    // Example: "## Kardex" gives n = 2, and line[2] is a space, so text is "Kardex" and the result
    // is 2. "#Kardex" (no space) and "###" (n reaches the end) both give 0.
    std::size_t n = 0;
    while (n < line.size() && line[n] == '#') ++n;
    if (n == 0 || n >= line.size() || line[n] != ' ') return 0;
    if (text != nullptr) *text = line.substr(n + 1);
    return static_cast<int>(n);
}

bool blank(const std::string& l) { return l.find_first_not_of(" \t\r") == std::string::npos; }

// Restarts the search from the start after each erase, so every occurrence goes, including one
// formed by joining the text around an erased mark.
std::string without(std::string text, std::string_view mark) {
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.erase(at, mark.size());
    return text;
}

// A blank string gives ""; otherwise spaces, tabs and '\r' are cut from both ends.
std::string trimmed(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// A list item's bullet or number at the start of a line ("- ", "2. ").
std::size_t bulletLength(const std::string& l) {
    // Leading spaces are allowed so nested items count, and the returned length includes them.
    // Example: "  - x" gives 4 and "12. y" gives 4; "-x" and "12.y" give 0.
    std::size_t i = l.find_first_not_of(' ');
    if (i == std::string::npos) return 0;
    if (l.compare(i, 2, "- ") == 0) return i + 2;
    std::size_t d = i;
    while (d < l.size() && std::isdigit(static_cast<unsigned char>(l[d]))) ++d;
    if (d > i && l.compare(d, 2, ". ") == 0) return d + 2;
    return 0;
}

void splitSentences(const std::string& unit, std::vector<std::string>& out) {
    // Bold and code marks go first, so "**Nota.** Sigue" splits into "Nota." and "Sigue". An end
    // mark counts only before a space or the end, so "3.5 kg" stays whole.
    std::string text = trimmed(without(without(unit, "**"), "`"));
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        current += text[i];
        const char c = text[i];
        const bool end = (c == '.' || c == '?' || c == '!') && (i + 1 == text.size() || text[i + 1] == ' ');
        if (end) {
            if (!trimmed(current).empty()) out.push_back(trimmed(current));
            current.clear();
        }
    }
    // Text after the last end mark, such as a line without a final period, is kept as its own
    // sentence.
    if (!trimmed(current).empty()) out.push_back(trimmed(current));
}

// Between `open` and `close`, each time.
std::vector<std::string> between(const std::string& text, std::string_view open, std::string_view close) {
    // Each search resumes after the close mark, so pairs never overlap: with "**" both ways,
    // "**a** y **b**" gives "a" and "b", not " y ". An open mark with no close ends the search.
    std::vector<std::string> out;
    for (std::size_t at = 0; (at = text.find(open, at)) != std::string::npos;) {
        const std::size_t from = at + open.size();
        const std::size_t to = text.find(close, from);
        if (to == std::string::npos) break;
        out.push_back(text.substr(from, to - from));
        at = to + close.size();
    }
    return out;
}

// Works byte by byte, so no UTF-8 byte above 0x7F counts as an identifier character.
bool identifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A literal's prefix ending right before text[quote] (u8, L, u, U, and any
// of them with R); its length, and whether it makes a raw string.
std::size_t literalPrefix(std::string_view text, std::size_t quote, bool& raw) {
    // Walks back over the whole word glued to the quote, so a longer word ending in R or L is not
    // taken as a prefix. Example: u8R"(x)" gives word "u8R", raw set, result 3.
    raw = false;
    std::size_t b = quote;
    while (b > 0 && identifierChar(text[b - 1])) --b;
    const std::string_view word = text.substr(b, quote - b);
    for (std::string_view p : {"R", "u8R", "uR", "UR", "LR"})
        if (word == p) {
            raw = true;
            return word.size();
        }
    for (std::string_view p : {"u8", "u", "U", "L"})
        if (word == p) return word.size();
    return 0;
}

// A single '&' is dropped and "&&" gives one '&': "&Guardar" becomes "Guardar", "A && B" becomes
// "A & B". A trailing lone '&' is dropped.
std::string shownText(const std::string& literal) {
    std::string out;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] != '&') {
            out += literal[i];
        } else if (i + 1 < literal.size() && literal[i + 1] == '&') {
            out += '&';
            ++i;
        }
    }
    return out;
}

}  // namespace

const std::vector<Chapter>& ManualChapters() {
    // Keeps only ".md" files, sorted by filename, so the numbered file prefixes set the chapter
    // order.
    static const std::vector<Chapter> chapters = [] {
        std::vector<fs::path> files;
        for (const fs::directory_entry& e : fs::directory_iterator(TALVOR_MANUAL_SOURCES))
            if (e.path().extension() == ".md") files.push_back(e.path());
        std::sort(files.begin(), files.end());
        std::vector<Chapter> out;
        for (const fs::path& f : files) out.push_back({f.filename().string(), contents(f)});
        return out;
    }();
    return chapters;
}

// Matches the filename exactly. An unknown name throws instead of yielding an empty chapter.
const Chapter& ManualChapter(std::string_view file) {
    for (const Chapter& c : ManualChapters())
        if (c.file == file) return c;
    throw std::runtime_error("no chapter " + std::string(file));
}

std::string Section(const std::string& markdown, std::string_view heading) {
    std::string out;
    // level stays 0 until the wanted heading appears, then holds that heading's depth. Deeper
    // subheadings are kept, and the first heading of equal or higher rank ends the section.
    // Example: under "## Inventario físico", a "### Paso" line is kept and the next "## Kardex"
    // stops it. The heading line itself is left out, and only its first occurrence counts.
    int level = 0;
    for (const std::string& l : lines(markdown)) {
        std::string text;
        const int h = headingLevel(l, &text);
        if (level == 0) {
            if (h > 0 && trimmed(text) == heading) level = h;
            continue;
        }
        if (h > 0 && h <= level) break;
        out += l + "\n";
    }
    return out;
}

std::vector<std::string> Headings() {
    std::vector<std::string> out;
    for (const Chapter& c : ManualChapters())
        for (const std::string& l : lines(c.text)) {
            std::string text;
            // Takes headings of every level from every chapter, trimmed and in chapter order,
            // keeping duplicates.
            if (headingLevel(l, &text) > 0) out.push_back(trimmed(text));
        }
    return out;
}

std::vector<std::string> Sentences(const std::string& markdown) {
    std::vector<std::string> out;
    std::string unit;
    // unit gathers the lines of one paragraph or list item, and flush splits it into sentences and
    // empties it.
    auto flush = [&] {
        splitSentences(unit, out);
        unit.clear();
    };
    for (const std::string& l : lines(markdown)) {
        const std::string t = trimmed(l);
        // Blank lines, headings, four-space indented code and images end the current paragraph. Of
        // these, only a heading's own text is split into sentences; the code and image lines are
        // dropped.
        if (blank(l) || headingLevel(l) > 0 || l.rfind("    ", 0) == 0 || t.rfind("![", 0) == 0) {
            flush();
            if (std::string text; headingLevel(l, &text) > 0) splitSentences(text, out);
            continue;
        }
        // A separator row such as "|---|:--:|" is skipped. Each cell of any other row is split on
        // its own, so a sentence never runs across cells; the empty text before the first bar
        // yields nothing.
        if (t.rfind('|', 0) == 0) {
            flush();
            if (t.find("--") != std::string::npos && t.find_first_not_of("|:- ") == std::string::npos) continue;
            std::istringstream cells(t);
            for (std::string cell; std::getline(cells, cell, '|');) splitSentences(cell, out);
            continue;
        }
        // A bullet starts a new unit with its mark cut off, and unmarked lines that follow join it
        // as continuation.
        if (const std::size_t b = bulletLength(l); b > 0) {
            flush();
            unit = l.substr(b);
            continue;
        }
        // Wrapped lines are joined with a single space, so a sentence broken across lines reads
        // whole.
        unit += (unit.empty() ? "" : " ") + t;
    }
    flush();
    return out;
}

// Always returns at least one clause, and separators next to each other or at the end give empty
// ones: "a: b;" gives "a", "b", "".
std::vector<std::string> Clauses(const std::string& sentence) {
    std::vector<std::string> out;
    std::string current;
    for (char c : sentence) {
        if (c == ';' || c == ':') {
            out.push_back(trimmed(current));
            current.clear();
        } else {
            current += c;
        }
    }
    out.push_back(trimmed(current));
    return out;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The capitals of UTF-8's Latin-1 page (Á É Í Ó Ú Ñ Ü...) are their
    // small letters' second byte less 0x20.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(text[i]), b1 = static_cast<unsigned char>(text[i + 1]);
        // Shifts only second bytes 0x80–0x9E after a 0xC3 lead, leaving 0x97 as it is. Example:
        // "É" is C3 89 and becomes C3 A9, "é". Skipping the byte after any lead byte of 0xC0 or
        // more keeps a continuation byte from being read as a lead.
        if (b0 == 0xC3 && b1 >= 0x80 && b1 <= 0x9E && b1 != 0x97) text[i + 1] = static_cast<char>(b1 + 0x20);
        if (b0 >= 0xC0) ++i;
    }
    return text;
}

std::vector<std::string> Quoted(const std::string& markdown) { return between(markdown, kOpenQuote, kCloseQuote); }

std::vector<std::string> Bold(const std::string& markdown) { return between(markdown, "**", "**"); }

std::vector<std::string> Literals(std::string_view s) {
    std::vector<std::string> out;
    std::string joined;
    bool open = false;  // a literal was read and only blanks and comments followed
    // Pushes only when a literal was read. Literals separated only by blanks or comments join into
    // one, as C++ joins them.
    auto flush = [&] {
        if (open) out.push_back(shownText(joined));
        joined.clear();
        open = false;
    };
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        // Comments are skipped without a flush, so literals split by a comment still join. A "//"
        // inside a string never reaches here, because literals are consumed whole below.
        if (s.compare(i, 2, "//") == 0) {
            i = s.find('\n', i);
            if (i == std::string_view::npos) break;
            continue;
        }
        if (s.compare(i, 2, "/*") == 0) {
            const std::size_t end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? s.size() : end + 2;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        // A character literal ends any open join. Its loop steps over each escaped character, so
        // '\'' does not end early.
        if (c == '\'') {
            flush();
            // A character literal, escapes included ('"', '\'').
            for (++i; i < s.size() && s[i] != '\''; ++i)
                if (s[i] == '\\') ++i;
            ++i;
            continue;
        }
        if (c == '"') {
            bool raw = false;
            const std::size_t prefix = literalPrefix(s, i, raw);
            if (prefix == 0 && i > 0 && identifierChar(s[i - 1])) flush();  // a word glued to it: no prefix
            // A fresh join starts empty; while one is open, this literal's text is appended to it.
            if (!open) joined.clear();
            open = true;
            if (raw) {
                // The delimiter is whatever lies between the quote and '(', and the closing
                // sequence is ')' + delimiter + '"'. The content is copied verbatim with no escape
                // handling. Example: R"x(a)x" gives delimiter "x", close ")x\"" and content "a".
                const std::size_t paren = s.find('(', i + 1);
                const std::string close = ")" + std::string(s.substr(i + 1, paren - i - 1)) + "\"";
                const std::size_t end = s.find(close, paren);
                joined += std::string(s.substr(paren + 1, end - paren - 1));
                i = end + close.size();
                continue;
            }
            for (++i; i < s.size() && s[i] != '"'; ++i) {
                if (s[i] != '\\' || i + 1 >= s.size()) {
                    joined += s[i];
                    continue;
                }
                const char e = s[++i];
                joined += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            }
            ++i;
            continue;
        }
        // A literal's prefix belongs to the literal after it.
        if (identifierChar(c)) {
            // A word that is exactly the prefix of the literal after it (u8, L, R...) is stepped
            // over so the join goes on. Any other word ends it: "a" L"b" gives "ab", but "a" + x +
            // "b" gives "a" and "b".
            std::size_t w = i;
            while (w < s.size() && identifierChar(s[w])) ++w;
            bool raw = false;
            if (w < s.size() && s[w] == '"' && literalPrefix(s, w, raw) == w - i) {
                i = w;
                continue;
            }
            flush();
            i = w;
            continue;
        }
        // Any other character, such as an operator, parenthesis or comma, ends the open join.
        flush();
        ++i;
    }
    flush();
    return out;
}

const std::vector<std::string>& ProgramLiterals() {
    // Takes only .cpp and .h files under the listed folders. Each file's literals stay together in
    // source order, which the search for neighbouring literals in ProgramSays relies on.
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        for (const char* folder : {"app", "data", "catalog", "movements", "reports", "export", "platform"}) {
            for (const fs::directory_entry& e :
                 fs::recursive_directory_iterator(fs::path(TALVOR_SOURCE_DIR) / folder)) {
                const std::string ext = e.path().extension().string();
                if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
                for (std::string& l : Literals(contents(e.path()))) out.push_back(std::move(l));
            }
        }
        return out;
    }();
    return all;
}

bool ProgramSays(std::string_view text) {
    std::vector<std::string> pieces;
    // Splits at each "..." and trims every piece, dropping empty ones. Example: "La base de datos
    // ... está dañada" gives "La base de datos" and "está dañada".
    for (std::size_t at = 0;;) {
        const std::size_t gap = text.find("...", at);
        const std::string piece = trimmed(std::string(text.substr(at, gap - at)));
        if (!piece.empty()) pieces.push_back(piece);
        if (gap == std::string_view::npos) break;
        at = gap + 3;
    }
    // Nothing but dots ("..." on a button) stands for itself.
    if (pieces.empty()) pieces.push_back(std::string(text));
    // A message built around a value ("La base de datos " + path + " está
    // ...") is quoted with "..." for the value: each piece after the first
    // may be in one of the next few literals, in order.
    constexpr std::size_t kNearLiterals = 3;
    const std::vector<std::string>& all = ProgramLiterals();
    // Each literal is tried as the start, and the first piece must lie inside it. Each later piece
    // is sought after the previous match in the same literal, or else in one of the next three
    // literals, which then becomes current. Example: "La base de datos " + path + " está dañada"
    // gives two literals; the second piece is missing from the first, so it is found in the next.
    for (std::size_t first = 0; first < all.size(); ++first) {
        std::size_t lit = first, from = 0, matched = 0;
        for (; matched < pieces.size(); ++matched) {
            const std::string& p = pieces[matched];
            std::size_t at = all[lit].find(p, from);
            for (std::size_t next = lit + 1;
                 at == std::string::npos && matched > 0 && next < all.size() && next <= lit + kNearLiterals; ++next) {
                if ((at = all[next].find(p)) != std::string::npos) lit = next;
            }
            if (at == std::string::npos) break;
            from = at + p.size();
        }
        if (matched == pieces.size()) return true;
    }
    return false;
}

}  // namespace tv::docs::test
