#pragma once
// Animated changes of views. The changes take effect at once (what the views report is their final
// state, as a screen reads it); the completion runs on the main run loop when the duration has passed on
// the platform clock, so tests under virtual time see it without waiting. Main thread only.

#include <functional>

namespace platform {

class Animation {
public:
    enum Options : unsigned { None = 0, BeginFromCurrentState = 1, AllowUserInteraction = 2 };

    // Runs changes and, duration seconds later (on a later turn of the main loop even for 0), completion
    // with finished = true.
    static void animate(double duration, const std::function<void()>& changes,
                        std::function<void(bool finished)> completion = {}, unsigned options = None);

    // The platform's default duration, for animation blocks that set none.
    static constexpr double defaultDuration = 0.2;

    // Animations whose completion has not run yet.
    static int runningCount();
    // The duration of the animation most recently started.
    static double lastDuration();
};

}  // namespace platform
