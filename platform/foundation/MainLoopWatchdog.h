#pragma once
// Reports a main run loop that stopped turning: when FOLIVAN_WATCHDOG is set, a timer on the main loop
// beats every tenth of a second and a thread of its own watches the beat. After more than two seconds
// without one it says so on the console and has the main thread print its own stack to standard error
// (a signal handler, so the stack is the one that is stuck); when the loop turns again it says how long
// it stood. Costs nothing unless asked for.

namespace platform {

class MainLoopWatchdog {
public:
    // On the main thread, before the main loop runs; does nothing without FOLIVAN_WATCHDOG.
    static void startIfAsked();
    // Starts watching regardless of the environment, after seconds without a beat.
    static void start(double seconds);
};

}  // namespace platform
