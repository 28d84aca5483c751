/*
 * Loads a recognition engine from the folder of an installed language file, then feeds it one grey
 * picture at a time. The constructor is private, so a wrapper comes from initWithLanguage with its
 * engine loaded, and ocrImage uses the engine without a null check. The loaded language serves
 * picture after picture until the destructor ends the engine.
 */
#include "ocr/TesseractWrapper.h"

#include <filesystem>

#include "core/Log.h"
#include "imaging/kes_image_convert.h"
#include "ocr/TessLanguage.h"
#include "platform/foundation/Console.h"

namespace folivan {

std::unique_ptr<TesseractWrapper> TesseractWrapper::initWithLanguage(const std::string& code) {
    std::optional<std::string> file = TessLanguage::installedPathForLanguage(code);
    if (!file) {
        platform::Console::write(platform::format("Language file %@ does not exist.", code));
        return nullptr;
    }
    // A path ending in "tessdata" is taken as the folder of "<code>.traineddata" itself.
    std::string dataPath = std::filesystem::path(*file).parent_path().string();
    KES_LOG("Data path: %s", dataPath);
    // Plain new, because std::make_unique cannot reach the private constructor.
    std::unique_ptr<TesseractWrapper> wrapper(new TesseractWrapper);
    wrapper->m_language = code;
    wrapper->m_tesseract = std::make_unique<TesseractExtended>();
    wrapper->m_tesseract->End();
    // Init answers 0 for success; on failure the early return destroys the wrapper, whose
    // destructor ends the engine.
    if (wrapper->m_tesseract->Init(dataPath.c_str(), code.c_str(), tesseract::OEM_DEFAULT) != 0) {
        platform::Console::write("tesseract init failed.");
        return nullptr;
    }
    return wrapper;
}

TesseractWrapper::~TesseractWrapper() {
    if (m_tesseract) m_tesseract->End();
}

std::optional<TesseractWrapper::Boxes> TesseractWrapper::ocrImage(const platform::Image& image,
                                                                  const platform::Rect& rect,
                                                                  OCRMonitor monitor, void* monitorInfo,
                                                                  int orientation) {
    kes_image_struct* grey = kes_gray_image_from_uiimage_rect(image, rect, orientation);
    if (!grey) return std::nullopt;
    // One byte per pixel; the row stride is passed separately because it may exceed the width.
    m_tesseract->SetImage(grey->data, grey->width, grey->height, 1, static_cast<int>(grey->bytesPerRow));
    // The size comes from the grey picture, as rect is in points and not yet turned.
    auto boxes = m_tesseract->RecognizeToCharBoxes(monitor, monitorInfo, grey->width, grey->height);
    // The engine keeps a copy of the picture; the grey buffer is ours to free.
    m_tesseract->Clear();
    kes_image_delete(grey);
    return boxes;
}

}  // namespace folivan
