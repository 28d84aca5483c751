#pragma once
// Property lists on disk and in memory, through libplist (binary and XML forms), checked before libplist
// reads them.
// Stateless and safe from any thread. Nulls have no property-list form: null dictionary entries and
// array elements are left out when writing. Text is read as UTF-8 (another writer's stray Latin-1 bytes
// as their letters), so whatever reads also writes back.

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {

class PropertyList {
public:
    enum class Format { Binary, XML };

    // The value held by bytes in either form; nothing, with a console line naming the source, when they
    // are not a property list or one too broken or too big to read safely (see PropertyListCheck).
    static std::optional<Value> fromData(const Data& bytes, const std::string& source = {});
    // Nothing, quietly, when there is no such file.
    static std::optional<Value> read(const std::string& path);

    // Empty data, with a console line, when the value cannot be written or would not read back as it is
    // (a null root, text that is not UTF-8, a key holding U+0000); the XML form keeps dates to the second.
    static Data toData(const Value& value, Format format = Format::Binary);
    // Writes atomically: a temporary file in the same folder, then a rename. Answers false on failure.
    static bool write(const Value& value, const std::string& path, Format format = Format::Binary);
};

}  // namespace platform
