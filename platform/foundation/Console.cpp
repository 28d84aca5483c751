#include "platform/foundation/Console.h"

#include <unistd.h>

#include <mutex>

namespace platform {
namespace {

std::mutex consoleMutex;
bool capturing = false;
// Never destroyed: worker threads may still write while the process exits.
std::vector<std::string>& captured() {
    static auto* lines = new std::vector<std::string>;
    return *lines;
}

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
    if (capturing) captured().push_back(line);
}

void Console::startCapture() {
    std::lock_guard guard(consoleMutex);
    capturing = true;
    captured().clear();
}

std::vector<std::string> Console::capturedLines() {
    std::lock_guard guard(consoleMutex);
    return captured();
}

bool Console::hasCapturedLineContaining(const std::string& text) {
    std::lock_guard guard(consoleMutex);
    for (const auto& line : captured()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

}  // namespace platform
