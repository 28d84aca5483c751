/*
 * Forks a child that limits itself, runs the work between two getrusage readings and writes a
 * ChildCost into a pipe. The parent takes that record only if it arrived whole and the child
 * exited with 0; otherwise the caller gets the defaults, with finished false.
 */
#include "tests/support/MeasuredChild.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace folivan::testing {
namespace {

double cpuSeconds(const rusage& usage) {
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool limitAddressSpace = false;  // the sanitizer reserves terabytes of shadow
#else
constexpr bool limitAddressSpace = true;
#endif

}  // namespace

ChildCost runInChild(const std::function<int()>& work, int cpuLimitSeconds, long memoryLimitMB) {
    ChildCost cost;
    int channel[2];
    if (::pipe(channel) != 0) return cost;
    pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return cost;
    }
    if (child == 0) {
        ::close(channel[0]);
        rlimit cpu{ rlim_t(cpuLimitSeconds), rlim_t(cpuLimitSeconds) };
        ::setrlimit(RLIMIT_CPU, &cpu);
        // A lock some other thread of the parent held at the fork would otherwise wait for ever.
        ::alarm(static_cast<unsigned>(cpuLimitSeconds) * 3);
        if (limitAddressSpace) {
            rlimit memory{ rlim_t(memoryLimitMB) << 20, rlim_t(memoryLimitMB) << 20 };
            ::setrlimit(RLIMIT_AS, &memory);
        }
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        ChildCost measured;
        measured.result = work();
        ::getrusage(RUSAGE_SELF, &after);
        measured.finished = true;
        measured.cpuSeconds = cpuSeconds(after) - cpuSeconds(before);
        // Linux gives ru_maxrss in kilobytes. Work that stays below the peak already reached
        // before it reports 0.
        measured.peakGrowthMB = (after.ru_maxrss - before.ru_maxrss) / 1024.0;
        // The raw bytes can cross the pipe because the struct holds plain values and both ends run
        // the same program. Leaving by _exit skips the exit handlers and stream buffers inherited
        // from the parent.
        ssize_t written = ::write(channel[1], &measured, sizeof measured);
        ::_exit(written == sizeof measured ? 0 : 1);
    }
    ::close(channel[1]);
    // With the parent's write end closed, a child that dies before writing gives end of file here
    // instead of an endless wait.
    ChildCost reported;
    ssize_t got = 0;
    while ((got = ::read(channel[0], &reported, sizeof reported)) < 0 && errno == EINTR) {
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (got == sizeof reported && WIFEXITED(status) && WEXITSTATUS(status) == 0) cost = reported;
    return cost;
}

}  // namespace folivan::testing
