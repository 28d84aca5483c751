#pragma once
// Runs a piece of work in a forked child process and reports what it cost there: CPU time and the growth
// of the peak resident set. A crash, an abort or a runaway allocation ends only the child. Call from the
// test's main thread while no other thread holds a lock the work needs.

#include <functional>

namespace folivan::testing {

struct ChildCost {
    bool finished{ false };  // the work returned (no crash, no limit hit)
    int result{ -1 };        // what it returned
    double cpuSeconds{ 0 };
    double peakGrowthMB{ 0 };  // peak resident set during the work, over the peak before it
};

// The child is stopped past cpuLimitSeconds of CPU time and, outside sanitizer builds, past
// memoryLimitMB of address space.
ChildCost runInChild(const std::function<int()>& work, int cpuLimitSeconds = 20, long memoryLimitMB = 1536);

}  // namespace folivan::testing
