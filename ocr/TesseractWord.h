#pragma once
// One word of the engine's page result as the word filter sees it: its UTF-8 text, the byte length and
// box of each character, the certainty on the engine's old scale (0 perfect, more negative for worse)
// and the whole word's box. Boxes are pixels of the recognised image, y from its bottom edge upwards.
// A plain value, so the filter runs without an engine.

#include <cstdint>
#include <string>
#include <vector>

namespace folivan {

struct TesseractBox {
    std::int32_t left{ 0 };
    std::int32_t bottom{ 0 };
    std::int32_t right{ 0 };
    std::int32_t top{ 0 };
};

struct TesseractWord {
    std::string text;
    // Per character, in order: how many bytes of text it takes, and its box.
    std::vector<int> byteLengths;
    std::vector<TesseractBox> boxes;
    float certainty{ 0 };
    TesseractBox wordBox;
    bool recognitionFailed{ false };
};

}  // namespace folivan
