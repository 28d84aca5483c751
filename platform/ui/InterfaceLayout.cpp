/*
 * Keeps a process-wide table of layout factories by name and runs one on request, with a single
 * mutex guarding each access to the table.
 */
#include "platform/ui/InterfaceLayout.h"

#include <map>
#include <mutex>

namespace platform {
namespace {

// A function-local static is built at first use, so registering works even during static
// initialisation.
std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, InterfaceLayout::Factory>& registry() {
    static std::map<std::string, InterfaceLayout::Factory> factories;
    return factories;
}

}  // namespace

void InterfaceLayout::registerLayout(const std::string& name, Factory factory) {
    std::lock_guard guard(registryMutex());
    // Registering a name again replaces its factory.
    registry()[name] = std::move(factory);
}

bool InterfaceLayout::hasLayout(const std::string& name) {
    std::lock_guard guard(registryMutex());
    return registry().count(name) > 0;
}

std::vector<std::shared_ptr<View>> InterfaceLayout::load(const std::string& name, const std::any& owner) {
    Factory factory;
    {
        std::lock_guard guard(registryMutex());
        auto found = registry().find(name);
        if (found == registry().end()) return {};
        // The factory is copied and called after unlocking, since it may load or register another
        // layout and the mutex is not recursive.
        factory = found->second;
    }
    return factory(owner);
}

}  // namespace platform
