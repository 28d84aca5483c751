#pragma once
// The system console: whole lines to standard error. Tests can keep a copy of every line written.
// Safe from any thread; lines from different threads never interleave.

#include <string>
#include <vector>

namespace platform {

class Console {
public:
    static void write(const std::string& line);

    // Starts keeping a copy of every line written from now on (and forgets earlier ones).
    static void startCapture();
    static std::vector<std::string> capturedLines();
    static bool hasCapturedLineContaining(const std::string& text);
};

}  // namespace platform
