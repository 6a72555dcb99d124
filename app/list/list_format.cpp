/*
 * Parses a list format string into columns and column groups, and works out a list line's field
 * layout and the text and colours of a cell. A private Parser walks the text once with a byte
 * index and throws Fail, with the byte position and a Spanish message, at the first thing it
 * cannot read. ListFormat::parse catches that and turns it into a ListFormatError, so a failed
 * parse returns no partial format. Columns are kept in text order with group members included, and
 * each group records the range of columns it spans. The line layout gives each column one field,
 * or five for a column with its own colours.
 */
#include "app/list/list_format.h"

#include "platform/types/text.h"

namespace tv::list {

std::string ListFormatError::describe() const {
    // The position is 0-based but shown 1-based: a fault at byte 6 reads "posición 7".
    return "Formato de lista no válido (posición " + std::to_string(position + 1) + "): " + message;
}

namespace {

// Caps widths, indents and group widths, so the running value in number() always fits an int;
// 100000 itself is allowed.
constexpr int kMaxNumber = 100000;

struct Fail {
    std::size_t position;
    std::string message;
};

class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    // Blanks are skipped only between items; inside a column a blank is an unexpected character. A
    // text of blanks alone fails at position 0.
    void run(std::vector<ListColumn>& columns, std::vector<ListGroup>& groups) {
        skipBlanks();
        if (atEnd()) throw Fail{0, "el formato está vacío"};
        while (!atEnd()) {
            if (peek() == '[') {
                parseGroup(columns, groups);
            } else {
                columns.push_back(parseColumn());
            }
            skipBlanks();
        }
    }

private:
    bool atEnd() const { return i_ >= s_.size(); }
    char peek() const { return s_[i_]; }
    void skipBlanks() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t')) ++i_;
    }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    [[noreturn]] void unexpected(std::string_view what) const {
        if (atEnd()) throw Fail{i_, "el formato termina antes de " + std::string(what)};
        // Show the whole character, not one byte of it.
        std::size_t n = 1;
        // The lead byte gives the UTF-8 sequence length (0xC0 and up two bytes, 0xE0 three, 0xF0
        // four), so "ó" is quoted whole. substr keeps the quote inside the text if the sequence is
        // cut short.
        auto c = static_cast<unsigned char>(s_[i_]);
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        throw Fail{i_, "carácter inesperado '" + std::string(s_.substr(i_, n)) + "'; se esperaba " + std::string(what)};
    }

    int number(std::string_view what, bool allowSign) {
        std::size_t start = i_;
        bool negative = false;
        if (allowSign && !atEnd() && (peek() == '-' || peek() == '+')) {
            negative = peek() == '-';
            ++i_;
        }
        if (atEnd() || !isDigit(peek())) {
            // Goes back to the sign, so "-x" is reported at the sign and not after it.
            i_ = start;
            unexpected(what);
        }
        long v = 0;
        while (!atEnd() && isDigit(peek())) {
            v = v * 10 + (peek() - '0');
            // Checked after every digit, so an overlong number fails before v can overflow;
            // "100001" is refused at the number's first character.
            if (v > kMaxNumber) throw Fail{start, std::string(what) + " demasiado grande"};
            ++i_;
        }
        return static_cast<int>(negative ? -v : v);
    }

    static bool isAlign(char c) { return c == 'L' || c == 'R' || c == 'C' || c == 'D'; }
    static Align alignOf(char c) {
        switch (c) {
        case 'R': return Align::Right;
        case 'C': return Align::Center;
        case 'D': return Align::Decimal;
        default: return Align::Left;
        }
    }

    // "(" n ")" when present.
    std::optional<int> bracketed(std::string_view what, bool allowSign) {
        // Anything other than "(" means no bracket, and the callers then take 0 through value_or.
        if (atEnd() || peek() != '(') return std::nullopt;
        ++i_;
        int v = number(what, allowSign);
        if (atEnd() || peek() != ')') unexpected("')'");
        ++i_;
        return v;
    }

    // Modifiers may come in any order and may repeat. Without a colours pointer (a group), "*"
    // stops the loop and parseGroup reports it.
    void modifiers(bool& border, bool& resizable, bool* colours) {
        while (!atEnd()) {
            char c = peek();
            if (c == '|')
                border = true;
            else if (c == 'M')
                resizable = true;
            else if (c == '*' && colours)
                *colours = true;
            else
                break;
            ++i_;
        }
    }

    // "~" text "~" [just ["(" n ")"]]; false when there is no header.
    bool header(std::string& text, Align& align, int& indent, bool& given) {
        if (atEnd() || peek() != '~') return false;
        std::size_t open = i_++;
        // The header runs to the next "~", so it may hold blanks, "|" or "@", but never a "~".
        std::size_t close = s_.find('~', i_);
        if (close == std::string_view::npos) throw Fail{open, "falta el '~' que cierra el encabezado"};
        text = std::string(s_.substr(i_, close - i_));
        i_ = close + 1;
        if (!atEnd() && isAlign(peek())) {
            align = alignOf(peek());
            ++i_;
            // A header justification given without an indent sets the header indent to 0, not to
            // the column's indent.
            indent = bracketed("el margen del encabezado", true).value_or(0);
            given = true;
        }
        return true;
    }

