/*
 * Drives gesture recognisers with simulated fingers on a view that fills the window and checks the
 * states they report. Recognisers made through attach append their state to one shared list at
 * each callback, so a test reads the list as the history of a gesture. An empty list means that no
 * gesture was recognised. Tests that add a second recogniser build it without that callback where
 * its states must stay out of the list, and tests with several steps clear the list or count on
 * from its size.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/Button.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/RotationGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Touch.h"
#include "tests/platform/ui/ScreenFixture.h"

namespace platform {
namespace {

using States = std::vector<GestureRecognizer::State>;

class GestureTest : public folivan::testing::ScreenFixture {
protected:
    // The base fixture goes first, because it supplies the window that the area is added to.
    void SetUp() override {
        ScreenFixture::SetUp();
        m_area = std::make_shared<View>(Rect(0, 0, 320, 568));
        m_window->addSubview(m_area);
    }
    template <class Recognizer>
    std::shared_ptr<Recognizer> attach() {
        // The callback captures the fixture and adds to m_states, so two recognisers attached in
        // one test would mix their states in the same list.
        auto recognizer =
            std::make_shared<Recognizer>([this](GestureRecognizer& r) { m_states.push_back(r.state()); });
        m_area->addGestureRecognizer(recognizer);
        return recognizer;
    }
    std::shared_ptr<View> m_area;
    States m_states;
};

TEST_F(GestureTest, TapsAreCountedAndMovingFingersAreNoTap) {
    auto doubleTap = attach<TapGestureRecognizer>();
    doubleTap->setNumberOfTapsRequired(2);
    m_finger->tap({ 100, 100 });
    EXPECT_TRUE(m_states.empty());
    // One tap leaves the list empty; the second, marked as tap number 2, completes the double tap
    // and reports a single Ended with no Began before it.
    m_finger->tap({ 100, 100 }, 2);
    EXPECT_EQ(m_states, (States{ GestureRecognizer::State::Ended }));
    m_states.clear();
    // With one tap now enough, the 60 points of travel are what keeps the drag from counting, not
    // a missing second tap.
    doubleTap->setNumberOfTapsRequired(1);
    m_finger->drag({ 100, 100 }, { 100, 160 });
    EXPECT_TRUE(m_states.empty());
}

TEST_F(GestureTest, SwipesOnlyInTheirDirections) {
    auto swipe = attach<SwipeGestureRecognizer>();
    swipe->setDirection(SwipeGestureRecognizer::Left);
    // 140 points to the left with 10 points of drift downwards still count as a left swipe.
    m_finger->swipe({ 200, 300 }, { 60, 310 });
    EXPECT_EQ(m_states.size(), 1u);
    // Each of these fails for a different reason: wrong direction, wrong axis, and a length of
    // just 20 points. The size staying at 1 covers all three.
    m_finger->swipe({ 60, 300 }, { 200, 300 });
    m_finger->swipe({ 160, 100 }, { 160, 400 });
    m_finger->swipe({ 200, 300 }, { 180, 300 });
    EXPECT_EQ(m_states.size(), 1u) << "a right swipe, a downward one and a short one do not count";
}

TEST_F(GestureTest, PanGoesThroughItsStatesWithATranslation) {
    auto pan = attach<PanGestureRecognizer>();
    Point translation;
    pan->addTarget(this, [&translation](GestureRecognizer& r) {
        translation = static_cast<PanGestureRecognizer&>(r).translationInView(nullptr);
    });
    m_finger->drag({ 50, 50 }, { 150, 90 }, 5);
    // Began, at least one Changed and Ended are needed before the entries below may be read by
    // index.
    ASSERT_GE(m_states.size(), 3u);
    EXPECT_EQ(m_states.front(), GestureRecognizer::State::Began);
    EXPECT_EQ(m_states[1], GestureRecognizer::State::Changed);
    EXPECT_EQ(m_states.back(), GestureRecognizer::State::Ended);
    // The last callback leaves the whole way from the start: 150 - 50 = 100 across and 90 - 50 =
    // 40 down.
    EXPECT_EQ(translation, (Point{ 100, 40 }));
    EXPECT_EQ(pan->state(), GestureRecognizer::State::Possible) << "reset once the fingers lifted";
}

TEST_F(GestureTest, RotationMeasuresTheTurnOfTwoFingers) {
    auto rotation = attach<RotationGestureRecognizer>();
    double turned = 0;
    rotation->addTarget(this, [&turned](GestureRecognizer& r) {
        turned = static_cast<RotationGestureRecognizer&>(r).rotation();
    });
    m_finger->rotate({ 160, 280 }, 50, 0, M_PI / 2);
    EXPECT_EQ(m_states.front(), GestureRecognizer::State::Began);
    EXPECT_EQ(m_states.back(), GestureRecognizer::State::Ended);
    EXPECT_NEAR(turned, M_PI / 2, 1e-9);

    // Past a half turn and a whole one, either way.
    for (double degrees : { -300.0, 400.0 }) {
        m_finger->rotate({ 160, 280 }, 50, 0, degrees * M_PI / 180, 20);
        EXPECT_NEAR(turned, degrees * M_PI / 180, 1e-9) << degrees;
    }
}

TEST_F(GestureTest, ARecogniserWaitsForTheOneItRequiresToFail) {
    auto rotation = attach<RotationGestureRecognizer>();
    // A double tap fails as two fingers come down, so the turn goes ahead.
    auto doubleTap = std::make_shared<TapGestureRecognizer>();
    doubleTap->setNumberOfTapsRequired(2);
    m_area->addGestureRecognizer(doubleTap);
    rotation->requireGestureRecognizerToFail(doubleTap);
    m_finger->rotate({ 160, 280 }, 50, 0, M_PI / 2);
    ASSERT_FALSE(m_states.empty());
    EXPECT_EQ(m_states.front(), GestureRecognizer::State::Began);
    EXPECT_EQ(m_states.back(), GestureRecognizer::State::Ended);

    // A three-finger drag stays possible all through a two-finger turn, which therefore never begins.
    m_states.clear();
    // It has no callback, so an empty list below speaks for the rotation alone.
    auto threeFingers = std::make_shared<PanGestureRecognizer>();
    threeFingers->setMinimumNumberOfTouches(3);
    m_area->addGestureRecognizer(threeFingers);
    rotation->requireGestureRecognizerToFail(threeFingers);
    m_finger->rotate({ 160, 280 }, 50, 0, M_PI / 2);
    EXPECT_TRUE(m_states.empty());
}

class Refuser : public GestureRecognizerDelegate {
public:
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch& touch) override {
        // Taps at y 100 are refused and those at y 400 let through; the limit itself, 300, is
        // refused too.
        return touch.locationInView(nullptr).y > 300;
    }
};

TEST_F(GestureTest, ADelegateMayRefuseTouchesAndControlsKeepTheirTaps) {
    auto tap = attach<TapGestureRecognizer>();
    auto refuser = std::make_shared<Refuser>();
    tap->setDelegate(refuser);
    m_finger->tap({ 100, 100 });
    EXPECT_TRUE(m_states.empty());
    m_finger->tap({ 100, 400 });
    EXPECT_EQ(m_states.size(), 1u);

    auto button = Button::make(Button::Type::RoundedRect, { 100, 450, 100, 40 });
    int pressed = 0;
    button->addTarget(
        this, [&pressed](Control&, const Event*) { ++pressed; }, TouchUpInside);
    m_area->addSubview(button);
    m_finger->tap(*button);
    EXPECT_EQ(pressed, 1);
    // The size is still 1 from the tap at y 400, so the button's tap added nothing.
    EXPECT_EQ(m_states.size(), 1u) << "the tap went to the button, not to the recogniser above it";
}

TEST_F(GestureTest, ARecognisedGestureCancelsTheTouchesOfTheView) {
    auto button = Button::make(Button::Type::RoundedRect, { 0, 0, 320, 568 });
    m_area->addSubview(button);
    auto swipe = std::make_shared<SwipeGestureRecognizer>(
        [this](GestureRecognizer& r) { m_states.push_back(r.state()); });
    swipe->setDirection(SwipeGestureRecognizer::Left | SwipeGestureRecognizer::Right);
    button->addGestureRecognizer(swipe);
    int ups = 0;
    // Both kinds of lift are counted, so zero means the button heard of no lift at all, wherever
    // the finger ended.
    button->addTarget(
        this, [&ups](Control&, const Event*) { ++ups; }, TouchUpInside | TouchUpOutside);
    m_finger->swipe({ 250, 200 }, { 50, 200 });
    EXPECT_EQ(m_states.size(), 1u);
    EXPECT_EQ(ups, 0);
    EXPECT_FALSE(button->isHighlighted());
}

}  // namespace
}  // namespace platform
