// PDF files as outside readers see them: images kept byte for byte, invisible text extracted in any
// script from an embedded font with a Unicode map, passwords, and a file that appears whole or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/foundation/FileUtilities.h"
#include "platform/graphics/PdfContext.h"
#include "tests/platform/graphics/CompressedJpeg.h"
#include "tests/support/PdfReadBack.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {
namespace {

using platform::PdfContext;

// Gives each test its own temporary folder and removes it with everything in it, so whatever a
// test finds there was put there by that test.
class PdfContextTest : public ::testing::Test {
protected:
    void SetUp() override { m_folder = makeTemporaryFolder("folivan-pdf"); }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string path(const std::string& name) const { return m_folder + "/" + name; }
    // Names only, sorted because a directory iterator promises no order and the caller compares
    // the whole list.
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // One A4 page per JPEG, each filling its page.
    bool writeImages(const std::string& file, const std::vector<platform::Data>& jpegs,
                     const std::string& password = "") {
        // False means that the file could not be opened or could not be finished. A refused
        // picture fails the test through EXPECT_TRUE but lets the remaining pages be written.
        auto context = PdfContext::open(file, password, "Tester");
        if (!context) return false;
        for (const auto& jpeg : jpegs) {
            context->beginPage(595, 842);
            // A PDF image fills the unit square, so this matrix stretches it to 595 x 842 points,
            // the whole page, with its corner at the origin.
            EXPECT_TRUE(context->drawJpeg(jpeg, { 595, 0, 0, 842, 0, 0 }));
            context->endPage();
        }
        // The result of close() has to be passed on: the file takes its place only there, so that
        // is where a late failure shows.
        return context->close();
    }

    std::string m_folder;
};

// The values step by 7 and wrap at 256, which gives the file some texture, so it is not just one
// flat block repeated.
platform::Data greyJpeg() {
    std::vector<std::uint8_t> pixels(32 * 48);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 7);
    return compressed(pixels, 32, 48, TJPF_GRAY, TJSAMP_GRAY);
}

// CMYK takes four bytes a pixel and keeps full chroma; RGB takes three and is compressed with
// chroma halved both ways, as photos commonly are.
platform::Data colourJpeg(int format = TJPF_RGB) {
    const int channels = format == TJPF_CMYK ? 4 : 3;
    std::vector<std::uint8_t> pixels(size_t(40 * 24 * channels));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 13 + i / 40);
    return compressed(pixels, 40, 24, format, format == TJPF_CMYK ? TJSAMP_444 : TJSAMP_420);
}

