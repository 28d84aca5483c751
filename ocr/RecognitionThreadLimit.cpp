#include "ocr/RecognitionThreadLimit.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>

namespace folivan {

void limitRecognitionThreads(char** argv) {
    const char* limit = std::getenv("OMP_THREAD_LIMIT");
    if ((limit && *limit) || !argv || !argv[0]) return;
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    // The running program's own file, whatever the directory or PATH it was started from, under its own
    // name: the process is named after the file it starts, and "/proc/self/exe" would show as "exe".
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) {
        path[length] = 0;
        ::execv(path, argv);
    }
    // The file is gone or renamed since the start; the kernel still has it.
    ::execv("/proc/self/exe", argv);
}

}  // namespace folivan
