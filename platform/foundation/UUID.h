#pragma once
// Identifiers in the platform's text form: 36 characters, upper-case hexadecimal digits in groups
// 8-4-4-4-12 joined by hyphens. Safe from any thread.

#include <string>
#include <string_view>

namespace platform {

// A new random (version 4) identifier.
std::string makeUUIDString();

bool isUUIDString(std::string_view text);

}  // namespace platform
