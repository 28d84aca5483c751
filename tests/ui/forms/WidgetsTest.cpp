/*
 * Taps a folding image button and a see-through container with a simulated finger, and checks
 * frames and events together. The fixture puts a 40 point button with three images straight into
 * the window and writes its events to m_events in order, so a test can tell a change of value from
 * a mere unfolding or folding. The tests of the button then open it with a tap and fold it with a
 * tap on an image or with setSelectedItem. The last test stacks two views of the same frame to see
 * which of them gets the touch.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "platform/foundation/Thread.h"
#include "platform/ui/BundleImage.h"
#include "platform/ui/Button.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "tests/ui/forms/FormFixture.h"
#include "ui/forms/ExpandyButton.h"
#include "ui/forms/TransparentView.h"

namespace folivan {
namespace {

using namespace platform;

class WidgetsTest : public testing::FormFixture {
protected:
    void SetUp() override {
        // The base set-up comes first, since the window used just below belongs to the base
        // fixture.
        FormFixture::SetUp();
        m_button = std::make_shared<ExpandyButton>(Rect(20, 100, 40, 40));
        m_window->addSubview(m_button);
        auto icon = BundleImage::named("fv-icon");
        m_button->setImages({ icon, icon, icon });
        // The first choice is made before the listeners are added, so m_events starts empty
        // whatever this call sends.
        m_button->setSelectedItem(0);
        m_button->addTarget(
            this, [this](Control&, const Event*) { m_events.push_back("value"); }, ValueChanged);
        m_button->addTarget(
            this, [this](Control&, const Event*) { m_events.push_back("editing"); }, EditingChanged);
    }
    // A tap on image slot i of the unfolded button.
    void tapSlot(int i) { m_finger->tap({ 20 + 12 + 42.0 * i + 21, 120 }); }

    std::shared_ptr<ExpandyButton> m_button;
    std::vector<std::string> m_events;
};

TEST_F(WidgetsTest, ExpandyButtonLaysOutTheFortyPointExample) {
    EXPECT_EQ(m_button->imageSize(), (Size{ 42, 30 }));
    // 150 is three images of 42 points with a margin of 12 at either end.
    EXPECT_EQ(m_button->frameExpanded(), (Rect{ 20, 100, 150, 40 }));
    EXPECT_EQ(m_button->layer().cornerRadius(), 20);
    // The image is 2 points wider than the folded button, so centring gives x = (40 - 42) / 2 = -1
    // and y = (40 - 30) / 2 = 5.
    EXPECT_EQ(m_button->imageViews()[0]->frame(), (Rect{ -1, 5, 42, 30 }))
        << "folded: the chosen image in the middle";
    EXPECT_EQ(m_button->imageViews()[2]->frame().width(), 0);

    m_finger->tap(*m_button);
    EXPECT_TRUE(m_button->isExpanded());
    EXPECT_EQ(m_button->frame(), (Rect{ 20, 100, 150, 40 }));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_button->imageViews()[i]->frame(), (Rect{ 12.0 + 42 * i, 5, 42, 30 }));
    EXPECT_EQ(m_events, (std::vector<std::string>{ "editing" }));
}

// Turned a quarter inside a turned layer (the camera's flash button on a turned screen), it unfolds along
// the screen from where it stands and folds back there, its images inside it.
TEST_F(WidgetsTest, ATurnedExpandyButtonUnfoldsAlongTheScreenFromItsLeftEdge) {
    m_button->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
    // Measured in window coordinates before the tap; the unfolded and the refolded button are both
    // compared with it.
    const Rect folded = m_button->convertRect(m_button->bounds(), m_window.get());
    m_finger->tap(*m_button);
    settle();
    ASSERT_TRUE(m_button->isExpanded());
    const Rect unfolded = m_button->convertRect(m_button->bounds(), m_window.get());
    // The comparisons allow a tiny error, because a rotation by a floating-point quarter turn does
    // not give exact whole numbers.
    EXPECT_NEAR(unfolded.width(), 40, 1e-6) << "a quarter turn: the length runs down the screen";
    EXPECT_NEAR(unfolded.height(), 150, 1e-6);
    // Growing evenly about its middle would move this edge by half of the added 110 points, that
    // is by 55.
    EXPECT_NEAR(unfolded.minY(), folded.minY(), 1e-6) << "grows from the edge it stood at";
    EXPECT_NEAR(unfolded.minX(), folded.minX(), 1e-6);
    // An image that equals its own intersection with the bounds lies wholly inside them.
    for (const auto& image : m_button->imageViews())
        EXPECT_EQ(image->frame().intersection(m_button->bounds()), image->frame());
    m_button->setSelectedItem(1);
    settle();
    const Rect back = m_button->convertRect(m_button->bounds(), m_window.get());
    EXPECT_NEAR(back.minX(), folded.minX(), 1e-6);
    EXPECT_NEAR(back.minY(), folded.minY(), 1e-6);
    EXPECT_NEAR(back.height(), 40, 1e-6);
}

TEST_F(WidgetsTest, ExpandyButtonChoosesAndFolds) {
    m_finger->tap(*m_button);
    tapSlot(2);
    EXPECT_FALSE(m_button->isExpanded());
    EXPECT_EQ(m_button->selectedItem(), 2);
    EXPECT_EQ(m_button->frame(), (Rect{ 20, 100, 40, 40 }));
    EXPECT_EQ(m_button->imageViews()[2]->centre(), (Point{ 20, 20 }));
    // Unfolding sends "editing", then the choice sends "value" before the "editing" of the fold.
    EXPECT_EQ(m_events, (std::vector<std::string>{ "editing", "value", "editing" }));

    m_events.clear();
    m_finger->tap(*m_button);
    tapSlot(2);
    EXPECT_EQ(m_events, (std::vector<std::string>{ "editing", "editing" }))
        << "the chosen image again: no value change";

    m_events.clear();
    m_finger->tap(*m_button);
    // x = 25 is only 5 points into the button, within the 12 point margin before the first image.
    // This tap still sends "editing", although nothing folds.
    m_finger->tap({ 25, 120 });
    EXPECT_TRUE(m_button->isExpanded()) << "a tap between the images leaves it open";
    EXPECT_EQ(m_events, (std::vector<std::string>{ "editing", "editing" }));
    m_button->setSelectedItem(2);
    EXPECT_FALSE(m_button->isExpanded()) << "the current index still folds it";
    // The valid indices are 0 to 2, so 3 is ignored. Neither this call nor the one before it adds
    // an event.
    m_button->setSelectedItem(3);
    EXPECT_EQ(m_button->selectedItem(), 2);
    EXPECT_EQ(m_events.size(), 2u);
}

TEST_F(WidgetsTest, TransparentViewsPassTouchesOnTheirEmptyArea) {
    auto behind = Button::make(Button::Type::RoundedRect, { 0, 300, 320, 200 });
    int behindTaps = 0, frontTaps = 0;
    behind->addTarget(
        this, [&](Control&, const Event*) { ++behindTaps; }, TouchUpInside);
    auto overlay = std::make_shared<TransparentView>(Rect(0, 300, 320, 200));
    auto front = Button::make(Button::Type::RoundedRect, { 10, 10, 80, 40 });
    front->addTarget(
        this, [&](Control&, const Event*) { ++frontTaps; }, TouchUpInside);
    overlay->addSubview(front);
    m_window->addSubview(behind);
    // The overlay is added last and covers the button behind it completely, so that button can be
    // reached only if the overlay lets the touch through.
    m_window->addSubview(overlay);
    // In the overlay this is the point (200, 100), well outside the front button, which ends at
    // (90, 50).
    m_finger->tap({ 200, 400 });
    m_finger->tap(*front);
    EXPECT_EQ(behindTaps, 1);
    EXPECT_EQ(frontTaps, 1);
    EXPECT_EQ(overlay->contentScaleFactor(), 2.0);
}

}  // namespace
}  // namespace folivan
