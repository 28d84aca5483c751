/*
 * Draws camera frames and stills through the preview view and checks the result by reading pixels
 * back from its picture. Model points lie a quarter turn from the screen, so the helpers here
 * convert a model point to a pixel before looking at its colour. A view is given its frame and
 * context first, then its options and corners, then an update, after which the picture can be
 * read. Frames reach the view as records made from a sample buffer, which the tests release once
 * the last draw from them is done. The device profile, the upload counter and the forced texture
 * cache failure are shared by the whole process, so tests put back what they change and compare
 * counts by difference.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "capture/GLPreviewView.h"
#include "core/Device.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/SampleBuffer.h"
#include "platform/media/SceneFrameSource.h"
#include "platform/ui/ViewRenderer.h"
#include "tests/capture/SceneOutline.h"
#include "tests/support/TestSandbox.h"

namespace folivan {
namespace {

// Builds corners in model coordinates: top and bottom are x values, left and right are y values.
// With (20, 15, 60, 45) over an 80 x 60 frame, the tl corner is the model point (20, 15), which a
// 60 x 80 view shows at (45, 20), so a small y appears towards the right of the screen.
std::shared_ptr<Tetragon> previewQuad(int top, int left, int bottom, int right) {
    auto corners = std::make_shared<Tetragon>();
    corners->setTlCorner(Npoint::pointWithX(top, left));
    corners->setTrCorner(Npoint::pointWithX(bottom, left));
    corners->setBlCorner(Npoint::pointWithX(top, right));
    corners->setBrCorner(Npoint::pointWithX(bottom, right));
    return corners;
}

// The picture's pixel at a model point of a w x h frame shown over the whole view:
// (x, y) is at (W (1 - y / h), H x / w) on screen.
const std::uint8_t* at(const platform::Image& picture, double x, double y, double w, double h) {
    const auto& bitmap = picture.bitmap();
    // The clamp is needed at the border: y = 0 gives exactly the bitmap's width, one past the last
    // column. The result points into the bitmap's own row, red byte first, and is not a copy.
    const int sx = std::min(bitmap.width() - 1, static_cast<int>(bitmap.width() * (1 - y / h)));
    const int sy = std::min(bitmap.height() - 1, static_cast<int>(bitmap.height() * x / w));
    return bitmap.row(sy) + 4 * sx;
}

// Whether the outline's green lies within two pixels of the picture's place for a model point.
bool greenNear(const platform::Image& picture, double x, double y, double w, double h) {
    const auto& bitmap = picture.bitmap();
    const int cx = static_cast<int>(bitmap.width() * (1 - y / h)),
              cy = static_cast<int>(bitmap.height() * x / w);
    // The 5 x 5 window is cut to the bitmap, so a point on the border is still searched. The loose
    // colour limits below accept a line softened by smoothing or scaling, where an exact test for
    // 0, 255, 0 would fail.
    for (int sy = std::max(0, cy - 2); sy <= std::min(bitmap.height() - 1, cy + 2); ++sy)
        for (int sx = std::max(0, cx - 2); sx <= std::min(bitmap.width() - 1, cx + 2); ++sx) {
            const std::uint8_t* p = bitmap.row(sy) + 4 * sx;
            if (p[1] > 200 && p[0] < 60 && p[2] < 60) return true;
        }
    return false;
}

double brightness(const std::uint8_t* p) { return (p[0] + p[1] + p[2]) / 3.0; }

// The outline drawn over a w x h frame, in the view's own picture and in the window's picture of the
// view (rendered at twice its points): green along each side, at its middle, and none at the centre.
void expectOutline(GLPreviewView& view, const Tetragon& quad, double w, double h) {
    auto rendered = platform::ViewRenderer::render(view, 2.0);
    // A failed ASSERT leaves only this helper, and the calling test goes on. It also requires the
    // function to return void.
    ASSERT_TRUE(view.picture() && rendered);
    // The corners are listed around the outline, tl, tr, br, bl, so that neighbours share a side
    // and the last one closes back to the first. In tl, tr, bl, br order two of the pairs would be
    // diagonals.
    const std::array<std::shared_ptr<Npoint>, 4> ring{ quad.tlCorner(), quad.trCorner(), quad.brCorner(),
                                                       quad.blCorner() };
    double centreX = 0, centreY = 0;
    for (size_t i = 0; i < 4; ++i) {
        const Npoint& a = *ring[i];
        const Npoint& b = *ring[(i + 1) % 4];
        const double x = (a.x() + b.x()) / 2.0, y = (a.y() + b.y()) / 2.0;
        // The same model point serves both pictures because greenNear scales by the size of the
        // bitmap it is given.
        EXPECT_TRUE(greenNear(*view.picture(), x, y, w, h)) << "side " << i << " at " << x << ", " << y;
        EXPECT_TRUE(greenNear(*rendered, x, y, w, h)) << "drawn side " << i << " at " << x << ", " << y;
        centreX += a.x() / 4.0;
        centreY += a.y() / 4.0;
    }
    // The centre stands off the lines joining the sides' middles, which cross there, by a tenth.
    const double offX = centreX + (ring[1]->x() - ring[0]->x()) / 10.0;
    // For corners (20, 15), (60, 15), (60, 45), (20, 45) the centre is (40, 30), and the point
    // tested is (40 + 4, 30 + 3) = (44, 33).
    const double offY = centreY + (ring[3]->y() - ring[0]->y()) / 10.0;
    EXPECT_FALSE(greenNear(*rendered, offX, offY, w, h)) << "the page is drawn over";
}

TEST(GLPreviewViewTest, TheQuadShowsTheFrameOutsideIsDimmedAndTheEdgesAreGreen) {
    auto view = std::make_shared<GLPreviewView>();
    // The view has the shape of the turned 80 x 60 frame, so the picture fills it and the mapping
    // in at() holds.
    view->setFrame({ { 0, 0 }, { 60, 80 } });
    ASSERT_TRUE(view->createContext());
    for (int index : { 0, 1, 4, 6, 8 }) EXPECT_NE(view->program(index), 0u) << index;

    // An 80 x 60 frame: blue and some green, with padded rows.
    auto frame = platform::makeBGRAFrame(80, 60, 16);
    // The pixels are written between lock and unlock. Rows are stepped by bytesPerRow, since with
    // padding a row is longer than the 320 bytes of its 80 pixels.
    frame->lockBaseAddress();
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 80; ++x) {
            std::uint8_t* p = frame->baseAddress() + y * frame->bytesPerRow() + 4 * x;
            // The frame stores blue first while the picture stores red first, so the blue of 200
            // written to p[0] is looked for in byte 2 below.
            p[0] = 200, p[1] = 100, p[2] = 40, p[3] = 255;
        }
    }
    frame->unlockBaseAddress();
    platform::SampleBuffer sample(frame, 0);
    kes_image_struct* record = kes_image_from_sample_buffer(sample, 0);

    view->setCorners(previewQuad(20, 15, 60, 45));
    view->setColor(true);
    view->updateWithSample(record);
    auto picture = view->picture();
    ASSERT_TRUE(picture);
    // (30, 22) lies inside the quad, which covers x 20 to 60 and y 15 to 45. (5, 5) lies outside
    // it, where blue must fall from 200 to 100 or less without going down to 40. (40, 15) is the
    // middle of one side and must be pure green.
    const std::uint8_t* inside = at(*picture, 30, 22, 80, 60);
    EXPECT_NEAR(inside[0], 40, 12);
    EXPECT_NEAR(inside[2], 200, 12);
    const std::uint8_t* outside = at(*picture, 5, 5, 80, 60);
    EXPECT_LE(outside[2], 100);
    EXPECT_GT(outside[2], 40);
    const std::uint8_t* edge = at(*picture, 40, 15, 80, 60);
    EXPECT_EQ(edge[0], 0);
    EXPECT_EQ(edge[1], 255);
    EXPECT_EQ(edge[2], 0);

    // Without colour the quad is grey; crop 0 shows the whole frame undimmed and unoutlined.
    view->setColor(false);
    view->updateWithSample(record);
    inside = at(*view->picture(), 30, 22, 80, 60);
    EXPECT_EQ(inside[0], inside[1]);
    EXPECT_EQ(inside[1], inside[2]);
    view->setColor(true);
    view->setCropEdges(0);
    view->updateWithSample(record);
    // The same two points as before now show the frame's own values, blue 200 outside the quad and
    // green 100 where the line was.
    EXPECT_NEAR(at(*view->picture(), 5, 5, 80, 60)[2], 200, 12);
    EXPECT_NEAR(at(*view->picture(), 40, 15, 80, 60)[1], 100, 12);
    kes_image_release(record);
}

// One colour over the whole frame, with padded rows.
std::shared_ptr<platform::PixelBuffer> plainFrame(int width, int height, std::uint8_t blue,
                                                  std::uint8_t green, std::uint8_t red) {
    // The colour arguments follow the frame's byte order, so 0, 0, 255 means pure red.
    auto frame = platform::makeBGRAFrame(width, height, 32);
    frame->lockBaseAddress();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = frame->baseAddress() + y * frame->bytesPerRow() + 4 * x;
            p[0] = blue, p[1] = green, p[2] = red, p[3] = 255;
        }
    }
    frame->unlockBaseAddress();
    return frame;
}

// Draws the frame and answers the centre pixel of the picture.
std::array<std::uint8_t, 3> drawCentre(GLPreviewView& view,
                                       const std::shared_ptr<platform::PixelBuffer>& frame) {
    platform::SampleBuffer sample(frame, 0);
    kes_image_struct* record = kes_image_from_sample_buffer(sample, 0);
    view.updateWithSample(record);
    // The record can go as soon as the update returns, because the pixels are read from the view's
    // picture. They are returned as a copy, red first, so a result can be compared after later
    // draws have changed the picture.
    kes_image_release(record);
    const auto& bitmap = view.picture()->bitmap();
    const std::uint8_t* p = bitmap.row(bitmap.height() / 2) + 4 * (bitmap.width() / 2);
    return { p[0], p[1], p[2] };
}

TEST(GLPreviewViewTest, OnlyWhitening2BrightensTheGreyImage) {
    auto view = std::make_shared<GLPreviewView>();
    view->setFrame({ { 0, 0 }, { 30, 40 } });
    ASSERT_TRUE(view->createContext());
    auto frame = plainFrame(40, 30, 90, 120, 150);
    view->setWhiten(0);
    const auto plain = drawCentre(*view, frame);
    view->setWhiten(1);
    // Level 1 must give exactly the pixel of level 0. Level 2 has to lift it by more than 20, and
    // equal red and blue from an input of 150 and 90 show that the image is still grey.
    EXPECT_EQ(drawCentre(*view, frame), plain);
    view->setWhiten(2);
    const auto whitened = drawCentre(*view, frame);
    EXPECT_GT(whitened[0], plain[0] + 20);
    EXPECT_EQ(whitened[0], whitened[2]);
}

TEST(GLPreviewViewTest, AspectFitKeepsThePicturesProportionsInAViewOfAnotherShape) {
    auto view = std::make_shared<GLPreviewView>();
    view->setFrame({ { 0, 0 }, { 40, 80 } });
    ASSERT_TRUE(view->createContext());
    view->setUseAspectFit(true);
    view->setColor(true);
    // A model of 3000 x 4000 shows 4000 across and 3000 down: 40 x 30 in the 40 x 80 view, rows 25-55.
    drawCentre(*view, plainFrame(3000, 4000, 0, 0, 255));
    const auto& bitmap = view->picture()->bitmap();
    auto red = [&](int x, int y) { return bitmap.row(y)[4 * x]; };
    // The rows are sampled two away from the computed borders at 25 and 55, inside and outside, so
    // rounding at the edge does not matter. The points at columns 1 and 38 show that the picture
    // reaches across the full width.
    EXPECT_EQ(red(20, 23), 0);
    EXPECT_EQ(red(20, 27), 255);
    EXPECT_EQ(red(1, 40), 255);
    EXPECT_EQ(red(38, 53), 255);
    EXPECT_EQ(red(20, 57), 0);
}

TEST(GLPreviewViewTest, WithoutATextureCacheEveryFrameIsUploadedEvenAtOneAddress) {
    // Capturing has to begin before createContext, which is where the error line is printed.
    platform::ConsoleCapture::start();
    platform::TextureCache::setCreationFailureForTesting(-6660);
    auto view = std::make_shared<GLPreviewView>();
    view->setFrame({ { 0, 0 }, { 30, 40 } });
    const bool created = view->createContext();
    // The forced failure is lifted before the assertion on the next line. A failed ASSERT leaves
    // the test at once, and the failure would otherwise stay on for the views of later tests.
    platform::TextureCache::setCreationFailureForTesting(0);
    ASSERT_TRUE(created);
    EXPECT_FALSE(view->hasTextureCache());
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("Error at CVOpenGLESTextureCacheCreate -6660"));
    view->setColor(true);
    // One record, its pixels changed between the two frames, as a reused camera buffer does.
    auto frame = plainFrame(40, 30, 0, 0, 255);
    platform::SampleBuffer sample(frame, 0);
    kes_image_struct* record = kes_image_from_sample_buffer(sample, 0);
    const int uploads = platform::TextureCache::uploadCount();
    view->updateWithSample(record);
    EXPECT_EQ(view->picture()->bitmap().row(20)[0], 255);
    frame->lockBaseAddress();
    for (int y = 0; y < 30; ++y) {
        // Offset 2 is the red byte of a BGRA pixel, so this turns the red frame black in place.
        // The record and its address stay the same, and a view that took an equal address for an
        // equal image would go on showing red.
        for (int x = 0; x < 40; ++x) frame->baseAddress()[y * frame->bytesPerRow() + 4 * x + 2] = 0;
    }
    frame->unlockBaseAddress();
    view->updateWithSample(record);
    EXPECT_EQ(view->picture()->bitmap().row(20)[0], 0);
    // The counter is shared, so the difference is what counts: two draws, two uploads.
    EXPECT_EQ(platform::TextureCache::uploadCount(), uploads + 2);
    kes_image_release(record);
}

TEST(GLPreviewViewTest, AFastTabletBlursTheGroundAroundThePageInTheViewfinderOnly) {
    // Grey ground crossed by white model columns 4 pixels apart (screen rows), the page beside them.
    auto frame = plainFrame(80, 60, 60, 60, 60);
    frame->lockBaseAddress();
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 20; x += 4)
            std::memset(frame->baseAddress() + y * frame->bytesPerRow() + 4 * x, 255, 4);
    }
    frame->unlockBaseAddress();
    platform::SampleBuffer sample(frame, 0);
    kes_image_struct* record = kes_image_from_sample_buffer(sample, 0);
    // Makes a new view for each draw, after the device profile is in place, and sets the touch
    // mode before the context is created. The check inside is an EXPECT because a lambda that
    // returns a value cannot use ASSERT.
    auto draw = [&](bool handleTouch) {
        auto view = std::make_shared<GLPreviewView>();
        view->setFrame({ { 0, 0 }, { 60, 80 } });
        view->setHandleTouch(handleTouch);
        EXPECT_TRUE(view->createContext());
        view->setCorners(previewQuad(40, 15, 70, 45));
        view->updateWithSample(record);
        return view->picture();
    };
    // The spread of the stripes' rows: the blur evens them out.
    auto spread = [](const platform::Image& picture) {
        int low = 255, high = 0;
        // Rows 0 to 19 of the picture match model x 0 to 19, the striped ground, well clear of the
        // page that begins at x = 40. Without blur the rows alternate between light and dark; with
        // it the highest and lowest values move together.
        for (int row = 0; row < 20; ++row) {
            const int value = picture.bitmap().row(row)[4 * 30];
            low = std::min(low, value), high = std::max(high, value);
        }
        return high - low;
    };
    const auto saved = platform::DeviceProfile::current();
    const auto phone = draw(false);
    platform::DeviceProfile tablet = saved;
    tablet.model = "iPad3,4";
    tablet.idiom = platform::DeviceProfile::Idiom::Tablet;
    // Setting the profile is followed by detectDevice so that Device takes up the change, and the
    // same pair is needed to go back.
    platform::DeviceProfile::setCurrent(tablet);
    Device::detectDevice();
    const auto viewfinder = draw(false);
    const auto cropEditor = draw(true);
    // The former profile returns before anything is asserted, so a failure below cannot leave
    // later tests running as a tablet.
    platform::DeviceProfile::setCurrent(saved);
    Device::detectDevice();
    kes_image_release(record);
    ASSERT_TRUE(phone && viewfinder && cropEditor);
    // The tablet viewfinder must lose more than 10 levels of contrast against the phone, while the
    // view that handles touch must match the phone exactly, on the same tablet.
    EXPECT_LT(spread(*viewfinder), spread(*phone) - 10);
    EXPECT_EQ(spread(*cropEditor), spread(*phone));
}

TEST(GLPreviewViewTest, SkippingTheBackgroundLeavesOnlyThePageOverAClearView) {
    auto view = std::make_shared<GLPreviewView>();
    view->setFrame({ { 0, 0 }, { 60, 80 } });
    ASSERT_TRUE(view->createContext());
    auto frame = plainFrame(80, 60, 200, 100, 40);
    platform::SampleBuffer sample(frame, 0);
    kes_image_struct* record = kes_image_from_sample_buffer(sample, 0);
    view->setColor(true);
    view->setSkipBackground(true);
    view->setCorners(previewQuad(20, 15, 60, 45));
    view->updateWithSample(record);
    kes_image_release(record);
    const auto picture = view->picture();
    ASSERT_TRUE(picture);
    EXPECT_NEAR(at(*picture, 30, 22, 80, 60)[2], 200, 12) << "the page";
    // Byte 3 is alpha: outside the page the picture is fully transparent, not just black.
    EXPECT_EQ(at(*picture, 5, 5, 80, 60)[3], 0) << "no background";
    EXPECT_NE(at(*picture, 40, 15, 80, 60)[1], 255) << "no outline";

    // The conversions to view points go through the visible model rectangle.
    view->setVisibleArea({ { 100, 50 }, { 200, 100 } });
    // The rectangle starts at (100, 50) and measures 200 x 100, shown in a 60 x 80 view: (200 -
    // 100) / 200 * 60 = 30 and (100 - 50) / 100 * 80 = 40. No quarter turn enters into these
    // conversions.
    EXPECT_FLOAT_EQ(view->viewXfromModelX(200), 30);
    EXPECT_FLOAT_EQ(view->viewYfromModelY(100), 40);
}

TEST(GLPreviewViewTest, AFailingDebugProgramIsLoggedLeftEmptyAndChangesNoDrawing) {
    // The application's shader with its DEBUG fragment broken.
    const std::string folder = folivan::testing::makeTemporaryFolder("megashader");
    std::ifstream original(platform::Bundle::pathForResource("MegaShader", "glsl"));
    std::stringstream text;
    text << original.rdbuf();
    std::string source = text.str();
    const std::string fragment = "#ifdef FRAGMENT_SHADER\n";
    // This local hides the helper at() for the rest of the test. The check that follows matters
    // because the insertion position is computed from it.
    const size_t at = source.find(fragment);
    ASSERT_NE(at, std::string::npos);
    // The bad line sits inside its own DEBUG condition, so programs built without that define
    // still compile from the same source.
    source.insert(at + fragment.size(), "#ifdef DEBUG\nthis is not a shader;\n#endif\n");
    const std::string path = folder + "/MegaShader.glsl";
    // The unnamed stream is closed at the end of this statement, so the whole text is on disk
    // before a view reads it.
    std::ofstream(path) << source;

    auto frame = plainFrame(40, 30, 30, 160, 220);
    platform::SampleBuffer sample(frame, 0);
    kes_image_struct* record = kes_image_from_sample_buffer(sample, 0);
    auto draw = [&](GLPreviewView& view) {
        view.setFrame({ { 0, 0 }, { 30, 40 } });
        EXPECT_TRUE(view.createContext());
        view.setColor(true);
        view.setCorners(previewQuad(8, 6, 30, 24));
        view.updateWithSample(record);
        return view.picture();
    };
    auto plain = std::make_shared<GLPreviewView>();
    const auto expected = draw(*plain);
    // The reference picture is drawn from the intact shader before capturing starts, so the
    // messages looked for below come from the broken one.
    platform::ConsoleCapture::start();
    auto broken = std::make_shared<GLPreviewView>();
    // The path has to be set before draw calls createContext, which builds the programs.
    broken->setShaderPath(path);
    const auto drawn = draw(*broken);
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("Failed to compile fragment shader MegaShader"));
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("Failed to link program: "));
    // Only the program at index 9 may be missing. A zero here is the empty program, and the nine
    // others must all exist.
    EXPECT_EQ(broken->program(9), 0u);
    for (int index = 0; index < 9; ++index) EXPECT_NE(broken->program(index), 0u) << index;
    ASSERT_TRUE(expected && drawn);
    const auto& a = expected->bitmap();
    const auto& b = drawn->bitmap();
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    // Comparing row by row over 4 * width bytes leaves any padding at the end of the rows out of
    // the comparison.
    for (int y = 0; y < a.height(); ++y)
        EXPECT_EQ(std::memcmp(a.row(y), b.row(y), 4 * a.width()), 0) << "row " << y;
    kes_image_release(record);
    std::filesystem::remove_all(folder);
}

TEST(GLPreviewViewTest, AViewfinderOverAGeneratedPageIsWrittenAsAPicture) {
    auto view = std::make_shared<GLPreviewView>();
    view->setFrame({ { 0, 0 }, { 240, 320 } });
    ASSERT_TRUE(view->createContext());
    platform::SceneFrameSource source(false);
    auto frame = source.frame(640, 480);
    auto outline = sceneOutline(source);
    view->setCorners(outline);
    view->setColor(true);
    platform::SampleBuffer sample(frame, 0);
    kes_image_struct* record = kes_image_from_sample_buffer(sample, 0);
    view->updateWithSample(record);
    // Gives the main loop a moment to carry out pending work before the view is rendered to a
    // file.
    platform::RunLoop::main().runFor(0.05);
    EXPECT_TRUE(platform::ViewRenderer::writePNG(*view, "viewfinder.png", 2.0));
    expectOutline(*view, *outline, 640, 480);
    // Outside the outline the ground is dimmed: shown without cropping, its first row is brighter.
    const double dimmed = brightness(at(*view->picture(), 4, 4, 640, 480));
    view->setCropEdges(0);
    view->updateWithSample(record);
    kes_image_release(record);
    EXPECT_GT(brightness(at(*view->picture(), 4, 4, 640, 480)), dimmed * 1.3);
}

TEST(GLPreviewViewTest, AStillShowsUprightIsUploadedOnceAndUpdateRedrawsIt) {
    auto view = std::make_shared<GLPreviewView>();
    view->setFrame({ { 0, 0 }, { 30, 40 } });
    ASSERT_TRUE(view->createContext());
    // With no image given yet there is nothing to redraw, so even after the main loop has run the
    // present count stays at 0.
    view->update();
    platform::RunLoop::main().runFor(0.05);
    EXPECT_EQ(view->presentCount(), 0);

    // An upright 60 x 80 still, red in its top half and blue below.
    platform::Bitmap bitmap = platform::Bitmap::allocate(60, 80, true);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 60; ++x) {
            std::uint8_t* p = bitmap.mutablePixels() + y * bitmap.bytesPerRow() + 4 * x;
            p[0] = y < 40 ? 255 : 0, p[1] = 0, p[2] = y < 40 ? 0 : 255, p[3] = 255;
        }
    }
    auto still = std::make_shared<platform::Image>(bitmap);
    view->setColor(true);
    view->setCorners(nullptr);
    const int uploads = platform::TextureCache::uploadCount();
    // The sizes are those of the model, which lies on its side: 80 along x and 60 along y for a
    // still 60 wide and 80 high. The second call with the same image must reuse the texture, so
    // the upload count rises by one.
    view->updateWithUIImage(still, 80, 60);
    view->updateWithUIImage(still, 80, 60);
    EXPECT_EQ(platform::TextureCache::uploadCount(), uploads + 1);
    const auto& shown = view->picture()->bitmap();
    // The view is 40 rows high, so row 8 falls in the red upper half and row 32 in the blue lower
    // half. Swapped results would mean the still was drawn upside down.
    EXPECT_GT(shown.row(8)[4 * 15], 200);
    EXPECT_GT(shown.row(32)[4 * 15 + 2], 200);

    const int presents = view->presentCount();
    view->update();
    // update() only asks for a redraw; the present count must not move until the main loop runs,
    // and then by exactly one.
    EXPECT_EQ(view->presentCount(), presents);
    platform::RunLoop::main().runUntil([&] { return view->presentCount() > presents; }, 5);
    EXPECT_EQ(view->presentCount(), presents + 1);

    auto controller = view->viewController();
    EXPECT_EQ(controller->title(), "Manual Crop");
    EXPECT_EQ(controller->view().get(), view.get());
    // A second request returns the same controller, not a new one for the same view.
    EXPECT_EQ(view->viewController(), controller);
}

TEST(GLPreviewViewTest, TheViewfinderAndTheCropEditorDrawAtOnceFromTwoThreads) {
    auto viewfinder = std::make_shared<GLPreviewView>();
    viewfinder->setFrame({ { 0, 0 }, { 30, 40 } });
    auto editor = std::make_shared<GLPreviewView>();
    editor->setFrame({ { 0, 0 }, { 30, 40 } });
    ASSERT_TRUE(viewfinder->createContext());
    ASSERT_TRUE(editor->createContext());
    viewfinder->setColor(true);
    editor->setColor(true);
    auto frame = plainFrame(40, 30, 0, 0, 255);
    auto still = std::make_shared<platform::Image>(platform::Bitmap::allocate(40, 30, true));
    // The async policy forces a real second thread; a deferred task would run only at the wait and
    // the drawing would never overlap. The lambda works on locals of this test by reference, so
    // they have to outlive it.
    auto capture = std::async(std::launch::async, [&] {
        for (int i = 0; i < 20; ++i) drawCentre(*viewfinder, frame);
    });
    for (int i = 0; i < 20; ++i) editor->updateWithUIImage(still, 30, 40);
    // The count and picture of the viewfinder may be read only after its thread has finished. The
    // red pixel at the centre then shows that the editor's image did not end up in the other view.
    capture.wait();
    EXPECT_EQ(viewfinder->presentCount(), 20);
    EXPECT_EQ(editor->presentCount(), 20);
    EXPECT_EQ(viewfinder->picture()->bitmap().row(20)[4 * 15], 255);
}

TEST(GLPreviewViewTest, ACropEditorStillWithItsQuadrilateralIsWrittenAsAPicture) {
    auto view = std::make_shared<GLPreviewView>();
    view->setFrame({ { 0, 0 }, { 240, 320 } });
    ASSERT_TRUE(view->createContext());
    platform::SceneFrameSource source(false);
    platform::StillCapture still = source.still();
    ASSERT_TRUE(still.picture);
    // The scene's still lies landscape; shown as the camera's portrait still (tagged Right).
    auto portrait = std::make_shared<platform::Image>(still.picture->bitmap(), 1, platform::Image::Right);
    // The height is passed first, here and to expectOutline, because the model's x axis runs down
    // the screen. The quad is in the same units, x 300 to 1000 and y 200 to 750, so the first
    // side's middle is looked for at (650, 200).
    const auto size = portrait->size();
    view->setColor(true);
    auto quad = previewQuad(300, 200, 1000, 750);
    view->setCorners(quad);
    view->updateWithUIImage(portrait, static_cast<float>(size.height), static_cast<float>(size.width));
    platform::RunLoop::main().runFor(0.05);
    EXPECT_TRUE(platform::ViewRenderer::writePNG(*view, "crop_editor.png", 2.0));
    expectOutline(*view, *quad, size.height, size.width);
}

}  // namespace
}  // namespace folivan
