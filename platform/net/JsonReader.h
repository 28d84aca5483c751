#pragma once
// Reads JSON text with nlohmann-json into platform Values: objects become dictionaries, arrays arrays,
// whole numbers that fit integers, other numbers reals. The nesting depth is checked as the text is read,
// so an over-deep reply is refused before any tree of it exists. Stateless; safe from any thread.

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {

class JsonReader {
public:
    // The value, or nothing with the reason in error for text that is not JSON or nests deeper than
    // maxDepth arrays and objects.
    static std::optional<Value> read(const Data& text, int maxDepth, std::string* error = nullptr);
};

}  // namespace platform
