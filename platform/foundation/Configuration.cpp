#include "platform/foundation/Configuration.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

namespace platform {

Value Configuration::value(const std::string& key) {
    auto root = PropertyList::read(Sandbox::configurationPath());
    if (!root) return {};
    return (*root)[key];
}

std::string Configuration::string(const std::string& key) {
    Value v = value(key);
    return v.string() ? *v.string() : std::string();
}

}  // namespace platform
