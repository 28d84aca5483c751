/*
 * Applies view changes on the spot and leaves the completion to the main run loop, keeping a
 * shared count of completions still pending and the last duration used.
 */
#include "platform/ui/Animation.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"

namespace platform {
namespace {

int running = 0;
double last = 0;

}  // namespace

void Animation::animate(double duration, const std::function<void()>& changes,
                        std::function<void(bool finished)> completion, unsigned) {
    duration = std::max(0.0, duration);
    last = duration;
    if (changes) changes();
    ++running;
    RunLoop::main().schedule(duration, false, [completion = std::move(completion)] {
        // Counted down before the completion runs, so a completion that asks runningCount no
        // longer finds its own animation in it.
        --running;
        if (completion) completion(true);
    });
}

int Animation::runningCount() { return running; }

double Animation::lastDuration() { return last; }

}  // namespace platform
