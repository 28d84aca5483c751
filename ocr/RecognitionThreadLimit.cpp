#include "ocr/RecognitionThreadLimit.h"

#include <unistd.h>

#include <cstdlib>

namespace folivan {

void limitRecognitionThreads(char** argv) {
    if (std::getenv("OMP_THREAD_LIMIT") || !argv || !argv[0]) return;
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    // The running program's own file, whatever the directory or PATH it was started from.
    ::execv("/proc/self/exe", argv);
}

}  // namespace folivan
