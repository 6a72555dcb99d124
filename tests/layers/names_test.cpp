/*
 * Checks the naming rule on header text alone, one line at a time with regular expressions, and
 * reports each fault as "file:line: name: rule". CheckNames runs two patterns. The function
 * pattern applies only to paths starting with platform/ or app/list/, and a declared name
 * beginning with a capital letter is a fault there. The constexpr pattern applies everywhere, and
 * its captured name must match kName. The first test feeds every .h file that ReadSourceTree finds
 * to CheckNames and records each fault as a non-fatal failure; the second pins both patterns down
 * with one-line cases.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/layers/include_rules.h"

namespace tv::layers {
namespace {

// The part of the naming rule of docs/architecture.md that a line of a
// header shows without a compiler: a function declared in platform/ or
// app/list is camelCase (the windows' design spells names above them only),
// and a constexpr constant is kName. A declaration spread over lines, or
// one a macro makes, is not seen; what is seen is never a false alarm.
// Each fault as "file:line: name: rule".
std::vector<std::string> CheckNames(const std::string& file, const std::string& text) {
    // The leading group skips specifiers, and the lookahead stops keywords such as return or
    // explicit from passing as a return type. A name is captured only after a type and whitespace,
    // so "Window(const Window&)" never matches.
    static const std::regex function(
        R"(^\s*(?:(?:static|virtual|inline|constexpr|consteval|friend|extern|const|unsigned|\[\[nodiscard\]\])\s+)*)"
        R"((?!(?:return|explicit|else|new|delete|throw|case|using|typedef|co_return|co_yield|co_await|static|virtual|)"
        R"(inline|constexpr|consteval|friend|extern|const)\b))"
        R"([A-Za-z_][\w:]*(?:<[^;(){}]*>)?\s*[*&]*\s+[*&]*([A-Z]\w*)\s*\()");
    // The name must be followed by "=", "{" or "[", so "constexpr int length()", "constexpr
    // FileDialect()" and "if constexpr (" do not match.
    static const std::regex constant(R"(\bconstexpr\s+(?:const\s+)?[\w:<>, ]+?[\s*&]+([A-Za-z_]\w*)\s*[={[])");
    static const std::regex kName(R"(k[A-Z0-9]\w*)");
    // Paths are relative to the source root, and rfind at position 0 is a prefix test.
    const bool camelCase = file.rfind("platform/", 0) == 0 || file.rfind("app/list/", 0) == 0;
    std::vector<std::string> faults;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    std::smatch m;
    while (std::getline(in, line)) {
        ++number;
        // Cutting at the first "//" leaves a commented-out declaration with nothing to match.
        const std::string code = line.substr(0, line.find("//"));
        const std::string where = file + ":" + std::to_string(number) + ": ";
        // regex_search reports at most one function per line, while the loop below reports every
        // constexpr on it.
        if (camelCase && std::regex_search(code, m, function))
            faults.push_back(where + m.str(1) + ": a function of platform/ and app/list is camelCase");
        for (auto it = std::sregex_iterator(code.begin(), code.end(), constant); it != std::sregex_iterator(); ++it) {
            const std::string name = (*it)[1];
            // "constexpr bool operator==(" captures "operator" with "=" as the next character, so
            // it is skipped.
            if (name != "operator" && !std::regex_match(name, kName))
                faults.push_back(where + name + ": a constant is named kName");
        }
    }
    return faults;
}

TEST(Names, ThePublicNamesOfTheTreeKeepTheRule) {
    // TALVOR_SOURCE_DIR is a string literal macro, pasted into the message below.
    const SourceTree tree = ReadSourceTree(TALVOR_SOURCE_DIR);
    int headers = 0;
    for (const std::string& file : tree.files) {
        if (!file.ends_with(".h")) continue;
        ++headers;
        std::ifstream in(std::string(TALVOR_SOURCE_DIR) + "/" + file);
        std::ostringstream text;
        text << in.rdbuf();
        for (const std::string& fault : CheckNames(file, text.str())) ADD_FAILURE() << fault;
    }
    // The floor catches a wrong root, which would otherwise pass having checked no file.
    EXPECT_GT(headers, 200) << "the headers were not found under " TALVOR_SOURCE_DIR;
}

TEST(Names, EachFaultNamesTheFileTheLineTheNameAndTheRule) {
    struct Case {
        const char* file;
        const char* line;
        const char* fault;  // nullptr: the line keeps the rule
    };
    const char* camel = "a function of platform/ and app/list is camelCase";
    const char* k = "a constant is named kName";
    const Case cases[] = {
        {"app/list/find.h", "std::string EscapeQuotes(std::string_view text);", camel},
        {"platform/ui/window.h", "    virtual void SetText(const std::string& t) = 0;", camel},
        {"platform/ui/window.h", "    const Control& Find(int id) const;", camel},
        {"platform/ui/window.h", "    static std::vector<std::pair<int, int>> Pairs();", camel},
        {"platform/ui/window.h", "    void setText(const std::string& t);", nullptr},
        {"platform/ui/window.h", "    explicit Window(int id);", nullptr},
        {"platform/ui/window.h", "    Window(const Window&) = delete;", nullptr},
        {"platform/storage/detail/sqlite_dialect.h", "    constexpr FileDialect() : Dialect(kFileTraits) {}", nullptr},
        {"platform/ui/window.h", "        return Value(x);", nullptr},
        {"platform/ui/window.h", "    // void SetText(const std::string& t);", nullptr},
        {"platform/ui/window.h", "    std::function<void(int)> onClose;", nullptr},
        // Above platform/ the design's operations are PascalCase.
        {"app/browse/browse_list.h", "    void SetUpView();", nullptr},
        {"data/tables.h", "inline constexpr int kTableCount = 31;", nullptr},
        {"platform/expr/value_ops.h", "inline constexpr int matchWild = 1;", k},
        {"app/globals.h", "    static constexpr std::array<int, 2> MaxUsers{5, 6};", k},
        {"app/globals.h", "inline constexpr const char* kServerSettingName =", nullptr},
        {"platform/types/text.h", "    constexpr bool operator==(const Text&) const = default;", nullptr},
        {"platform/types/text.h", "    constexpr int length() const { return n_; }", nullptr},
        {"platform/types/text.h", "    if constexpr (sizeof(T) > 4) return x;", nullptr},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> faults = CheckNames(c.file, c.line);
        if (c.fault == nullptr) {
            // The streamed message is built only on failure, so front() is not reached when faults
            // is empty.
            EXPECT_TRUE(faults.empty()) << c.line << " -> " << faults.front();
            continue;
        }
        ASSERT_EQ(faults.size(), 1u) << c.line;
        EXPECT_EQ(faults[0].rfind(std::string(c.file) + ":1: ", 0), 0u) << faults[0];
        EXPECT_TRUE(faults[0].ends_with(c.fault)) << faults[0];
    }
    EXPECT_EQ(CheckNames("app/list/find.h", "\nstd::string EscapeQuotes(std::string_view text);"),
              std::vector<std::string>{"app/list/find.h:2: EscapeQuotes: " + std::string(camel)});
}

}  // namespace
}  // namespace tv::layers
