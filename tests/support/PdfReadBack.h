#pragma once
// Reads our PDF files back with poppler's tools and qpdf, as outside readers see them: document
// information, the embedded images, a rendering, the words with their boxes and the text operators of a
// page. Each runs its tool as a child process; files it needs go into the given folder.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "tests/support/ChildProcess.h"

namespace folivan::testing {

// pdfinfo's "Key: value" lines; empty when it fails. extra goes before the file (-upw pw, -f 1 ...).
std::map<std::string, std::string> pdfInfo(const std::string& pdf,
                                           const std::vector<std::string>& extra = {});

// pdfimages -j: every image in page order as written out (JPEGs as their stored bytes).
std::vector<platform::Data> extractedImages(const std::string& pdf, const std::string& folder,
                                            const std::string& password = "");

struct Raster {
    int width{ 0 };
    int height{ 0 };
    std::vector<std::uint8_t> rgb;
    // The colour at (x, y), top-left origin: { r, g, b }.
    std::vector<int> at(int x, int y) const;
};
// pdftoppm of the first page at the resolution; an empty raster when it fails.
Raster renderedPage(const std::string& pdf, const std::string& folder, int dpi,
                    const std::string& password = "");

struct BoxedWord {
    std::string text;
    double xMin{ 0 }, yMin{ 0 }, xMax{ 0 }, yMax{ 0 };
};
// pdftotext -bbox: the words of the document with their boxes (top-left origin, points).
std::vector<BoxedWord> boxedWords(const std::string& pdf);

// pdffonts: each font's line as its words (name, type, encoding, emb sub uni, object); none when it fails.
std::vector<std::vector<std::string>> fontLines(const std::string& pdf);
// Whether one of the font lines holds these words one after the other ("CID", "TrueType", "Identity-H").
bool holdsWords(const std::vector<std::vector<std::string>>& lines, const std::vector<std::string>& words);

// One "BT ... Tj ET" of a page's content stream as we write them.
struct TextRun {
    double size{ 0 };
    double scale{ 0 };
    double x{ 0 };
    double y{ 0 };
    std::u16string text;
};
// The text runs of every page in order, read from qpdf's uncompressed form of the file.
std::vector<TextRun> textRuns(const std::string& pdf, const std::string& folder);

}  // namespace folivan::testing
