/*
 * Drives a thumbnail grid from several threads at once and checks what it shows. Each test calls
 * makeGrid() before using m_grid, then hands work to the open queue, to offMain() or to a thread
 * of its own, while pump() waits on the test's thread for a condition. Checks follow once the
 * awaited state is reached, since earlier ones would race with work still running. Latches hold an
 * operation or a report at a chosen moment, so those races happen on purpose. The last test draws
 * the window and reads colours and text back from the picture.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "library/CloudImageView.h"
#include "platform/foundation/LockTracker.h"
#include "platform/ui/MainThreadChecker.h"
#include "platform/ui/ViewRenderer.h"
#include "storage/UploadTarget.h"
#include "tests/library/GridFixture.h"
#include "tests/support/TextContrast.h"

namespace folivan::testing {
namespace {

// Adds successes and failures into one number, so zero means that neither callback came. The
// counter is atomic because a report may arrive on another thread than the one reading it.
struct CountingFileDelegate : CloudFileChangeProtocol {
    std::atomic<int> reports{ 0 };
    void cloudFileChanged(CloudImageFile&) override { ++reports; }
    void cloudFileOpenFailed(CloudImageFile&) override { ++reports; }
};

class ThumbnailGridThreadsTest : public GridFixture {};

// Holds operations until released; releases them when it goes, so a failed check never leaves them waiting.
struct Latch {
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    void wait() {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return open; });
    }
    void release() {
        {
            // Setting the flag under the mutex keeps a waiter from finding it false and then
            // missing the notification just before it sleeps.
            std::lock_guard lock(mutex);
            open = true;
        }
        released.notify_all();
    }
    ~Latch() { release(); }
};

TEST_F(ThumbnailGridThreadsTest, AtMostFourOpensRunAndCancelledOnesNeverReport) {
    makeGrid();
    auto latch = std::make_shared<Latch>();
    // Shared with the operations, which may outlive a failed test.
    auto counts = std::make_shared<std::array<std::atomic<int>, 3>>();
    auto& running = (*counts)[0];
    auto& most = (*counts)[1];
    auto& started = (*counts)[2];
    // Keeps hold of the first queue: cancelAllOpens() gives the grid another, and the test still
    // has to watch this one drain.
    auto queue = m_grid->openQueue();
    for (int i = 0; i < 4; ++i) {
        // The references point into the array that counts owns. The body never names counts, yet
        // its captured copy keeps the array alive for as long as the operation exists; without it
        // they could dangle.
        queue->addOperation([&running, &most, &started, counts, latch] {
            int now = ++running;
            ++started;
            most = std::max(most.load(), now);
            latch->wait();
            --running;
        });
    }
    // Six page files wait behind the four blocked opens.
    std::vector<std::shared_ptr<CloudImageFile>> files;
    auto heard = std::make_shared<CountingFileDelegate>();
    for (int i = 0; i < 6; ++i) {
        auto file =
            cloudFile(makeJpeg("page" + std::to_string(i), 20, 20, 50, 50, 50), "page" + std::to_string(i));
        file->setDelegate(heard);
        files.push_back(file);
        m_grid->queueOpen(file);
    }
    // With the latch shut none of the four can finish, so the count below holds still: 4 running
    // plus 6 waiting makes 10.
    ASSERT_TRUE(pump([&] { return started.load() == 4; }));
    EXPECT_EQ(queue->operationCount(), 10);
    m_grid->cancelAllOpens();
    EXPECT_NE(m_grid->openQueue(), queue);
    EXPECT_EQ(m_grid->openQueue()->maxConcurrentOperationCount(), 4);
    // Released only after the cancel: earlier, the blockers would free their places and waiting
    // files could open and report first.
    latch->release();
    ASSERT_TRUE(pump([&] { return queue->operationCount() == 0; }));
    settle();
    EXPECT_EQ(most.load(), 4);
    EXPECT_EQ(heard->reports.load(), 0);
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("Resetting thumbnail open queue"));

    // A file queued on the fresh queue opens and reports.
    auto fresh = cloudFile(makeJpeg("fresh", 20, 20, 50, 50, 50), "fresh");
    fresh->setDelegate(heard);
    m_grid->queueOpen(fresh);
    ASSERT_TRUE(pump([&] { return heard->reports.load() == 1; }));
}

// A tile scrolled into view while its file's open is reporting to whoever held the file before: the
// open's one report misses the new picture view, and the view must still show the picture.
TEST_F(ThumbnailGridThreadsTest, PictureTakenDuringItsOpensReportShows) {
    makeGrid();
    // Sets reporting before it blocks, so the test knows the callback has been entered. The report
    // has to come on another thread than the one that pumps; there it would stop pump() and the
    // release could never be reached.
    struct HeldReport : CloudFileChangeProtocol {
        Latch latch;
        std::atomic<bool> reporting{ false };
        void cloudFileChanged(CloudImageFile&) override {
            reporting = true;
            latch.wait();
        }
    };
    auto earlier = std::make_shared<HeldReport>();
    auto file = cloudFile(makeJpeg("page", 30, 40, 180, 180, 170), "page");
    file->setDelegate(earlier);
    m_grid->queueOpen(file);
    ASSERT_TRUE(pump([&] { return earlier->reporting.load(); }));

    // The view and the second queueOpen() both come before the release, while the first open is
    // still inside its callback. After the release, the first open could finish early and the case
    // under test would not arise.
    auto view = CloudImageView::initWithCloudImage(file);
    m_grid->queueOpen(file);
    earlier->latch.release();
    ASSERT_TRUE(pump([&] { return view->image() != nullptr; }, 5));
    EXPECT_FALSE(view->spinner()->isAnimating());
}

TEST_F(ThumbnailGridThreadsTest, LeavingEditModeStopsEveryShake) {
    makeGrid();
    std::shared_ptr<ThumbnailScrollSection> section;
    offMain([&] {
        // One tile exists before editing starts and one is added while it is on, so the loops
        // below cover both ways into edit mode.
        section = m_grid->sectionForKey("localdocuments", true);
        section->buttonForKey("before", true);
    });
    m_grid->setEditing(true, false);
    ASSERT_NE(m_grid->editAnim(), nullptr);
    EXPECT_EQ(m_grid->editAnim()->keyPath, "transform.rotation");
    EXPECT_EQ(m_grid->editAnim()->duration, 0.2);
    EXPECT_TRUE(m_grid->editAnim()->autoreverses);
    offMain([&] { section->buttonForKey("during", true); });
    // Tiles show their edit mode once a pass has put them on screen.
    waitForPasses(*m_grid);
    pass(*m_grid);
    for (const auto& tile : section->buttonPositions()) {
        EXPECT_TRUE(tile->inEditMode()) << tile->tag();
        EXPECT_NE(tile->imageParent()->layer().animationForKey("EditShake"), nullptr) << tile->tag();
    }
    m_grid->setEditing(false, false);
    EXPECT_EQ(m_grid->editAnim(), nullptr);
    // No pass runs after editing is switched off, so setEditing() itself has to end the shaking.
    // Flag and layer animation are checked apart because a tile could leave edit mode and still
    // move.
    for (const auto& tile : section->buttonPositions()) {
        EXPECT_FALSE(tile->inEditMode()) << tile->tag();
        EXPECT_EQ(tile->imageParent()->layer().animationForKey("EditShake"), nullptr) << tile->tag();
    }
}

// The screens' way: a worker builds and feeds 200 tiles and runs passes while the main loop turns.
TEST_F(ThumbnailGridThreadsTest, TwoHundredTilesFromAWorker) {
    makeGrid();
    auto picture = makeJpeg("page", 30, 40, 180, 180, 170);
    platform::MainThreadChecker::clearViolations();
    platform::LockTracker::clearViolations();
    std::atomic<bool> done{ false };
    std::thread worker([&] {
        auto section = m_grid->sectionForKey("localdocuments", true);
        for (int i = 0; i < 200; ++i) {
            auto tile = section->buttonForKey("doc" + std::to_string(i), true);
            // Tiles lie 3 days apart, from 15 January 2025 back to 199 x 3 = 597 days earlier, 29
            // May 2023. That touches 21 calendar months, so the later check for at least 19 month
            // labels leaves a little room.
            tile->setLastModified(1736942400u - static_cast<std::uint64_t>(i) * 86400u * 3);
            tile->setTitle("Document " + std::to_string(i));
            tile->setPageCountCircleValue(i % 4);
            std::vector<std::shared_ptr<CloudImageFile>> files;
            for (int page = 0; page < 1 + i % 3; ++page)
                files.push_back(cloudFile(picture, "doc" + std::to_string(i) + "-" + std::to_string(page)));
            tile->setCloudImages(files);
            for (const auto& file : files) m_grid->queueOpen(file);
            if (i % 50 == 49) m_grid->updateLocations(true);
        }
        m_grid->update(false);
        m_grid->updateLocations(false);
        done = true;
    });
    // Watchdog: the main loop keeps turning; the worker must finish well within it.
    EXPECT_TRUE(pump([&] { return done.load(); }, 120));
    worker.join();
    waitForPasses(*m_grid);
    ASSERT_TRUE(pump([&] { return m_grid->openQueue()->operationCount() == 0; }, 60));
    settle();
    EXPECT_EQ(platform::MainThreadChecker::violations(), std::vector<std::string>{});
    EXPECT_EQ(platform::LockTracker::violations(), std::vector<std::string>{});
    auto labels = m_grid->monthLabels();
    EXPECT_EQ(m_grid->scroll()->descendantsOfType<ThumbnailScrollSectionLabel>().size(), labels.size());
    EXPECT_GE(labels.size(), 19u);
    EXPECT_EQ(m_grid->sectionForKey("localdocuments", false)->buttonCount(), 200u);
}

// Writes grid.png into the test's working folder: two months of stacks, circles and badges, one tile
// shaking in edit mode with its delete button. The picture shows the grid's ground around the stacks, each
// stack's top page at its tile, the header over the month labels in date order, and every title, label and
// page count reading against its ground.
TEST_F(ThumbnailGridThreadsTest, PictureOfTheGrid) {
    m_window->setFrame({ 0, 0, 320, 660 });
    makeGrid(660);
    m_grid->setBackgroundColor({ 0.18, 0.22, 0.3, 1 });
    m_grid->setMarginTop(40);
    auto header = std::make_shared<ThumbnailScrollSectionLabel>();
    header->setFrame({ 0, 0, 320, 40 });
    header->setText("Documents");
    header->setTextColor(platform::Color::white());
    m_grid->addSubviewInsideScroll(header);
    const std::uint8_t shades[][3] = {
        { 235, 232, 220 }, { 210, 225, 240 }, { 240, 215, 205 }, { 220, 240, 215 }
    };
    std::vector<std::string> pictures;
    for (int i = 0; i < 4; ++i)
        pictures.push_back(makeJpeg("shot" + std::to_string(i), 90 + 15 * (i % 2), 120, shades[i][0],
                                    shades[i][1], shades[i][2]));
    auto dropbox = UploadTarget::initWithName("Dropbox", { "/" }, UploadTypeDropbox);
    auto evernote = UploadTarget::initWithName("Evernote", { "notes" }, UploadTypeEvernote);
    evernote->setRecommendedIcon(1);
    // Three dates fall on 13 to 15 February 2025 and two on 14 and 15 January, far enough from a
    // month's edge that no time zone moves them out of it. Hence the two month labels expected
    // below.
    const std::uint64_t dates[] = { 1739620800, 1739520800, 1739420800, 1736942400, 1736842400 };
    std::vector<std::shared_ptr<CloudImageFile>> all;
    offMain([&] {
        auto section = m_grid->sectionForKey("localdocuments", true);
        section->setHeader(header);
        for (int i = 0; i < 5; ++i) {
            auto tile = section->buttonForKey("doc" + std::to_string(i), true);
            tile->setLastModified(dates[i]);
            tile->setTitle("Scan " + std::to_string(i + 1));
            std::vector<std::shared_ptr<CloudImageFile>> files;
            // Tile i gets 1 + i % 4 pages, so 1, 2, 3, 4 and 1, and starts with picture i % 4. The
            // second page of tile 3 is picture (3 + 1) % 4 = 0. The colour check below relies on
            // the first picture being the top one.
            for (int page = 0; page < 1 + i % 4; ++page)
                files.push_back(cloudFile(pictures[(i + page) % 4],
                                          "doc" + std::to_string(i) + "p" + std::to_string(page)));
            tile->setCloudImages(files);
            tile->setPageCountCircleValue(static_cast<int>(files.size()));
            if (i % 2 == 0) tile->setServicesFromUploadTargets({ dropbox, evernote });
            tile->setCloudBadge(i == 1);
            all.insert(all.end(), files.begin(), files.end());
        }
        for (const auto& file : all) m_grid->queueOpen(file);
    });
    pump([&] { return m_grid->openQueue()->operationCount() == 0; }, 30);
    settle();
    auto shaking = m_grid->sectionForKey("localdocuments", false)->buttonForKey("doc2", false);
    shaking->setEditAnim(
        std::make_shared<const platform::BasicAnimation>(platform::BasicAnimation{ "transform.rotation" }));
    // A fixed tilt of 180 / 64, about 2.8 degrees, makes the shake visible in a picture that
    // cannot move.
    shaking->imageParent()->setTransform(platform::AffineTransform::rotation(M_PI / 64));
    pass(*m_grid);
    settle();
    shaking->layoutSubviews();
    std::string path = ::testing::TempDir() + "grid.png";
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/grid.png";
    ASSERT_TRUE(platform::ViewRenderer::writePNG(*m_window, path, 2.0));
    EXPECT_TRUE(platform::fileExists(path));
    EXPECT_EQ(m_grid->monthLabels().size(), 2u);
    EXPECT_FALSE(shaking->deleteButton()->isHidden());

    ReadScreen screen = readScreen(*m_window, 2);
    // Takes window points and reads the picture at 2 pixels a point, 4 bytes a pixel: (8, 20) is
    // row 40, byte 64. Nothing is clamped, so callers must stay inside the window.
    auto at = [&](platform::Point point) {
        const std::uint8_t* p =
            screen.picture.row(static_cast<int>(point.y * 2)) + 4 * static_cast<int>(point.x * 2);
        return std::array<int, 3>{ p[0], p[1], p[2] };
    };
    auto near = [](std::array<int, 3> got, std::array<int, 3> want, int by) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(got[c] - want[c]) > by) return false;
        return true;
    };
    const std::array<int, 3> ground{ 46, 56, 77 };  // the grid's colour, 0.18 0.22 0.3
    for (double y = 20; y < 650; y += 30)
        EXPECT_TRUE(near(at({ 8, y }), ground, 2)) << "the ground at y " << y;
    const double side = m_grid->thumbWidth();
    auto section = m_grid->sectionForKey("localdocuments", false);
    for (int i = 0; i < 5; ++i) {
        auto tile = section->buttonForKey("doc" + std::to_string(i), false);
        platform::Rect frame = tile->superview()->convertRect(tile->frame(), nullptr);
        const auto& shade = shades[i % 4];
        // JPEG coding doesn't give back exact colours, hence a tolerance of 12 here and 2 for the
        // plain ground.
        EXPECT_TRUE(near(at({ frame.midX() - 0.15 * side, frame.midY() + 0.38 * side }),
                         { shade[0], shade[1], shade[2] }, 12))
            << tile->title() << " does not show its top page";
    }
    // Filled in the order of the list, so 0 is the header, 1 February and 2 January. The ASSERT
    // keeps that order intact, as a text left out would shift the places after it.
    std::vector<double> tops;
    for (const std::string text :
         { "Documents", "February 2025", "January 2025", "Scan 1", "Scan 2", "Scan 3", "Scan 4", "Scan 5" }) {
        const ReadText* read = screen.find(text);
        ASSERT_TRUE(read && read->contrast) << "\"" << text << "\" is not drawn";
        EXPECT_GE(*read->contrast, read->needed) << text;
        tops.push_back(read->ink.minY());
    }
    EXPECT_LT(tops[0], tops[1]) << "the header under a month label";
    EXPECT_LT(tops[1], tops[2]) << "January above February";
    for (const std::string count : { "2", "3", "4" })
        EXPECT_TRUE(screen.find(count)) << "no page count " << count;
    // The delete badge: its black disc and white cross.
    platform::Rect badge =
        shaking->deleteButton()->superview()->convertRect(shaking->deleteButton()->frame(), nullptr);
    // One sample per point over the badge's frame. A frame of 30 by 30 would give 900 samples, of
    // which more than 45 must be dark and more than 18 light.
    int dark = 0, light = 0, seen = 0;
    for (double y = badge.minY(); y < badge.maxY(); ++y)
        for (double x = badge.minX(); x < badge.maxX(); ++x, ++seen) {
            auto p = at({ x, y });
            dark += p[0] < 40 && p[1] < 40 && p[2] < 40;
            light += p[0] > 230 && p[1] > 230 && p[2] > 230;
        }
    EXPECT_GT(dark, seen / 20) << "the delete badge is not drawn";
    EXPECT_GT(light, seen / 50) << "the delete badge is not drawn";
}

}  // namespace
}  // namespace folivan::testing
