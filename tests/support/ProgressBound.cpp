/*
 * Decides when a wait is lost from what a process does, not from the clock alone. The waiting
 * thread polls passed(), which looks at the process at intervals and stays true once it has been
 * true.
 */
#include "tests/support/ProgressBound.h"

#include <sys/syscall.h>

#include <chrono>

#include "platform/foundation/RunLoop.h"

namespace folivan::testing {
namespace {

constexpr double lookInterval = 0.05;
constexpr double workPerSecond = 3;

double boundSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ProgressBound::ProgressBound(pid_t process, double seconds)
    : m_progress(process), m_seconds(seconds), m_started(boundSeconds()) {}

ProgressBound::ProgressBound(double seconds)
    : m_progress(::getpid(), static_cast<pid_t>(::syscall(SYS_gettid))),
      m_seconds(seconds),
      m_started(boundSeconds()) {}

bool ProgressBound::passed() {
    if (m_passed) return true;
    const double now = boundSeconds();
    if (now < m_nextLook) return false;
    m_nextLook = now + lookInterval;
    const double standing = m_progress.standingFor();
    // The first look sets the baseline, so work done before the wait is not charged to it.
    // workSeconds() reports what standingFor() last saw, hence the order.
    if (m_workAtStart < 0) m_workAtStart = m_progress.workSeconds();
    // With 10 seconds, the wait ends after standing for more than 10, or after 10 have gone by and
    // over 30 processor seconds were used.
    m_passed = standing > m_seconds || (now - m_started > m_seconds &&
                                        m_progress.workSeconds() - m_workAtStart > workPerSecond * m_seconds);
    return m_passed;
}

bool runMainLoopWhileGettingOn(const std::function<bool()>& predicate, double seconds, double slice) {
    ProgressBound bound(seconds);
    while (!predicate()) {
        if (bound.passed()) return false;
        platform::RunLoop::main().runFor(slice, true);
    }
    return true;
}

}  // namespace folivan::testing
