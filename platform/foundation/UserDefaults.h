#pragma once
// The user-defaults store: typed values by key, kept in memory and written as a binary property list
// to Library/Preferences/folivan.plist in the sandbox (atomically) by synchronize() and at exit.
// Safe from any thread; update() makes a read-change-write atomic against every other caller.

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

    // Writes the store to disk now; answers false when the write failed.
    bool synchronize();

    // Forgets memory and reads the file again for the current sandbox (a relaunch, in tests).
    void reload();

    std::string path() const;

private:
    UserDefaults();
    mutable std::mutex m_mutex;
    Dictionary m_values;
    bool m_dirty { false };
};

}  // namespace platform
