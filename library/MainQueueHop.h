#pragma once
// The two ways code off the main thread reaches views: a synchronous hop where the caller must wait for
// the change (runs inline on the main thread) and an asynchronous one elsewhere (runs at once on the
// main thread, queued from any other).

#include <functional>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Thread.h"

namespace folivan {

inline void hopSync(const std::function<void()>& block) { platform::DispatchQueue::main().sync(block); }

inline void hopAsync(std::function<void()> block) {
    if (platform::Thread::isMainThread()) {
        block();
        return;
    }
    platform::DispatchQueue::main().async(std::move(block));
}

}  // namespace folivan
