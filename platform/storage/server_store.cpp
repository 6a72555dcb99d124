// The server as a connection's store: reached over a network, so it may be
// out of reach for a while and back.
#include <mutex>
#include <set>

#include "platform/storage/detail/server_dialect.h"
#include "platform/storage/detail/server_driver.h"
#include "platform/storage/detail/store.h"
#include "platform/storage/owners.h"

namespace tv::storage::detail {

namespace {

// The servers a connection of this process has reached: a station that
// cannot reach one of them now is running, with windows open, and the
// fault is passing; one it never reached is its start's failure.
std::mutex reachedLock;
// Never destroyed: a connection closed at the process's end still asks.
std::set<std::string>& reachedServers() {
    static auto* s = new std::set<std::string>;
    return *s;
}

class ServerStore final : public Store {
public:
    ServerStore(std::string conninfo, std::string origin)
        : conninfo_(std::move(conninfo)), origin_(std::move(origin)) {}

    // Connected, its functions and side tables made (a station that may
    // write), or why not.
    std::unique_ptr<Driver> open(bool mayCreate, std::chrono::milliseconds lockTimeout,
                                 const std::function<bool()>& mayYield, Status& status, bool& readOnly) override {
        (void)mayCreate;
        readOnly = false;
        Status st;
        std::unique_ptr<Driver> d = openServerDriver(conninfo_, origin_, lockTimeout, mayYield, st, &gone_);
        status = goneStatus(st, d.get());
        if (!d) return nullptr;
        gone_ = false;
        {
            std::lock_guard<std::mutex> g(reachedLock);
            reachedServers().insert(conninfo_);
        }
        readOnly = st.code == kAccessDenied;
        return d;
    }
    std::string name(const Driver* open) const override {
        return open ? serverLabelOf(*open) : conninfoLabel(conninfo_);
    }
    const Dialect& dialect() const override { return serverDialect(); }
    bool isStore(const std::string& server, const std::filesystem::path& file) const override {
        (void)file;
        return !server.empty() && server == conninfo_;
    }
    OwnerRegistry& owners() const override { return ownersOfServer(conninfo_); }

    bool mayBeGone() const override { return true; }
    bool gone(const Driver* open) const override { return open ? serverSessionGone(*open) : gone_; }
    Status reconnect(Driver& open) override { return reconnectServer(open); }
    bool reachedBefore() const override {
        std::lock_guard<std::mutex> g(reachedLock);
        return reachedServers().count(conninfo_) != 0;
    }
    Status goneStatus(Status st, const Driver* open) const override {
        if (st.ok() || st.code == kServerUnreachable || !gone(open) || !reachedBefore()) return st;
        Status gone = Status::make(kServerUnreachable,
                                   "No se puede llegar ahora al servidor de datos " + name(open) +
                                       ": vuelva a intentarlo en unos momentos. Lo que tiene abierto en las demás "
                                       "ventanas sigue como estaba");
        gone.detail = st.text;
        return gone;
    }

private:
    std::string conninfo_;
    std::string origin_;
    bool gone_ = false;  // the last connect failed for want of the server
};

}  // namespace

std::unique_ptr<Store> serverStore(const std::string& conninfo, const std::string& origin) {
    return std::make_unique<ServerStore>(conninfo, origin);
}

}  // namespace tv::storage::detail
