#pragma once
// Putting a finished database file at its path as the store puts a new one,
// for those that make a whole file elsewhere first (the copy).
#include <filesystem>
#include <string>

namespace tv::storage {

// Puts the file `made` at `path` unless something is there already (a hard
// link, else a rename that does not replace): 0, EEXIST, or errno. `made`
// stays where it was when it was linked.
int putInPlace(const std::filesystem::path& made, const std::filesystem::path& path);
// What a system error number means, in Spanish (the driver's words where it has them).
std::string systemWords(int err);

}  // namespace tv::storage
