/*
 * Checks how a scroll view zooms, drags and glides by driving it through its setters and with the
 * injected finger, then reading back its geometry and the delegate's log. The watcher hands over
 * the picture to scale and turns callbacks into strings, so one comparison covers which came, in
 * what order and with what values. Tests clear the log between steps to see just the callbacks of
 * the latest one. A null picture turns zooming off, which the drag test uses to work with a plain
 * content size.
 */
#include <gtest/gtest.h>

#include "platform/ui/ScrollView.h"
#include "tests/platform/ui/ScreenFixture.h"

namespace platform {
namespace {

using Log = std::vector<std::string>;

// Names the picture as the zoom view and logs what the scroll view reports.
class Watcher : public ScrollViewDelegate {
public:
    std::shared_ptr<View> zoomed;
    Log log;
    std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) override { return zoomed; }
    void scrollViewDidZoom(ScrollView& scroll) override {
        // std::to_string prints six decimals, hence the 0.500000 in the expected logs.
        log.push_back("zoom " + std::to_string(scroll.zoomScale()));
    }
    void scrollViewDidEndZooming(ScrollView&, View* view, double scale) override {
        // The view is compared by address, so a callback that passes another view logs a question
        // mark and fails the comparison.
        log.push_back(std::string("end-zoom ") + (view == zoomed.get() ? "picture " : "? ") +
                      std::to_string(scale));
    }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        log.push_back(decelerate ? "end-drag decelerating" : "end-drag");
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { log.push_back("end-decelerating"); }
};

class ScrollZoomTest : public folivan::testing::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        m_window->addSubview(m_scroll);
        m_scroll->addSubview(m_picture);
        m_watcher->zoomed = m_picture;
        m_scroll->setScrollDelegate(m_watcher);
        m_scroll->setMinimumZoomScale(0.25);
        m_scroll->setMaximumZoomScale(1.0);
    }

    std::shared_ptr<ScrollView> m_scroll{ std::make_shared<ScrollView>(Rect(0, 0, 320, 416)) };
    std::shared_ptr<View> m_picture{ std::make_shared<View>(Rect(0, 0, 1000, 1400)) };
    std::shared_ptr<Watcher> m_watcher{ std::make_shared<Watcher>() };
};

TEST_F(ScrollZoomTest, AZoomScaleScalesTheZoomViewWithinTheLimits) {
    m_scroll->setZoomScale(0.5);
    EXPECT_EQ(m_picture->frame(), (Rect{ 0, 0, 500, 700 }));
    EXPECT_EQ(m_picture->bounds().size, (Size{ 1000, 1400 })) << "the picture keeps its own size";
    EXPECT_EQ(m_scroll->contentSize(), (Size{ 500, 700 }));
    EXPECT_EQ(m_watcher->log, (Log{ "zoom 0.500000" }));

    // At 0.5 the content is 500 by 700 in a view of 320 by 416, so (180, 284) is the farthest
    // offset. At 0.25 the content is smaller than the view both ways, which leaves zero as the
    // only place to be.
    m_scroll->setContentOffset({ 180, 284 });
    m_scroll->setZoomScale(0.25);
    EXPECT_EQ(m_scroll->contentSize(), (Size{ 250, 350 }));
    EXPECT_EQ(m_scroll->contentOffset(), (Point{ 0, 0 })) << "the offset stays within the smaller content";

    struct Case {
        // 3 comes down to the maximum, 0.1 goes up to the minimum, and 0.4 lies between them and
        // is kept.
        double asked, got;
    } cases[] = { { 3, 1.0 }, { 0.1, 0.25 }, { 0.4, 0.4 } };
    for (const auto& c : cases) {
        m_scroll->setZoomScale(c.asked);
        EXPECT_DOUBLE_EQ(m_scroll->zoomScale(), c.got) << c.asked;
    }
    m_scroll->setMinimumZoomScale(1.0);
    EXPECT_DOUBLE_EQ(m_scroll->zoomScale(), 0.4) << "new limits leave the scale as it is";
}

