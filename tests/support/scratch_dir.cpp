/*
 * Makes a fresh folder under the temp directory that the warden removes if the binary dies, and
 * switches the working folder for a scope.
 */
#include "tests/support/scratch_dir.h"

#include "tests/support/leave_nothing.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace tv::test {

ScratchDir::ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "talvor-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    removeIfLeft(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    // Forgotten only after removal, so the warden keeps the folder registered until it is gone.
    forget(path_);
}

WorkingDir::WorkingDir(const std::filesystem::path& p) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(p);
}

WorkingDir::~WorkingDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
}

}  // namespace tv::test
