#pragma once
// Writes a PDF file page by page through qpdf: JPEG files placed as they are (never decoded or
// re-encoded) and invisible text that readers select, search and extract in any script, optionally
// protected by a password (AES-256). The file appears at its path only when closing succeeds, whole,
// replacing what was there; a failure leaves no file and no temporary behind. One thread at a time; the
// caller owns it.

#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"

class QPDF;

namespace platform {

class PdfContext {
public:
    // Nothing, with the reason in error, when no file can be made beside path. An empty password writes
    // an unprotected file; any other is both the user and the owner password, with every use allowed.
    static std::unique_ptr<PdfContext> open(const std::string& path, const std::string& password,
                                            const std::string& creator, std::string* error = nullptr);
    ~PdfContext();
    PdfContext(const PdfContext&) = delete;
    PdfContext& operator=(const PdfContext&) = delete;

    // A new page width x height points large; what is drawn goes on it until endPage.
    void beginPage(double width, double height);
    // Places the JPEG file's bytes with the matrix that maps the unit square onto the page (its EXIF
    // orientation is ignored). False, with nothing drawn, for bytes that are not a JPEG of 1, 3 or 4
    // components within the image size limits.
    bool drawJpeg(const Data& jpeg, const AffineTransform& matrix);
    // One line of invisible text, its baseline starting at (x, y), each UTF-16 unit one character
    // fontSize / 2 wide, stretched horizontally by horizontalScale percent. Nothing for non-finite values.
    void drawInvisibleText(std::u16string_view text, double x, double y, double fontSize,
                           double horizontalScale);
    void endPage();

    // Writes the file and moves it to its path; false, with the reason in error, when either fails.
    bool close(std::string* error = nullptr);

private:
    struct State;
    explicit PdfContext(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}  // namespace platform
