// A program built with AddressSanitizer for the test of the sanitizer run's judgement. "clean" ends with
// nothing lost, "leak" loses a block, and "denied" loses one but first forbids itself ptrace, so that
// LeakSanitizer's check at exit cannot stop the threads and ends in the sanitizer's own fatal error, as
// when its tracer crashes.
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static bool forbidPtrace() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ptrace, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{ sizeof filter / sizeof filter[0], filter };
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A block whose last pointer goes with the frame.
__attribute__((noinline)) static void loseABlock() {
    void* volatile block = std::malloc(64);
    static_cast<void>(block);
}

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "clean";
    if (std::strcmp(mode, "denied") == 0 && !forbidPtrace()) {
        std::perror("seccomp");
        return 2;
    }
    if (std::strcmp(mode, "clean") != 0) loseABlock();
    return 0;
}
