/*
 * Reads either the steady clock or a counter moved by hand, chosen by one atomic flag. Each switch
 * or advance wakes the run loops, so they can look at the new time.
 */
#include "platform/foundation/Clock.h"

#include <atomic>
#include <chrono>

#include "platform/foundation/RunLoop.h"

namespace platform {
namespace {

std::atomic<bool> virtualTime { false };
std::atomic<double> virtualNow { 0 };

}  // namespace

double Clock::realNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double Clock::now() { return virtualTime ? virtualNow.load() : realNow(); }

void Clock::useVirtualTime() {
    // Stored before the flag, so a reader that sees virtual time on never gets the initial 0.
    virtualNow = realNow();
    virtualTime = true;
    RunLoop::wakeAll();
}

void Clock::useRealTime() {
    virtualTime = false;
    RunLoop::wakeAll();
}

bool Clock::isVirtual() { return virtualTime; }

void Clock::advance(double seconds) {
    double current = virtualNow.load();
    // A failed exchange reloads current, so concurrent advances add up: 1.5 and 2 move time by
    // 3.5.
    while (!virtualNow.compare_exchange_weak(current, current + seconds)) {
    }
    RunLoop::wakeAll();
}

}  // namespace platform
