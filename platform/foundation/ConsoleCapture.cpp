/*
 * Collects console lines in memory once start() has run; before that, keep() drops them. One mutex
 * guards both the flag and the list. Capturing then stays on, and another start() only empties the
 * list.
 */
#include "platform/foundation/ConsoleCapture.h"

#include <mutex>

namespace platform {
namespace {

std::mutex captureMutex;
bool capturing = false;
// Never destroyed: worker threads may still write while the process exits.
std::vector<std::string>& captured() {
    static auto* lines = new std::vector<std::string>;
    return *lines;
}

}  // namespace

void ConsoleCapture::start() {
    std::lock_guard guard(captureMutex);
    capturing = true;
    captured().clear();
}

std::vector<std::string> ConsoleCapture::lines() {
    std::lock_guard guard(captureMutex);
    // Copied while the lock is held, so later lines do not change the caller's list.
    return captured();
}

bool ConsoleCapture::hasLineContaining(const std::string& text) {
    std::lock_guard guard(captureMutex);
    for (const auto& line : captured()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

void ConsoleCapture::keep(const std::string& line) {
    std::lock_guard guard(captureMutex);
    if (capturing) captured().push_back(line);
}

}  // namespace platform
