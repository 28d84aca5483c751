#include "platform/foundation/Console.h"

#include <unistd.h>

#include <mutex>

#include "platform/foundation/ConsoleCapture.h"

namespace platform {
namespace {

std::mutex consoleMutex;

}  // namespace

void Console::write(const std::string& line) {
    std::string whole = line;
    if (whole.empty() || whole.back() != '\n') whole += '\n';
    std::lock_guard guard(consoleMutex);
    // One write call per line, so even other writers of standard error cannot split it.
    size_t done = 0;
    while (done < whole.size()) {
        ssize_t n = ::write(STDERR_FILENO, whole.data() + done, whole.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // Under the console's lock, so the copy keeps the order the lines were written in.
    ConsoleCapture::keep(line);
}

}  // namespace platform
