#pragma once
// The installation's configuration from Sandbox::configurationPath(), looked at on each call (parsed again
// only when the file changed), so an edited file is noticed without a restart. Missing or unreadable files
// read as empty. Safe from any thread.

#include <string>

#include "platform/foundation/Value.h"

namespace platform {

class Configuration {
public:
    static Value value(const std::string& key);
    static std::string string(const std::string& key);
    // The key's address without trailing slashes, or the fallback when it is not set.
    static std::string address(const std::string& key, const std::string& fallback);
};

}  // namespace platform
