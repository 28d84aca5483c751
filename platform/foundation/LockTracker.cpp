/*
 * Keeps a list per thread of the tracked mutexes it holds, in locking order, and logs a line when
 * a main-queue hop is noted while that list is not empty. A mutex must be unlocked on the thread
 * that locked it, or its entry stays behind.
 */
#include "platform/foundation/LockTracker.h"

#include <algorithm>

#include "platform/foundation/ViolationLog.h"

namespace platform {
namespace {

thread_local std::vector<const LockTracker::Mutex*> held;

ViolationLog& log() {
    static auto* violations = new ViolationLog;
    return *violations;
}

}  // namespace

void LockTracker::Mutex::lock() {
    m_mutex.lock();
    // Listed only once the lock is taken, so a waiting thread does not count as a holder.
    held.push_back(this);
}

bool LockTracker::Mutex::try_lock() {
    if (!m_mutex.try_lock()) return false;
    held.push_back(this);
    return true;
}

void LockTracker::Mutex::unlock() {
    auto found = std::find(held.rbegin(), held.rend(), this);
    // The base of a reverse iterator lies one past its element, hence the step before erasing.
    if (found != held.rend()) held.erase(std::next(found).base());
    m_mutex.unlock();
}

int LockTracker::heldByCurrentThread() { return static_cast<int>(held.size()); }

void LockTracker::noteMainQueueSync() {
    if (held.empty()) return;
    std::string line = "sync main-queue hop under";
    for (const Mutex* mutex : held) line += " " + mutex->name();
    log().record(std::move(line));
}

std::vector<std::string> LockTracker::violations() { return log().lines(); }

void LockTracker::clearViolations() { log().clear(); }

}  // namespace platform
