#pragma once
// Tells a process that is getting on from one that stands: whether it or a process it started has a thread
// running, waiting for a processor or waiting for the disk at two looks in a row, or has used more than a
// trickle of processor time since it last moved (two clock ticks and a hundredth of that time: a timer's
// work now and then). A start-up wait bounded by how long a program stands, rather than by the wall clock,
// lets a loaded machine slow a test down without failing it, and still ends the wait on a program that
// will never get there. One thread.
//
// A test may look at its own process too, leaving out the thread that looks: that thread's polling is no
// work of the code under test.

#include <sys/types.h>

namespace folivan::testing {

class ProcessProgress {
public:
    // Leaves out the thread leftOut of the process, when given: its time and its state.
    explicit ProcessProgress(pid_t process, pid_t leftOut = 0) : m_process(process), m_leftOut(leftOut) {}

    // Seconds since the process and its children were last seen moving; 0 at the first look.
    double standingFor();

    // Processor seconds the process and its children had used at the last look, the left-out thread's
    // apart.
    double workSeconds() const;

private:
    pid_t m_process;
    pid_t m_leftOut;
    long long m_ticks{ -1 };
    long long m_seenTicks{ 0 };
    bool m_wasBusy{ false };
    double m_lastMoved{ 0 };
};

}  // namespace folivan::testing
