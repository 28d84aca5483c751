#pragma once
// The order in which the desktop's file browser lists names: letters compared without regard to case and
// runs of digits compared by their numeric value ("notebook 9" before "Notebook 10"); names equal that way
// fall back to their bytes, so the order is total. Safe from any thread.

#include <string_view>

namespace platform {

// Answers -1, 0 or 1.
int localizedStandardCompare(std::string_view left, std::string_view right);

}  // namespace platform
