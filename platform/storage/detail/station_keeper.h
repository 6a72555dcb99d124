#pragma once
// A station's proof of life on a server, kept up whatever the program is
// doing: a session of its own that holds the station's liveness lock
// (shared, two keys) and notes the server's time of its last sign of life
// in tv_station.
//
// It runs on an OS thread of its own, with libpq alone (no Qt, no logical
// thread, nothing of the program's state), so it answers at once when its
// session goes (a restart of the server, an administrator ending the
// session, a network cut): it connects again as soon as the server lets it,
// takes the lock again and writes its sign. A window busy with a long unit,
// or waiting for the user, never delays it.
//
// The sign of life is written when the lock is taken and every few seconds
// after (a few times within the grace other stations give a missing lock,
// ownersGrace()); when the program ends normally the row goes with the
// session.
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/storage/testing/side_tables.h"

namespace tv::storage {

class StationKeeper {
public:
    // Starts the keeper of station `id` (hex) on the server `conninfo`; the
    // lock's keys are (`key1`, `key2`). Lives as long as the process.
    static StationKeeper* start(const std::string& conninfo, const std::string& id, int32_t key1, int32_t key2);

    // Waits (giving the turn away on a logical thread) until the first
    // attempt to take the lock has ended, at most `limit`: "" when the lock
    // is held, else why it is not (the keeper goes on trying).
    std::string awaitFirst(std::chrono::milliseconds limit);
    // Whether the lock is held now.
    bool holding() const;

    struct State;

private:
    explicit StationKeeper(State* s) : s_(s) {}
    State* s_;
};

// How often a keeper writes its sign of life while the grace is `grace`.
std::chrono::milliseconds heartbeatFor(std::chrono::milliseconds grace);

}  // namespace tv::storage
