#pragma once
// One tesseract engine initialised for one language, run over pictures: each picture becomes an 8-bit
// grey buffer, is recognised under the caller's progress and cancel monitor, and comes back as the
// character boxes of its accepted words (each word followed by a separator box). Made for one page by
// the OCR task and used on that task's thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ocr/TesseractExtended.h"
#include "platform/graphics/Geometry.h"

namespace platform {
class Image;
}

namespace folivan {

class CharBox;

class TesseractWrapper {
public:
    using Boxes = std::vector<std::shared_ptr<CharBox>>;

    // Nothing when the language file is missing ("Language file <code> does not exist.") or the engine
    // cannot load it ("tesseract init failed."), both on the console.
    static std::unique_ptr<TesseractWrapper> initWithLanguage(const std::string& code);
    ~TesseractWrapper();
    TesseractWrapper(const TesseractWrapper&) = delete;
    TesseractWrapper& operator=(const TesseractWrapper&) = delete;

    // The boxes of the picture's rectangle (in points), turned by quarter turns first; nothing when the
    // grey picture cannot be made, recognition fails or the monitor stops it.
    std::optional<Boxes> ocrImage(const platform::Image& image, const platform::Rect& rect,
                                  OCRMonitor monitor, void* monitorInfo, int orientation = 0);

    const std::string& language() const { return m_language; }

private:
    TesseractWrapper() = default;

    std::unique_ptr<TesseractExtended> m_tesseract;
    std::string m_language;
};

}  // namespace folivan
