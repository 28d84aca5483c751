// The view facilities the thumbnail grid stands on: unscaled content modes, null and infinite
// rectangles, keyed layer animations, the progress bar, dates by pattern, touches held back for a pan,
// the main-thread checker and the drawing shadow.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/graphics/BitmapContext.h"
#include "platform/ui/Control.h"
#include "platform/ui/DateFormatter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/MainThreadChecker.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/RotationGestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewRenderer.h"
#include "tests/platform/ui/ScreenFixture.h"

namespace {

using platform::ContentMode;
using platform::Rect;

// Adds nothing to the screen fixture; it names the tests that need its setup, while the others
// here are plain TESTs.
class GridSupportTest : public folivan::testing::ScreenFixture {};

TEST(ContentModeTest, UnscaledPicturePlacedByEdgeOrCorner) {
    auto picture = platform::BitmapContext::render(40, 20, [](platform::BitmapContext&) {});
    platform::ImageView view(Rect(0, 0, 100, 60));
    view.setImage(picture);
    struct Case {
        ContentMode mode;
        Rect rect;
    };
    // The picture is 40 by 20 in a view of 100 by 60, which leaves 60 points across and 40 down.
    // Centring takes half of each, giving x 30 and y 20; a right edge gives x 60 and a bottom edge
    // y 40. ScaleToFill is the one mode here that changes the size.
    for (Case c :
         { Case{ ContentMode::Center, { 30, 20, 40, 20 } }, Case{ ContentMode::Top, { 30, 0, 40, 20 } },
           Case{ ContentMode::Bottom, { 30, 40, 40, 20 } }, Case{ ContentMode::Left, { 0, 20, 40, 20 } },
           Case{ ContentMode::Right, { 60, 20, 40, 20 } }, Case{ ContentMode::TopLeft, { 0, 0, 40, 20 } },
           Case{ ContentMode::TopRight, { 60, 0, 40, 20 } },
           Case{ ContentMode::BottomLeft, { 0, 40, 40, 20 } },
           Case{ ContentMode::BottomRight, { 60, 40, 40, 20 } },
           Case{ ContentMode::ScaleToFill, { 0, 0, 100, 60 } } }) {
        view.setContentMode(c.mode);
        EXPECT_EQ(view.imageRect(), c.rect) << static_cast<int>(c.mode);
    }
    // Pins the number behind the name, so reordering the enum fails here.
    EXPECT_EQ(static_cast<int>(ContentMode::Top), 5);
}

TEST(RectTest, NullAndInfinite) {
    EXPECT_TRUE(Rect::null().isNull());
    EXPECT_FALSE(Rect::null().isInfinite());
    EXPECT_TRUE(Rect::infinite().isInfinite());
    EXPECT_FALSE(Rect::infinite().isNull());
    EXPECT_FALSE(Rect(0, 0, 10, 10).isNull());
    EXPECT_FALSE(Rect(0, 0, 10, 10).isInfinite());
}

TEST(LayerTest, KeyedAnimationsAndViewProperties) {
    platform::View view(Rect(0, 0, 10, 10));
    // The repeat count is 2 to the power 32, one more than an unsigned 32-bit integer holds, so
    // the check below would catch a count narrowed to that type.
    platform::BasicAnimation shake{ "transform.rotation", 0.05, -0.05, 0.2, 4294967296.0, true };
    view.layer().addAnimation(shake, "EditShake");
    ASSERT_NE(view.layer().animationForKey("EditShake"), nullptr);
    EXPECT_EQ(view.layer().animationForKey("EditShake")->repeatCount, 4294967296.0);
    shake.duration = 1;
    // Adding under a key already in use replaces the old animation: one key remains and the new
    // duration of 1 is found.
    view.layer().addAnimation(shake, "EditShake");
    EXPECT_EQ(view.layer().animationKeys(), std::vector<std::string>{ "EditShake" });
    EXPECT_EQ(view.layer().animationForKey("EditShake")->duration, 1);
    view.layer().removeAnimation("EditShake");
    EXPECT_EQ(view.layer().animationForKey("EditShake"), nullptr);

    // Transform and opacity are set on the layer and read from the view, which must show the same
    // values under its own names.
    view.layer().setTransform(platform::AffineTransform::scale(0.5, 0.5));
    EXPECT_EQ(view.transform(), platform::AffineTransform::scale(0.5, 0.5));
    view.layer().setOpacity(0.25);
    EXPECT_EQ(view.alpha(), 0.25);
}

TEST_F(GridSupportTest, ProgressIsClampedAndDrawn) {
    auto bar = std::make_shared<platform::ProgressView>(platform::ProgressView::Style::Bar);
    bar->setFrame({ 0, 0, 100, 10 });
    // 1.5 is above the range and is cut to 1, also when the change is animated.
    bar->setProgress(1.5f, true);
    EXPECT_EQ(bar->progress(), 1.0f);
    bar->setProgress(0.5f);
    EXPECT_EQ(bar->progress(), 0.5f);
    auto shown = platform::ViewRenderer::render(*bar, 1.0);
    // At scale 1 the bar is 100 pixels wide and half filled, so column 25 lies in the filled part
    // and column 75 in the rest. Row 5 runs through the middle of the 10 rows, and each pixel
    // takes 4 bytes.
    const std::uint8_t* filled = shown->bitmap().row(5) + 4 * 25;
    const std::uint8_t* empty = shown->bitmap().row(5) + 4 * 75;
    EXPECT_GT(filled[2], filled[0]);
    EXPECT_NE(filled[2], empty[2]);
}

TEST(DateFormatterPatternTest, PatternLetters) {
    const char* saved = std::getenv("TZ");
    // The text is copied before setenv runs, since that call may invalidate the pointer from
    // getenv. Afterwards the pointer serves just to tell whether TZ was set.
    std::string keep = saved ? saved : "";
    setenv("TZ", "UTC", 1);
    // Makes the C library read TZ again; without it the zone used before could stay in force. The
    // same call follows the restoring below, so later tests get their own zone back.
    tzset();
    auto date = platform::Date::fromTimeIntervalSince1970(1738375200);  // 2025-02-01 02:00 UTC
    EXPECT_EQ(platform::DateFormatter::string(date, "MMMM yyyy"), "February 2025");
    EXPECT_EQ(platform::DateFormatter::string(date, "d MMM yy"), "1 Feb 25");
    EXPECT_EQ(platform::DateFormatter::string(date, "yyyy-MM-dd"), "2025-02-01");
    if (saved) {
        setenv("TZ", keep.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

// A control with a pan that delays touches began hears of a touch only once the pan has failed.
TEST_F(GridSupportTest, DelayedTouchesBeganWaitForThePanToFail) {
    auto control = std::make_shared<platform::Control>(Rect(50, 50, 100, 100));
    m_window->addSubview(control);
    int taps = 0, pans = 0;
    control->addTarget(
        nullptr, [&](platform::Control&, const platform::Event*) { ++taps; }, platform::TouchUpInside);
    auto pan =
        std::make_shared<platform::PanGestureRecognizer>([&](platform::GestureRecognizer&) { ++pans; });
    pan->setDelaysTouchesBegan(true);
    control->addGestureRecognizer(pan);

    // The pan is still possible while the finger rests, so the control is not tracking yet.
    // Lifting without a move makes the pan fail, the held touch is handed on, and the tap counts.
    m_window->touchesDown({ { 100, 100 } }, 1, 0);
    EXPECT_FALSE(control->isTracking());
    m_window->touchesUp(0.1);
    EXPECT_EQ(taps, 1);

    // This time the finger moves 30 points, the pan begins, and the held touch never becomes a
    // tap: the count stays at 1.
    m_window->touchesDown({ { 100, 100 } }, 1, 1);
    m_window->touchesMove({ { 130, 100 } }, 1.1);
    m_window->touchesUp(1.2);
    EXPECT_EQ(taps, 1);
    EXPECT_GT(pans, 0);
    EXPECT_FALSE(control->isTracking());
}

// Under a recogniser that delays touches began a scroll view still pans at once, as on the phone, where
// its pan is a recogniser of its own; a control beside it hears of a touch only once the recogniser fails.
TEST_F(GridSupportTest, AScrollViewPansAtOnceUnderARecogniserThatDelaysTouchesBegan) {
    auto holder = std::make_shared<platform::View>(Rect(0, 0, 300, 300));
    m_window->addSubview(holder);
    auto scroll = std::make_shared<platform::ScrollView>(Rect(0, 0, 300, 200));
    scroll->setContentSize({ 300, 1000 });
    holder->addSubview(scroll);
    auto control = std::make_shared<platform::Control>(Rect(0, 200, 300, 100));
    holder->addSubview(control);
    auto rotator = std::make_shared<platform::RotationGestureRecognizer>([](platform::GestureRecognizer&) {});
    rotator->setDelaysTouchesBegan(true);
    holder->addGestureRecognizer(rotator);

    // The finger travels 60 points up inside the scroll view, and the offset is read before it
    // lifts, while the rotator has still seen one finger.
    m_window->touchesDown({ { 150, 150 } }, 1, 0);
    m_window->touchesMove({ { 150, 120 } }, 0.05);
    m_window->touchesMove({ { 150, 90 } }, 0.1);
    EXPECT_GT(scroll->contentOffset().y, 0) << "the pan waited for the fingers to lift";
    m_window->touchesUp(0.15);

    // A y of 250 lies in the control, which covers 200 to 300, below the scroll view.
    m_window->touchesDown({ { 150, 250 } }, 1, 1);
    EXPECT_FALSE(control->isTracking()) << "the control heard of the touch while the recogniser could begin";
    m_window->touchesUp(1.1);
}

TEST_F(GridSupportTest, MainThreadCheckerRecordsOffMainMutations) {
    // The list of violations is shared by the whole process, so it is emptied before the test and
    // again at its end.
    platform::MainThreadChecker::clearViolations();
    auto view = std::make_shared<platform::View>();
    view->setFrame({ 0, 0, 10, 10 });
    EXPECT_TRUE(platform::MainThreadChecker::violations().empty());
    // The thread is joined before the list is read, so both entries are in it, in the order of the
    // calls. The setFrame above ran on the main thread and left none.
    std::thread([&] {
        view->setAlpha(0.5);
        view->layer().setTransform(platform::AffineTransform::identity());
    }).join();
    EXPECT_EQ(platform::MainThreadChecker::violations(),
              (std::vector<std::string>{ "View::setAlpha", "Layer::setTransform" }));
    platform::MainThreadChecker::clearViolations();
}

TEST(BitmapContextTest, EllipsesShadowsAndOwnedImages) {
    std::vector<std::uint8_t> memory(40 * 40 * 4, 0);
    auto context =
        platform::BitmapContext::create(40, 40, 40 * 4, memory.data(), platform::BitmapContext::Format::RGBA);
    context->save();
    // The disc has its centre at (15, 15) and a radius of 10, so its unblurred shadow is centred
    // at (21, 21). Pixel (26, 26) is about 16 from the disc's centre and about 8 from the
    // shadow's: outside the one, inside the other.
    context->setShadow({ 0, 0, 0, 1 }, { 6, 6 }, 0);
    context->fillEllipse({ 5, 5, 20, 20 }, { 1, 0, 0, 1 });
    context->restore();
    // The green disc is centred at (33, 5) with a radius of 3. A shadow left switched on would be
    // centred at (39, 11) and cover pixel (37, 11), which is why that pixel must stay empty.
    context->fillEllipse({ 30, 2, 6, 6 }, { 0, 1, 0, 1 });
    context->strokeEllipse({ 2, 28, 10, 10 }, { 0, 0, 1, 1 }, 2);
    auto image = context->makeImage();
    auto pixel = [&](int x, int y) { return image->bitmap().row(y) + 4 * x; };
    EXPECT_EQ(pixel(15, 15)[0], 255);  // the red disc
    EXPECT_EQ(pixel(26, 26)[3], 255);  // its shadow, down and right
    EXPECT_EQ(pixel(26, 26)[0], 0);
    EXPECT_EQ(pixel(33, 5)[1], 255);  // drawn after restore: no shadow
    EXPECT_EQ(pixel(37, 11)[3], 0);
    EXPECT_GT(pixel(2, 33)[2], 100);  // the ring
    EXPECT_EQ(pixel(7, 33)[3], 0);    // its middle stays clear
    // The image keeps its own copy of the pixels.
    std::fill(memory.begin(), memory.end(), 0);
    EXPECT_EQ(pixel(15, 15)[0], 255);
}

}  // namespace
