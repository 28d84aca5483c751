#pragma once
// Turns every announced commit (and every import of iCloud changes) into one "ThreadDatabaseChange"
// notice, posted on the main thread 0.4 s after the request reached it. Requests are neither merged nor
// cancelled: n commits give n notices. One shared instance; postDBChange may be called from any thread.

namespace folivan {

inline constexpr const char* ThreadDatabaseChangeNotification = "ThreadDatabaseChange";

class MOCDelay {
public:
    static MOCDelay& instance();

    // Schedules one notice.
    static void postDBChange();
    // Posts the notice now, with no object and no user information. REQUIRES: the main thread.
    void doPostDBChange();

private:
    MOCDelay() = default;
};

}  // namespace folivan
