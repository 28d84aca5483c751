#pragma once
// Which pages failed to process during this run and when each may be tried again. A failing page's own
// commit announces a database change, so without this it would be decoded and warped again every half
// second; instead the wait grows with every failure, and after kMaxAttempts failures the page waits for
// the next launch. Owned by the page processor; safe from any thread.

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace folivan {

class PageRetrySchedule {
public:
    static constexpr int kMaxAttempts = 4;
    // The wait after the first failure, in seconds; each further failure waits kDelayGrowth times longer.
    static constexpr double kFirstDelay = 2;
    static constexpr double kDelayGrowth = 4;

    // Whether the page may be queued now (platform clock).
    bool mayQueue(const std::string& pageUUID) const;
    // Counts a failed attempt. Answers the seconds until the page may be tried again, or nothing once it
    // has used up its attempts.
    std::optional<double> recordFailure(const std::string& pageUUID);
    // Whether the page's last attempt failed, whether or not it will be tried again.
    bool hasFailed(const std::string& pageUUID) const;
    // The page was processed (or settled otherwise): it starts afresh should it ever fail.
    void forget(const std::string& pageUUID);

private:
    struct Entry {
        int failures{ 0 };
        double nextAttempt{ 0 };
    };

    mutable std::mutex m_mutex;
    std::map<std::string, Entry> m_entries;
};

}  // namespace folivan
