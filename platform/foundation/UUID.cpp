/*
 * Identifiers are made from two random 64-bit words written out as hexadecimal, and checked by
 * shape alone: the check accepts lower case and any version digit.
 */
#include "platform/foundation/UUID.h"

#include <cctype>
#include <cstdint>
#include <random>

namespace platform {

std::string makeUUIDString() {
    // One generator per thread, so no lock is needed.
    thread_local std::mt19937_64 generator { std::random_device {}() };
    std::uint64_t high = generator(), low = generator();
    high = (high & ~0xF000ull) | 0x4000ull;                              // version 4
    // The top two bits become 10, so the fourth group starts with 8, 9, A or B.
    low = (low & ~(0xC000ull << 48)) | (0x8000ull << 48);               // RFC 4122 variant
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 32; ++i) {
        // Counts digits, not characters, hence 12 here where the check below has 13.
        if (i == 8 || i == 12 || i == 16 || i == 20) text += '-';
        std::uint64_t word = i < 16 ? high : low;
        int shift = 60 - 4 * (i % 16);
        text += digits[(word >> shift) & 0xF];
    }
    return text;
}

bool isUUIDString(std::string_view text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

}  // namespace platform
