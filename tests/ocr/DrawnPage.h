#pragma once
// Pages of printed text drawn with pango, as the camera would bring them after whitening: black DejaVu
// Sans on white, each line at its own place, for the real engine to read.

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"

namespace folivan::testing {

struct DrawnLine {
    std::string text;
    double x;
    // Top of the line, in pixels from the page's top.
    double y;
    double pixelSize{ 40 };
};

std::shared_ptr<platform::Image> drawnPage(int width, int height, const std::vector<DrawnLine>& lines);

// An A4 sheet at 150 DPI (1240 x 1754 pixels) with 30 lines of 10 everyday English words, letters 24
// pixels high: the page the OCR benchmark reads.
std::shared_ptr<platform::Image> printedWordsPage();

}  // namespace folivan::testing
