/*
 * Reads and writes order texts. OrderReader walks the text once with a byte cursor, reading
 * comma-separated items: each is an optional sign and a name, and when that name is UPPER followed
 * by "(", a second optional sign and the real name inside the parentheses. Errors are thrown as
 * Fail with a byte offset; parseOrder catches them and returns nullopt with an ExprError.
 * formatOrder always writes an explicit sign, so items read by parseOrder format to a text that
 * reads back to equal items.
 */
#include "platform/expr/order.h"

#include <cctype>

namespace tv::expr {

namespace {

struct Fail {
    std::size_t position;
    std::string message;
};

class OrderReader {
public:
    explicit OrderReader(std::string_view s) : s_(s) {}

    // A blank text gives no items. After each item only the end or a comma may follow, so "a b"
    // fails at "b", and "a," fails because readItem finds no name after the comma.
    std::vector<OrderItem> readAll() {
        std::vector<OrderItem> items;
        skipBlanks();
        if (i_ == s_.size()) return items;
        for (;;) {
            items.push_back(readItem());
            skipBlanks();
            if (i_ == s_.size()) return items;
            if (s_[i_] != ',') throw Fail{i_, "se esperaba ',' entre los campos del orden"};
            ++i_;
        }
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;

    // Only spaces and tabs are skipped; the expression tokenizer also skips CR and LF.
    void skipBlanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    }

    // An optional sign; returns whether one was read into `descending`.
    bool readSign(bool& descending) {
        // Without a sign `descending` is left as it was, so the item keeps its ascending default.
        skipBlanks();
        if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) {
            descending = s_[i_] == '-';
            ++i_;
            return true;
        }
        return false;
    }

    std::string readName() {
        skipBlanks();
        std::size_t b = i_;
        // Same rule as expression names: a letter or "_" first, then letters, digits, "_" or ":".
        if (i_ < s_.size() && (std::isalpha(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) {
            while (i_ < s_.size() &&
                   (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_' || s_[i_] == ':'))
                ++i_;
        }
        // Nothing was read: the next character cannot start a name, or the text ended.
        if (b == i_) throw Fail{i_, "se esperaba el nombre de un campo"};
        return std::string(s_.substr(b, i_ - b));
    }

    OrderItem readItem() {
        OrderItem item;
        bool signed_ = readSign(item.descending);
        std::string name = readName();
        skipBlanks();
        // UPPER is matched in any letter case, and only when "(" follows; otherwise a field called
        // UPPER stays a plain name.
        if (normalizeName(name) == "UPPER" && i_ < s_.size() && s_[i_] == '(') {
            std::size_t open = i_;
            ++i_;
            item.upper = true;
            bool inner = false;
            bool innerSigned = readSign(inner);
            // A sign both outside and inside, as in "-UPPER(+a)", is refused; i_ - 1 is the inner
            // sign.
            if (innerSigned && signed_) throw Fail{i_ - 1, "el sentido del orden está dos veces"};
            if (innerSigned) item.descending = inner;
            item.name = readName();
            skipBlanks();
            // The error points at the "(" that was left open.
            if (i_ >= s_.size() || s_[i_] != ')') throw Fail{open, "falta el ')' de UPPER("};
            ++i_;
        } else {
            item.name = std::move(name);
        }
        return item;
    }
};

}  // namespace

std::optional<std::vector<OrderItem>> parseOrder(std::string_view text, ExprError* error) {
    try {
        return OrderReader(text).readAll();
    } catch (const Fail& f) {
        if (error) *error = ExprError{f.position, f.message};
    }
    return std::nullopt;
}

// For example, {a, descending, upper} and {b} give "-UPPER(a),+b", with no blanks.
std::string formatOrder(const std::vector<OrderItem>& items) {
    std::string s;
    for (const auto& it : items) {
        if (!s.empty()) s += ',';
        s += it.descending ? '-' : '+';
        if (it.upper)
            s += "UPPER(" + it.name + ")";
        else
            s += it.name;
    }
    return s;
}

}  // namespace tv::expr
