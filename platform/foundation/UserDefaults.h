#pragma once
// The user-defaults store: typed values by key, kept in memory and written as a binary property list
// to Library/Preferences/folivan.plist in the sandbox (atomically) by synchronize() and at exit.
// Safe from any thread; update() makes a read-change-write atomic against every other caller.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {

class UserDefaults {
public:
    static UserDefaults& standard();

    // The stored value, or null when absent.
    Value object(const std::string& key) const;
    bool boolForKey(const std::string& key) const { return object(key).boolValue(); }
    std::int64_t integerForKey(const std::string& key) const { return object(key).integerValue(); }
    double doubleForKey(const std::string& key) const { return object(key).doubleValue(); }
    // Strict: nothing unless a string (or data, or dictionary) is stored.
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<Data> dataForKey(const std::string& key) const;
    std::optional<Dictionary> dictionaryForKey(const std::string& key) const;

    // A null value removes the key.
    void set(const std::string& key, Value value);
    void remove(const std::string& key);

    // Runs change on the key's current value (null when absent) under the store's lock and stores what it
    // leaves there (null removes); answers the stored value.
    Value update(const std::string& key, const std::function<void(Value&)>& change);

    // Writes the store to disk now; answers false when the write failed. Readers and setters on other
    // threads do not wait for the disk meanwhile.
    bool synchronize();
    // Writes the store as it is now to disk on a queue of its own, for a thread that must not wait for
    // the disk (a tap's setting). An earlier moment's values never replace a later one's in the file.
    void synchronizeInBackground();

    // Forgets memory and reads the file again for the current sandbox (a relaunch, in tests).
    void reload();

    std::string path() const;

private:
    // What a write puts in the file: the values of one moment, numbered in the order they were taken.
    struct Snapshot {
        std::string file;
        Value values;
        std::uint64_t number{ 0 };
    };

    UserDefaults();
    // Whether a change has not reached the file yet. REQUIRES: m_mutex held.
    bool unwritten() const;
    // Nothing when there is nothing unwritten.
    std::optional<Snapshot> takeSnapshot();
    bool write(const Snapshot& snapshot);

    mutable std::mutex m_mutex;
    Dictionary m_values;
    bool m_dirty{ false };
    // The number of the last snapshot taken and of the last written; guarded by m_mutex.
    std::uint64_t m_snapshots{ 0 };
    std::uint64_t m_written{ 0 };
    std::string m_writtenFile;
    // One write at a time.
    std::mutex m_writeMutex;
};

}  // namespace platform
