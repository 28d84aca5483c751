#include "platform/foundation/Configuration.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

namespace platform {
namespace {

// The file as last parsed; it is parsed again only when it is another file or its version changed, since
// callers ask on every page file path. Never destroyed: threads ask while the process exits.
Value currentConfiguration() {
    struct Parsed {
        std::mutex mutex;
        std::string path;
        std::optional<FileVersion> version;
        Value value;
    };
    static auto* parsed = new Parsed;
    std::string path = Sandbox::configurationPath();
    auto version = fileVersion(path);
    std::lock_guard guard(parsed->mutex);
    if (path != parsed->path || version != parsed->version || !version) {
        auto root = version ? PropertyList::read(path) : std::nullopt;
        parsed->value = root ? *root : Value();
        parsed->path = path;
        parsed->version = version;
    }
    return parsed->value;
}

}  // namespace

Value Configuration::value(const std::string& key) { return currentConfiguration()[key]; }

std::string Configuration::string(const std::string& key) {
    Value v = value(key);
    if (v.isInteger()) return std::to_string(v.integerValue());
    return v.string() ? *v.string() : std::string();
}

std::optional<double> Configuration::number(const std::string& key) {
    Value v = value(key);
    if (v.isInteger() || v.isReal()) return v.doubleValue();
    const std::string* text = v.string();
    if (!text) return std::nullopt;
    const char* start = text->c_str();
    char* end = nullptr;
    errno = 0;
    double parsed = std::strtod(start, &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    if (end == start || *end != '\0' || errno == ERANGE || !std::isfinite(parsed)) return std::nullopt;
    return parsed;
}

std::optional<std::int64_t> Configuration::integer(const std::string& key) {
    Value v = value(key);
    if (v.isInteger()) return v.integerValue();
    auto parsed = number(key);
    // Beyond 2^53 a double no longer holds every whole number; no setting needs one that large.
    if (!parsed || std::trunc(*parsed) != *parsed || std::fabs(*parsed) > 9007199254740992.0)
        return std::nullopt;
    return static_cast<std::int64_t>(*parsed);
}

std::string Configuration::address(const std::string& key, const std::string& fallback) {
    std::string value = string(key);
    while (!value.empty() && value.back() == '/') value.pop_back();
    return value.empty() ? fallback : value;
}

}  // namespace platform
