#pragma once
// Writes a document (its pages in page order) or one page as a PDF file: each page at its paper size,
// showing its processed JPEG as stored, turned as the user turned it, with an invisible layer of the
// recognised words unless the user keeps it out. Every export and upload writes its PDFs here. Class
// operations only, on the caller's thread; page attributes are read under the page's context lock, the
// image and the file outside it.

#include <memory>
#include <string>
#include <string_view>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/PdfContext.h"

namespace folivan {

class Document;
class Page;

class PDFobj {
public:
    // False when the file could not be written; then nothing is left at the path. An empty password
    // writes an unprotected file.
    static bool writeDocument(Document& document, const std::string& path, const std::string& password);
    static bool writePage(Page& page, const std::string& path, const std::string& password);

    // Adds the page as the context's next PDF page.
    static void appendPage(Page& page, platform::PdfContext& context);
    // One invisible word: the box's origin is its baseline's start, its height the text size and its
    // width what the characters span.
    static void writeText(std::u16string_view text, const platform::Rect& box, platform::PdfContext& context);
    // A context for the path, or nothing when no file can be written there.
    static std::unique_ptr<platform::PdfContext> createPDFContext(const std::string& path,
                                                                  const std::string& password);
};

}  // namespace folivan
