// The viewfinder in a desktop window on SDL's offscreen driver: a generated page drawn through the
// preview view is read back from the window's own pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "capture/GLPreviewView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/SampleBuffer.h"
#include "platform/media/SceneFrameSource.h"
#include "platform/ui/DesktopDisplay.h"
#include "platform/ui/Window.h"
#include "tests/capture/SceneOutline.h"
#include "tests/support/TestSandbox.h"

namespace folivan {
namespace {

// The offscreen driver gives the window real pixels to read back without a screen. Both the device
// profile and the driver variable belong to the whole process, so each test starts from a saved
// profile and leaves neither change behind.
class ViewfinderWindowTest : public testing::TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        m_savedProfile = platform::DeviceProfile::current();
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        unsetenv("FOLIVAN_HEADLESS");
        platform::Clock::useRealTime();
    }
    void TearDown() override {
        // The window is released before the display it was shown on is stopped.
        m_window.reset();
        platform::DesktopDisplay::stop();
        platform::DeviceProfile::setCurrent(m_savedProfile);
        unsetenv("SDL_VIDEODRIVER");
        TestSandbox::TearDown();
    }

    platform::DeviceProfile m_savedProfile;
    std::shared_ptr<platform::Window> m_window;
};

TEST_F(ViewfinderWindowTest, AGeneratedPageWithItsOutlineShowsInTheWindowsPixels) {
    // The window has the shape of the 640 x 480 frame turned upright: 180 / 480 and 240 / 640 are
    // both 0.375, so one factor serves both axes in the mapping further down.
    constexpr double W = 180, H = 240;
    platform::DeviceProfile profile = m_savedProfile;
    profile.idiom = platform::DeviceProfile::Idiom::Phone;
    profile.screenSize = std::pair{ W, H };
    profile.screenScale = 2;
    platform::DeviceProfile::setCurrent(profile);
    ASSERT_TRUE(platform::DesktopDisplay::start());
    m_window = std::make_shared<platform::Window>(platform::Rect(0, 0, W, H));
    auto view = std::make_shared<GLPreviewView>();
    view->setFrame({ { 0, 0 }, { W, H } });
    m_window->addSubview(view);
    m_window->makeKeyAndVisible();
    ASSERT_TRUE(view->createContext());

    platform::SceneFrameSource source(false);
    auto frame = source.frame(640, 480);
    // The corners are asked for after frame(), so that they belong to the page that is drawn and
    // not to an earlier one.
    const auto found = source.lastCorners();
    auto outline = sceneOutline(source);
    view->setCorners(outline);
    view->setColor(true);
    platform::SampleBuffer sample(frame, 0);
    kes_image_struct* record = kes_image_from_sample_buffer(sample, 0);
    // Counted before the sample is handed over, so that the wait below ends on a frame drawn after
    // it and not on one the window had already shown.
    const int drawn = platform::DesktopDisplay::framesDrawn(*m_window);
    view->updateWithSample(record);
    // The test gives up its own reference before the frame is drawn, so the drawing may not lean
    // on it.
    kes_image_release(record);
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return platform::DesktopDisplay::framesDrawn(*m_window) > drawn; }, 10));

    auto shown = platform::DesktopDisplay::readBack(*m_window);
    ASSERT_TRUE(shown);
    const auto& bitmap = shown->bitmap();
    const double scale = platform::DesktopDisplay::pixelsPerPoint(*m_window);
    // A model point of the 640 x 480 frame is at (W (1 - y / 480), H x / 640) in the window's points.
    auto pixel = [&](double x, double y) {
        // The frame's centre (320, 240) lands at 180 (1 - 0.5) = 90 and 240 x 0.5 = 120 points.
        // Its corner (0, 0) lands at x = 180, one past the last column, which is why the result is
        // clamped.
        const int px = static_cast<int>(W * (1 - y / 480) * scale),
                  py = static_cast<int>(H * x / 640 * scale);
        return bitmap.row(std::clamp(py, 0, bitmap.height() - 1)) + 4 * std::clamp(px, 0, bitmap.width() - 1);
    };
    // Three frame units are about 1.1 points, enough to forgive rounding and a thin line. The red
    // and blue limits are equal, so their byte order does not matter.
    auto greenNear = [&](double x, double y) {
        for (int dx = -3; dx <= 3; ++dx) {
            for (int dy = -3; dy <= 3; ++dy) {
                const std::uint8_t* p = pixel(x + dx, y + dy);
                if (p[1] > 200 && p[0] < 80 && p[2] < 80) return true;
            }
        }
        return false;
    };
    // These four pairs are the sides of the page; 0 with 3 and 1 with 2 are its diagonals, and the
    // middle of 0 and 3 serves below as the page's centre.
    for (auto [a, b] : { std::pair{ 0, 1 }, std::pair{ 2, 3 }, std::pair{ 0, 2 }, std::pair{ 1, 3 } }) {
        EXPECT_TRUE(greenNear((found[a].x + found[b].x) / 2, (found[a].y + found[b].y) / 2))
            << "outline between corners " << a << " and " << b;
    }
    // The page inside is light paper; the ground outside is dimmed.
    const double cx = (found[0].x + found[3].x) / 2, cy = (found[0].y + found[3].y) / 2;
    const std::uint8_t* inside = pixel(cx, cy);
    // Frame point (8, 8) falls at about (177, 3), close to the window's top right corner. The
    // margin of 150 over three channels is 50 for each on average.
    const std::uint8_t* outside = pixel(8, 8);
    EXPECT_GT(inside[0] + inside[1] + inside[2], outside[0] + outside[1] + outside[2] + 150);
}

}  // namespace
}  // namespace folivan
