/*
 * Keeps one entry per failing page under a single mutex: recordFailure creates and advances it,
 * mayQueue reads it, and only forget removes it.
 */
#include "imaging/PageRetrySchedule.h"

#include <cmath>

#include "platform/foundation/Clock.h"

namespace folivan {

bool PageRetrySchedule::mayQueue(const std::string& pageUUID) const {
    std::lock_guard guard(m_mutex);
    auto found = m_entries.find(pageUUID);
    if (found == m_entries.end()) return true;
    return found->second.failures < kMaxAttempts && platform::Clock::now() >= found->second.nextAttempt;
}

std::optional<double> PageRetrySchedule::recordFailure(const std::string& pageUUID) {
    std::lock_guard guard(m_mutex);
    Entry& entry = m_entries[pageUUID];
    ++entry.failures;
    // The old nextAttempt may stay: from here on mayQueue refuses by the count alone.
    if (entry.failures >= kMaxAttempts) return std::nullopt;
    // The count is already raised, so failures 1, 2 and 3 wait 2, 8 and 32 seconds.
    double delay = kFirstDelay * std::pow(kDelayGrowth, entry.failures - 1);
    entry.nextAttempt = platform::Clock::now() + delay;
    return delay;
}

bool PageRetrySchedule::hasFailed(const std::string& pageUUID) const {
    std::lock_guard guard(m_mutex);
    return m_entries.count(pageUUID) > 0;
}

void PageRetrySchedule::forget(const std::string& pageUUID) {
    std::lock_guard guard(m_mutex);
    m_entries.erase(pageUUID);
}

}  // namespace folivan
