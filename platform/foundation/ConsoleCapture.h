#pragma once
// A copy of the console's lines, for tests that check what a run wrote. Safe from any thread.

#include <string>
#include <vector>

namespace platform {

class ConsoleCapture {
public:
    // Starts keeping a copy of every line written from now on (and forgets earlier ones).
    static void start();
    static std::vector<std::string> lines();
    static bool hasLineContaining(const std::string& text);

private:
    friend class Console;
    static void keep(const std::string& line);
};

}  // namespace platform
