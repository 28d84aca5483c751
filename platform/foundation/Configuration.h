#pragma once
// The installation's configuration from Sandbox::configurationPath(), looked at on each call (parsed again
// only when the file changed), so an edited file is noticed without a restart. Missing or unreadable files
// read as empty. Safe from any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {

class Configuration {
public:
    static Value value(const std::string& key);
    // The text, or an integer's decimal digits: a person may write an identifier as either.
    static std::string string(const std::string& key);
    // A number the person may have written as a number or as text ("8080", " 2.5 "); nothing when the
    // key is missing or holds something else.
    static std::optional<double> number(const std::string& key);
    // The same for a whole number: a real or text with no fraction counts.
    static std::optional<std::int64_t> integer(const std::string& key);
    // The key's address without trailing slashes, or the fallback when it is not set.
    static std::string address(const std::string& key, const std::string& fallback);
};

}  // namespace platform
