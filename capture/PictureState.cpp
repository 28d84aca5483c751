/*
 * Turns the tracked corners and the category's paper into the values a page stores. Both rules are
 * const and work from the copied state, so frame analysis that moves on meanwhile does not change
 * their result.
 */
#include "capture/PictureState.h"

#include <algorithm>

#include "platform/foundation/Format.h"
#include "storage/BusinessCardPreset.h"

namespace folivan {

using platform::InterfaceOrientation;
using platform::Point;

std::optional<std::string> PictureState::cornerString(platform::Size still, const Refinement& refine) const {
    const double Wf = tracked.frame.width, Hf = tracked.frame.height;
    if (cropEdges == 0 || Wf <= 0 || Hf <= 0) return std::nullopt;
    auto map = [&](const Point& p) {
        // The frame's y runs backwards along the still's width. For a 640 x 480 frame and a 1200 x
        // 1600 still, (64, 48) becomes ((480 - 48) * 1200 / 480, 64 * 1600 / 640) = (1080, 160).
        return Point{ (Hf - p.y) * still.width / Hf, p.x * still.height / Wf };
    };
    std::array<Point, 4> onStill{ map(tracked.corners[0]), map(tracked.corners[1]), map(tracked.corners[2]),
                                  map(tracked.corners[3]) };
    if (refine) onStill = refine(onStill, std::max(still.width / Hf, still.height / Wf));
    const auto [TL, TR, BL, BR] = onStill;
    std::array<Point, 4> order;
    switch (orientation) {
        case InterfaceOrientation::PortraitUpsideDown:
            order = { TR, BR, TL, BL };
            break;
        case InterfaceOrientation::LandscapeRight:
            order = { TL, TR, BL, BR };
            break;
        case InterfaceOrientation::LandscapeLeft:
            order = { BR, BL, TR, TL };
            break;
        default:
            order = { BL, TL, BR, TR };
            break;
    }
    return platform::format("%@|%@|%@|%@", platform::stringFromPoint(order[0]),
                            platform::stringFromPoint(order[1]), platform::stringFromPoint(order[2]),
                            platform::stringFromPoint(order[3]));
}

PhysicalSize PictureState::pageSize() const {
    const PhysicalSize physical = preset ? preset->physicalSize() : PhysicalSize{};
    // A business card taken in landscape meets both conditions but is swapped once, not turned
    // back again.
    const bool turned = platform::isLandscape(orientation) ||
                        dynamic_cast<const BusinessCardPreset*>(preset.get()) != nullptr;
    return turned ? PhysicalSize{ physical.height, physical.width } : physical;
}

}  // namespace folivan
