#pragma once
// The turns of this process's connections at a store file's write lock, first come first served. SQLite
// lets a waiting writer sleep and look again; on a busy processor another connection's short transactions
// can take the lock every time it looks, for as long as the busy timeout. Waiting here instead, a writer
// is woken as the one before it lets go. Connections of other processes still meet at SQLite's lock.
// A writer kept waiting long says on the console which thread holds the turn, and for how long, so that a
// stalled save names what stalls it. Thread-safe.

#include <chrono>
#include <string>

namespace platform {

class WriteTurns {
public:
    // Waits for the file's turn behind every writer that asked before; false when it did not come within
    // the time-out, with holder (when given) naming the thread that held the turn and for how long.
    // REQUIRES: a turn taken is given back, by any thread.
    static bool take(const std::string& path, std::chrono::milliseconds timeout,
                     std::string* holder = nullptr);
    static void give(const std::string& path);
};

}  // namespace platform
