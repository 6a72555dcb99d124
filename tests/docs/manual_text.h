#pragma once
// The user's manual as its chapters are written (docs/manual/*.md) and the
// program's own texts as its sources hold them: what the tests that hold
// the manual to the program read.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tv::docs::test {

struct Chapter {
    std::string file;  // "05-ordenes-inventario.md"
    std::string text;
};

// Every chapter, in the manual's order.
const std::vector<Chapter>& ManualChapters();
const Chapter& ManualChapter(std::string_view file);

// The text under a heading ("## Inventario físico") up to the next heading
// of the same level or above; "" when there is none.
std::string Section(const std::string& markdown, std::string_view heading);
// Every heading's text, of every chapter.
std::vector<std::string> Headings();

// The sentences of a Markdown text as a reader meets them: the marks
// (**, `, list bullets, table bars) taken out, a sentence ending at ".",
// "?" or "!" before a blank, at a line's end or at a table cell's end.
std::vector<std::string> Sentences(const std::string& markdown);
// A sentence's clauses: its parts between ";" and ":".
std::vector<std::string> Clauses(const std::string& sentence);
// Lower case, accented capitals too.
std::string Lower(std::string text);

// What the manual quotes between « and ».
std::vector<std::string> Quoted(const std::string& markdown);
// What it writes in bold (**...**).
std::vector<std::string> Bold(const std::string& markdown);

// The string literals of C++ source text, as the program shows them:
// literals written next to each other joined, escapes read, comments and
// character literals skipped, an accelerator's "&" taken out ("&&" is "&").
std::vector<std::string> Literals(std::string_view source);
// The literals of the program's own sources: the system's code and the
// layers it runs on (not its tests, tools or benchmarks).
const std::vector<std::string>& ProgramLiterals();
// Whether the program has `text` inside one of its literals; a "..." in
// `text` stands for any run of characters (a "..." alone for itself).
bool ProgramSays(std::string_view text);

}  // namespace tv::docs::test
