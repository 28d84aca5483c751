#pragma once
// The camera's decision for one analysed viewfinder frame, taken from the values measured in it: whether
// the page outline shows, whether the frame qualifies for automatic shooting and how the hold-still counter
// moves. Also the corner smoothing and the viewfinder's visible area. Plain functions over values, so the
// capture queue runs them without touching views; any thread.

#include <array>
#include <functional>

#include "platform/graphics/Geometry.h"

namespace folivan {

// What the detector and the 3-D page found in one frame.
struct FrameMeasures {
    float aspect{ 0 };
    float edgeAngle{ 0 };
    float tilt{ 0 };
    float relativeTilt{ 0 };
    // Top, left, right, bottom.
    std::array<float, 4> edges{};
    bool overLimits{ false };
};

// The screen's state the decision reads.
struct FrameState {
    double acceleration{ 0 };
    bool armed{ false };
    bool autodetect{ true };
    bool cornersAreStable{ true };
    bool supportsPhotoModeVideo{ false };
    int holdStillCounter{ 0 };
};

struct FrameDecision {
    // A strong shake in a definite category: back to the automatic one, disarmed.
    bool shakeReset{ false };
    bool showOutline{ false };
    bool askedDetection{ false };
    bool qualifies{ false };
    int holdStillCounter{ 0 };
    bool startPicture{ false };
};

class FrameAnalysis {
public:
    // The single-precision 0.03 as a double, the bound of a steady device.
    static constexpr double steadyAcceleration = double(0.03f);

    // The edges re-scored along the smoothed corners, and whether that went over the detector's limits.
    struct Rescore {
        std::array<float, 4> edges{};
        bool overLimits{ false };
    };

    // What the screen does at the steps of the decision, in this order; each may be empty.
    struct Hooks {
        // Switches back to the automatic category and disarms, before the frame goes on.
        std::function<void()> shakeReset;
        // Shows or hides the outline.
        std::function<void(bool shown)> outline;
        // Runs the category's detection; answers whether the category is still the automatic one.
        std::function<bool()> detect;
        // Runs only for a frame that passed every earlier test.
        std::function<Rescore()> rescore;
    };

    static FrameDecision decide(const FrameMeasures& measures, FrameState state, const Hooks& hooks);

    static bool isPlausible(float aspect);
    static bool showsOutline(const FrameMeasures& measures);
    static bool qualifies(const FrameMeasures& measures, const FrameState& state,
                          const std::function<Rescore()>& rescore);

    // The previous smoothed corner moved towards the new one by a fraction of a clamped step; clears
    // stable when the new corner jumped further than the clamp.
    static platform::Point smoothCorner(platform::Point old, int newX, int newY, bool tablet, bool& stable);

    // The model rectangle that shows a frame of width x height, turned a quarter turn, centred in a view of
    // the bounds; zero for a frame of no size.
    static platform::Rect visibleArea(int width, int height, platform::Size bounds);
};

}  // namespace folivan
