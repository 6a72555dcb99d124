#include "tests/layers/include_rules.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace tv::layers {

namespace {

std::string Trim(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    const size_t e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

std::vector<std::string> Split(std::string_view s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            parts.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// The names written `like this` in a cell.
std::vector<std::string> Quoted(std::string_view cell) {
    std::vector<std::string> names;
    size_t at = 0;
    while ((at = cell.find('`', at)) != std::string_view::npos) {
        const size_t end = cell.find('`', at + 1);
        if (end == std::string_view::npos) break;
        names.emplace_back(cell.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return names;
}

std::string RootOf(std::string_view path) { return std::string(path.substr(0, path.find('/'))); }

std::string FolderOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

// `inner` is `outer` or lies inside it.
bool Within(std::string_view inner, std::string_view outer) {
    return inner == outer ||
           (inner.size() > outer.size() && inner.substr(0, outer.size()) == outer && inner[outer.size()] == '/');
}

// The path lies in a folder of this name (at any depth).
bool InFolderNamed(std::string_view path, std::string_view name) {
    for (const std::string& part : Split(FolderOf(path), '/'))
        if (part == name) return true;
    return false;
}

// A header meant for its own library alone: in a detail/ folder, or named
// *_p.h.
bool IsPrivate(std::string_view path) {
    if (InFolderNamed(path, "detail")) return true;
    const std::string name = std::filesystem::path(std::string(path)).stem().string();
    return name.size() > 2 && name.compare(name.size() - 2, 2, "_p") == 0;
}

// A header for the tests and the benchmarks (and its own library, which
// implements it): in a testing/ folder.
bool IsTestHook(std::string_view path) { return InFolderNamed(path, "testing"); }

// Where a folder stands in the table: its row's library, the row's folder
// that holds it, and its layer's rank bottom up (each row is a layer, a row
// "(in ...)" is part of its library's).
struct Place {
    std::string library;
    std::string layer;
    size_t rank = 0;
};

// An include as written: "target" or <target>.
std::string Spelt(const Include& inc) { return inc.angled ? "<" + inc.target + ">" : "\"" + inc.target + "\""; }

bool IsTestsOrBench(std::string_view root) { return root == "tests" || root == "bench"; }

class Layers {
public:
    explicit Layers(const std::vector<LayerRow>& table) : table_(table) {}

    // The row that names `folder` (a folder inside a detail/ or testing/
    // folder is the row's that holds that folder); nullopt when no row names
    // it.
    std::optional<Place> PlaceOf(const std::string& folder) const {
        std::string owner;
        for (const std::string& part : Split(folder, '/')) {
            if ((part == "detail" || part == "testing") && !owner.empty()) break;
            owner += (owner.empty() ? "" : "/") + part;
        }
        for (size_t i = 0; i < table_.size(); ++i)
            for (const std::string& f : table_[i].folders)
                if (f == owner) return PlaceOfRow(i, f);
        return std::nullopt;
    }

    // A file of the tests of this library (tests/<one of its folders>/...,
    // or a folder inside one).
    bool IsTestOf(const std::string& file, const std::string& library) const {
        const std::string folder = FolderOf(file);
        if (RootOf(file) != "tests" || folder == "tests") return false;
        for (std::string mirrored = folder.substr(std::string("tests/").size()); !mirrored.empty();
             mirrored = FolderOf(mirrored))
            if (const std::optional<Place> p = PlaceOf(mirrored)) return p->library == library;
        return false;
    }

private:
    // A row's rank is its library's first row's; the layer is told by the
    // row's folder that holds the file.
    Place PlaceOfRow(size_t i, const std::string& folder) const {
        Place p;
        p.library = table_[i].library;
        p.layer = folder;
        for (size_t j = 0; j <= i; ++j)
            if (table_[j].library == p.library) {
                p.rank = j;
                break;
            }
        return p;
    }

    const std::vector<LayerRow>& table_;
};

// Folders that include each other, round about: each knot of them once (by
// its shortest way round from its first folder), with the
// include that makes each of its steps. A folder and one inside it (a layer
// and its parts) are left out.
void FindCycles(const std::vector<Include>& includes, std::vector<std::string>& faults) {
    std::map<std::string, std::map<std::string, const Include*>> edges;
    for (const Include& inc : includes) {
        const std::string from = FolderOf(inc.file), to = FolderOf(inc.target);
        if (from.empty() || to.empty() || Within(from, to) || Within(to, from)) continue;
        edges[from].emplace(to, &inc);
    }
    // Tarjan's strongly connected components.
    std::map<std::string, int> index, low;
    std::set<std::string> onStack;
    std::vector<std::string> stack;
    std::vector<std::vector<std::string>> components;
    int counter = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& v) {
        index[v] = low[v] = counter++;
        stack.push_back(v);
        onStack.insert(v);
        for (const auto& [w, inc] : edges[v]) {
            if (!index.count(w)) {
                visit(w);
                low[v] = std::min(low[v], low[w]);
            } else if (onStack.count(w)) {
                low[v] = std::min(low[v], index[w]);
            }
        }
        if (low[v] != index[v]) return;
        std::vector<std::string> component;
        std::string w;
        do {
            w = stack.back();
            stack.pop_back();
            onStack.erase(w);
            component.push_back(w);
        } while (w != v);
        if (component.size() > 1) components.push_back(component);
    };
    std::vector<std::string> nodes;
    for (const auto& [v, out] : edges) nodes.push_back(v);
    for (const std::string& v : nodes)
        if (!index.count(v)) visit(v);

    for (std::vector<std::string>& component : components) {
        std::sort(component.begin(), component.end());
        const std::set<std::string> inside(component.begin(), component.end());
        // The shortest way from the component's first folder back to it.
        const std::string start = component.front();
        std::map<std::string, std::string> cameFrom;
        std::vector<std::string> queue{start};
        bool closed = false;
        for (size_t q = 0; q < queue.size() && !closed; ++q) {
            for (const auto& [w, inc] : edges[queue[q]]) {
                if (!inside.count(w) || cameFrom.count(w)) continue;
                cameFrom[w] = queue[q];
                if (w == start) {
                    closed = true;
                    break;
                }
                queue.push_back(w);
            }
        }
        std::vector<std::string> path{start};
        for (std::string at = cameFrom[start]; at != start; at = cameFrom[at]) path.push_back(at);
        path.push_back(start);
        std::reverse(path.begin() + 1, path.end() - 1);
        std::ostringstream fault;
        const Include& first = *edges[path[0]][path[1]];
        fault << first.file << ":" << first.line << ": #include " << Spelt(first) << ": folders include each other (";
        for (size_t i = 0; i < path.size(); ++i) fault << (i ? " -> " : "") << path[i];
        fault << "; back by";
        for (size_t i = 1; i + 1 < path.size(); ++i) {
            const Include& step = *edges[path[i]][path[i + 1]];
            fault << " " << step.file << ":" << step.line;
        }
        fault << ")";
        faults.push_back(fault.str());
    }
}

}  // namespace

std::vector<LayerRow> ReadLayerTable(std::string_view markdown, std::string* error) {
    std::vector<LayerRow> rows;
    std::istringstream in{std::string(markdown)};
    std::string line;
    bool inSection = false, header = true;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            if (inSection) break;
            inSection = Trim(line) == "## Layers (bottom up)" || Trim(line) == "## Layers";
            continue;
        }
        if (!inSection || line.rfind("|", 0) != 0) continue;
        const std::vector<std::string> cells = Split(line, '|');
        if (cells.size() < 4) continue;
        if (header || cells[1].find("---") != std::string::npos) {
            header = false;
            continue;
        }
        LayerRow row;
        // "`reports/stock`, `value`": the names after the first are its
        // neighbours in the same folder.
        for (const std::string& name : Quoted(cells[1])) {
            if (!row.folders.empty() && name.find('/') == std::string::npos && !FolderOf(row.folders.front()).empty())
                row.folders.push_back(FolderOf(row.folders.front()) + "/" + name);
            else
                row.folders.push_back(name);
        }
        static const std::regex partOf(R"(\(in `([^`]+)`\))");
        std::smatch m;
        const std::string library = cells[2];
        if (std::regex_search(library, m, partOf)) {
            row.library = m[1];
        } else {
            row.library = Trim(library);
            row.library.erase(std::remove(row.library.begin(), row.library.end(), '`'), row.library.end());
        }
        if (row.folders.empty()) {
            if (error) *error = "a row of the layer table names no folder: " + line;
            return {};
        }
        rows.push_back(std::move(row));
    }
    if (rows.empty() && error) *error = "no layer table under \"## Layers\"";
    return rows;
}

SourceTree ReadSourceTree(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    static const std::regex include(R"re(^\s*#\s*include\s*([<"])([^>"]+)[>"])re");
    static const std::set<std::string> sources{".h",   ".hh", ".hpp", ".hxx", ".inc",
                                               ".ipp", ".c",  ".cc",  ".cpp", ".cxx"};
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        if (it->is_directory()) {
            // Hidden folders (.git) and build trees (their headers are links
            // into the sources, their sources generated) are no part of it.
            if (path.filename().string().rfind('.', 0) == 0 || fs::exists(path / "CMakeCache.txt"))
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && sources.count(path.extension().string())) files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    SourceTree tree;
    for (const fs::path& path : files) {
        const std::string name = fs::relative(path, root).generic_string();
        tree.files.push_back(name);
        std::ifstream in(path);
        std::string line;
        int number = 0;
        std::smatch m;
        while (std::getline(in, line)) {
            ++number;
            if (std::regex_search(line, m, include)) tree.includes.push_back({name, number, m[2], m[1] == "<"});
        }
    }
    return tree;
}

