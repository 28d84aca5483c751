// An export's file takes any title as its name: the name it gets holds no control character or line
// break, fits one folder entry (255 bytes) with its extension, is cut only between UTF-8 characters, and
// the file can be made under it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "export/ExportFolder.h"
#include "platform/foundation/Strings.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {
namespace {

std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

class ExportFolderTest : public TestSandbox {};

TEST_F(ExportFolderTest, NamesLoseControlCharactersAndFitAFolderEntry) {
    const std::string cjk = "\u5831";  // 3 bytes
    struct Case {
        const char* what;
        std::string name, expected;
    };
    const Case cases[] = {
        { "plain", "Invoice March.pdf", "Invoice March.pdf" },
        { "CR LF", "Invoice\r\nMarch.pdf", "InvoiceMarch.pdf" },
        { "tab, NUL, DEL, C1 and the line separator",
          std::string("a\tb") + '\0' + "c\x7f" + "d\u0085e\u2028f.txt", "abcdef.txt" },
        { "slash", "2026/03 receipts.pdf", "2026_03 receipts.pdf" },
        { "only line breaks", "\r\n", "_" },
        { "parent folder", "..", "_.." },
        // 255 bytes with the extension: 251 of the name and ".pdf".
        { "10 kB", repeated("x", 10240) + ".pdf", repeated("x", 251) + ".pdf" },
        { "10 kB of lines", repeated("line\r\n", 1700) + ".pdf", repeated("line", 62) + "lin.pdf" },
        // 83 characters of three bytes are 249 bytes; the 84th would end past 251.
        { "10 kB of three-byte characters", repeated(cjk, 3400) + ".jpg", repeated(cjk, 83) + ".jpg" },
        { "10 kB without an extension", repeated("y", 10240), repeated("y", 255) },
        // What follows the last dot is too long for an extension: the name is cut as one.
        { "a dot early on", "report." + repeated("z", 300), "report." + repeated("z", 248) },
    };
    auto folder = ExportFolder::make();
    ASSERT_TRUE(folder);
    for (const auto& c : cases) {
        const std::string path = folder->fileNamed(c.name);
        ASSERT_EQ(path.rfind(folder->path() + "/", 0), 0u) << c.what;
        const std::string name = path.substr(folder->path().size() + 1);
        EXPECT_EQ(name, c.expected) << c.what;
        EXPECT_LE(name.size(), 255u) << c.what;
        EXPECT_EQ(platform::utf8FromUtf16(platform::utf16FromUtf8(name)), name)
            << c.what << ": cut in a character";
        std::ofstream(path) << "pdf";
        EXPECT_TRUE(std::filesystem::is_regular_file(path)) << c.what << ": no file could be made";
        std::filesystem::remove(path);
    }
}

}  // namespace
}  // namespace folivan::testing
