/*
 * Runs the line through the shell with its errors merged into its output, and reads everything
 * before pclose returns the status.
 */
#include "tests/support/run_command.h"

#include <sys/wait.h>

#include <cstdio>

namespace tv::test {

CommandRun RunCommand(const std::string& line) {
    CommandRun r;
    FILE* p = popen((line + " 2>&1").c_str(), "r");
    if (p == nullptr) return r;
    char buf[512];
    while (fgets(buf, sizeof buf, p) != nullptr) r.out += buf;
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace tv::test