    ListColumn parseColumn() {
        ListColumn c;
        // Checked before number() so the error names the column width; a width takes no sign.
        if (atEnd() || !isDigit(peek())) unexpected("el ancho de una columna");
        c.width = number("el ancho de la columna", false);
        if (atEnd() || !isAlign(peek())) unexpected("la alineación de la columna (L, R, C o D)");
        c.align = alignOf(peek());
        ++i_;
        c.indent = bracketed("el margen de la columna", true).value_or(0);
        modifiers(c.rightBorder, c.resizable, &c.cellColours);
        // The header starts with the column's justification and indent, and keeps them unless
        // header() reads its own.
        c.headerAlign = c.align;
        c.headerIndent = c.indent;
        header(c.header, c.headerAlign, c.headerIndent, c.headerAlignGiven);
        if (!atEnd() && peek() == '@') {
            std::size_t open = i_++;
            std::size_t close = s_.find('@', i_);
            if (close == std::string_view::npos) throw Fail{open, "falta la '@' que cierra la máscara"};
            c.pictureText = std::string(s_.substr(i_, close - i_));
            c.picture = Picture::parse(c.pictureText);
            // Reported at the picture's first character, just past the opening "@".
            if (!c.picture) throw Fail{open + 1, "máscara desconocida '@" + c.pictureText + "@'"};
            i_ = close + 1;
        }
        return c;
    }

    void parseGroup(std::vector<ListColumn>& columns, std::vector<ListGroup>& groups) {
        std::size_t open = i_++;
        ListGroup g;
        g.firstColumn = static_cast<int>(columns.size());
        // Taken before the group is pushed, which is the place push_back gives it once its columns
        // are read, so c.group indexes groups().
        int index = static_cast<int>(groups.size());
        skipBlanks();
        while (!atEnd() && peek() != ']') {
            if (peek() == '[') throw Fail{i_, "un grupo de columnas no puede contener otro grupo"};
            ListColumn c = parseColumn();
            c.group = index;
            columns.push_back(std::move(c));
            skipBlanks();
        }
        // A missing "]" or an empty group is reported at the "[" that opened it.
        if (atEnd()) throw Fail{open, "falta el ']' que cierra el grupo de columnas"};
        g.columnCount = static_cast<int>(columns.size()) - g.firstColumn;
        if (g.columnCount == 0) throw Fail{open, "el grupo de columnas está vacío"};
        ++i_;  // ']'
        g.width = bracketed("el ancho del grupo", false).value_or(0);
        modifiers(g.rightBorder, g.resizable, nullptr);
        if (!atEnd() && peek() == '*') throw Fail{i_, "un grupo no lleva colores propios ('*')"};
        // A group header is centred unless it says otherwise.
        g.headerAlign = Align::Center;
        header(g.header, g.headerAlign, g.headerIndent, g.headerAlignGiven);
        groups.push_back(std::move(g));
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

std::optional<ListFormat> ListFormat::parse(std::string_view text, ListFormatError* error) {
    ListFormat f;
    try {
        // On a throw f is dropped, so columns already read are never returned.
        Parser(text).run(f.columns_, f.groups_);
    } catch (const Fail& fail) {
        if (error) *error = ListFormatError{fail.position, fail.message};
        return std::nullopt;
    }
    return f;
}

void ListFormat::widenToShow(int column, const Decimal& largest) {
    if (column < 0 || column >= columnCount()) return;
    std::optional<Picture>& p = columns_[static_cast<std::size_t>(column)].picture;
    // Columns with no picture, or with a picture that is not a number, are left as they are.
    if (p && p->kind() == Picture::Kind::Number) p = p->wideEnoughFor(largest);
}

int ListFormat::lineFieldCount() const {
    int n = 0;
    // Columns plain, "*", plain give 1 + 5 + 1 = 7 fields.
    for (const auto& c : columns_) n += c.cellColours ? 5 : 1;
    return n;
}

int ListFormat::valueField(int column) const {
    int n = 0;
    // For those columns, column 2's value is field 6: field 0 is column 0, field 1 is column 1's
    // value, and fields 2 to 5 are its colours.
    for (int k = 0; k < column; ++k) n += columns_[static_cast<std::size_t>(k)].cellColours ? 5 : 1;
    return n;
}

int ListFormat::colourField(int column) const {
    if (!columns_[static_cast<std::size_t>(column)].cellColours) return -1;
    // The colours follow right after the value: column 1 above has colourField 2.
    return valueField(column) + 1;
}

std::string formatCell(const ListColumn& column, const Value& value) {
    // With no picture the cell shows the stored text without trailing blanks.
    if (!column.picture) return std::string(rtrim(value.asText()));
    const Picture& p = *column.picture;
    // A text field shown through a number picture (the bar codes) is shown
    // as stored: read as a number it would lose its letters and leading zeros.
    if (p.kind() == Picture::Kind::Number && value.isText()) return std::string(trim(*value.textPtr()));
    std::string shown = p.format(value);
    // Text keeps its leading blanks and is trimmed on the right only; other pictures lose their
    // padding on both sides.
    if (p.kind() == Picture::Kind::Text) return std::string(rtrim(shown));
    return std::string(trim(shown));
}

CellColours stripeColours(int position) {
    CellColours c;
    // Odd positions (1, 3, ...) take the stripe background; every other colour stays -1.
    if (position % 2 != 0) c.background = kStripeColour;
    return c;
}

}  // namespace tv::list
