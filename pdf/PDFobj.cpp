#include "pdf/PDFobj.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

#include "core/Log.h"
#include "core/Settings.h"
#include "platform/data/ObjectContext.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Format.h"
#include "storage/CharBox.h"
#include "storage/Document.h"
#include "storage/Page.h"

namespace folivan {
namespace {

constexpr double kPointsPerMillimetre = 72 / 25.4;
constexpr int kFallbackWidth = 600;
constexpr int kFallbackHeight = 850;
// Processed pages are a few hundred kilobytes; a file far beyond that is not one.
constexpr size_t kMaxImageBytes = size_t{ 256 } << 20;

using Boxes = std::vector<std::shared_ptr<CharBox>>;

// What a page contributes to its PDF page, read under its context's lock.
struct PageSnapshot {
    int orientation{ 0 };
    std::string imagePath;
    double width{ 0 };
    double height{ 0 };
    std::int32_t ocrWidth{ 0 };
    std::int32_t ocrHeight{ 0 };
    std::optional<Boxes> boxes;
};

PageSnapshot readPage(Page& page) {
    PageSnapshot snapshot;
    auto context = page.context();
    std::unique_lock<platform::ObjectContext> lock;
    if (context) lock = std::unique_lock(*context);
    snapshot.orientation = page.selectedOrientation();
    snapshot.imagePath = page.processedFileURL();
    snapshot.width = page.selectedSizeWidth();
    snapshot.height = page.selectedSizeHeight();
    if (snapshot.orientation == 1 || snapshot.orientation == 3) std::swap(snapshot.width, snapshot.height);
    snapshot.ocrWidth = page.ocrWidth();
    snapshot.ocrHeight = page.ocrHeight();
    if (!Settings::exludeOCRDataFromPDF()) snapshot.boxes = page.ocrCharBoxes();
    return snapshot;
}

// Millimetres to whole points; a side outside 2 .. 10000 points takes the fallback.
int points(double millimetres, int fallback) {
    const double value = std::floor(millimetres * kPointsPerMillimetre + 0.5);
    return value >= 2 && value <= 10000 ? int(value) : fallback;
}

// The matrix that maps the image's unit square onto the W x H page, turned by the orientation: a
// quarter turn counter-clockwise for 1, a half turn for 2, a quarter turn clockwise for 3.
platform::AffineTransform imageMatrix(int orientation, double W, double H) {
    switch (orientation) {
        case 1:
            return { 0, H, -W, 0, W, 0 };
        case 2:
            return { -W, 0, 0, -H, W, H };
        case 3:
            return { 0, -H, W, 0, 0, H };
        default:
            return { W, 0, 0, H, 0, 0 };
    }
}

bool isSeparator(const CharBox& box) { return box.x1() == 0 && box.x2() == 0; }

// Writes the words of the boxes: a word ends at a separator, a space, or a box further left than the one
// before it (which then begins the next word).
void writeWords(const Boxes& boxes, float sx, float sy, platform::PdfContext& context) {
    std::vector<const CharBox*> word;
    auto flush = [&] {
        if (word.empty()) return;
        std::u16string text;
        std::int32_t bottom = word.front()->y1(), top = word.front()->y2();
        for (const CharBox* box : word) {
            text.push_back(char16_t(box->ch()));
            bottom = std::min(bottom, box->y1());
            top = std::max(top, box->y2());
        }
        text.push_back(u' ');
        const float x = sx * std::fabs(float(word.front()->x1()));
        const float y = sy * std::fabs(float(word.front()->y1()));
        const float width = sx * std::fabs(float(word.back()->x2()) - float(word.front()->x1()));
        const float height = sy * (float(top) - float(bottom));
        PDFobj::writeText(text, { { x, y }, { width, height } }, context);
        word.clear();
    };
    const CharBox* previous = nullptr;
    for (const auto& entry : boxes) {
        if (!entry) continue;
        const CharBox& box = *entry;
        const bool dropped = isSeparator(box) || box.ch() == u' ';
        if (dropped || (previous && box.x1() < previous->x1())) flush();
        previous = &box;
        if (!dropped) word.push_back(&box);
    }
    flush();
}

}  // namespace

std::unique_ptr<platform::PdfContext> PDFobj::createPDFContext(const std::string& path,
                                                               const std::string& password) {
    // Whatever was at the path goes, so that a failed write is never mistaken for a finished one.
    ::unlink(path.c_str());
    std::string error;
    auto context = platform::PdfContext::open(path, password, "Folivan", &error);
    if (!context) platform::Console::write(platform::format("Cannot create PDF %@: %@", path, error));
    return context;
}

bool PDFobj::writeDocument(Document& document, const std::string& path, const std::string& password) {
    KES_LOG("Writing PDF document with CG");
    auto context = createPDFContext(path, password);
    if (!context) return false;
    std::vector<std::shared_ptr<Page>> pages;
    {
        auto documentContext = document.context();
        std::unique_lock<platform::ObjectContext> lock;
        if (documentContext) lock = std::unique_lock(*documentContext);
        pages = document.sortedPages();
    }
    for (size_t index = 0; index < pages.size(); ++index) {
        KES_LOG("Appending page %d", int(index));
        appendPage(*pages[index], *context);
    }
    std::string error;
    if (context->close(&error)) return true;
    platform::Console::write(platform::format("Writing PDF %@ failed: %@", path, error));
    return false;
}

bool PDFobj::writePage(Page& page, const std::string& path, const std::string& password) {
    KES_LOG("Writing PDF page with CG");
    auto context = createPDFContext(path, password);
    if (!context) return false;
    appendPage(page, *context);
    std::string error;
    if (context->close(&error)) return true;
    platform::Console::write(platform::format("Writing PDF %@ failed: %@", path, error));
    return false;
}

void PDFobj::appendPage(Page& page, platform::PdfContext& context) {
    const PageSnapshot snapshot = readPage(page);
    KES_LOG("Orientation is %d, phys size: %@", snapshot.orientation,
            platform::stringFromSize({ snapshot.width, snapshot.height }));
    const int W = points(snapshot.width, kFallbackWidth);
    const int H = points(snapshot.height, kFallbackHeight);
    context.beginPage(W, H);

    auto jpeg = platform::readFile(snapshot.imagePath, kMaxImageBytes);
    if (!jpeg || !context.drawJpeg(*jpeg, imageMatrix(snapshot.orientation, W, H))) {
        platform::Console::write(platform::format("No processed image for PDF page: %@", snapshot.imagePath));
    }

    // Without the recognised image's size the boxes cannot be placed.
    const bool placeable = snapshot.ocrWidth > 0 && snapshot.ocrHeight > 0;
    if (!Settings::exludeOCRDataFromPDF() && snapshot.boxes && !snapshot.boxes->empty() && placeable) {
        writeWords(*snapshot.boxes, float(W) / float(snapshot.ocrWidth), float(H) / float(snapshot.ocrHeight),
                   context);
    }
    context.endPage();
}

void PDFobj::writeText(std::u16string_view text, const platform::Rect& box, platform::PdfContext& context) {
    const double size = std::max(1.0, box.size.height);
    // The characters without the closing space span the box.
    const size_t characters = text.size() > 1 && text.back() == u' ' ? text.size() - 1 : text.size();
    const double natural = double(characters) * size / 2;
    const double scale = box.size.width > 0 && natural > 0 ? 100 * box.size.width / natural : 100;
    context.drawInvisibleText(text, box.origin.x, box.origin.y, size, scale);
}

}  // namespace folivan
