// Names in the file browser's order: case ignored, digit runs by value, a total order for equal names.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/StringCompare.h"

namespace platform {
namespace {

TEST(StringCompareTest, OrdersNamesAsTheFileBrowserDoes) {
    struct Case {
        const char* left;
        const char* right;
        int order;
    };
    // Digit runs equal in value settle nothing by themselves: 7 and 07 tie, so b against c decides
    // a7b and a07c, while a007 and a7 have nothing else to differ in and the zeros break the tie.
    // The last pair has 20 and 21 digits, more than a 64-bit integer holds.
    for (const Case& c :
         { Case{ "notebook 9", "Notebook 10", -1 }, Case{ "Notebook 10", "notebook 9", 1 },
           Case{ "a2", "a10", -1 }, Case{ "a007", "a7", -1 }, Case{ "a7b", "a07c", -1 },
           Case{ "Work", "work", -1 }, Case{ "work", "work", 0 }, Case{ "Inbox", "inbox 2", -1 },
           Case{ "\u00c9t\u00e9", "\u00e9t\u00e9 2", -1 }, Case{ "zebra", "\u00c9t\u00e9", -1 },
           Case{ "", "a", -1 }, Case{ "99999999999999999999", "100000000000000000000", -1 } }) {
        SCOPED_TRACE(std::string(c.left) + " | " + c.right);
        // Tested for equality, so the answer has to be exactly -1, 0 or 1, not merely of the right
        // sign.
        EXPECT_EQ(localizedStandardCompare(c.left, c.right), c.order);
    }
    // The byte 0xff never occurs in valid UTF-8, yet such a name still needs a fixed place.
    std::vector<std::string> names{ "Notebook 10", "archive", "notebook 9", "Archive 2", "\xff broken" };
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return localizedStandardCompare(a, b) < 0; });
    EXPECT_EQ(names, (std::vector<std::string>{ "archive", "Archive 2", "notebook 9", "Notebook 10",
                                                "\xff broken" }));
}

}  // namespace
}  // namespace platform
