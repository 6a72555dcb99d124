// A connection kept in a static that was made before the layer's own (a
// benchmark's catalogue, a tool's cache) closes at the process's end, after
// everything made later is gone. The layer's registries must still be there
// for it: the process ends cleanly, on either store.
#include <gtest/gtest.h>
#include <unistd.h>
#include <QCoreApplication>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/storage/owners.h"
#include "platform/storage/storage.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace tv::storage {
namespace {

constexpr const char* kChild = "--keep-connections-to-the-end";

// The child: a fresh process of this binary in which nothing of the layer is
// made before `kept`, so the end of the process destroys `kept` last.
int KeepConnectionsToTheEnd(const std::string& file, const std::string& server) {
    static std::map<int, std::unique_ptr<Connection>> kept;
    setDatabaseServer(server);
    for (int i = 0; i < 2; ++i) {
        kept[i] = Connection::open(file);
        if (!kept[i]->isOpen()) return 3;
        // What the layer keeps per process and per connection: an owner,
        // the owners' statements, a claim.
        const std::string owner = kept[i]->owner();
        if (!putClaim(*kept[i], {"Entradas", i + 1, owner}).ok()) return 4;
        std::optional<Claim> found;
        if (!findClaim(*kept[i], "Entradas", i + 1, found).ok() || !found) return 5;
    }
    return 0;
}

TEST(ProcessEnd, AConnectionKeptInAnEarlierStaticClosesCleanlyAtTheEnd) {
    test::ScratchDir dir;
    const std::string file = dir.file("talvor.db").string(), server = databaseServer();
    const pid_t child = test::spawn([&] {
        ::execl("/proc/self/exe", "process_end_child", kChild, file.c_str(), server.c_str(), nullptr);
        return 127;
    });
    ASSERT_GT(child, 0);
    EXPECT_EQ(test::exitCode(child), 0) << "100 + a signal: the child crashed as its statics went";
}

}  // namespace
}  // namespace tv::storage

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == tv::storage::kChild)
        return tv::storage::KeepConnectionsToTheEnd(argv[2], argv[3]);
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
