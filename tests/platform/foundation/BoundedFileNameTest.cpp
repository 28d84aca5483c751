// File names made from titles fit one folder entry (255 bytes with their extension) and are cut only
// between UTF-8 characters.
#include <gtest/gtest.h>

#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Strings.h"

namespace platform {
namespace {

std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(BoundedFileNameTest, ALongBaseKeepsTheWholeCharactersThatFitBeforeItsSuffix) {
    const std::string cjk = "\u5831";        // 3 bytes
    const std::string accented = "\u00e9";   // 2 bytes
    const std::string emoji = "\U0001F600";  // 4 bytes
    struct Case {
        std::string base, suffix, expected;
    };
    const Case cases[] = {
        { "Quarterly Report", ".pdf", "Quarterly Report.pdf" },
        // 255 bytes in all: nothing to cut.
        { repeated("a", 251), ".pdf", repeated("a", 251) + ".pdf" },
        { repeated("a", 255), ".pdf", repeated("a", 251) + ".pdf" },
        { repeated("x", 10240), ".txt", repeated("x", 251) + ".txt" },
        // 251 bytes of room hold 83 characters of three bytes (249); the 84th would end at 252.
        { repeated(cjk, 90), ".pdf", repeated(cjk, 83) + ".pdf" },
        // Room 248 ("-12.jpg" is 7): exactly 124 two-byte characters.
        { repeated(accented, 200), "-12.jpg", repeated(accented, 124) + "-12.jpg" },
        // Room 251: 125 two-byte characters (250), the 126th would end at 252.
        { repeated(accented, 200), ".pdf", repeated(accented, 125) + ".pdf" },
        // Room 251: 62 four-byte characters (248).
        { repeated(emoji, 70), ".jpg", repeated(emoji, 62) + ".jpg" },
        // One byte of ASCII shifts the boundary: 1 + 83 * 3 = 250 fits, 253 does not.
        { "a" + repeated(cjk, 90), ".pdf", "a" + repeated(cjk, 83) + ".pdf" },
        { "", ".pdf", ".pdf" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.base.size()) + " bytes + " + c.suffix);
        const std::string name = boundedFileName(c.base, c.suffix);
        EXPECT_EQ(name, c.expected);
        EXPECT_LE(name.size(), maxFileNameBytes);
        // Valid UTF-8 reads back to itself; a cut character would come back as U+FFFD.
        EXPECT_EQ(utf8FromUtf16(utf16FromUtf8(name)), name);
    }
}

}  // namespace
}  // namespace platform
