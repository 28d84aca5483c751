#pragma once
// Records calls of view, layer and control mutators made off the main thread, so that tests of code that
// drives views from workers can prove every change went through a hop. Always on; recording a call costs
// a thread-id comparison. Safe from any thread.

#include <string>
#include <vector>

namespace platform {

class MainThreadChecker {
public:
    // Records operation when the caller is not the main thread.
    static void check(const char* operation);
    static std::vector<std::string> violations();
    static void clearViolations();
};

}  // namespace platform
