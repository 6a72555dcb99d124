#pragma once
// A go-between for the tests whose station must lose its server at a
// chosen moment: it passes every connection from a Unix socket in a folder
// of its own on to the test server, byte for byte, and cuts the next
// COMMIT any station sends, either before the server gets it (the server
// told at once that the station went, or not told at all) or after the
// server has answered it (the answer is then never passed on), or whatever
// a station sends next, before the server gets it (a network that went
// while the station was idle). It can also refuse new connections for a
// while, as an unreachable server does.
//
//     CuttingProxy proxy(*testServer());
//     storage::setDatabaseServer(proxy.through(schema.conninfo()));
//     proxy.cutNextCommit(CuttingProxy::Cut::AfterTheAnswer);
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tv::test {

class CuttingProxy {
public:
    enum class Cut {
        BeforeTheServer,  // the COMMIT never reaches the server, which sees the station go
        AfterTheAnswer,   // the server commits and answers; the station never hears it
        // The COMMIT never reaches the server, and nothing else does: the
        // station's side is closed, the server's kept open and silent (a
        // network gone quiet), so the server's session waits inside its
        // unit, undoing and logging nothing, until the server drops it.
        Unheard,
    };

    explicit CuttingProxy(const std::string& serverConninfo);
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    // Whether it listens (false: the test server could not be named).
    bool available() const { return listener_ >= 0; }
    // `conninfo` (the test server's, a schema's) reaching it through here.
    std::string through(const std::string& conninfo) const;

    // The next COMMIT is cut as `how` says; with `refuseAfter`, every new
    // connection is refused from then on, until acceptAgain().
    void cutNextCommit(Cut how, bool refuseAfter = false);
    // Whatever any station sends next never reaches the server.
    void cutNextExchange();
    void acceptAgain();
    // Whether the cut asked for has happened.
    bool cut() const { return cut_.load(); }

private:
    void run();

    std::string dir_;
    std::string upstream_;  // the server's socket path, or host:port
    bool upstreamTcp_ = false;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false}, armed_{false}, cut_{false}, refuse_{false}, refuseAfter_{false};
    std::atomic<bool> anything_{false};  // armed for whatever comes, not only a COMMIT
    std::atomic<Cut> how_{Cut::BeforeTheServer};
    std::thread thread_;
};

}  // namespace tv::test
