/*
 * Supplies the version string, resource paths and translated texts. The version starts from a
 * build macro and can be replaced under a mutex. The string table is read once, at the first
 * lookup, so a later change of language variables has no effect.
 */
#include "platform/foundation/Bundle.h"

#include <cstdlib>
#include <mutex>

#include "platform/foundation/PropertyList.h"

namespace platform {
namespace {

std::mutex versionMutex;
// Never destroyed, so threads still running during exit can read it. Callers hold versionMutex
// while they use the reference.
std::string& versionStorage() {
    static auto* version = new std::string(FOLIVAN_VERSION);
    return *version;
}

std::string userLanguage() {
    // The first variable that is set and not empty wins: "de_DE.UTF-8" gives "de".
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(name);
        if (value && *value) return std::string(value).substr(0, 2);
    }
    return "en";
}

}  // namespace

std::string Bundle::shortVersionString() {
    std::lock_guard guard(versionMutex);
    return versionStorage();
}

void Bundle::setShortVersionString(const std::string& version) {
    std::lock_guard guard(versionMutex);
    versionStorage() = version;
}

std::string Bundle::resourcePath() { return FOLIVAN_RESOURCE_DIR; }

std::string Bundle::pathForResource(const std::string& name, const std::string& type) {
    // Appended in place: GCC 12 takes the chain of + on the folder's literal for a copy past its end.
    std::string path = resourcePath();
    path.append("/").append(name);
    if (!type.empty()) path.append(".").append(type);
    return path;
}

std::string localized(const std::string& key) {
    static const Value table = [] {
        auto read = PropertyList::read(Bundle::pathForResource("strings/" + userLanguage(), "plist"));
        // An unreadable table becomes an empty Value, and lookups then fall back to the key.
        return read ? *read : Value();
    }();
    const Value& entry = table[key];
    return entry.string() ? *entry.string() : key;
}

}  // namespace platform
