#pragma once
// A photo of a printed invoice lying on a dark desk (so that its edges are found), with the lines
// "INVOICE 2041", "Quarterly budget review" and "Meeting with suppliers" for recognition to read.

#include <cstring>
#include <string>

#include "platform/foundation/FileUtilities.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/JpegCodec.h"
#include "tests/ocr/DrawnPage.h"

namespace folivan::testing {

// Writes the photo as a JPEG file; false when it cannot be made or written.
inline bool writeInvoicePhoto(const std::string& path) {
    auto page = drawnPage(1240, 1754,
                          { { "INVOICE 2041", 120, 200, 90 },
                            { "Quarterly budget review", 120, 420, 70 },
                            { "Meeting with suppliers", 120, 600, 70 } });
    if (!page) return false;
    const platform::Bitmap& sheet = page->bitmap();
    platform::Bitmap photo = platform::Bitmap::allocate(sheet.width() + 360, sheet.height() + 240, true);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            std::uint8_t* p =
                photo.mutablePixels() + static_cast<std::size_t>(y) * photo.bytesPerRow() + 4 * x;
            int sx = x - 180, sy = y - 120;
            bool onSheet = sx >= 0 && sy >= 0 && sx < sheet.width() && sy < sheet.height();
            if (onSheet)
                std::memcpy(p, sheet.row(sy) + 4 * sx, 4);
            else
                p[0] = p[1] = p[2] = 50;
            p[3] = 255;
        }
    auto jpeg = platform::JpegCodec::encode(platform::Image(photo), 0.9);
    return jpeg && platform::writeFileAtomically(path, *jpeg);
}

}  // namespace folivan::testing
