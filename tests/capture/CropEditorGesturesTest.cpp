#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "capture/GLPreviewView.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/media/SceneFrameSource.h"
#include "platform/ui/TouchInjector.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

namespace folivan {
namespace {

using platform::Point;

struct GestureRecorder : GLPreviewViewProtocol {
    void glRotation(float degrees, const platform::AffineTransform& ref) override {
        angles.push_back(degrees);
        refs.push_back(ref);
    }
    std::vector<float> angles;
    std::vector<platform::AffineTransform> refs;
};

// Corners by their model coordinates: top-left and top-right share y, top-left and bottom-left x.
std::shared_ptr<Tetragon> quad(int left, int top, int right, int bottom) {
    auto corners = std::make_shared<Tetragon>();
    corners->setTlCorner(Npoint::pointWithX(left, top));
    corners->setTrCorner(Npoint::pointWithX(right, top));
    corners->setBlCorner(Npoint::pointWithX(left, bottom));
    corners->setBrCorner(Npoint::pointWithX(right, bottom));
    return corners;
}

std::shared_ptr<platform::Image> greyStill(int width, int height) {
    platform::Bitmap bitmap = platform::Bitmap::allocate(width, height, true);
    std::uint8_t* p = bitmap.mutablePixels();
    for (int i = 0; i < width * height; ++i, p += 4) p[0] = p[1] = p[2] = 128, p[3] = 255;
    return std::make_shared<platform::Image>(std::move(bitmap));
}

class CropEditorGesturesTest : public ::testing::Test {
protected:
    static constexpr double W = 240, H = 320;

    void SetUp() override {
        m_window = std::make_shared<platform::Window>(platform::Rect(0, 0, W, H));
        m_window->setHidden(false);  // shown without becoming the key window of the desktop
        m_view = makeEditor();
        m_window->addSubview(m_view);
        m_finger = std::make_unique<platform::TouchInjector>(*m_window);
    }

    std::shared_ptr<GLPreviewView> makeEditor() {
        auto view = std::make_shared<GLPreviewView>();
        view->setFrame({ { 0, 0 }, { W, H } });
        view->setHandleTouch(true);
        EXPECT_TRUE(view->createContext());
        return view;
    }

    // A still of model size w x h.
    void show(GLPreviewView& view, float w, float h, bool fit = false) {
        view.setUseAspectFit(fit);
        view.setColor(true);
        view.updateWithUIImage(greyStill(static_cast<int>(h), static_cast<int>(w)), w, h);
        m_w = w, m_h = h;
    }

    // Where the drawing puts a model point: clip (sx (1 - 2y / h), sy (1 - 2x / w)) in the view's points.
    // The model's h runs across the view and its w down it; fitted, the largest such rectangle that
    // keeps h : w is centred in the view.
    Point viewPoint(double x, double y, bool fit) const {
        const double scale = std::min(W / m_h, H / m_w);
        const double sx = fit ? m_h * scale / W : 1, sy = fit ? m_w * scale / H : 1;
        const double cx = sx * (1 - 2 * y / m_h), cy = sy * (1 - 2 * x / m_w);
        return { (cx + 1) / 2 * W, (1 - cy) / 2 * H };
    }

