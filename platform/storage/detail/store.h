#pragma once
// What a connection opens, and opens again: the database file at a path or
// the server a connection string names. The connection does all its work
// through the Driver a Store gives it; a Store says only what opening,
// naming and reaching that store take. Internal to the storage.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/storage/driver.h"

namespace tv::storage {
class OwnerRegistry;
}

namespace tv::storage::detail {

class Store {
public:
    virtual ~Store() = default;

    // Who owns the unfinished rows in this store.
    virtual OwnerRegistry& owners() const = 0;

    // Opens the store: its driver (`status` ok, or kAccessDenied with
    // `readOnly` for a usable read-only one; a damaged file is kept open for
    // a rebuild), or null with why. `mayCreate`: a missing store may be
    // made. `mayYield` says whether a wait may give the turn away.
    virtual std::unique_ptr<Driver> open(bool mayCreate, std::chrono::milliseconds lockTimeout,
                                         const std::function<bool()>& mayYield, Status& status, bool& readOnly) = 0;
    // How messages name the store (`open`: its driver, when there is one).
    virtual std::string name(const Driver* open) const = 0;
    virtual const Dialect& dialect() const = 0;
    // Whether this is the store Connection::current() is to use.
    virtual bool isStore(const std::string& server, const std::filesystem::path& file) const = 0;

    // A store reached over a network may be out of reach for a while and
    // back (a restart); a file never is.
    virtual bool mayBeGone() const { return false; }
    // Its session is gone for want of it (not its refusal).
    virtual bool gone(const Driver* open) const {
        (void)open;
        return false;
    }
    // Connects the open driver again: ok when usable now.
    virtual Status reconnect(Driver& open) {
        (void)open;
        return {};
    }
    // This process reached the store earlier in its run.
    virtual bool reachedBefore() const { return false; }
    // `st`, said as kServerUnreachable where the store is gone and was
    // reached before.
    virtual Status goneStatus(Status st, const Driver* open) const {
        (void)open;
        return st;
    }
};

// The file at `path`; `readOnly`: read as it stands, never made or written.
std::unique_ptr<Store> fileStore(const std::filesystem::path& path, bool readOnly);
// The server `conninfo` names; `origin`: where the string came from.
std::unique_ptr<Store> serverStore(const std::string& conninfo, const std::string& origin);

}  // namespace tv::storage::detail
