#pragma once
// Window placements kept in memory, for tests that open a preview without
// an INI file.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/report/preview_logic.h"

namespace tv::report::test {

class MemoryStore : public PlacementStore {
public:
    std::optional<std::string> read(std::string_view section, std::string_view key) const override {
        auto it = values.find(std::string(section) + "/" + std::string(key));
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    bool write(std::string_view section, std::string_view key, std::string_view value) override {
        values[std::string(section) + "/" + std::string(key)] = std::string(value);
        return true;
    }
    std::map<std::string, std::string> values;
};

}  // namespace tv::report::test