    void settle(GLPreviewView& view) {
        const int presents = view.presentCount();
        platform::RunLoop::main().runUntil([&] { return view.presentCount() > presents; }, 5);
    }

    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<GLPreviewView> m_view;
    std::unique_ptr<platform::TouchInjector> m_finger;
    double m_w{ 0 }, m_h{ 0 };
};

TEST_F(CropEditorGesturesTest, TouchesMapBackToTheModelPointsTheDrawingShowsThemAtUnderAspectFit) {
    struct Case {
        float w, h;
    };
    for (const Case& c : { Case{ 300, 400 }, Case{ 600, 400 }, Case{ 400, 400 } }) {
        SCOPED_TRACE(c.w / c.h);
        show(*m_view, c.w, c.h, true);
        for (double x = 0; x <= c.w; x += c.w / 7) {
            for (double y = 0; y <= c.h; y += c.h / 9) {
                const Point model = m_view->modelPointFromView(viewPoint(x, y, true));
                EXPECT_NEAR(model.x, x, 1) << x << ", " << y;
                EXPECT_NEAR(model.y, y, 1) << x << ", " << y;
            }
        }
        // Touches in the bars beside a fitted image land on its edge.
        const Point topLeft = m_view->modelPointFromView({ 0, 0 }),
                    bottomRight = m_view->modelPointFromView({ W, H });
        EXPECT_EQ(topLeft.x, 0);
        EXPECT_EQ(topLeft.y, c.h);
        EXPECT_EQ(bottomRight.x, c.w);
        EXPECT_EQ(bottomRight.y, 0);
    }

    // Through the finger: the nearest corner follows it to the model point under it, at both aspects.
    for (const Case& c : { Case{ 300, 400 }, Case{ 600, 400 } }) {
        SCOPED_TRACE(c.w / c.h);
        show(*m_view, c.w, c.h, true);
        const int left = static_cast<int>(c.w / 5), top = static_cast<int>(c.h / 5);
        m_view->setCorners(quad(left, top, static_cast<int>(c.w) - left, static_cast<int>(c.h) - top));
        m_view->setCropEdges(1);
        m_finger->drag(viewPoint(left + 40, top + 40, true), viewPoint(left - 17, top - 23, true));
        EXPECT_NEAR(m_view->corners()->tlCorner()->x(), left - 17, 1);
        EXPECT_NEAR(m_view->corners()->tlCorner()->y(), top - 23, 1);
    }
}

// An outline on the whole picture has its corners on the picture's edges: each is grabbed by a press just
// inside it, or, fitted, just beyond it in the bars above and below the picture, and follows the finger
// while the other three stay where they were.
TEST_F(CropEditorGesturesTest, EachCornerOfAnOutlineOnThePicturesEdgesFollowsAFingerNextToIt) {
    struct Corner {
        const char* name;
        bool far, across;  // at the largest model x (the bottom of the screen), at the largest y (the left)
    };
    const Corner corners[] = {
        { "tl", false, false }, { "tr", true, false }, { "bl", false, true }, { "br", true, true }
    };
    // Filling the view, and fitted with bars above and below (model x runs down the view).
    for (bool fit : { false, true }) {
        const int w = 300, h = 400;
        show(*m_view, w, h, fit);
        for (const Corner& corner : corners) {
            for (int beyond : { -8, fit ? 6 : -8 }) {
                SCOPED_TRACE(::testing::Message()
                             << corner.name << (fit ? " fitted" : "") << " press " << beyond);
                m_view->setCorners(quad(0, 0, w - 1, h - 1));
                m_view->setCropEdges(1);
                const int x = corner.far ? w - 1 : 0, y = corner.across ? h - 1 : 0;
                const int inX = corner.far ? -1 : 1, inY = corner.across ? -1 : 1;
                const int targetX = x + 60 * inX, targetY = y + 60 * inY;
                m_finger->drag(viewPoint(x - beyond * inX, y + 8 * inY, fit),
                               viewPoint(targetX, targetY, fit));
                const auto quad = m_view->corners();
                const std::shared_ptr<Npoint> now[] = { quad->tlCorner(), quad->trCorner(), quad->blCorner(),
                                                        quad->brCorner() };
                for (size_t i = 0; i < 4; ++i) {
                    const bool moved = &corner == &corners[i];
                    const int cornerX = corners[i].far ? w - 1 : 0, cornerY = corners[i].across ? h - 1 : 0;
                    EXPECT_NEAR(now[i]->x(), moved ? targetX : cornerX, moved ? 2 : 0) << corners[i].name;
                    EXPECT_NEAR(now[i]->y(), moved ? targetY : cornerY, moved ? 2 : 0) << corners[i].name;
                }
            }
        }
    }
}

// A drag that is cancelled rather than ended (the system took the touches) holds its corner no longer:
// the next press grabs the corner nearest to it, not the one the cancelled drag held.
TEST_F(CropEditorGesturesTest, ADragAfterACancelledOneGrabsTheCornerNearestToIt) {
    show(*m_view, 400, 300);
    m_view->setCorners(quad(0, 0, 399, 299));
    m_view->setCropEdges(1);
    const Point start = viewPoint(392, 8, false);
    m_window->touchesDown({ start }, 1, 1.0);
    m_window->touchesMove({ viewPoint(380, 20, false) }, 1.1);
    m_window->touchesMove({ viewPoint(340, 60, false) }, 1.2);
    m_window->touchesCancel(1.3);
    const auto corners = m_view->corners();
    ASSERT_NEAR(corners->trCorner()->x(), 340, 2);
    EXPECT_FALSE(m_view->magnifierShown());

    m_finger->drag(viewPoint(8, 292, false), viewPoint(60, 240, false));
    EXPECT_NEAR(corners->blCorner()->x(), 60, 2);
    EXPECT_NEAR(corners->blCorner()->y(), 240, 2);
    EXPECT_NEAR(corners->trCorner()->x(), 340, 2);
    EXPECT_NEAR(corners->trCorner()->y(), 60, 2);
}

TEST_F(CropEditorGesturesTest, ADragLogsALongPressAtOnceGrabsTheNearestCornerAndHidesTheMagnifierAtItsEnd) {
    show(*m_view, 400, 300);
    m_view->setCorners(quad(100, 80, 300, 220));
    m_view->setCropEdges(2);
    platform::ConsoleCapture::start();
    // Far from every corner: the first move still grabs the nearest one (bottom-right) and moves it.
    const Point start = viewPoint(200, 150, false);
    m_window->touchesDown({ start }, 1, 1.0);
    m_window->touchesMove({ { start.x, start.y + 12 } }, 1.1);
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("Long press"));
    EXPECT_EQ(m_view->dragDelay(), 35) << "set right after the drag began, before any move";
    EXPECT_TRUE(m_view->magnifierShown());
    const Point target = viewPoint(260, 190, false);
    m_window->touchesMove({ target }, 1.2);
    EXPECT_EQ(m_view->dragDelay(), 0) << "the first move, holding no corner, resets it";
    const auto corners = m_view->corners();
    EXPECT_NEAR(corners->brCorner()->x(), 260, 1);
    EXPECT_NEAR(corners->brCorner()->y(), 190, 1);
    EXPECT_EQ(corners->tlCorner()->x(), 100);
    EXPECT_EQ(corners->trCorner()->y(), 80);