// Equality of the extracted files with the originals rules out any decoding and recompression on
// the way into the PDF. The listing then shows that each file was declared with its own colour
// space, which the bytes alone would not tell.
TEST_F(PdfContextTest, JpegFilesAreEmbeddedByteForByte) {
    const std::vector<platform::Data> jpegs = { greyJpeg(), colourJpeg(), colourJpeg(TJPF_CMYK) };
    ASSERT_TRUE(writeImages(path("images.pdf"), jpegs));
    EXPECT_EQ(extractedImages(path("images.pdf"), m_folder), jpegs);
    auto listed = runProgram({ "pdfimages", "-list", path("images.pdf") });
    EXPECT_NE(listed.out.find("gray"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("rgb"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("cmyk"), std::string::npos) << listed.out;

    // Encryption changes the stored streams, so the pictures must come back identical once the
    // password has been applied.
    ASSERT_TRUE(writeImages(path("locked.pdf"), jpegs, "pw"));
    EXPECT_EQ(extractedImages(path("locked.pdf"), m_folder, "pw"), jpegs);
    EXPECT_TRUE(runProgram({ "qpdf", "--check", path("images.pdf") }).succeeded());
}

TEST_F(PdfContextTest, WhatIsNoJpegIsRefusedAndThePageStaysBlank) {
    const platform::Data jpeg = greyJpeg();
    // Nothing at all, a bare start marker, a JPEG cut off before its size is known, and the start
    // of a GIF.
    const std::vector<platform::Data> refused = {
        {},
        { 0xFF, 0xD8 },
        platform::Data(jpeg.begin(), jpeg.begin() + 20),  // cut before its frame
        { 'G', 'I', 'F', '8', '9', 'a', 0, 0 },
    };
    auto context = PdfContext::open(path("blank.pdf"), "", "Tester");
    ASSERT_TRUE(context);
    context->beginPage(100, 100);
    for (const auto& bytes : refused) EXPECT_FALSE(context->drawJpeg(bytes, { 100, 0, 0, 100, 0, 0 }));
    // The JPEG is good here and the matrix is not: NaN cannot be written as a PDF number, so the
    // drawing has to be refused.
    EXPECT_FALSE(context->drawJpeg(jpeg, { std::nan(""), 0, 0, 100, 0, 0 }));
    context->endPage();
    // A refusal leaves the context usable: the page can still be ended and the file closed, with
    // one page and no picture in it.
    ASSERT_TRUE(context->close());
    EXPECT_TRUE(extractedImages(path("blank.pdf"), m_folder).empty());
    EXPECT_EQ(pdfInfo(path("blank.pdf"))["Pages"], "1");
}

TEST_F(PdfContextTest, InvisibleTextExtractsInEveryScript) {
    const std::u16string words[] = { u"Straße ", u"Привет ", u"Καλημέρα ", u"文字認識 " };
    auto context = PdfContext::open(path("text.pdf"), "", "Tester");
    ASSERT_TRUE(context);
    context->beginPage(595, 842);
    // The baselines are 100 points apart, at 700, 600, 500 and 400, with the surrogate line at
    // 100, so each word stays on a line of its own for the extraction.
    double y = 700;
    for (const auto& word : words) {
        context->drawInvisibleText(word, 50, y, 20, 100);
        y -= 100;
    }
    // A lone surrogate cannot be shown; it stands as the replacement character.
    context->drawInvisibleText(u"A\xD800 ", 50, 100, 20, 100);
    context->endPage();
    ASSERT_TRUE(context->close());

    auto text = runProgram({ "pdftotext", "-layout", path("text.pdf"), "-" });
    ASSERT_TRUE(text.succeeded()) << text.err;
    // The last entry is A followed by U+FFFD in UTF-8, which is what the lone surrogate turns
    // into.
    for (const char* word : { "Straße", "Привет", "Καλημέρα", "文字認識", "A\xEF\xBF\xBD" }) {
        EXPECT_NE(text.out.find(word), std::string::npos) << word << " in " << text.out;
    }
    // Drawn in text mode 3, nothing shows.
    auto rendering = runProgram({ "pdftoppm", "-r", "20", path("text.pdf"), path("page") });
    // The renderer reports font and syntax problems on its error output while still drawing a
    // page, so silence is part of the check.
    EXPECT_EQ(rendering.err, "");
    Raster raster = renderedPage(path("text.pdf"), m_folder, 20);
    // Needed before the next check, because all_of is true for an empty raster.
    ASSERT_GT(raster.width, 0);
    EXPECT_TRUE(std::all_of(raster.rgb.begin(), raster.rgb.end(), [](std::uint8_t v) { return v == 255; }));

    auto fonts = runProgram({ "pdffonts", path("text.pdf") });
    ASSERT_TRUE(fonts.succeeded());
    // name, type "CID TrueType", encoding "Identity-H", then emb sub uni: yes no yes.
    EXPECT_TRUE(
        holdsWords(fontLines(path("text.pdf")), { "CID", "TrueType", "Identity-H", "yes", "no", "yes" }))
        << fonts.out;
    // The readers above repair or overlook some damage, so the file structure is checked on its
    // own.
    auto check = runProgram({ "qpdf", "--check", path("text.pdf") });
    EXPECT_TRUE(check.succeeded()) << check.out << check.err;
}

// The password serves both as user and as owner password: the file does not open without it or
// with a wrong one, and opens through either option. An empty password means no encryption.
TEST_F(PdfContextTest, PasswordProtectsWithAes256) {
    ASSERT_TRUE(writeImages(path("open.pdf"), { greyJpeg() }, ""));
    EXPECT_EQ(pdfInfo(path("open.pdf"))["Encrypted"], "no");

    ASSERT_TRUE(writeImages(path("locked.pdf"), { greyJpeg() }, "pw"));
    EXPECT_FALSE(runProgram({ "pdfinfo", path("locked.pdf") }).succeeded());
    EXPECT_FALSE(runProgram({ "pdfinfo", "-upw", "wrong", path("locked.pdf") }).succeeded());
    for (const char* option : { "-upw", "-opw" }) {
        auto info = pdfInfo(path("locked.pdf"), { option, "pw" });
        EXPECT_EQ(info["Pages"], "1") << option;
        EXPECT_EQ(info["Creator"], "Tester") << option;
        // Tests for a prefix, because pdfinfo puts the permissions and the algorithm behind the
        // word "yes".
        EXPECT_EQ(info["Encrypted"].rfind("yes", 0), 0u) << option;
    }
    auto shown = runProgram({ "qpdf", "--show-encryption", "--password=pw", path("locked.pdf") });
    ASSERT_TRUE(shown.succeeded()) << shown.err;
    // Revision 6 together with AESv3 is the AES-256 scheme of PDF 2.0; older revisions use shorter
    // keys or a weaker derivation from the password.
    EXPECT_NE(shown.out.find("R = 6"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("AESv3"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("extract for any purpose: allowed"), std::string::npos) << shown.out;
}

TEST_F(PdfContextTest, FileAppearsWholeOrNotAtAll) {
    // An existing file is replaced.
    ASSERT_TRUE(platform::writeFileAtomically(path("out.pdf"), platform::Data{ 'o', 'l', 'd' }));
    ASSERT_TRUE(writeImages(path("out.pdf"), { greyJpeg(), greyJpeg() }));
    EXPECT_EQ(pdfInfo(path("out.pdf"))["Pages"], "2");

    // No pages is a document without pages.
    ASSERT_TRUE(writeImages(path("empty.pdf"), {}));
    EXPECT_TRUE(runProgram({ "qpdf", "--check", path("empty.pdf") }).succeeded());
    EXPECT_EQ(runProgram({ "qpdf", "--show-npages", path("empty.pdf") }).out, "0\n");

    // Nowhere to write: no context at all.
    EXPECT_FALSE(PdfContext::open(path("missing/out.pdf"), "", "Tester"));
    // The parent here is out.pdf, a regular file, so no temporary file can be made beside the
    // target.
    EXPECT_FALSE(PdfContext::open(path("out.pdf/inside.pdf"), "", "Tester"));
    EXPECT_FALSE(PdfContext::open("", "", "Tester"));

    // The move fails at the end (a folder stands at the path): false, and no temporary stays.
    std::filesystem::create_directory(path("taken.pdf"));
    // The inner folder keeps taken.pdf from being empty, so it could not be replaced even by code
    // that removes an empty folder first.
    std::filesystem::create_directory(path("taken.pdf/x"));
    EXPECT_FALSE(writeImages(path("taken.pdf"), { greyJpeg() }));
    // A context given up before closing leaves nothing either.
    PdfContext::open(path("abandoned.pdf"), "", "Tester")->beginPage(10, 10);
    // Comparing the complete listing catches leftovers under any name, from the failed move as
    // well as from the abandoned context.
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{ "empty.pdf", "out.pdf", "taken.pdf" }));
}

}  // namespace
}  // namespace folivan::testing
