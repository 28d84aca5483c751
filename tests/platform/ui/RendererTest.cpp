/*
 * Renders small view trees to bitmaps and probes single pixels whose colour tells whether a
 * drawing rule was kept. Probe points are in bitmap pixels, so at scale 2 they are twice the view
 * coordinates. The last test draws nothing and instead runs an animation against the clock.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/FileUtilities.h"
#include "platform/graphics/PngCodec.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BundleImage.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewRenderer.h"
#include "tests/platform/ui/ScreenFixture.h"

namespace platform {
namespace {

using Rgba = std::array<int, 4>;

// Each pixel takes four bytes. They are widened to int so that failures print as numbers. The
// coordinates are not checked, so they must lie inside the image.
Rgba pixel(const Image& image, int x, int y) {
    const std::uint8_t* p = image.bitmap().row(y) + 4 * x;
    return { p[0], p[1], p[2], p[3] };
}

class RendererTest : public folivan::testing::ScreenFixture {};

TEST_F(RendererTest, DrawsBackgroundsTransformsAlphaAndHiddenViews) {
    m_window->setBackgroundColor(Color::white());
    auto red = std::make_shared<View>(Rect(10, 10, 40, 20));
    red->setBackgroundColor({ 1, 0, 0, 1 });
    auto turned = std::make_shared<View>(Rect(100, 100, 40, 20));
    turned->setBackgroundColor({ 0, 0, 1, 1 });
    // The turn is about the centre (120, 110), so the 40 by 20 box then covers x 110 to 130 and y
    // 90 to 130. The probe at (120, 95) is inside only after the turn, and (135, 110) only before
    // it.
    turned->setTransform(AffineTransform::rotation(M_PI / 2));
    auto faint = std::make_shared<View>(Rect(200, 10, 20, 20));
    faint->setBackgroundColor(Color::black());
    faint->setAlpha(0.5);
    auto hidden = std::make_shared<View>(Rect(250, 10, 20, 20));
    hidden->setBackgroundColor(Color::black());
    hidden->setHidden(true);
    for (auto& view : { red, turned, faint, hidden }) m_window->addSubview(view);

    auto image = ViewRenderer::render(*m_window, 1.0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bitmap().width(), 320);
    EXPECT_EQ(pixel(*image, 30, 20), (Rgba{ 255, 0, 0, 255 }));
    EXPECT_EQ(pixel(*image, 120, 95), (Rgba{ 0, 0, 255, 255 })) << "the quarter turn stands upright";
    EXPECT_EQ(pixel(*image, 135, 110), (Rgba{ 255, 255, 255, 255 }));
    // Black at half alpha over white gives 255 * 0.5 = 127.5, and the tolerance allows for
    // rounding.
    EXPECT_NEAR(pixel(*image, 210, 20)[0], 128, 2);
    EXPECT_EQ(pixel(*image, 260, 20), (Rgba{ 255, 255, 255, 255 }));
}

// A list taller than the sheet it stands in shows its rows only inside its own frame.
TEST_F(RendererTest, AScrollViewDrawsItsContentOnlyInsideItsFrame) {
    auto list = std::make_shared<ScrollView>(Rect(10, 10, 100, 100));
    auto row = std::make_shared<View>(Rect(0, 0, 100, 300));
    row->setBackgroundColor({ 1, 0, 0, 1 });
    list->addSubview(row);
    m_window->addSubview(list);
    auto image = ViewRenderer::render(*m_window, 1.0);
    ASSERT_TRUE(image);
    EXPECT_EQ(pixel(*image, 50, 100), (Rgba{ 255, 0, 0, 255 }));
    // The row reaches down to y = 310 but the list ends at 110, so (50, 150) must match a spot
    // that no view covers.
    EXPECT_EQ(pixel(*image, 50, 150), pixel(*image, 200, 150)) << "drawn past the list's bottom";
}

TEST_F(RendererTest, DrawsBundleImagesAndTextAndWritesAPng) {
    auto icon = BundleImage::named("fv-icon");
    ASSERT_TRUE(icon);
    // Pointers are compared here: the name with and without its extension has to give the same
    // image object.
    EXPECT_EQ(BundleImage::named("fv-icon.png"), icon);
    EXPECT_EQ(BundleImage::named("no-such-picture"), nullptr);
    EXPECT_EQ(BundleImage::named("ipad-bg-portrait@2x")->scale(), 2.0);
    auto view = std::make_shared<ImageView>(icon);
    auto label = std::make_shared<Label>(Rect(60, 0, 200, 48));
    label->setText("Folivan");
    label->setFont(Font::boldSystemFont(30));
    m_window->setBackgroundColor(Color::white());
    m_window->addSubview(view);
    m_window->addSubview(label);
    auto image = ViewRenderer::render(*m_window, 2.0);
    EXPECT_EQ(image->bitmap().width(), 640);
    int dark = 0;
    // These bounds are the label's frame at scale 2: x 60 to 260 becomes 120 to 520, and height 48
    // becomes 96. Each dark pixel adds one to the count.
    for (int y = 0; y < 96; ++y)
        for (int x = 120; x < 520; ++x) dark += pixel(*image, x, y)[0] < 100;
    EXPECT_GT(dark, 500) << "the label's letters are drawn";
    // Pixel (48, 48) is point (24, 24), left of the label's start at 60, so the text cannot
    // account for it.
    EXPECT_NE(pixel(*image, 48, 48), (Rgba{ 255, 255, 255, 255 })) << "the icon is drawn";

    std::string path = m_root + "/window.png";
    ASSERT_TRUE(ViewRenderer::writePNG(*m_window, path, 1.0));
    auto read = PngCodec::decodeFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->bitmap().width(), 320);
}

TEST_F(RendererTest, AnimationsCompleteOnTheClock) {
    auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
    bool done = false;
    double start = Clock::now();
    Animation::animate(
        0.3,
        [&] {
            view->setFrame({ 0, 100, 10, 10 });
        },
        [&](bool finished) { done = finished; });
    EXPECT_EQ(view->frame().y(), 100) << "the final state at once";
    EXPECT_FALSE(done);
    EXPECT_EQ(Animation::runningCount(), 1);
    // The limit of 5 lets a completion that never comes fail the next check instead of hanging the
    // test.
    RunLoop::main().runUntil([&] { return done; }, 5);
    EXPECT_TRUE(done);
    EXPECT_NEAR(Clock::now() - start, 0.3, 0.06);
}

}  // namespace
}  // namespace platform