    // Held now: a move to within 90 pixels of the top-right corner leaves it where it was.
    m_window->touchesMove({ viewPoint(280, 120, false) }, 1.3);
    EXPECT_NEAR(corners->brCorner()->x(), 260, 1);
    EXPECT_NEAR(corners->brCorner()->y(), 190, 1);
    EXPECT_TRUE(m_view->magnifierShown());
    m_window->touchesUp(1.4);
    EXPECT_FALSE(m_view->magnifierShown());
    EXPECT_EQ(m_view->cropEdges(), 2);
}

TEST_F(CropEditorGesturesTest, ADragWithoutAQuadrilateralDrawsAnOrderedRectangleAndTurnsManualCropOn) {
    show(*m_view, 400, 300);
    m_view->setCorners(nullptr);
    m_view->setCropEdges(0);
    // Drawn from bottom-right to top-left.
    m_finger->drag(viewPoint(350, 50, false), viewPoint(120, 240, false), 40);
    auto corners = m_view->corners();
    ASSERT_TRUE(corners);
    EXPECT_EQ(m_view->cropEdges(), 1);
    EXPECT_FALSE(m_view->magnifierShown());
    EXPECT_NEAR(corners->tlCorner()->x(), 120, 1);
    // The drag began once the finger had moved 10 points, a step of 6 points each.
    EXPECT_NEAR(corners->tlCorner()->y(), 50, 20);
    EXPECT_GT(corners->tlCorner()->y(), 50);
    EXPECT_NEAR(corners->brCorner()->x(), 350, 20);
    EXPECT_LT(corners->brCorner()->x(), 350);
    EXPECT_NEAR(corners->brCorner()->y(), 240, 1);
    EXPECT_EQ(corners->trCorner()->x(), corners->brCorner()->x());
    EXPECT_EQ(corners->trCorner()->y(), corners->tlCorner()->y());
    EXPECT_EQ(corners->blCorner()->x(), corners->tlCorner()->x());
    EXPECT_EQ(corners->blCorner()->y(), corners->brCorner()->y());

    // A drag that ends with no move after it began spans from the model origin to its first point.
    m_view->setCropEdges(0);
    const Point start = viewPoint(200, 100, false);
    m_window->touchesDown({ start }, 1, 2.0);
    m_window->touchesMove({ { start.x, start.y + 15 } }, 2.1);
    m_window->touchesUp(2.2);
    const Point began = m_view->modelPointFromView({ start.x, start.y + 15 });
    corners = m_view->corners();
    EXPECT_EQ(corners->tlCorner()->x(), 0);
    EXPECT_EQ(corners->tlCorner()->y(), 0);
    EXPECT_EQ(corners->brCorner()->x(), began.x);
    EXPECT_EQ(corners->brCorner()->y(), began.y);
}

TEST_F(CropEditorGesturesTest, ADoubleTapClearsTheQuadrilateralAndCropOnlyWhenThereIsOne) {
    show(*m_view, 400, 300);
    platform::ConsoleCapture::start();
    m_view->setCorners(nullptr);
    m_view->setCropEdges(2);
    m_finger->tap({ 120, 160 }, 2);
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("Tapped"));
    EXPECT_EQ(m_view->cropEdges(), 2);

