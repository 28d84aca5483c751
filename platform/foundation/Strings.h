#pragma once
// UTF-8 / UTF-16 conversion for the places that count characters in UTF-16 units, and lower-casing
// for the places that compare text regardless of case.
// Invalid input bytes become U+FFFD (except where said); safe from any thread.

#include <string>
#include <string_view>

namespace platform {

std::u16string utf16FromUtf8(std::string_view text);
std::string utf8FromUtf16(std::u16string_view text);
// Valid UTF-8 as it is; otherwise each byte that starts no UTF-8 character is read as Latin-1, so text
// from a writer that used Latin-1 keeps its letters.
std::string utf8FromUnsureBytes(std::string text);
// Every character in its lower-case form (which may be longer in UTF-8); the text as it is when it is not
// valid UTF-8.
std::string lowerCased(const std::string& text);
// Whether the character is a control character (C0, DEL or C1) or a line or paragraph separator: nothing
// that belongs in a name shown to people or given to a file system.
bool isControlOrLineBreak(char32_t c);

}  // namespace platform
