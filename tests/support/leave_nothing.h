#pragma once
// What a test leaves in the machine (a scratch folder, a server of its own)
// is cleared even when its binary ends early: a crash, an exit, a time-out's
// SIGKILL. A small process of the binary's own, started at the first
// registration in a session of its own, waits for the binary to end (the
// socket between them closes) and then stops the servers and removes the
// folders still registered. What the test clears itself it forgets.
#include <filesystem>
#include <string>

namespace tv::test {

// Removes `dir` (with everything in it) if the binary ends before forget().
void removeIfLeft(const std::filesystem::path& dir);
// Stops the server of scripts/test_server.sh in `dir` and removes `dir` if the
// binary ends before forget(). `script` is test_server.sh's path.
void stopServerIfLeft(const std::filesystem::path& script, const std::filesystem::path& dir);
// The test cleared `path` itself.
void forget(const std::filesystem::path& path);

}  // namespace tv::test
