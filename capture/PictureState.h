#pragma once
// Everything a new page takes from the moment its still was delivered: the category, the viewfinder's
// settings, the interface orientation, the tracked corners with the size of their frame, and the document
// that pictures go into. Handed whole, by value, to the page-creation thread, so frame analysis may move
// on at once. Also the two rules that turn it into the page's corner string and paper size.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/ui/InterfaceOrientation.h"
#include "storage/PresetBase.h"

namespace folivan {

// Smoothed corners top-left, top-right, bottom-left, bottom-right, in pixels of the frame of that size.
struct TrackedCorners {
    std::array<platform::Point, 4> corners{};
    platform::Size frame;
};

struct PictureState {
    std::shared_ptr<PresetBase> preset;
    int cropEdges{ 0 };
    bool color{ false };
    int whiten{ 0 };
    bool sharpen{ false };
    platform::InterfaceOrientation orientation{ platform::InterfaceOrientation::Portrait };
    TrackedCorners tracked;
    std::optional<std::string> lastDocumentUUID;
    int multipageCount{ 0 };

    // Corners top-left, top-right, bottom-left, bottom-right on the still, and how far (in the still's
    // pixels) one pixel of the tracked frame reaches, which is how far they may lie from the page's edge.
    using Refinement =
        std::function<std::array<platform::Point, 4>(const std::array<platform::Point, 4>&, double reach)>;

    // The tracked corners turned a quarter turn onto the still of that size, moved by refine when given,
    // then listed (orientation applied) as the page's top-left, top-right, bottom-left and bottom-right
    // for the interface orientation; nothing when cropping is off or the corners have no frame.
    std::optional<std::string> cornerString(platform::Size still, const Refinement& refine = {}) const;
    // Width and height in millimetres: the category's paper turned for landscape and for business cards.
    PhysicalSize pageSize() const;
};

}  // namespace folivan
