#pragma once
// Runs a shell command line for a test, its output and errors together.
#include <string>

namespace tv::test {

struct CommandRun {
    int code = -1;    // the exit status; -1 when it did not exit by itself
    std::string out;  // what it wrote on its output and errors
};

CommandRun RunCommand(const std::string& line);

}  // namespace tv::test