    m_view->setCorners(quad(100, 80, 300, 220));
    m_finger->tap({ 120, 160 }, 2);
    EXPECT_FALSE(m_view->corners());
    EXPECT_EQ(m_view->cropEdges(), 0);
}

TEST_F(CropEditorGesturesTest, ARotationOf100DegreesTurnsTheViewAbout96AndReports100) {
    auto delegate = std::make_shared<GestureRecorder>();
    m_view->setDelegate(delegate);
    show(*m_view, 400, 300);
    m_view->setCorners(quad(100, 80, 300, 220));
    const Point centre{ W / 2, H / 2 };
    auto fingers = [&](double degrees) {
        const double a = degrees * M_PI / 180;
        const Point offset{ std::cos(a) * 60, std::sin(a) * 60 };
        return std::vector<Point>{ { centre.x - offset.x, centre.y - offset.y },
                                   { centre.x + offset.x, centre.y + offset.y } };
    };
    m_window->touchesDown(fingers(0), 1, 1.0);
    for (int step = 1; step <= 10; ++step) m_window->touchesMove(fingers(10.0 * step), 1.0 + 0.02 * step);
    const auto& turned = m_view->transform();
    EXPECT_NEAR(std::atan2(turned.b, turned.a) * 180 / M_PI, 96, 0.5);
    m_window->touchesUp(1.3);
    ASSERT_EQ(delegate->angles.size(), 1u);
    EXPECT_NEAR(delegate->angles[0], 100, 0.01);
    EXPECT_EQ(delegate->refs[0].a, 1);
    EXPECT_EQ(m_view->transform().a, 1) << "the view turns back; the owner turns the image";
    EXPECT_EQ(m_view->transform().b, 0);

    // Two fingers moving together drag nothing.
    const auto before = m_view->corners();
    const int x = before->brCorner()->x(), y = before->brCorner()->y();
    m_window->touchesDown({ { 100, 100 }, { 140, 100 } }, 1, 2.0);
    for (int step = 1; step <= 10; ++step)
        m_window->touchesMove({ { 100, 100.0 + 8 * step }, { 140, 100.0 + 8 * step } }, 2.0 + 0.02 * step);
    m_window->touchesUp(2.3);
    EXPECT_EQ(before->brCorner()->x(), x);
    EXPECT_EQ(before->brCorner()->y(), y);
    EXPECT_EQ(delegate->angles.size(), 1u);
}

int redPixels(const platform::Image& picture) {
    const auto& bitmap = picture.bitmap();
    int count = 0;
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            const std::uint8_t* p = bitmap.row(y) + 4 * x;
            count += p[0] > 200 && p[1] < 60 && p[2] < 60;
        }
    }
    return count;
}

