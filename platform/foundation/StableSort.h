#pragma once
// A stable sort for lists that mostly come in order: records read in key order are often already in the
// order asked for, or in exactly the reverse of it (the newest first, of records made oldest first). Such a
// list costs one pass, where a merge sort of thousands costs many.

#include <algorithm>

namespace platform {

// Sorts [first, last) stably by before (a strict weak order).
template <class Iterator, class Before>
void stableSort(Iterator first, Iterator last, Before before) {
    if (std::is_sorted(first, last, before)) return;
    // Every neighbour strictly before the one ahead of it: reversed, no two equal ones swap places.
    if (std::adjacent_find(first, last, [&](const auto& a, const auto& b) { return !before(b, a); }) ==
        last) {
        std::reverse(first, last);
        return;
    }
    std::stable_sort(first, last, before);
}

}  // namespace platform
