/*
 * Turns the measurements of one viewfinder frame into the camera's next step, with two pieces of
 * geometry beside it. decide works on its own copy of the state: a shake comes first, then the
 * outline and detection, then the counter, because each step can change what the next one reads.
 * The new counter is only returned, so the caller has to pass it back in with the next frame.
 */
#include "capture/FrameAnalysis.h"

#include <algorithm>
#include <cmath>

namespace folivan {

// As a float, 0.1 is slightly above the double 0.1 and passes; 10 itself fails, and so does NaN.
bool FrameAnalysis::isPlausible(float aspect) { return static_cast<double>(aspect) > 0.1 && aspect < 10.0f; }

bool FrameAnalysis::showsOutline(const FrameMeasures& measures) {
    if (!isPlausible(measures.aspect)) return false;
    if (!(measures.edgeAngle > 70 && measures.edgeAngle < 110)) return false;
    return std::all_of(measures.edges.begin(), measures.edges.end(),
                       [](float value) { return value >= 500; });
}

bool FrameAnalysis::qualifies(const FrameMeasures& m, const FrameState& state,
                              const std::function<Rescore()>& rescore) {
    auto atLeast = [](const std::array<float, 4>& edges, float bound) {
        return std::all_of(edges.begin(), edges.end(), [bound](float value) { return value >= bound; });
    };
    if (!(m.edgeAngle > 86 && isPlausible(m.aspect))) return false;
    if (!(m.edgeAngle < 93)) return false;
    if (!(m.tilt < 15 || (m.tilt < 30 && m.relativeTilt < 4))) return false;
    if (!state.armed || m.overLimits || !atLeast(m.edges, 1000)) return false;
    if (!(state.acceleration < steadyAcceleration)) return false;
    // An empty rescore leaves zero edges, which fail the bound of 50, so the frame never qualifies
    // without one.
    Rescore again = rescore ? rescore() : Rescore{};
    return !again.overLimits && atLeast(again.edges, 50);
}

FrameDecision FrameAnalysis::decide(const FrameMeasures& measures, FrameState state, const Hooks& hooks) {
    FrameDecision decision;
    if (state.acceleration > 1.0 && !state.autodetect) {
        decision.shakeReset = true;
        state.autodetect = true;
        if (hooks.shakeReset) hooks.shakeReset();
    }
    decision.showOutline = showsOutline(measures);
    if (hooks.outline) hooks.outline(decision.showOutline);
    if (decision.showOutline && (!state.autodetect || state.cornersAreStable) && hooks.detect) {
        decision.askedDetection = true;
        state.autodetect = hooks.detect();
    }
    decision.qualifies = qualifies(measures, state, hooks.rescore);
    int counter = state.holdStillCounter;
    if (state.armed && decision.qualifies && !state.autodetect) {
        ++counter;
        // Reset on both kinds of device, so one steady page asks for one picture.
        if (counter >= (state.supportsPhotoModeVideo ? 4 : 3)) {
            decision.startPicture = true;
            counter = 0;
        }
    } else if (state.acceleration > steadyAcceleration) {
        counter = 0;
    } else {
        // A steady frame that does not count costs two: from 3 the counter falls to 1, not to 0.
        counter = std::max(counter - 2, 0);
    }
    decision.holdStillCounter = counter;
    return decision;
}

platform::Point FrameAnalysis::smoothCorner(platform::Point old, int newX, int newY, bool tablet,
                                            bool& stable) {
    const float clamp = tablet ? 60.0f : 45.0f;
    const float k = tablet ? 0.5f : 0.4f;
    const float oldX = static_cast<float>(old.x), oldY = static_cast<float>(old.y);
    float dx = static_cast<float>(newX) - oldX;
    float dy = static_cast<float>(newY) - oldY;
    // The jump is measured diagonally but cut per axis: 40 by 40 on a phone is about 57, so stable
    // clears with neither step cut.
    if (std::sqrt(dx * dx + dy * dy) > clamp) stable = false;
    if (std::fabs(dx) > clamp) dx = std::copysign(clamp, dx);
    if (std::fabs(dy) > clamp) dy = std::copysign(clamp, dy);
    // This equals old + k * step: on a phone, 100 towards 200 is cut to 45 and lands on 118.
    return { k * (oldX + dx) + (1 - k) * oldX, k * (oldY + dy) + (1 - k) * oldY };
}

platform::Rect FrameAnalysis::visibleArea(int width, int height, platform::Size bounds) {
    if (width == 0 || height == 0 || bounds.width <= 0 || bounds.height <= 0) return {};
    const double W = width, H = height, bw = bounds.width, bh = bounds.height;
    if (H * bh > W * bw) {
        const double m = (H * (bh / bw) - W) * 0.5;
        return { 0, -m, H, W + 2 * m };
    }
    // A 1920 x 1080 frame in bounds of 320 x 480 gives n = (1280 - 1080) / 2 = 100, hence an area
    // of 1280 x 1920.
    const double n = (W * (bw / bh) - H) * 0.5;
    return { -n, 0, H + 2 * n, W };
}

}  // namespace folivan
