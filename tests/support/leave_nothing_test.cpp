// A test binary that ends early (here: killed with SIGKILL in the middle of
// a test) leaves no scratch folder and no server of its own behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/scratch_dir.h"
#include "tests/support/test_server.h"

namespace tv::test {
namespace {

namespace fs = std::filesystem;

// The child: makes what a test makes, says where, and dies without a
// chance to clear anything.
void RunAsKilledChild(const char* out) {
    auto* dir = new ScratchDir();  // never destroyed: the process dies first
    std::ofstream(dir->file("work.txt")) << "half done";
    std::ofstream f(out);
    f << dir->path().string() << "\n";
    if (testServer()) {
        auto* server = new OwnServer();
        ASSERT_TRUE(server->available());
        std::ifstream pidFile(server->folder() + "/data/postmaster.pid");
        long pid = 0;
        pidFile >> pid;
        f << server->folder() << "\n" << pid << "\n";
    }
    f.close();
    ::raise(SIGKILL);
}

bool gone(const fs::path& p) {
    std::error_code ec;
    return !fs::exists(p, ec) && !ec;
}

TEST(LeaveNothing, AKilledTestsFolderAndServerAreClearedAfterIt) {
    if (const char* out = std::getenv("TALVOR_LEAVE_NOTHING_OUT")) return RunAsKilledChild(out);
    ScratchDir here;
    const fs::path out = here.file("child.txt");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("TALVOR_LEAVE_NOTHING_OUT", out.c_str(), 1);
        ::execl("/proc/self/exe", "child", "--gtest_filter=LeaveNothing.AKilledTestsFolderAndServerAreClearedAfterIt",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended otherwise: " << status;

    std::ifstream f(out);
    std::string folder, serverFolder;
    long serverPid = 0;
    ASSERT_TRUE(std::getline(f, folder)) << "the child said nothing";
    const bool withServer = static_cast<bool>(testServer());
    if (withServer) {
        ASSERT_TRUE(std::getline(f, serverFolder));
        f >> serverPid;
        ASSERT_GT(serverPid, 0);
    }
    // The clearing runs in its own process once the child is gone: wait
    // for it, however long a loaded machine takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    auto cleared = [&] { return gone(folder) && (!withServer || (gone(serverFolder) && ::kill(serverPid, 0) != 0)); };
    while (!cleared() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(gone(folder)) << folder;
    if (withServer) {
        EXPECT_TRUE(gone(serverFolder)) << serverFolder;
        EXPECT_NE(::kill(serverPid, 0), 0) << "the server " << serverPid << " still runs";
    }
}

}  // namespace
}  // namespace tv::test
