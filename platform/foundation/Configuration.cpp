#include "platform/foundation/Configuration.h"

#include <mutex>
#include <optional>

#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

namespace platform {
namespace {

// The file as last parsed; it is parsed again only when it is another file or its version changed, since
// callers ask on every page file path.
Value currentConfiguration() {
    static std::mutex mutex;
    static std::string parsedPath;
    static std::optional<FileVersion> parsedVersion;
    static Value parsed;
    std::string path = Sandbox::configurationPath();
    auto version = fileVersion(path);
    std::lock_guard guard(mutex);
    if (path != parsedPath || version != parsedVersion || !version) {
        auto root = version ? PropertyList::read(path) : std::nullopt;
        parsed = root ? *root : Value();
        parsedPath = path;
        parsedVersion = version;
    }
    return parsed;
}

}  // namespace

Value Configuration::value(const std::string& key) { return currentConfiguration()[key]; }

std::string Configuration::string(const std::string& key) {
    Value v = value(key);
    return v.string() ? *v.string() : std::string();
}

std::string Configuration::address(const std::string& key, const std::string& fallback) {
    std::string value = string(key);
    while (!value.empty() && value.back() == '/') value.pop_back();
    return value.empty() ? fallback : value;
}

}  // namespace platform