std::vector<std::string> CheckSources(const std::vector<LayerRow>& table, const SourceTree& tree,
                                      const std::vector<KnownReachIn>& known) {
    const Layers layers(table);
    std::vector<std::string> faults;
    const std::string notARow = " is not a row of the layer table in docs/architecture.md";

    // Every folder that holds sources, tests and benchmarks aside, is a row.
    std::set<std::string> files(tree.files.begin(), tree.files.end()), projectRoots{"tests", "bench"};
    for (const Include& inc : tree.includes) files.insert(inc.file);
    std::set<std::string> told;
    for (const std::string& file : files) {
        if (file.find('/') != std::string::npos) projectRoots.insert(RootOf(file));
        const std::string folder = FolderOf(file);
        if (IsTestsOrBench(RootOf(file)) && !folder.empty()) continue;
        if (!layers.PlaceOf(folder) && told.insert(folder).second)
            faults.push_back(file + ":1: the folder " + (folder.empty() ? "." : folder) + notARow);
    }
    for (const LayerRow& row : table)
        for (const std::string& f : row.folders) projectRoots.insert(RootOf(f));

    std::vector<bool> knownSeen(known.size(), false);
    std::vector<Include> checked;
    for (const Include& inc : tree.includes) {
        auto fault = [&](const std::string& rule) {
            faults.push_back(inc.file + ":" + std::to_string(inc.line) + ": #include " + Spelt(inc) + ": " + rule);
        };
        const std::string from = RootOf(inc.file), to = RootOf(inc.target);
        const bool project = inc.target.find('/') != std::string::npos && projectRoots.count(to) > 0;
        if (inc.angled && !project) continue;  // a system or library header
        bool isKnown = false;
        for (size_t k = 0; k < known.size(); ++k)
            if (known[k].file == inc.file && known[k].target == inc.target) isKnown = knownSeen[k] = true;
        if (isKnown) continue;

        if (!project) {
            fault("an include names a project file from the source root (platform/..., app/..., tests/...)");
            continue;
        }
        if (inc.angled) fault("a project file is included in quotes, not in angle brackets");
        checked.push_back(inc);

        std::optional<Place> own, their;
        if (!IsTestsOrBench(from)) {
            own = layers.PlaceOf(FolderOf(inc.file));
            if (!own) continue;  // its folder is told once, above
        }
        if (!IsTestsOrBench(to)) {
            their = layers.PlaceOf(FolderOf(inc.target));
            if (!their) {
                fault("the folder " + FolderOf(inc.target) + notARow);
                continue;
            }
        }
        if (to == "tests" && from != "tests") fault("only the tests include tests/");
        if (to == "bench" && from != "bench") fault("only the benchmarks include bench/");
        if (own && their && their->rank > own->rank)
            fault("the layer " + own->layer + " includes the higher layer " + their->layer);
        if (their && IsPrivate(inc.target) && !(own && own->library == their->library) &&
            !layers.IsTestOf(inc.file, their->library))
            fault("a private header of " + their->library + ", included only by " + their->library + " and its tests");
        if (their && IsTestHook(inc.target) && own && own->library != their->library)
            fault("a test hook of " + their->library + ", included only by " + their->library +
                  ", the tests and the benchmarks");
    }
    FindCycles(checked, faults);
    for (size_t k = 0; k < known.size(); ++k)
        if (!knownSeen[k])
            faults.push_back(known[k].file + ": #include \"" + known[k].target +
                             "\": listed as being mended but no longer there: take it off the list");
    return faults;
}

}  // namespace tv::layers
