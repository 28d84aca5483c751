#pragma once
// The view tags by which a row finds the caption and the control again in a reused cell, and the caption
// style those cells share.

#include "platform/ui/Label.h"

namespace folivan {

inline constexpr int labelTag = 613;
inline constexpr int controlTag = 614;

// The system font of 17 points, shrinking to fit down to minimumSize, tagged as the caption.
inline void styleCaption(platform::Label& label, double minimumSize) {
    label.setTag(labelTag);
    label.setFont(platform::Font::systemFont(17));
    label.setAdjustsFontSizeToFitWidth(true);
    label.setMinimumFontSize(minimumSize);
}

}  // namespace folivan
