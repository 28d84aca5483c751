#include "platform/foundation/UserDefaults.h"

#include <cstdlib>

#include "platform/foundation/Console.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

namespace platform {

UserDefaults& UserDefaults::standard() {
    static UserDefaults* defaults = [] {
        auto* d = new UserDefaults;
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
    {
        // Finding the file costs file-system calls; most calls have nothing to write.
        std::lock_guard guard(m_mutex);
        if (!m_dirty) return true;
    }
    std::string file = path();
    std::lock_guard guard(m_mutex);
    if (!m_dirty) return true;
    if (!PropertyList::write(Value(m_values), file)) return false;
    m_dirty = false;
    return true;
}

}  // namespace platform
