#include "export/automation/file_text.h"

#include <cctype>
#include <cstdint>

#include "platform/types/text.h"

namespace tv::automation {

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Whether an escape of the file's form, "_xHHHH_", starts at `i`.
bool escapeAt(std::string_view s, size_t i) {
    return i + 7 <= s.size() && s[i] == '_' && s[i + 1] == 'x' && isHex(s[i + 2]) && isHex(s[i + 3]) &&
           isHex(s[i + 4]) && isHex(s[i + 5]) && s[i + 6] == '_';
}

bool isControl(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

}  // namespace

std::string ReadableText(std::string_view s, bool controls, bool* replaced) {
    std::string out;
    out.reserve(s.size());
    bool any = false;
    auto bad = [&] {
        out += kReplacementCharacter;
        any = true;
    };
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c == 0 || (controls && isControl(c)))
                bad();
            else
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        const int seq = utf8SequenceAt(s, i);
        const size_t len = static_cast<size_t>(seq < 0 ? -seq : seq);
        // A broken sequence is one bad part; the byte that broke it is
        // read again as the start of what follows. U+FFFE and U+FFFF are
        // well formed, but XML has no place for them.
        const std::string_view one = s.substr(i, len);
        if (seq < 0 || one == "\xEF\xBF\xBE" || one == "\xEF\xBF\xBF")
            bad();
        else
            out.append(one);
        i += len;
    }
    if (replaced != nullptr) *replaced = any;
    return out;
}

std::string CellFileText(std::string_view text) {
    const std::string readable = ReadableText(text);
    std::string out;
    out.reserve(readable.size());
    // Every underscore that starts an escape is escaped itself, also where
    // it closes the escape before ("_x005F_x000D_" has two).
    for (size_t i = 0; i < readable.size(); ++i) {
        if (escapeAt(readable, i)) out += "_x005F";
        out += readable[i];
    }
    return out;
}

bool CellTextNeedsEscapes(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (isControl(static_cast<unsigned char>(text[i])) || escapeAt(text, i)) return true;
    return false;
}

}  // namespace tv::automation
