#pragma once
// What a user waits for on a grid screen: every tile on screen showing all its pictures.

#include "library/CloudImageView.h"
#include "library/ThumbnailButton.h"
#include "library/ThumbnailScroll.h"

namespace folivan::bench {

// Whether every tile standing in the grid's visible area shows all its pictures. Main thread.
inline bool visibleTilesShowPictures(ThumbnailScroll& grid) {
    const auto& scroll = grid.scroll();
    platform::Rect visible = scroll->bounds();
    for (const auto& section : grid.sections()) {
        for (const auto& tile : section->buttonPositions()) {
            if (tile->superview() != scroll.get() || tile->isHidden() || !tile->frame().intersects(visible))
                continue;
            auto pictures = tile->images();
            if (pictures.empty()) return false;
            for (const auto& picture : pictures)
                if (!picture->image()) return false;
        }
    }
    return true;
}

}  // namespace folivan::bench
