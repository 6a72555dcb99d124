#pragma once
// The layer order of docs/architecture.md, kept by reading every quoted
// include of the sources against the doc's own layer table, so the doc and
// the check cannot drift apart.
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
    std::string target;  // what it names between the quotes
};

// Every `#include "..."` of the files under `folders` of `root`.
std::vector<Include> ReadIncludes(const std::filesystem::path& root, const std::vector<std::string>& folders);

// An include that others are mending at this moment, let through until
// their work lands (and refused once it is no longer found).
struct KnownReachIn {
    std::string file;
    std::string target;
};

// Each broken rule as "file:line: include "target": rule".
std::vector<std::string> CheckIncludes(const std::vector<LayerRow>& table, const std::vector<Include>& includes,
                                       const std::vector<KnownReachIn>& known = {});

}  // namespace tv::layers
