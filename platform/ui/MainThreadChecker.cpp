#include "platform/ui/MainThreadChecker.h"

#include <mutex>

#include "platform/foundation/Thread.h"

namespace platform {
namespace {

std::mutex& violationsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& recorded() {
    static std::vector<std::string> lines;
    return lines;
}

}  // namespace

void MainThreadChecker::check(const char* operation) {
    if (Thread::isMainThread()) return;
    std::lock_guard guard(violationsMutex());
    recorded().emplace_back(operation);
}

std::vector<std::string> MainThreadChecker::violations() {
    std::lock_guard guard(violationsMutex());
    return recorded();
}

void MainThreadChecker::clearViolations() {
    std::lock_guard guard(violationsMutex());
    recorded().clear();
}

}  // namespace platform
