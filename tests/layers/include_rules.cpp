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

// A header meant for its own library alone: in a detail/ folder, or named
// *_p.h.
bool IsPrivate(std::string_view path) {
    for (const std::string& part : Split(FolderOf(path), '/'))
        if (part == "detail") return true;
    const std::string name = std::filesystem::path(std::string(path)).stem().string();
    return name.size() > 2 && name.compare(name.size() - 2, 2, "_p") == 0;
}

// Where a file stands in the table: its row's library and its layer (a
// platform library each, above it each top folder), with the layer's rank
// bottom up.
struct Place {
    std::string library;
    std::string layer;
    size_t rank = 0;
};

class Layers {
public:
    explicit Layers(const std::vector<LayerRow>& table) : table_(table) {
        for (const LayerRow& row : table)
            for (const std::string& f : row.folders) roots_.insert(RootOf(f));
    }

    bool IsProgramRoot(const std::string& root) const { return roots_.count(root) > 0; }

    // Nullopt for a folder no row holds.
    std::optional<Place> PlaceOf(const std::string& folder) const {
        const LayerRow* best = nullptr;
        size_t bestLength = 0;
        for (const LayerRow& row : table_)
            for (const std::string& f : row.folders)
                if (Within(folder, f) && (best == nullptr || f.size() > bestLength)) {
                    best = &row;
                    bestLength = f.size();
                }
        if (best == nullptr) return std::nullopt;
        Place p;
        p.library = best->library;
        const std::string root = RootOf(folder);
        for (size_t i = 0; i < table_.size(); ++i) {
            const LayerRow& row = table_[i];
            const bool same = root == "platform" ? row.library == p.library : RootOf(row.folders.front()) == root;
            if (same) {
                p.rank = i;
                p.layer = root == "platform" ? row.folders.front() : root;
                break;
            }
        }
        return p;
    }

    // A file of the tests of this library (tests/<one of its folders>/...).
    bool IsTestOf(const std::string& file, const std::string& library) const {
        const std::string folder = FolderOf(file);
        if (RootOf(file) != "tests" || folder == "tests") return false;
        const std::string mirrored = folder.substr(std::string("tests/").size());
        const std::optional<Place> p = PlaceOf(mirrored);
        return p && p->library == library;
    }

private:
    const std::vector<LayerRow>& table_;
    std::set<std::string> roots_;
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
        fault << first.file << ":" << first.line << ": #include \"" << first.target
              << "\": folders include each other (";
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

std::vector<Include> ReadIncludes(const std::filesystem::path& root, const std::vector<std::string>& folders) {
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    static const std::set<std::string> sources{".h", ".hpp", ".cpp", ".cc", ".c", ".inc"};
    std::vector<std::filesystem::path> files;
    for (const std::string& folder : folders) {
        if (!std::filesystem::exists(root / folder)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder))
            if (entry.is_regular_file() && sources.count(entry.path().extension().string()))
                files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<Include> includes;
    for (const std::filesystem::path& path : files) {
        std::ifstream in(path);
        std::string line;
        int number = 0;
        std::smatch m;
        while (std::getline(in, line)) {
            ++number;
            if (std::regex_search(line, m, include))
                includes.push_back({std::filesystem::relative(path, root).generic_string(), number, m[1]});
        }
    }
    return includes;
}

std::vector<std::string> CheckIncludes(const std::vector<LayerRow>& table, const std::vector<Include>& includes,
                                       const std::vector<KnownReachIn>& known) {
    const Layers layers(table);
    std::vector<std::string> faults;
    std::vector<bool> knownSeen(known.size(), false);
    std::set<std::string> unplaced;
    std::vector<Include> checked;
    for (const Include& inc : includes) {
        auto fault = [&](const std::string& rule) {
            faults.push_back(inc.file + ":" + std::to_string(inc.line) + ": #include \"" + inc.target + "\": " + rule);
        };
        bool isKnown = false;
        for (size_t k = 0; k < known.size(); ++k)
            if (known[k].file == inc.file && known[k].target == inc.target) isKnown = knownSeen[k] = true;
        if (isKnown) continue;
        checked.push_back(inc);

        const std::string from = RootOf(inc.file), to = RootOf(inc.target);
        const bool fromProgram = layers.IsProgramRoot(from), toProgram = layers.IsProgramRoot(to);
        if (!toProgram && to != "tests" && to != "bench") {
            fault("a quoted include names the file from the source root (platform/..., app/..., tests/...)");
            continue;
        }
        std::optional<Place> own, their;
        if (fromProgram) {
            own = layers.PlaceOf(FolderOf(inc.file));
            if (!own) {
                if (unplaced.insert(FolderOf(inc.file)).second)
                    fault("the folder " + FolderOf(inc.file) + " is not in the layer table of docs/architecture.md");
                continue;
            }
        }
        if (toProgram) {
            their = layers.PlaceOf(FolderOf(inc.target));
            if (!their) {
                fault("the folder " + FolderOf(inc.target) + " is not in the layer table of docs/architecture.md");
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
    }
    FindCycles(checked, faults);
    for (size_t k = 0; k < known.size(); ++k)
        if (!knownSeen[k])
            faults.push_back(known[k].file + ": #include \"" + known[k].target +
                             "\": listed as being mended but no longer there: take it off the list");
    return faults;
}

}  // namespace tv::layers
