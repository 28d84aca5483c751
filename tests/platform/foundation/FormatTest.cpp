/*
 * Checks the printf-style formatter, which goes by the type of each argument as well as its
 * specifier, and the UUID and UTF-16 helpers.
 */
#include "platform/foundation/Format.h"

#include <gtest/gtest.h>

#include "platform/foundation/Strings.h"
#include "platform/foundation/UUID.h"

using platform::format;

namespace {

// Gives %@ an object to print through its description method.
struct Described {
    std::string description() const { return "<described>"; }
};

TEST(FormatTest, PrintfSpecifiersAndObjects) {
    EXPECT_EQ(format("%s [Line %d] x", "f", 12), "f [Line 12] x");
    // 1.23456 rounds to three decimals, 42 is padded on the left to five places and "ab" on the
    // right to four.
    EXPECT_EQ(format("%.3f|%5d|%-4s|%x|%%", 1.23456, 42, "ab", 255), "1.235|   42|ab  |ff|%");
    EXPECT_EQ(format("%@ and %@", std::string("text"), Described {}), "text and <described>");
    EXPECT_EQ(format("%@", std::shared_ptr<Described>()), "(null)");
    EXPECT_EQ(format("%ld %lu %lld %hd", 1L, 2UL, 3LL, short { 4 }), "1 2 3 4");
    EXPECT_EQ(format("%.1f x %.1f", 85.0f, 55.0f), "85.0 x 55.0");
    EXPECT_EQ(format("%@", platform::Value(platform::Dictionary { { "a", 1 } })), "{\n    a = 1;\n}");
}

TEST(FormatTest, MismatchedOrMissingArgumentsCannotMisreadMemory) {
    EXPECT_EQ(format("%d", "not a number"), "not a number");
    EXPECT_EQ(format("%s", 5), "5");
    // A specifier with no argument left prints nothing, so only the two spaces between the three
    // remain.
    EXPECT_EQ(format("%d %d %s"), "  ");
    // Outside text is an argument, never a format.
    EXPECT_EQ(format("%@", std::string("%s%n%d")), "%s%n%d");
    EXPECT_EQ(format("trailing %"), "trailing %");
}

TEST(FormatTest, UUIDsAreUpperCaseInTheirGroups) {
    std::string uuid = platform::makeUUIDString();
    EXPECT_TRUE(platform::isUUIDString(uuid));
    EXPECT_EQ(uuid.size(), 36u);
    // The cast matters because islower is undefined for negative char values.
    for (char c : uuid) EXPECT_FALSE(std::islower(static_cast<unsigned char>(c)));
    EXPECT_NE(uuid, platform::makeUUIDString());
    // The last group is one digit short here; the next string has the full length but an x where a
    // hyphen belongs.
    EXPECT_FALSE(platform::isUUIDString("1589DCC4-5567-4668-9385-CCBAE1548AB"));
    EXPECT_FALSE(platform::isUUIDString("1589DCC4x5567-4668-9385-CCBAE1548AB1"));
}

TEST(FormatTest, Utf16RoundTripsAndCountsUnits) {
    std::string text = "aé€😀";
    std::u16string units = platform::utf16FromUtf8(text);
    // The first three characters take one unit each and the emoji takes a surrogate pair, which
    // makes five.
    EXPECT_EQ(units.size(), 5u);
    EXPECT_EQ(platform::utf8FromUtf16(units), text);
    EXPECT_EQ(platform::utf16FromUtf8("\xff"), u"\xfffd");
}

}  // namespace
