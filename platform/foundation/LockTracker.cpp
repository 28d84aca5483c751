#include "platform/foundation/LockTracker.h"

#include <algorithm>

namespace platform {
namespace {

thread_local std::vector<const LockTracker::Mutex*> held;

std::mutex& violationsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& recorded() {
    static std::vector<std::string> lines;
    return lines;
}

}  // namespace

void LockTracker::Mutex::lock() {
    m_mutex.lock();
    held.push_back(this);
}

bool LockTracker::Mutex::try_lock() {
    if (!m_mutex.try_lock()) return false;
    held.push_back(this);
    return true;
}

void LockTracker::Mutex::unlock() {
    auto found = std::find(held.rbegin(), held.rend(), this);
    if (found != held.rend()) held.erase(std::next(found).base());
    m_mutex.unlock();
}

int LockTracker::heldByCurrentThread() { return static_cast<int>(held.size()); }

void LockTracker::noteMainQueueSync() {
    if (held.empty()) return;
    std::string line = "sync main-queue hop under";
    for (const Mutex* mutex : held) line += " " + mutex->name();
    std::lock_guard guard(violationsMutex());
    recorded().push_back(line);
}

std::vector<std::string> LockTracker::violations() {
    std::lock_guard guard(violationsMutex());
    return recorded();
}

void LockTracker::clearViolations() {
    std::lock_guard guard(violationsMutex());
    recorded().clear();
}

}  // namespace platform
