/*
 * Keeps the settings in one in-memory dictionary and moves them to and from a property-list file.
 * Changes go through update(), which marks the store dirty; both synchronize calls then take a
 * numbered copy under m_mutex and pass it to write(), which does the disk work holding only
 * m_writeMutex. The numbers decide whether a copy is still worth writing. Where both mutexes are
 * needed, m_writeMutex is taken first.
 */
#include "platform/foundation/UserDefaults.h"

#include <cstdlib>

#include "platform/foundation/Console.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

namespace platform {

UserDefaults& UserDefaults::standard() {
    static UserDefaults* defaults = [] {
        auto* d = new UserDefaults;
        // The store is never deleted, so this handler can still use it during exit.
        std::atexit([] { standard().synchronize(); });
        return d;
    }();
    return *defaults;
}

UserDefaults::UserDefaults() { reload(); }

std::string UserDefaults::path() const { return Sandbox::preferencesPath() + "/folivan.plist"; }

void UserDefaults::reload() {
    std::string file = path();
    auto stored = PropertyList::read(file);
    // A file that cannot be read may still hold what a later version or another writer put there: it
    // is kept aside rather than replaced by the next write.
    if (!stored && fileExists(file)) {
        auto copy = keepDamagedAside(file);
        Console::write(copy ? "Settings " + file + " cannot be read; they were kept as " + *copy
                            : "Settings " + file + " cannot be read");
    }
    // Taken only after the file has been read, so other threads do not wait for the disk.
    std::lock_guard guard(m_mutex);
    m_values = stored && stored->dictionary() ? *stored->dictionary() : Dictionary();
    m_dirty = false;
}

Value UserDefaults::object(const std::string& key) const {
    std::lock_guard guard(m_mutex);
    auto it = m_values.find(key);
    return it == m_values.end() ? Value() : it->second;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    Value v = object(key);
    return v.string() ? std::optional(*v.string()) : std::nullopt;
}

std::optional<Data> UserDefaults::dataForKey(const std::string& key) const {
    Value v = object(key);
    return v.data() ? std::optional(*v.data()) : std::nullopt;
}

std::optional<Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
    Value v = object(key);
    return v.dictionary() ? std::optional(*v.dictionary()) : std::nullopt;
}

void UserDefaults::set(const std::string& key, Value value) {
    update(key, [&](Value& current) { current = std::move(value); });
}

void UserDefaults::remove(const std::string& key) { set(key, Value()); }

Value UserDefaults::update(const std::string& key, const std::function<void(Value&)>& change) {
    // The mutex is not recursive: change must not call back into this store.
    std::lock_guard guard(m_mutex);
    auto it = m_values.find(key);
    Value value = it == m_values.end() ? Value() : it->second;
    change(value);
    // Reading a value that is already there must not make every later synchronize() write the file.
    bool changed = it == m_values.end() ? !value.isNull() : it->second != value;
    if (!changed) return value;
    if (value.isNull()) {
        m_values.erase(key);
    } else {
        m_values[key] = value;
    }
    m_dirty = true;
    return value;
}

bool UserDefaults::synchronize() {
    auto snapshot = takeSnapshot();
    return !snapshot || write(*snapshot);
}

void UserDefaults::synchronizeInBackground() {
    static DispatchQueue* writer = new DispatchQueue("UserDefaults");
    if (auto snapshot = takeSnapshot())
        writer->async([this, snapshot = std::move(*snapshot)] { write(snapshot); });
}

// m_dirty covers changes made since the last snapshot; differing numbers mean a snapshot was taken
// but not written. With m_snapshots 3 and m_written 2, synchronize() takes snapshot 4 and writes
// it instead of reporting success while 3 is still queued.
bool UserDefaults::unwritten() const { return m_dirty || m_written != m_snapshots; }

std::optional<UserDefaults::Snapshot> UserDefaults::takeSnapshot() {
    {
        // Finding the file costs file-system calls; most calls have nothing to write.
        std::lock_guard guard(m_mutex);
        if (!unwritten()) return std::nullopt;
    }
    std::string file = path();
    std::lock_guard guard(m_mutex);
    // Checked again because another thread may have written everything while the lock was released
    // for path().
    if (!unwritten()) return std::nullopt;
    m_dirty = false;
    return Snapshot{ std::move(file), Value(m_values), ++m_snapshots };
}

bool UserDefaults::write(const Snapshot& snapshot) {
    std::lock_guard writing(m_writeMutex);
    {
        // A later snapshot written to the same file already holds everything this one does.
        std::lock_guard guard(m_mutex);
        // If 5 reaches the file before a queued 4, then 4 is dropped here and counts as written. A
        // different file is still written, whatever the number.
        if (snapshot.number <= m_written && snapshot.file == m_writtenFile) return true;
    }
    bool written = PropertyList::write(snapshot.values, snapshot.file);
    std::lock_guard guard(m_mutex);
    if (written) {
        m_written = snapshot.number;
        m_writtenFile = snapshot.file;
    } else {
        // Makes the next synchronize call try again, with the values current by then.
        m_dirty = true;
    }
    return written;
}

}  // namespace platform
