// The decision taken for each viewfinder frame, from measured values alone.
#include <gtest/gtest.h>

#include "capture/FrameAnalysis.h"

namespace folivan {
namespace {

// A page square to the camera, sharp-edged, in a definite category, device at rest, armed.
FrameMeasures goodPage() {
    // Each value sits well inside the limits probed below: aspect 0.707 between 0.1 and 10, angle
    // 90 between 86 and 93, relative tilt 2 under 4, edges of 2000 far over 500 and 999. A test
    // can therefore spoil one field and know that this field decided the result.
    FrameMeasures m;
    m.aspect = 0.707f;
    m.edgeAngle = 90;
    m.tilt = 5;
    m.relativeTilt = 2;
    m.edges = { 2000, 2000, 2000, 2000 };
    return m;
}

FrameState steadyArmed() {
    FrameState s;
    // 0.001 is far below the steady limit of about 0.03. With autodetect off, the tests that use
    // this state need no detect hook.
    s.acceleration = 0.001;
    s.armed = true;
    s.autodetect = false;
    return s;
}

FrameAnalysis::Hooks sharpEdges() {
    FrameAnalysis::Hooks hooks;
    // Four scores of 80 with a false flag let a frame pass. Further down, a single score of 49.9
    // or a true flag is enough to reject it.
    hooks.rescore = [] { return FrameAnalysis::Rescore{ { 80, 80, 80, 80 }, false }; };
    return hooks;
}

TEST(FrameAnalysisTest, TheOutlineHidesForImplausiblePagesAndWeakEdges) {
    struct Case {
        const char* what;
        // A lambda converts to this plain pointer only if it captures nothing, so a case has to
        // carry its numbers in its own body.
        void (*change)(FrameMeasures&);
        bool shown;
    };
    // The aspect limit at 10 and both angle limits are exclusive: exactly 10.0, 70 or 110 hides
    // the outline. The edge limit is inclusive, since 500 still shows it, and one weak edge among
    // three strong ones is enough to hide it.
    const Case cases[] = {
        { "a good page", [](FrameMeasures&) {}, true },
        { "aspect 10.0", [](FrameMeasures& m) { m.aspect = 10.0f; }, false },
        { "aspect 9.99", [](FrameMeasures& m) { m.aspect = 9.99f; }, true },
        { "aspect 0.1 (single precision, above 0.1 in double)", [](FrameMeasures& m) { m.aspect = 0.1f; },
          true },
        { "aspect 0.0999", [](FrameMeasures& m) { m.aspect = 0.0999f; }, false },
        { "angle 70", [](FrameMeasures& m) { m.edgeAngle = 70; }, false },
        { "angle 110", [](FrameMeasures& m) { m.edgeAngle = 110; }, false },
        { "angle 70.5", [](FrameMeasures& m) { m.edgeAngle = 70.5f; }, true },
        { "an edge of 499.9", [](FrameMeasures& m) { m.edges[2] = 499.9f; }, false },
        { "an edge of 500", [](FrameMeasures& m) { m.edges[3] = 500; }, true },
    };
    for (const auto& c : cases) {
        FrameMeasures m = goodPage();
        c.change(m);
        EXPECT_EQ(FrameAnalysis::showsOutline(m), c.shown) << c.what;
    }
}

TEST(FrameAnalysisTest, AFrameQualifiesOnlyWhenSquareFlatSharpAndStill) {
    struct Case {
        const char* what;
        void (*change)(FrameMeasures&, FrameState&);
        bool qualifies;
    };
    // The limits are tighter here than for the outline: the angle must lie strictly between 86 and
    // 93, which is not symmetric about 90, and an edge of 999 fails although 500 is enough to be
    // shown. At tilt 20 the relative tilt decides, passing at 3.9 and failing at 4.0, while tilt
    // 30 fails even with a relative tilt of 0.
    const Case cases[] = {
        { "a good page", [](FrameMeasures&, FrameState&) {}, true },
        { "angle 86", [](FrameMeasures& m, FrameState&) { m.edgeAngle = 86; }, false },
        { "angle 93", [](FrameMeasures& m, FrameState&) { m.edgeAngle = 93; }, false },
        { "angle 92.9", [](FrameMeasures& m, FrameState&) { m.edgeAngle = 92.9f; }, true },
        { "tilt 20, relative 3.9", [](FrameMeasures& m, FrameState&) { m.tilt = 20, m.relativeTilt = 3.9f; },
          true },
        { "tilt 20, relative 4.0", [](FrameMeasures& m, FrameState&) { m.tilt = 20, m.relativeTilt = 4.0f; },
          false },
        { "tilt 30", [](FrameMeasures& m, FrameState&) { m.tilt = 30, m.relativeTilt = 0; }, false },
        { "not armed", [](FrameMeasures&, FrameState& s) { s.armed = false; }, false },
        { "over limits", [](FrameMeasures& m, FrameState&) { m.overLimits = true; }, false },
        { "an edge of 999", [](FrameMeasures& m, FrameState&) { m.edges[1] = 999; }, false },
        { "acceleration 0.0299", [](FrameMeasures&, FrameState& s) { s.acceleration = 0.0299; }, true },
        { "acceleration 0.03", [](FrameMeasures&, FrameState& s) { s.acceleration = 0.03; }, false },
        { "implausible aspect", [](FrameMeasures& m, FrameState&) { m.aspect = 12; }, false },
    };
    for (const auto& c : cases) {
        // Page and state are rebuilt for each case, so a change made by one row cannot reach the
        // next.
        FrameMeasures m = goodPage();
        FrameState s = steadyArmed();
        c.change(m, s);
        EXPECT_EQ(FrameAnalysis::qualifies(m, s, sharpEdges().rescore), c.qualifies) << c.what;
    }
    // The single-precision bound: 0.03 in double lies just above it.
    EXPECT_LT(FrameAnalysis::steadyAcceleration, 0.03);
}

TEST(FrameAnalysisTest, TheEdgesAreRescoredOnlyForAFramePassingEveryEarlierTest) {
    int rescored = 0;
    // Builds a hook that counts its calls and gives a fixed answer. The answer is captured by copy
    // because the parameter is gone once the factory returns; the counter is captured by reference
    // so that all the hooks add to the same total.
    auto rescore = [&](FrameAnalysis::Rescore answer) {
        return [&rescored, answer] {
            ++rescored;
            return answer;
        };
    };
    FrameState s = steadyArmed();
    // Both of these frames reach the rescoring and are rejected by its answer, the first for one
    // edge at 49.9, the second for the flag despite four good scores. That makes two calls.
    EXPECT_FALSE(FrameAnalysis::qualifies(goodPage(), s, rescore({ { 80, 49.9f, 80, 80 }, false })));
    EXPECT_FALSE(FrameAnalysis::qualifies(goodPage(), s, rescore({ { 80, 80, 80, 80 }, true })));
    EXPECT_EQ(rescored, 2);
    // An acceleration of 0.5 fails before the edges are looked at, so the count stays at 2 even
    // though this hook would have given a passing answer.
    s.acceleration = 0.5;
    EXPECT_FALSE(FrameAnalysis::qualifies(goodPage(), s, rescore({ { 80, 80, 80, 80 }, false })));
    EXPECT_EQ(rescored, 2);
}

TEST(FrameAnalysisTest, GoodFramesStartOnePictureOnTheThirdOrWithPhotoModeVideoTheFourth) {
    for (bool photoMode : { false, true }) {
        FrameState s = steadyArmed();
        s.supportsPhotoModeVideo = photoMode;
        std::vector<int> startedAt;
        for (int frame = 1; frame <= 8; ++frame) {
            const auto decision = FrameAnalysis::decide(goodPage(), s, sharpEdges());
            if (decision.startPicture) startedAt.push_back(frame);
            // The counter comes back in the decision and has to be stored for the next frame;
            // without this line the count would not build up from frame to frame. Eight frames are
            // enough to see two full runs in both modes: 3 and 6, or 4 and 8.
            s.holdStillCounter = decision.holdStillCounter;
        }
        // The counter starts again after each request, so a steady page asks once per run of frames.
        if (photoMode)
            EXPECT_EQ(startedAt, (std::vector<int>{ 4, 8 }));
        else
            EXPECT_EQ(startedAt, (std::vector<int>{ 3, 6 }));
    }
}

TEST(FrameAnalysisTest, ABadFrameDelaysThePictureWhenSteadyAndClearsTheCounterWhenShaky) {
    FrameMeasures bad = goodPage();
    bad.edgeAngle = 80;
    FrameState s = steadyArmed();
    s.holdStillCounter = 3;
    // In a steady device a bad frame takes the counter from 3 to 1, and below from 1 to 0, which
    // fits a step of two that stops at zero. Shaking is harsher: at 0.2 even a good page drops it
    // from 3 straight to 0.
    EXPECT_EQ(FrameAnalysis::decide(bad, s, sharpEdges()).holdStillCounter, 1);
    s.holdStillCounter = 1;
    EXPECT_EQ(FrameAnalysis::decide(bad, s, sharpEdges()).holdStillCounter, 0);
    s.holdStillCounter = 3;
    s.acceleration = 0.2;
    EXPECT_EQ(FrameAnalysis::decide(goodPage(), s, sharpEdges()).holdStillCounter, 0);
}

TEST(FrameAnalysisTest, InTheAutomaticCategoryOnlyADetectedCategoryCounts) {
    FrameState s = steadyArmed();
    s.autodetect = true;
    s.cornersAreStable = false;
    auto hooks = sharpEdges();
    int asked = 0;
    bool switches = false;
    // The hook answers true while switches is false. A true answer keeps the frame from being
    // counted, although it still qualifies; a false answer lets the counter rise to 1.
    hooks.detect = [&] {
        ++asked;
        return !switches;
    };
    // With unstable corners the detection is not asked at all, which is why the total at the end
    // is 2 after three decisions.
    auto decision = FrameAnalysis::decide(goodPage(), s, hooks);
    EXPECT_FALSE(decision.askedDetection);
    EXPECT_EQ(decision.holdStillCounter, 0);
    s.cornersAreStable = true;
    decision = FrameAnalysis::decide(goodPage(), s, hooks);
    EXPECT_TRUE(decision.askedDetection);
    EXPECT_TRUE(decision.qualifies);
    EXPECT_EQ(decision.holdStillCounter, 0);
    switches = true;
    decision = FrameAnalysis::decide(goodPage(), s, hooks);
    EXPECT_EQ(decision.holdStillCounter, 1);
    EXPECT_EQ(asked, 2);
}

TEST(FrameAnalysisTest, AStrongShakeInADefiniteCategoryResetsBeforeTheFrameGoesOn) {
    FrameState s = steadyArmed();
    s.acceleration = 1.2;
    s.holdStillCounter = 2;
    // Records the order of the hook calls, since the reset must come before the outline is updated
    // for the same frame. With autodetect on, the same shake gives no reset but the outline is
    // still reported.
    std::vector<std::string> steps;
    FrameAnalysis::Hooks hooks = sharpEdges();
    hooks.shakeReset = [&] { steps.push_back("reset"); };
    hooks.outline = [&](bool) { steps.push_back("outline"); };
    auto decision = FrameAnalysis::decide(goodPage(), s, hooks);
    EXPECT_TRUE(decision.shakeReset);
    EXPECT_EQ(steps, (std::vector<std::string>{ "reset", "outline" }));
    EXPECT_EQ(decision.holdStillCounter, 0);
    s.autodetect = true;
    steps.clear();
    EXPECT_FALSE(FrameAnalysis::decide(goodPage(), s, hooks).shakeReset);
    EXPECT_EQ(steps, (std::vector<std::string>{ "outline" }));
}

TEST(FrameAnalysisTest, AJumpingCornerMovesAClampedStepAndMarksTheCornersUnstable) {
    struct Case {
        bool tablet;
        double moved;
    };
    // The corner jumps 100 to the right. Four tenths of that would be 40, but the step is capped
    // at 18, or at 30 on a tablet, and reaching the cap clears the flag.
    for (const Case c : { Case{ false, 18 }, Case{ true, 30 } }) {
        bool stable = true;
        const auto p = FrameAnalysis::smoothCorner({ 200, 100 }, 300, 100, c.tablet, stable);
        EXPECT_NEAR(p.x, 200 + c.moved, 1e-4) << c.tablet;
        EXPECT_NEAR(p.y, 100, 1e-4);
        EXPECT_FALSE(stable);
    }
    bool stable = true;
    // A small move goes four tenths of the way: 200 + 0.4 * 10 = 204 and 100 - 0.4 * 5 = 98. The
    // flag keeps the true it was given.
    const auto p = FrameAnalysis::smoothCorner({ 200, 100 }, 210, 95, false, stable);
    EXPECT_NEAR(p.x, 204, 1e-4);
    EXPECT_NEAR(p.y, 98, 1e-4);
    EXPECT_TRUE(stable);
}

TEST(FrameAnalysisTest, TheVisibleAreaFitsTheTurnedFrameIntoTheView) {
    using platform::Rect;
    // The turned frame is 480 x 640. A 320 x 480 view needs the larger of 480 / 320 = 1.5 and 640
    // / 480 = 1.33, so it spans 480 x 720, and the spare 80 is split evenly, giving y = -40. In
    // the wide view the factor is 2, so the spare 480 goes to the sides. A frame without size
    // gives an empty rectangle.
    EXPECT_EQ(FrameAnalysis::visibleArea(640, 480, { 320, 480 }), Rect(0, -40, 480, 720));
    EXPECT_EQ(FrameAnalysis::visibleArea(640, 480, { 480, 320 }), Rect(-240, 0, 960, 640));
    EXPECT_EQ(FrameAnalysis::visibleArea(0, 0, { 320, 480 }), Rect());
}

}  // namespace
}  // namespace folivan
