#pragma once
// Tells a process that is getting on from one that stands: whether it or a process it started has a thread
// running, waiting for a processor or waiting for the disk at two looks in a row, or has used more than a
// trickle of processor time since it last moved (two clock ticks and a hundredth of that time: a timer's
// work now and then). A start-up wait bounded by how long a program stands, rather than by the wall clock,
// lets a loaded machine slow a test down without failing it, and still ends the wait on a program that
// will never get there. One thread.

#include <sys/types.h>

namespace folivan::testing {

class ProcessProgress {
public:
    explicit ProcessProgress(pid_t process) : m_process(process) {}

    // Seconds since the process and its children were last seen moving; 0 at the first look.
    double standingFor();

private:
    pid_t m_process;
    long long m_ticks{ -1 };
    bool m_wasBusy{ false };
    double m_lastMoved{ 0 };
};

}  // namespace folivan::testing
