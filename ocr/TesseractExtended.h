#pragma once
// The engine's base interface with the system's own recognition step: recognise under a progress and
// cancel monitor and read the page result, word by word, into character boxes. The word filter and the
// progress mapping are plain functions so that they can be checked without an engine. One thread at a
// time; owned by its TesseractWrapper.

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <memory>
#include <optional>
#include <vector>

#include "ocr/TesseractWord.h"

namespace folivan {

class CharBox;

// The caller's monitor: (info, progress 0 to 100, words so far) -> true to stop.
using OCRMonitor = bool (*)(void* info, int progress, int words);

// Lives on the recognising thread's stack for one recognition.
struct MonitorContext {
    OCRMonitor monitor{ nullptr };
    void* info{ nullptr };
    bool lastAnswer{ false };
    tesseract::ETEXT_DESC* progress{ nullptr };
};

class TesseractExtended : public tesseract::TessBaseAPI {
public:
    using Boxes = std::vector<std::shared_ptr<CharBox>>;

    // The accepted words' character boxes, each word followed by a separator box; nothing when the engine
    // is not initialised, recognition fails or the monitor asks to stop. height is the set image's height,
    // which turns the engine's top-down boxes bottom-up.
    std::optional<Boxes> RecognizeToCharBoxes(OCRMonitor monitor, void* info, int width, int height);

    // Appends the word's character boxes unless the filter on certainty and length rejects it; width is
    // the recognised area's, against whose edges a lone character is checked. Answers whether it was kept.
    static bool AppendWordCharBoxes(const TesseractWord& word, Boxes& boxes, int width);

    // The engine's cancel function: cancelContext is a MonitorContext.
    static bool ProgressCancelCallback(void* cancelContext, int words);
    // Engine progress 0 to 100 as the monitor sees it: the engine spends its first quarter on layout.
    static int mapProgress(int engineProgress);
};

}  // namespace folivan
