#pragma once
// UTF-8 / UTF-16 conversion for the places that count characters in UTF-16 units.
// Invalid input bytes become U+FFFD; safe from any thread.

#include <string>
#include <string_view>

namespace platform {

std::u16string utf16FromUtf8(std::string_view text);
std::string utf8FromUtf16(std::u16string_view text);

}  // namespace platform
