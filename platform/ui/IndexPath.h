#pragma once
// The place of a row in a table: its section and its row within that section. A plain value.

#include <compare>
#include <string>

namespace platform {

struct IndexPath {
    int section{ 0 };
    int row{ 0 };

    static IndexPath forRow(int row, int section) { return { section, row }; }
    std::string description() const;
    auto operator<=>(const IndexPath&) const = default;
};

}  // namespace platform
