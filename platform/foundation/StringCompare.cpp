#include "platform/foundation/StringCompare.h"

#include <glib.h>

namespace platform {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The digit run starting at at, without its leading zeros; at moves past the run.
std::string_view digitRun(std::string_view text, size_t& at) {
    size_t start = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    size_t significant = start;
    while (significant + 1 < at && text[significant] == '0') ++significant;
    return text.substr(significant, at - significant);
}

// The lower-case code point at at (an invalid byte stands for itself); at moves past it.
gunichar foldedCharacter(std::string_view text, size_t& at) {
    gunichar c = g_utf8_get_char_validated(text.data() + at, static_cast<gssize>(text.size() - at));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
        return static_cast<unsigned char>(text[at++]);
    }
    at = static_cast<size_t>(g_utf8_next_char(text.data() + at) - text.data());
    return g_unichar_tolower(c);
}

}  // namespace

int localizedStandardCompare(std::string_view left, std::string_view right) {
    size_t l = 0, r = 0;
    while (l < left.size() && r < right.size()) {
        if (isDigit(left[l]) && isDigit(right[r])) {
            std::string_view a = digitRun(left, l), b = digitRun(right, r);
            if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
            if (int order = a.compare(b)) return order < 0 ? -1 : 1;
            continue;
        }
        gunichar a = foldedCharacter(left, l), b = foldedCharacter(right, r);
        if (a != b) return a < b ? -1 : 1;
    }
    if (l < left.size()) return 1;
    if (r < right.size()) return -1;
    int bytes = left.compare(right);
    return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
}

}  // namespace platform
