#pragma once
// A structural check of property-list bytes before libplist sees them. libplist expands shared references
// into copies, walks dictionaries with asserting calls and caps nothing, so a small hostile file can
// abort the process or take all memory; this check refuses such bytes in one bounded pass over the file.
// Stateless and safe from any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

class PropertyListCheck {
public:
    // Generous for any property list we write or read, far below what would hurt.
    static constexpr std::uint32_t maxObjects = 1'000'000;
    // The root is at depth 0.
    static constexpr int maxDepth = 256;

    // Why the bytes are refused, or nothing when libplist may read them. A binary list is refused for
    // a broken trailer, offset table or object, a reference out of range, a cycle, a dictionary key that
    // is not a string or holds U+0000, or more than maxObjects objects or maxDepth levels once shared
    // references are expanded; an XML list for the same counts of elements and levels or a U+0000.
    static std::optional<std::string> problem(const std::uint8_t* bytes, std::size_t size);
};

}  // namespace platform
