/*
 * Keeps one atomic flag per step, indexed by the step's enum value, so a test can switch a refusal
 * while other threads are asking.
 */
#include "platform/media/CaptureFaults.h"

#include <array>
#include <atomic>

namespace platform {

namespace {
std::array<std::atomic<bool>, static_cast<int>(CaptureFaults::Step::Count)> g_refused{};
}

void CaptureFaults::refuse(Step step, bool refused) { g_refused[static_cast<int>(step)] = refused; }

bool CaptureFaults::refuses(Step step) { return g_refused[static_cast<int>(step)]; }

void CaptureFaults::reset() {
    for (auto& refused : g_refused) refused = false;
}

}  // namespace platform