TEST_F(ScrollZoomTest, NothingScalesWithoutAZoomView) {
    m_watcher->zoomed = nullptr;
    m_scroll->setContentSize({ 320, 1000 });
    m_scroll->setZoomScale(0.5);
    EXPECT_EQ(m_picture->frame(), (Rect{ 0, 0, 1000, 1400 }));
    EXPECT_EQ(m_scroll->contentSize(), (Size{ 320, 1000 }));
    EXPECT_TRUE(m_watcher->log.empty());
    // Fingers spreading from 100 to 200 points would double the scale if there were a view to
    // zoom.
    m_finger->pinch({ 160, 200 }, 100, 200);
    EXPECT_EQ(m_picture->frame(), (Rect{ 0, 0, 1000, 1400 }));
}

TEST_F(ScrollZoomTest, APinchZoomsAboutTheFingersAndReportsItsEnd) {
    m_scroll->setZoomScale(0.5);
    m_watcher->log.clear();
    // The picture's point under the fingers, (100, 100) / 0.5, stays under them at the new scale.
    m_finger->pinch({ 100, 100 }, 100, 200);
    EXPECT_DOUBLE_EQ(m_scroll->zoomScale(), 1.0);
    // The fingers' distance doubles, so the scale goes from 0.5 to 1.0. The picture's point 200
    // then lies at 200 in the content, and an offset of 100 brings it back to 100 in the view.
    EXPECT_NEAR(m_scroll->contentOffset().x, 200 * 1.0 - 100, 1e-6);
    EXPECT_NEAR(m_scroll->contentOffset().y, 200 * 1.0 - 100, 1e-6);
    ASSERT_FALSE(m_watcher->log.empty());
    EXPECT_EQ(m_watcher->log.back(), "end-zoom picture 1.000000");
    EXPECT_EQ(std::count(m_watcher->log.begin(), m_watcher->log.end(), "end-zoom picture 1.000000"), 1);

    // Closing to a tenth of the distance asks for a scale of 0.1, below the minimum of 0.25.
    m_finger->pinch({ 160, 200 }, 300, 30);
    EXPECT_DOUBLE_EQ(m_scroll->zoomScale(), 0.25) << "fingers closing past the limit stop at it";

    m_scroll->setMaximumZoomScale(0.25);
    m_watcher->log.clear();
    m_finger->pinch({ 160, 200 }, 100, 300);
    EXPECT_DOUBLE_EQ(m_scroll->zoomScale(), 0.25) << "equal limits: no zooming";
    EXPECT_TRUE(m_watcher->log.empty());
}

TEST_F(ScrollZoomTest, DragsReportTheirEndAndFastOnesGlideWhenAsked) {
    m_watcher->zoomed = nullptr;
    m_scroll->setContentSize({ 320, 3000 });
    EXPECT_TRUE(m_scroll->showsVerticalScrollIndicator());
    m_scroll->setShowsVerticalScrollIndicator(false);
    EXPECT_FALSE(m_scroll->showsVerticalScrollIndicator());

    // 20 points every 16 ms.
    m_finger->drag({ 160, 300 }, { 160, 100 }, 10);
    settle();
    EXPECT_EQ(m_scroll->contentOffset().y, 200) << "without deceleration a drag ends where the finger left";
    EXPECT_EQ(m_watcher->log, (Log{ "end-drag" }));

    m_scroll->setDecelerationEnabled(true);
    m_watcher->log.clear();
    m_finger->drag({ 160, 300 }, { 160, 100 }, 10);
    EXPECT_TRUE(m_scroll->isDecelerating());
    // The first drag left the offset at 200 and this one adds 200. The finger lifts at 20 points
    // per 16 ms, 1250 points a second, and 0.15 s of that adds 187.5. The offset reads 587.5
    // before settle() has run the glide.
    EXPECT_NEAR(m_scroll->contentOffset().y, 400 + 20 / 0.016 * 0.15, 1e-6);
    settle();
    EXPECT_FALSE(m_scroll->isDecelerating());
    EXPECT_EQ(m_watcher->log, (Log{ "end-drag decelerating", "end-decelerating" }));

    m_watcher->log.clear();
    m_finger->drag({ 160, 300 }, { 160, 100 }, 100);  // 2 points every 16 ms: too slow to glide
    settle();
    // Deceleration is still enabled here, so the speed alone makes the difference.
    EXPECT_EQ(m_watcher->log, (Log{ "end-drag" }));
}

}  // namespace
}  // namespace platform
