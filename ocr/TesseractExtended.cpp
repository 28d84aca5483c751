#include "ocr/TesseractExtended.h"

#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/foundation/Strings.h"
#include "storage/CharBox.h"

namespace folivan {
namespace {

// The engine reports confidence as clip(100 + 5 x certainty, 0, 100); the filter's thresholds are on
// the certainty scale.
float certaintyFromConfidence(float confidence) { return (confidence - 100.0f) / 5.0f; }

bool lengthRejected(int certainty, std::size_t length) {
    if (certainty < -9) return true;
    if (certainty == -9) return length < 5;
    if (certainty == -8) return length < 4;
    if (certainty == -7 || certainty == -6) return length < 3;
    if (certainty == -5 || certainty == -4) return length < 2;
    return false;
}

// Bytes of a multi-byte character never count as letters or digits, whatever the process's locale.
bool isAlphanumericByte(unsigned char byte) {
    return byte < 0x80 && (std::isalpha(byte) || std::isdigit(byte));
}

std::uint16_t characterCode(const std::string& text, std::size_t offset, int length) {
    if (offset >= text.size()) return 0;
    if (length == 1) return static_cast<unsigned char>(text[offset]);
    std::size_t take =
        std::min<std::size_t>({ static_cast<std::size_t>(std::max(length, 0)), 4, text.size() - offset });
    std::u16string units = platform::utf16FromUtf8(std::string_view(text).substr(offset, take));
    return units.empty() ? 0xFFFD : units.front();
}

TesseractBox topDownBoxToBottomUp(int left, int top, int right, int bottom, int height) {
    return TesseractBox{ left, height - bottom, right, height - top };
}

// The recogniser places characters by its time steps, not by their ink: on small print a character's box
// can reach over several lines' height or start left of the character before it, and the word's box,
// their union, reaches as far. Either would read as a new line in the middle of the word. The text line's
// box is measured on the ink, so a word stays within its line's height, each character within its word,
// and no character's left edge lies left of the one before it.
TesseractBox withinLine(const TesseractBox& word, const TesseractBox& line) {
    TesseractBox kept{ word.left, std::max(word.bottom, line.bottom), word.right,
                       std::min(word.top, line.top) };
    return kept.bottom < kept.top ? kept : word;
}

void keepCharactersInWord(TesseractWord& word) {
    const TesseractBox& bounds = word.wordBox;
    if (bounds.left >= bounds.right || bounds.bottom >= bounds.top) return;
    int previousLeft = bounds.left;
    for (TesseractBox& box : word.boxes) {
        box.left = std::clamp(box.left, previousLeft, bounds.right);
        box.right = std::clamp(box.right, bounds.left, bounds.right);
        box.bottom = std::clamp(box.bottom, bounds.bottom, bounds.top);
        box.top = std::clamp(box.top, bounds.bottom, bounds.top);
        previousLeft = box.left;
    }
}

// Reads the word under the iterator and leaves the iterator on its last character.
TesseractWord readWord(tesseract::ResultIterator& it, int height) {
    using tesseract::RIL_SYMBOL;
    using tesseract::RIL_WORD;
    TesseractWord word;
    std::unique_ptr<char[]> text(it.GetUTF8Text(RIL_WORD));
    word.text = text ? text.get() : "";
    word.certainty = certaintyFromConfidence(it.Confidence(RIL_WORD));
    int left = 0, top = 0, right = 0, bottom = 0;
    if (it.BoundingBox(RIL_WORD, &left, &top, &right, &bottom))
        word.wordBox = topDownBoxToBottomUp(left, top, right, bottom, height);
    if (it.BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
        word.wordBox = withinLine(word.wordBox, topDownBoxToBottomUp(left, top, right, bottom, height));
    while (true) {
        std::unique_ptr<char[]> symbol(it.GetUTF8Text(RIL_SYMBOL));
        if (symbol) {
            word.byteLengths.push_back(static_cast<int>(std::strlen(symbol.get())));
            TesseractBox box;
            if (it.BoundingBox(RIL_SYMBOL, &left, &top, &right, &bottom))
                box = topDownBoxToBottomUp(left, top, right, bottom, height);
            word.boxes.push_back(box);
        }
        if (it.IsAtFinalElement(RIL_WORD, RIL_SYMBOL) || !it.Next(RIL_SYMBOL)) break;
    }
    keepCharactersInWord(word);
    return word;
}

}  // namespace

int TesseractExtended::mapProgress(int p) {
    int mapped = p > 69 ? static_cast<int>((p - 70) * 2.5 + 50) : p - 25;
    return std::clamp(mapped, 0, 100);
}

bool TesseractExtended::ProgressCancelCallback(void* cancelContext, int words) {
    auto* context = static_cast<MonitorContext*>(cancelContext);
    int mapped = mapProgress(context->progress->progress);
    context->progress->ocr_alive = 0;
    if (context->monitor) context->lastAnswer = context->monitor(context->info, mapped, words);
    return context->lastAnswer;
}

bool TesseractExtended::AppendWordCharBoxes(const TesseractWord& word, Boxes& boxes, int width) {
    const std::size_t length = word.text.size();
    const int certainty = static_cast<int>(word.certainty);
    if (lengthRejected(certainty, length)) return false;
    if (certainty <= -6) {
        auto others = std::count_if(word.text.begin(), word.text.end(), [](char c) {
            return !isAlphanumericByte(static_cast<unsigned char>(c));
        });
        if (static_cast<std::size_t>(others) == length || static_cast<std::size_t>(others) > length / 2)
            return false;
    }
    const std::size_t firstBox = boxes.size();
    std::size_t offset = 0;
    const std::size_t characters = std::min(word.byteLengths.size(), word.boxes.size());
    for (std::size_t i = 0; i < characters; ++i) {
        const TesseractBox& found = word.boxes[i];
        int left = std::max(found.left, 0), bottom = std::max(found.bottom, 0);
        int right = found.right, top = found.top;
        if (word.recognitionFailed || left >= right || bottom >= top) {
            left = std::max(left, word.wordBox.left);
            bottom = std::max(bottom, word.wordBox.bottom);
            right = std::min(right, word.wordBox.right);
            top = std::min(top, word.wordBox.top);
        }
        const int byteLength = word.byteLengths[i];
        std::uint16_t ch = characterCode(word.text, offset, byteLength);
        offset += static_cast<std::size_t>(std::max(byteLength, 0));
        // A lone mark touching the image's left or right edge is the page's border, not text.
        if (length == 1 && ((left == 0 && right < 6) || (left > width - 6 && right == width))) {
            boxes.resize(firstBox);
            return false;
        }
        if (ch != u' ') boxes.push_back(CharBox::make(ch, left, bottom, right, top));
    }
    return true;
}

std::optional<TesseractExtended::Boxes> TesseractExtended::RecognizeToCharBoxes(OCRMonitor monitor,
                                                                                void* info, int width,
                                                                                int height) {
    tesseract::ETEXT_DESC progress;
    MonitorContext context{ monitor, info, false, &progress };
    progress.more_to_come = 1;
    progress.cancel = &TesseractExtended::ProgressCancelCallback;
    progress.cancel_this = &context;
    if (!tesseract()) return std::nullopt;
    if (Recognize(&progress) < 0 || context.lastAnswer) return std::nullopt;
    std::unique_ptr<tesseract::ResultIterator> it(GetIterator());
    if (!it) return std::nullopt;

    Boxes boxes;
    do {
        if (it->Empty(tesseract::RIL_WORD)) continue;
        if (AppendWordCharBoxes(readWord(*it, height), boxes, width))
            boxes.push_back(CharBox::make(u' ', 0, 0, 0, 0));
    } while (it->Next(tesseract::RIL_WORD));
    return boxes;
}

}  // namespace folivan