TEST_F(CropEditorGesturesTest, TheMagnifierShowsOnlyInAHostedCropEditorAndIsWrittenAsAPicture) {
    // The same drag on an editor without a hosting controller, as the viewfinder is, shows none.
    auto bare = makeEditor();
    m_window->addSubview(bare);
    show(*bare, 400, 300);
    bare->setCorners(quad(100, 80, 300, 220));
    m_finger->drag(viewPoint(200, 150, false), viewPoint(250, 190, false), 10, false);
    settle(*bare);
    EXPECT_TRUE(bare->magnifierShown());
    EXPECT_EQ(redPixels(*bare->picture()), 0);
    m_window->touchesUp(100);
    bare->removeFromSuperview();

    auto host = m_view->viewController();
    platform::ConsoleCapture::start();
    platform::SceneFrameSource source(false);
    platform::StillCapture still = source.still();
    ASSERT_TRUE(still.picture);
    auto portrait = std::make_shared<platform::Image>(still.picture->bitmap(), 1, platform::Image::Right);
    const auto size = portrait->size();
    m_view->setColor(true);
    m_view->updateWithUIImage(portrait, static_cast<float>(size.height), static_cast<float>(size.width));
    m_w = size.height, m_h = size.width;
    m_view->setCorners(quad(300, 200, 1000, 750));
    m_finger->drag(viewPoint(500, 400, false), viewPoint(320, 230, false), 10, false);
    settle(*m_view);
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("Mask created"));
    EXPECT_GT(redPixels(*m_view->picture()), 100) << "the crosshair";
    EXPECT_TRUE(platform::ViewRenderer::writePNG(*m_view, "crop_editor_magnifier.png", 2.0));
    m_window->touchesUp(200);
}

// A 1600 x 1200 photo in the editor of a phone's window (320 x 480 points at 2 pixels a point): drawn
// 640 x 480 pixels, as wide as the view and centred, at the screen's own pixels.
TEST_F(CropEditorGesturesTest, AFittedPhotoKeepsItsProportionsAtTheScreensPixels) {
    const auto saved = platform::DeviceProfile::current();
    auto profile = saved;
    profile.screenSize = std::pair{ 320.0, 568.0 };
    profile.screenScale = 2;
    platform::DeviceProfile::setCurrent(profile);
    // Made while only the navigation bar shows; the toolbar then takes 44 points off the bottom.
    auto editor = std::make_shared<GLPreviewView>();
    editor->setFrame({ { 0, 0 }, { 320, 524 } });
    editor->setHandleTouch(true);
    const bool created = editor->createContext();
    platform::DeviceProfile::setCurrent(saved);
    ASSERT_TRUE(created);
    editor->setFrame({ { 0, 0 }, { 320, 480 } });
    // The import passes the photo's height as w and its width as h.
    editor->setUseAspectFit(true);
    editor->setColor(true);
    // A still is drawn as it is handed over: the present to wait for may be made before the call returns.
    const int presents = editor->presentCount();
    editor->updateWithUIImage(greyStill(1600, 1200), 1200, 1600);
    platform::RunLoop::main().runUntil([&] { return editor->presentCount() > presents; }, 5);
    EXPECT_EQ(editor->drawableWidth(), 640);
    EXPECT_EQ(editor->drawableHeight(), 960);
    const auto picture = editor->picture();
    ASSERT_TRUE(picture);
    const auto& bitmap = picture->bitmap();
    ASSERT_EQ(bitmap.width(), 640);
    int top = -1, bottom = -1, left = -1, right = -1;
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            if (bitmap.row(y)[4 * x + 3] == 0) continue;
            if (top < 0) top = y;
            bottom = y;
            if (left < 0 || x < left) left = x;
            right = std::max(right, x);
        }
    }
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 639);
    EXPECT_NEAR(top, 240, 1);
    EXPECT_NEAR(bottom - top + 1, 480, 2) << "640 x 480 keeps 4 : 3";
}

}  // namespace
}  // namespace folivan
