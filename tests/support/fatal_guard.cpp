// Linked into every test executable. A fatal message ends the program
// (std::exit(1)); in a test that would end the binary without a word, so
// here it is a failure of the test that raised it, naming the message and
// its text, and the test goes on. A test that expects a fatal message sets
// its own handler (ErrorReporter::setFatalHandler), which wins over this one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/errors/error_reporter.h"

namespace {

const pid_t testProcess = ::getpid();

const bool installed = [] {
    tv::ErrorReporter::instance().setDefaultFatalHandler([](int number) {
        const std::string text = tv::ErrorReporter::instance().formatText(number);
        if (::getpid() != testProcess) {
            // A child a test forked reports through its exit status, as the
            // program would end; its parent's test judges that.
            std::fprintf(stderr, "fatal message %d raised in child %d: \"%s\"\n", number, int(::getpid()),
                         text.c_str());
            std::exit(1);
        }
        ADD_FAILURE() << "fatal message " << number << " raised (it would end the program): \"" << text << "\"";
    });
    return true;
}();

}  // namespace
