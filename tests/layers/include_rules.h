#pragma once
// The layer order of docs/architecture.md, kept by reading every source file
// and every include of the tree against the doc's own layer table, so the
// doc and the check cannot drift apart.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tv::layers {

// One row of the layer table: its folders, and the library it names (a
// row "(in `tv_storage`)" is part of tv_storage).
struct LayerRow {
    std::vector<std::string> folders;
    std::string library;
};

// The table under "## Layers" of docs/architecture.md, bottom up. Empty,
// with the reason in *error, when there is none.
std::vector<LayerRow> ReadLayerTable(std::string_view markdown, std::string* error);

struct Include {
    std::string file;  // the including file, from the source root
    int line = 0;
    std::string target;   // what it names between the quotes or the brackets
    bool angled = false;  // #include <...>
};

// The sources of a tree: every C and C++ file in every folder of it (hidden
// folders and build trees aside), and every include they hold.
struct SourceTree {
    std::vector<std::string> files;  // from the source root
    std::vector<Include> includes;
};
SourceTree ReadSourceTree(const std::filesystem::path& root);

// An include that others are mending at this moment, let through until
// their work lands (and refused once it is no longer found).
struct KnownReachIn {
    std::string file;
    std::string target;
};

// Each broken rule as "file:line: rule" (for an include, "file:line:
// #include "target": rule"): a folder no row names, an include of a higher
// layer, of tests/ or bench/ from elsewhere, of another library's private
// header, of another library's test hook (a header in a testing/ folder)
// from anywhere but the tests and the benchmarks, a project file named
// otherwise than in quotes from the source root, and folders that include
// each other.
std::vector<std::string> CheckSources(const std::vector<LayerRow>& table, const SourceTree& tree,
                                      const std::vector<KnownReachIn>& known = {});

}  // namespace tv::layers
