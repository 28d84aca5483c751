#pragma once
// The bound of a wait for the work of a process (with the processes it started): passed once that work
// has stood for the given seconds (see ProcessProgress), or once the seconds have passed and it has also
// used three processor seconds for each of them, more than the wait could need on any build. A loaded
// machine slows such a wait down without failing it, and a wait for something that will never come still
// ends. A test may bound a wait for its own process's other threads: the waiting thread's polling is then
// left out. The waiting thread only.

#include <unistd.h>

#include <functional>

#include "tests/support/ProcessProgress.h"

namespace folivan::testing {

class ProgressBound {
public:
    ProgressBound(pid_t process, double seconds);
    // For the test's own process, leaving out the calling thread.
    explicit ProgressBound(double seconds);

    // Whether the wait is lost; looks at the process at most every 50 ms.
    bool passed();

private:
    ProcessProgress m_progress;
    double m_seconds;
    double m_started;
    double m_workAtStart{ -1 };
    double m_nextLook{ 0 };
    bool m_passed{ false };
};

// Turns the main run loop, a slice of at most slice seconds at a time (less when it has run a block),
// until the predicate holds; false once the test's own ProgressBound of seconds is passed. The main
// thread.
bool runMainLoopWhileGettingOn(const std::function<bool()>& predicate, double seconds, double slice = 0.01);

}  // namespace folivan::testing
