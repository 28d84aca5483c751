#pragma once
// The time base of run loops, timers and delayed performs: real monotonic time by default, or a virtual
// time that tests advance by hand, so that half-second delays and animations need not be waited out.
// Safe from any thread.

namespace platform {

class Clock {
public:
    // Seconds on a monotonic scale (virtual seconds while virtual time is on).
    static double now();

    // Switches to virtual time, starting at the current real reading; the main run loop's waits then jump
    // straight to its next timer instead of sleeping.
    static void useVirtualTime();
    static void useRealTime();
    static bool isVirtual();

    // Real monotonic seconds, whatever the time base.
    static double realNow();

    // Moves virtual time forward and wakes every waiting run loop. REQUIRES: virtual time.
    static void advance(double seconds);
};

}  // namespace platform
