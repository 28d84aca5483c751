// The stable sort of lists that mostly come in order gives what std::stable_sort gives, ties in the order
// they came, whichever way the list came.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/foundation/StableSort.h"

namespace platform {
namespace {

TEST(StableSortTest, OrdersAsAStableSortWhateverTheOrderItCameIn) {
    // Sorted by the first value, descending; the second tells equal ones apart.
    using Item = std::pair<int, int>;
    auto before = [](const Item& a, const Item& b) { return a.first > b.first; };
    struct Case {
        const char* name;
        std::vector<int> firsts;
    };
    for (const Case& c :
         { Case{ "in order", { 5, 4, 4, 2, 1 } }, Case{ "reversed", { 1, 2, 3, 4, 5 } },
           Case{ "reversed with ties", { 1, 2, 2, 3, 5 } }, Case{ "mixed", { 3, 1, 4, 1, 5, 9, 2, 6 } },
           Case{ "all equal", { 7, 7, 7 } }, Case{ "one", { 1 } }, Case{ "none", {} } }) {
        std::vector<Item> items;
        for (size_t i = 0; i < c.firsts.size(); ++i) items.emplace_back(c.firsts[i], static_cast<int>(i));
        auto expected = items;
        std::stable_sort(expected.begin(), expected.end(), before);
        stableSort(items.begin(), items.end(), before);
        EXPECT_EQ(items, expected) << c.name;
    }
}

}  // namespace
}  // namespace platform
