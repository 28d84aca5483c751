#pragma once
// The system console: whole lines to standard error. Tests read a copy through ConsoleCapture.
// Safe from any thread; lines from different threads never interleave.

#include <string>

namespace platform {

class Console {
public:
    static void write(const std::string& line);
};

}  // namespace platform
