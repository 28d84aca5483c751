/*
 * Checks the notice banner on a real view tree and the rule that decides when finished jobs are
 * announced. The banner tests share a host view, and time is virtual except in the worker test, so
 * slides, timers and dismissals are awaited by running the main loop. The announcement tests need
 * no screen: a plain struct plays both queues and the camera, its fields are changed between state
 * notices, and the banners asked for are collected in a list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "app/JobCompletionBanner.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewRenderer.h"
#include "tests/ui/forms/FormFixture.h"
#include "ui/forms/BannerAlertController.h"

namespace folivan {
namespace {

using namespace platform;

class BannerTest : public testing::FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        show([] { return TableController::Sections{}; });
        m_host = m_navigation->view();
    }
    std::shared_ptr<BannerAlertController> banner(const std::string& message, double duration) {
        auto made = std::make_shared<BannerAlertController>();
        made->setMessage(message);
        made->setDuration(duration);
        return made;
    }
    std::shared_ptr<View> m_host;
};

TEST_F(BannerTest, SlidesInStaysForItsDurationAndSlidesOut) {
    // Only a weak reference outlives the inner block, so the banner survives by its superview
    // alone and its release after leaving can be observed.
    std::weak_ptr<BannerAlertController> weak;
    {
        auto shown = banner("Processing complete", 3);
        weak = shown;
        shown->displayAnimated(true);
    }
    auto shown = weak.lock();
    ASSERT_TRUE(shown) << "its superview keeps it";
    EXPECT_EQ(shown->superview(), m_host.get());
    EXPECT_EQ(shown->frame(), (Rect{ 0, 29, 320, 32 }));
    EXPECT_EQ(shown->messageLabel().text(), "Processing complete");
    EXPECT_EQ(shown->messageLabel().backgroundColor(), Color::lightGray());
    EXPECT_TRUE(shown->gestureRecognizers().empty()) << "armed only once it has slid in";
    double start = Clock::now();
    RunLoop::main().runUntil([&] { return !shown->gestureRecognizers().empty(); }, 5);
    EXPECT_NEAR(Clock::now() - start, 0.25, 0.06);
    RunLoop::main().runUntil([&] { return !shown->isShown(); }, 10);
    // Both waits are measured from the same start: 0.25 s to slide in, 3 s on show and 0.25 s to
    // slide out, 3.5 s in all, within 0.1 s.
    EXPECT_NEAR(Clock::now() - start, 0.25 + 3 + 0.25, 0.1);
    // The test's own strong reference has to go first, and the short run lets work still pending
    // on the loop finish before the weak one is checked.
    shown.reset();
    RunLoop::main().runFor(0.05);
    EXPECT_TRUE(weak.expired()) << "gone once it has left";
}

TEST_F(BannerTest, ATapDismissesItOnceAndStopsTheTimer) {
    auto shown = banner("Saved on this device", 10);
    shown->displayAnimated(false, *m_host);
    settle();
    EXPECT_EQ(shown->frame().y(), 29);
    ASSERT_TRUE(m_finger->tap(*shown));
    EXPECT_TRUE(shown->isShown());
    RunLoop::main().runFor(0.01);
    EXPECT_FALSE(shown->isShown()) << "not animated when shown without animation";
    // A second dismissal has to do nothing. The 12 s run then goes past the banner's 10 s
    // duration, when a timer left running would have fired.
    shown->dismissAction();
    double start = Clock::now();
    RunLoop::main().runFor(12);
    EXPECT_GE(Clock::now() - start, 12 - 0.01) << "nothing was left to wake the loop";
}

TEST_F(BannerTest, WithoutDurationItWaitsForATap) {
    auto shown = banner("Upload failed", 0);
    shown->displayAnimated(true, *m_host);
    RunLoop::main().runFor(60);
    EXPECT_TRUE(shown->isShown());
    shown->dismissAnimated(true);
    settle();
    EXPECT_FALSE(shown->isShown());
}

TEST_F(BannerTest, LaterBannersStackInFront) {
    auto first = banner("First", 3);
    auto second = banner("Second", 3);
    first->displayAnimated(true, *m_host);
    second->displayAnimated(true, *m_host);
    EXPECT_EQ(first->frame(), second->frame());
    EXPECT_EQ(m_host->subviews().back(), second);
}

// Whether any pixel of the square (in points) of the picture differs from the colour of its first one.
bool marked(const Image& picture, const Rect& square) {
    const Bitmap& bitmap = picture.bitmap();
    const double scale = picture.scale();
    // Points become pixels: at scale 2 the square { 4, 4, 24, 24 } covers columns and rows 8 up to
    // but not including 56. The square must lie inside the picture, as nothing here clips it.
    const int left = static_cast<int>(square.x() * scale), top = static_cast<int>(square.y() * scale);
    const int right = static_cast<int>(square.maxX() * scale),
              bottom = static_cast<int>(square.maxY() * scale);
    // Four bytes a pixel. The top left one is the reference, so a square filled evenly with any
    // colour counts as unmarked.
    const std::uint8_t* first = bitmap.row(top) + 4 * left;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (!std::equal(first, first + 4, bitmap.row(y) + 4 * x)) return true;
    return false;
}

// A message longer than a phone's width reads whole on as many lines as it needs, in a banner grown to
// hold them, and the icon's place keeps clear of the text; a short one keeps the one-line strip.
TEST_F(BannerTest, ALongMessageWrapsWholeBesideTheIcon) {
    for (const std::string& message :
         { std::string("Saved"), std::string("The scanner sent a reply that could not be read."),
           std::string("A notice of many words that takes more than two lines on a phone held upright, "
                       "which a person still reads to its end.") }) {
        SCOPED_TRACE(message);
        auto shown = banner(message, 0);
        shown->setIcon(nullptr);
        shown->displayAnimated(false, *m_host);
        settle();
        const double height = shown->frame().height();
        if (message == "Saved")
            EXPECT_EQ(height, 32);
        else
            EXPECT_GT(height, 32);
        EXPECT_EQ(shown->frame().y(), 29);
        EXPECT_TRUE(ViewRenderer::cutTexts(*shown).empty()) << "cut at height " << height;
        auto picture = ViewRenderer::render(*shown, 2);
        ASSERT_TRUE(picture);
        // The icon's place is the left 32 points. The first check looks inside it with a margin of
        // 4, the second at the rest of the banner, inset by 32 on both sides.
        EXPECT_FALSE(marked(*picture, { 4, 4, 24, 24 })) << "text where the icon goes";
        EXPECT_TRUE(marked(*picture, shown->bounds().insetBy(32, 0))) << "no text drawn";
        shown->dismissAnimated(false);
        settle();
        EXPECT_FALSE(shown->isShown());
    }
}

TEST_F(BannerTest, ShowsFromAnotherThreadThroughTheMainQueue) {
    // Real time: an idle main loop under virtual time would jump past the worker's hop.
    Clock::useRealTime();
    auto shown = banner("From a worker", 3);
    std::atomic<bool> returned{ false };
    std::thread worker([&] {
        shown->displayAnimated(true);
        returned = true;
    });
    // The loop runs before the join, since the worker's call goes through the main queue, which a
    // main thread stuck in join could not serve.
    RunLoop::main().runUntil([&] { return returned.load(); }, 5);
    worker.join();
    EXPECT_TRUE(shown->isShown());
}

// The processing queue, the upload queue and the camera as the completion notices see them.
struct Queues {
    int processing{ 0 };
    int uploading{ 0 };
    std::optional<std::string> error;
    bool saving{ false };
    std::vector<std::pair<std::string, double>> banners;
    // Their addresses stand for the two queues as senders of a notice; the tests leave the values
    // at 0.
    int processor{ 0 }, uploader{ 0 };

    // The lambdas hold this, so the Queues object must stay in place and outlive the banner object
    // made from it. They read the fields when called, which lets a test change them between
    // notices.
    JobCompletionBanner make() {
        JobCompletionBanner::Sources sources{ &processor,
                                              &uploader,
                                              [this] { return processing; },
                                              [this] { return uploading; },
                                              [this] { return error; },
                                              [this] { return saving; } };
        return JobCompletionBanner(sources, [this](const std::string& message, double duration) {
            banners.push_back({ message, duration });
        });
    }
    Notification from(const int* queue) const {
        return { FolivanJobQueueStateChangedNotification, queue, {}, {} };
    }
};

// Finished processing is remembered through notices held back by a running upload or a photo being
// saved. The first notice with everything idle announces it for 3 s and clears the flag, so a
// further one adds nothing.
TEST(JobCompletionBannerTest, AnnouncesOnlyWhenEverythingIsIdle) {
    Queues queues;
    auto notices = queues.make();
    queues.processing = 2;
    queues.uploading = 1;
    notices.jobStatusChange(queues.from(&queues.processor));
    EXPECT_TRUE(notices.jobsInProcessingQueue());
    queues.processing = 0;
    notices.jobStatusChange(queues.from(&queues.processor));
    EXPECT_TRUE(queues.banners.empty()) << "the upload queue still works";
    queues.uploading = 0;
    queues.saving = true;
    notices.jobStatusChange(queues.from(&queues.uploader));
    EXPECT_TRUE(queues.banners.empty()) << "a photo is still being saved";
    queues.saving = false;
    notices.jobStatusChange(queues.from(&queues.processor));
    ASSERT_EQ(queues.banners.size(), 1u);
    EXPECT_EQ(queues.banners[0], (std::pair<std::string, double>{ "Processing complete", 3.0 }));
    EXPECT_FALSE(notices.jobsInProcessingQueue());
    notices.jobStatusChange(queues.from(&queues.processor));
    EXPECT_EQ(queues.banners.size(), 1u) << "nothing new to announce";
}

// Uploads that end alone raise no banner. When processing has ended too and there is an upload
// error, its text takes the place of the completion message and shows for 5 s instead of 3.
TEST(JobCompletionBannerTest, AnUploadErrorWinsAndFinishedUploadsNeedNoSecondNotice) {
    Queues queues;
    auto notices = queues.make();
    queues.uploading = 1;
    notices.jobStatusChange(queues.from(&queues.uploader));
    queues.uploading = 0;
    notices.jobStatusChange(queues.from(&queues.uploader));
    EXPECT_TRUE(queues.banners.empty());
    EXPECT_FALSE(notices.jobsInUploadQueue());

    queues.processing = 1;
    notices.jobStatusChange(queues.from(&queues.processor));
    queues.processing = 0;
    queues.error = "Dropbox upload failed";
    notices.jobStatusChange(queues.from(&queues.uploader));
    ASSERT_EQ(queues.banners.size(), 1u);
    EXPECT_EQ(queues.banners[0], (std::pair<std::string, double>{ "Dropbox upload failed", 5.0 }));
    EXPECT_FALSE(notices.jobsInProcessingQueue());
}

}  // namespace
}  // namespace folivan
