#include "storage/LineData.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "storage/CharBox.h"

namespace folivan {
namespace {

// Marks that sit above or below the letters, or span no letter height, and so say nothing of it.
constexpr std::u16string_view kHeightlessCharacters =
    u"-+=\"\u201C'\u00B4`\u2014,.~^<>\u00B7\u2022\\|\u00A4\u00B0\u00AB\u00A3$\u00A2\u20AC";
// Letters without ascenders or descenders, whose boxes are shorter than the line's text height.
constexpr std::u16string_view kShortCharacters = u"acemnorsuvwxz:;*";
constexpr float kShortCharacterWeight = 1.22f;

bool isSpace(const CharBox* box) { return !box || box->isWhiteSpace(); }

float height(const CharBox* box) { return box ? std::fabs(float(box->y2()) - float(box->y1())) : 0; }

float distance(std::int32_t a, std::int32_t b) { return std::fabs(float(a) - float(b)); }

// Splits every line of mixed reading order wherever the bottoms of two neighbouring letters lie further
// apart than the line is high; the parts are visited in turn, so one line can split several times.
void splitByHeight(std::vector<LineData>& lines) {
    for (size_t index = 0; index < lines.size(); ++index) {
        LineData& line = lines[index];
        const LineData::Boxes& boxes = *line.boxes;
        int previous = -1;
        for (int i = line.firstCharIndex; i <= line.lastCharIndex; ++i) {
            const CharBox* box = boxes[i].get();
            if (isSpace(box)) continue;
            if (previous >= 0 && distance(box->y1(), boxes[previous]->y1()) > line.avgHeight) {
                LineData rest(boxes, i, line.lastCharIndex);
                line.lastCharIndex = previous;
                line.computeAvgHeight();
                rest.computeAvgHeight();
                lines.insert(lines.begin() + std::ptrdiff_t(index) + 1, rest);
                break;
            }
            previous = i;
        }
    }
}

// Moves `from` along `walked`'s boxes to the last one left of `fixed`, or to the first one at or past it
// when that lies nearer.
const CharBox* nearestInX(const LineData& walked, const CharBox* from, const CharBox* fixed) {
    const LineData::Boxes& boxes = *walked.boxes;
    for (int i = walked.firstCharIndex + 1; i <= walked.lastCharIndex; ++i) {
        const CharBox* box = boxes[i].get();
        if (isSpace(box)) continue;
        if (box->x1() < fixed->x1()) {
            from = box;
            continue;
        }
        if (float(box->x1()) - float(fixed->x1()) < float(fixed->x1()) - float(from->x1())) from = box;
        break;
    }
    return from;
}

std::u16string separator(const LineData& previous, const LineData& line) {
    const float low = std::min(previous.avgHeight, line.avgHeight);
    const float high = std::max(previous.avgHeight, line.avgHeight);
    if (high > 1.2f * low) return u"\n\n";
    const CharBox* a = (*previous.boxes)[previous.firstCharIndex].get();
    const CharBox* b = (*line.boxes)[line.firstCharIndex].get();
    if (distance(a->x1(), b->x1()) < 1.5f * low && distance(a->y1(), b->y1()) < 2.1f * low) return u" ";
    // Compare the two lines at a common horizontal position: a new paragraph is a larger vertical gap.
    if (a->x1() < b->x1()) {
        a = nearestInX(previous, a, b);
    } else {
        b = nearestInX(line, b, a);
    }
    return distance(a->y1(), b->y1()) > 2.1f * low ? u"\n\n" : u"\n";
}

}  // namespace

std::u16string LineData::string() const {
    std::u16string text;
    if (lastCharIndex >= firstCharIndex) text.reserve(size_t(lastCharIndex - firstCharIndex + 1));
    for (int i = firstCharIndex; i <= lastCharIndex; ++i) {
        const CharBox* box = (*boxes)[i].get();
        text.push_back(isSpace(box) ? u' ' : char16_t(box->ch()));
    }
    return text;
}

void LineData::computeAvgHeight() {
    float sum = 0;
    int counted = 0;
    for (int i = firstCharIndex; i <= lastCharIndex; ++i) {
        const CharBox* box = (*boxes)[i].get();
        if (isSpace(box)) continue;
        const char16_t ch = char16_t(box->ch());
        if (kHeightlessCharacters.find(ch) != std::u16string_view::npos) continue;
        const bool isShort = ch < 0x100 && kShortCharacters.find(ch) != std::u16string_view::npos;
        sum += (isShort ? kShortCharacterWeight : 1.0f) * height(box);
        ++counted;
    }
    avgHeight = counted > 0 ? sum / float(counted) : height((*boxes)[firstCharIndex].get());
}

std::u16string LineData::assembleText(const Boxes& boxes) {
    std::vector<LineData> lines;
    const CharBox* previous = nullptr;
    for (int i = 0; i < int(boxes.size()); ++i) {
        const CharBox* box = boxes[i].get();
        if (isSpace(box)) continue;
        // A letter left of the one before it starts a new line in reading order.
        if (!previous || previous->x1() > box->x1()) {
            lines.emplace_back(boxes, i, i);
        } else {
            lines.back().lastCharIndex = i;
        }
        previous = box;
    }
    for (LineData& line : lines) line.computeAvgHeight();
    splitByHeight(lines);

    std::u16string text;
    for (size_t index = 0; index < lines.size(); ++index) {
        if (index > 0) text += separator(lines[index - 1], lines[index]);
        text += lines[index].string();
    }
    return text;
}

}  // namespace folivan
