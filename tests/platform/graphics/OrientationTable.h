#pragma once
// Where each orientation shows a stored pixel, written out from the EXIF definitions, so tests check the
// drawing code against the meaning of the tags rather than against itself.

#include "platform/graphics/Image.h"

namespace folivan::testing {

struct Position {
    int x{0};
    int y{0};
    bool operator==(const Position&) const = default;
};

// The shown position of stored column c, row r of a w x h stored picture.
inline Position shownPosition(platform::Image::Orientation orientation, int c, int r, int w, int h) {
    switch (orientation) {
        case platform::Image::Up:
            return {c, r};  // EXIF 1
        case platform::Image::UpMirrored:
            return {w - 1 - c, r};  // EXIF 2
        case platform::Image::Down:
            return {w - 1 - c, h - 1 - r};  // EXIF 3
        case platform::Image::DownMirrored:
            return {c, h - 1 - r};  // EXIF 4
        case platform::Image::LeftMirrored:
            return {r, c};  // EXIF 5
        case platform::Image::Right:
            return {h - 1 - r, c};  // EXIF 6
        case platform::Image::RightMirrored:
            return {h - 1 - r, w - 1 - c};  // EXIF 7
        case platform::Image::Left:
            return {r, w - 1 - c};  // EXIF 8
    }
    return {};
}

}  // namespace folivan::testing
