#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <future>
#include <string>

#include "imaging/PageProcessingTask.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/JpegCodec.h"
#include "tests/imaging/ProcessingFixture.h"

namespace folivan::testing {
namespace {

using Outcome = PageProcessingTask::Outcome;

class PageProcessingTaskTest : public ProcessingFixture {
protected:
    // Every marker dot of the photo lies where the page puts it in the processed image.
    void expectMarkersInPlace(const platform::Image& processed, double tolerance) {
        const double width = processed.bitmap().width(), height = processed.bitmap().height();
        for (platform::Point marker : markerPositions()) {
            platform::Point expected{ marker.x * width, marker.y * height };
            auto found = darkCentroid(processed, expected, 40);
            ASSERT_TRUE(found) << "no marker near " << expected.x << ", " << expected.y;
            EXPECT_NEAR(found->x, expected.x, tolerance);
            EXPECT_NEAR(found->y, expected.y, tolerance);
        }
    }
};

TEST_F(PageProcessingTaskTest, SavedCornersAndWhitening1GiveAGreyA4PageAndItsThumbnail) {
    PhotoSpec photo = tiltedSheet(4000, 3000);
    PageSpec spec = sheetPage(photo);
    std::string uuid = addPage(spec);

    auto task = runTask(uuid);

    EXPECT_EQ(task->outcome(), Outcome::Saved);
    auto page = this->page(uuid);
    ASSERT_TRUE(page);
    auto processed = platform::JpegCodec::decodeFile(page->processedFileURL());
    ASSERT_TRUE(processed);
    EXPECT_EQ(processed->bitmap().width(), 1240);
    EXPECT_EQ(processed->bitmap().height(), 1754);
    EXPECT_LE(largestChannelSpread(*processed), 4);
    expectMarkersInPlace(*processed, 2.5);
    auto thumbnail = platform::JpegCodec::decodeFile(page->thumbnailFileURL());
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->bitmap().width(), 226);
    EXPECT_EQ(thumbnail->bitmap().height(), 320);
    EXPECT_TRUE(page->stateIsReady());
    EXPECT_TRUE(documentOf(uuid)->stateIsReady());
    EXPECT_FALSE(fileExists(page->originalFileURL()));
    EXPECT_EQ(page->selectedOrientation(), 0);
    EXPECT_EQ(page->simpleOcrData(), "");
    EXPECT_EQ(linesContaining("-- loaded saved corners"), 1);
    EXPECT_EQ(linesContaining("-- did edge detection"), 0);
    EXPECT_EQ(linesContaining("Using 3rd whitening"), 1);
    EXPECT_EQ(linesContaining("-- did contrast"), 1);
    EXPECT_EQ(linesContaining("PageProcessingTask finish"), 1);
}

// A photo with four times the pixels the page needs across and down is decoded reduced by 4, its saved
// corners moved with it: the page still comes out at its size with its markers in place.
TEST_F(PageProcessingTaskTest, APhotoWithMorePixelsThanThePageNeedsIsDecodedReduced) {
    PhotoSpec photo = tiltedSheet(4000, 3000);
    PageSpec spec = sheetPage(photo);
    spec.dpi = 75;
    std::string uuid = addPage(spec);

    auto task = runTask(uuid);

    EXPECT_EQ(task->outcome(), Outcome::Saved);
    auto processed = platform::JpegCodec::decodeFile(page(uuid)->processedFileURL());
    ASSERT_TRUE(processed);
    EXPECT_EQ(processed->bitmap().width(), 620);
    EXPECT_EQ(processed->bitmap().height(), 877);
    expectMarkersInPlace(*processed, 2.5);
    EXPECT_EQ(linesContaining("-- decoding the original reduced by 2"), 1);
}

TEST_F(PageProcessingTaskTest, WithoutSavedCornersThePageIsDetected) {
    PhotoSpec photo = tiltedSheet(4000, 3000);
    PageSpec spec;
    spec.original = photoOfPage(photo);
    std::string uuid = addPage(spec);

    EXPECT_EQ(runTask(uuid)->outcome(), Outcome::Saved);

    auto processed = platform::JpegCodec::decodeFile(page(uuid)->processedFileURL());
    ASSERT_TRUE(processed);
    EXPECT_EQ(processed->bitmap().width(), 1240);
    expectMarkersInPlace(*processed, 8);
    EXPECT_EQ(linesContaining("-- did edge detection"), 1);
    EXPECT_EQ(linesContaining("-- loading corners"), 0);
}

TEST_F(PageProcessingTaskTest, UnusableSavedCornersFallBackToDetection) {
    const PhotoSpec photo = tiltedSheet(1200, 900);
    const std::string valid = cornerString(photo.corners);
    const std::string cases[] = {
        valid.substr(0, valid.rfind('|')),                   // three corners
        valid + "|{10, 10}",                                 // five corners
        "{nan, 10}|{900, 10}|{10, 800}|{900, 800}",          // not a number
        "{10, 10}|{500, 10}|{900, 10}|{900, 800}",           // three corners on one line
        "{10, 10}|{10, 10}|{10, 800}|{900, 800}",            // two corners in one place
        "{10, 10}|{900, 10}|{10, 800}|{900, 800} trailing",  // not the corner form
    };
    for (const std::string& corners : cases) {
        SCOPED_TRACE(corners);
        platform::ConsoleCapture::start();
        PageSpec spec;
        spec.original = photoOfPage(photo);
        spec.corners = corners;
        std::string uuid = addPage(spec);

        EXPECT_EQ(runTask(uuid)->outcome(), Outcome::Saved);

        EXPECT_EQ(linesContaining("-- did edge detection"), 1);
        EXPECT_EQ(linesContaining("-- loaded saved corners"), 0);
        auto processed = platform::JpegCodec::decodeFile(page(uuid)->processedFileURL());
        ASSERT_TRUE(processed);
        // Detection on a small photo is good to a few of its pixels, each 1.6 pixels of the page here.
        expectMarkersInPlace(*processed, 25);
    }
}

// The darkest line (mean grey of a row or column) of each border of a page, kBorderDepth lines deep, and
// its darkest pixel.
struct BorderShade {
    double darkestLine{ 255 };
    int darkestPixel{ 255 };
};
constexpr int kBorderDepth = 3;

std::array<BorderShade, 4> borderShades(const platform::Bitmap& page) {
    auto grey = [&](int x, int y) {
        const std::uint8_t* p = page.row(y) + 4 * x;
        return (p[0] + p[1] + p[2]) / 3;
    };
    // Left, right, top, bottom: each line of a border is a column (left, right) or a row (top, bottom).
    std::array<BorderShade, 4> shades;
    for (int side = 0; side < 4; ++side) {
        const bool columns = side < 2;
        const int length = columns ? page.height() : page.width();
        const int across = columns ? page.width() : page.height();
        for (int depth = 0; depth < kBorderDepth; ++depth) {
            const int line = side % 2 == 0 ? depth : across - 1 - depth;
            double sum = 0;
            for (int i = 0; i < length; ++i) {
                const int value = columns ? grey(line, i) : grey(i, line);
                sum += value;
                shades[side].darkestPixel = std::min(shades[side].darkestPixel, value);
            }
            shades[side].darkestLine = std::min(shades[side].darkestLine, sum / length);
        }
    }
    return shades;
}

// A straightened page shows paper to its very edges: none of the ground around the sheet comes in on any
// side, whatever the photo's size, the sheet's turn, and the page's filters.
TEST_F(PageProcessingTaskTest, APagesFourBordersHoldNoGround) {
    struct Case {
        int width, height;
        double degrees;
        int whiten;
        bool sharpen;
        double dpi;
    };
    const Case cases[] = {
        { 2400, 1800, 5, 1, false, 100 },  // the usual sheet, output smaller than the photo's page
        { 2400, 1800, -5, 2, true, 100 },  // turned the other way, aggressive whitening, sharpened
        { 1600, 1200, 5, 1, true, 300 },   // output larger than the photo's page
        { 1200, 900, 12, 0, false, 150 },  // a steeper turn, no whitening (levels only)
        { 1200, 900, -17, 1, true, 200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.width << " x " << c.height << " at " << c.degrees << " degrees");
        PhotoSpec photo;
        photo.width = c.width;
        photo.height = c.height;
        // Small enough to stay inside the photo at its turn.
        const double pageHeight =
            0.86 * c.height /
            (std::cos(c.degrees * M_PI / 180) + std::abs(std::sin(c.degrees * M_PI / 180)) / std::sqrt(2.0));
        photo.corners = SyntheticScene::rotatedPage({ c.width / 2.0, c.height / 2.0 },
                                                    pageHeight / std::sqrt(2.0), pageHeight, c.degrees);
        PageSpec spec = sheetPage(photo);
        spec.whiten = c.whiten;
        spec.sharpen = c.sharpen;
        spec.dpi = c.dpi;
        std::string uuid = addPage(spec);

        ASSERT_EQ(runTask(uuid)->outcome(), Outcome::Saved);

        auto processed = platform::JpegCodec::decodeFile(page(uuid)->processedFileURL());
        ASSERT_TRUE(processed);
        // The paper comes out white; the ground around the sheet is dark, and so is any pixel it mixes into.
        const char* names[] = { "left", "right", "top", "bottom" };
        const auto shades = borderShades(processed->bitmap());
        for (int side = 0; side < 4; ++side) {
            EXPECT_GE(shades[side].darkestLine, 250) << names[side];
            EXPECT_GE(shades[side].darkestPixel, 220) << names[side];
        }
        // Cut a little inside the outline, the page moves its markers by as many of the photo's pixels.
        expectMarkersInPlace(*processed, 2 * processed->bitmap().height() / pageHeight + 1);
    }
}

TEST_F(PageProcessingTaskTest, ColourModeKeepsTheColoursAndSkipsLevels) {
    PhotoSpec photo = tiltedSheet(1200, 900);
    photo.paper = { 240, 190, 120 };
    PageSpec spec = sheetPage(photo);
    spec.colour = true;
    std::string uuid = addPage(spec);

    EXPECT_EQ(runTask(uuid)->outcome(), Outcome::Saved);

    auto processed = platform::JpegCodec::decodeFile(page(uuid)->processedFileURL());
    ASSERT_TRUE(processed);
    const std::uint8_t* middle = processed->bitmap().row(processed->bitmap().height() / 3) + 4 * 600;
    EXPECT_GT(middle[0] - middle[2], 40);
    EXPECT_EQ(linesContaining("Using smooth whitening"), 1);
    EXPECT_EQ(linesContaining("-- did contrast"), 0);
}

TEST_F(PageProcessingTaskTest, CropModeZeroKeepsThePhotoAsItIs) {
    PhotoSpec photo = tiltedSheet(800, 600);
    PageSpec spec = sheetPage(photo);
    spec.crop = false;
    std::string uuid = addPage(spec);

    EXPECT_EQ(runTask(uuid)->outcome(), Outcome::Saved);

    auto processed = platform::JpegCodec::decodeFile(page(uuid)->processedFileURL());
    ASSERT_TRUE(processed);
    EXPECT_EQ(processed->bitmap().width(), 800);
    EXPECT_EQ(processed->bitmap().height(), 600);
    EXPECT_EQ(linesContaining("-- skipped edge detection: not requested"), 1);
    EXPECT_EQ(linesContaining("-- loading corners"), 0);
    EXPECT_EQ(linesContaining("-- did crop"), 1);
}

TEST_F(PageProcessingTaskTest, AnUnsetPaperSizeIsProcessedAsA4AndWrittenBack) {
    const PhotoSpec photo = tiltedSheet(1200, 900);
    for (double width : { 0.0, 148.0 }) {
        SCOPED_TRACE(width);
        PageSpec spec = sheetPage(photo);
        spec.paperWidth = width;
        spec.paperHeight = 0;
        std::string uuid = addPage(spec);

        EXPECT_EQ(runTask(uuid)->outcome(), Outcome::Saved);

        auto page = this->page(uuid);
        auto processed = platform::JpegCodec::decodeFile(page->processedFileURL());
        ASSERT_TRUE(processed);
        EXPECT_EQ(processed->bitmap().width(), 1240);
        EXPECT_EQ(processed->bitmap().height(), 1754);
        EXPECT_EQ(page->selectedSizeWidth(), 210);
        EXPECT_EQ(page->selectedSizeHeight(), 297);
    }
    EXPECT_EQ(linesContaining("Undefined paper size in processing: 0.0x0.0"), 1);
    EXPECT_EQ(linesContaining("Undefined paper size in processing: 148.0x0.0"), 1);
}

TEST_F(PageProcessingTaskTest, TheDocumentIsReadyWithItsLastPage) {
    const PhotoSpec photo = tiltedSheet(1200, 900);
    PageSpec spec = sheetPage(photo);
    std::string first = addPage(spec);
    spec.documentUUID = page(first)->document()->documentUUID();
    std::string second = addPage(spec);

    EXPECT_EQ(runTask(first)->outcome(), Outcome::Saved);
    EXPECT_TRUE(page(first)->stateIsReady());
    EXPECT_FALSE(documentOf(first)->stateIsReady());
    EXPECT_FALSE(fileExists(page(first)->originalFileURL()));
    EXPECT_TRUE(fileExists(page(second)->originalFileURL()));

    EXPECT_EQ(runTask(second)->outcome(), Outcome::Saved);
    EXPECT_TRUE(documentOf(first)->stateIsReady());
    EXPECT_FALSE(fileExists(page(second)->originalFileURL()));
}

// The ready mark is what redraws the library and the curtain: when it comes, the thumbnail on disk is
// already the processed page's, not the original's (here a wide red one), and a thumbnail that cannot be
// written does not keep the page from being ready.
TEST_F(PageProcessingTaskTest, ThePageIsReadyOnlyOnceItsThumbnailIsWritten) {
    for (bool thumbnailWritable : { true, false }) {
        SCOPED_TRACE(thumbnailWritable ? "writable thumbnail" : "thumbnail path taken by a folder");
        std::string uuid = addPage(sheetPage(tiltedSheet(1200, 900)));
        const std::string thumbnail = page(uuid)->thumbnailFileURL();
        if (thumbnailWritable) {
            auto red = platform::BitmapContext::render(240, 180, [](platform::BitmapContext& context) {
                context.fillEllipse(platform::Rect(-100, -100, 440, 380), { 1, 0, 0, 1 });
            });
            ASSERT_TRUE(platform::writeFileAtomically(thumbnail, *platform::JpegCodec::encode(*red, 0.9)));
        } else {
            ASSERT_TRUE(platform::makeDirectories(thumbnail + "/taken"));
        }

        EXPECT_EQ(runTask(uuid)->outcome(), Outcome::Saved);
        EXPECT_TRUE(page(uuid)->stateIsReady());
        if (!thumbnailWritable) continue;
        auto written = platform::JpegCodec::decodeFile(thumbnail);
        ASSERT_TRUE(written);
        EXPECT_EQ(written->bitmap().width(), 226);
        EXPECT_EQ(written->bitmap().height(), 320);
        EXPECT_LE(largestChannelSpread(*written), 4) << "the grey page, not the red original";
    }
}

TEST_F(PageProcessingTaskTest, AMissingOriginalMarksThePageReadyOnce) {
    for (bool processedBefore : { false, true }) {
        SCOPED_TRACE(processedBefore);
        platform::ConsoleCapture::start();
        std::string uuid = addPage({});
        if (processedBefore) {
            ASSERT_TRUE(platform::writeFileAtomically(page(uuid)->processedFileURL(), { 1, 2, 3 }));
        }

        EXPECT_EQ(runTask(uuid)->outcome(), Outcome::Unopenable);

        EXPECT_TRUE(page(uuid)->stateIsReady());
        EXPECT_EQ(documentOf(uuid)->stateIsReady(), processedBefore);
        EXPECT_EQ(linesContaining("Failed to open original image"), 1);
        EXPECT_EQ(linesContaining("Page has already been processed, but is not marked as complete."),
                  processedBefore ? 1 : 0);
        EXPECT_EQ(linesContaining("PageProcessingTask finish"), 1);
    }
}

TEST_F(PageProcessingTaskTest, AnUndecodableOriginalEndsOnceAndLeavesThePageAsItWas) {
    PageSpec spec;
    spec.original =
        platform::Data{ 0xFF, 0xD8, 0xFF, 0xE0, 'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g' };
    std::string uuid = addPage(spec);

    EXPECT_EQ(runTask(uuid)->outcome(), Outcome::Failed);
    runMainLoopFor(1);

    auto page = this->page(uuid);
    EXPECT_FALSE(page->stateIsReady());
    EXPECT_TRUE(fileExists(page->originalFileURL()));
    EXPECT_EQ(linesContaining("Source image for processing is NULL"), 1);
    EXPECT_EQ(linesContaining("Failed to open original image"), 0);
    EXPECT_EQ(linesContaining("PageProcessingTask finish"), 1);
}

TEST_F(PageProcessingTaskTest, AnUnusablePaperSizeOrResolutionFailsThePage) {
    struct Case {
        double width, height, dpi;
    };
    const Case cases[] = {
        { 210, 297, 0 }, { 210, 297, NAN }, { -210, 297, 150 }, { 210, INFINITY, 150 }, { 1, 100000, 300 }
    };
    const PhotoSpec photo = tiltedSheet(1200, 900);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " at " << c.dpi);
        PageSpec spec = sheetPage(photo);
        spec.paperWidth = c.width;
        spec.paperHeight = c.height;
        spec.dpi = c.dpi;
        std::string uuid = addPage(spec);

        EXPECT_EQ(runTask(uuid)->outcome(), Outcome::Failed);

        auto page = this->page(uuid);
        EXPECT_FALSE(page->stateIsReady());
        EXPECT_FALSE(documentOf(uuid)->stateIsReady());
        EXPECT_TRUE(fileExists(page->originalFileURL()));
        EXPECT_FALSE(fileExists(page->processedFileURL()));
    }
}

TEST_F(PageProcessingTaskTest, AWidePageIsWarpedInAsManyTilesAsItNeeds) {
    // A 4600-pixel-wide sheet straight on: the four tiles its tilt asks for would each exceed the warp's
    // 1024-pixel limits.
    PhotoSpec photo;
    photo.width = 4800;
    photo.height = 1000;
    photo.corners = { ScenePoint{ 100, 50 }, ScenePoint{ 4700, 50 }, ScenePoint{ 100, 950 },
                      ScenePoint{ 4700, 950 } };
    PageSpec spec = sheetPage(photo);
    spec.paperWidth = 400;
    spec.paperHeight = 80;
    spec.dpi = 300;
    std::string uuid = addPage(spec);

    EXPECT_EQ(runTask(uuid)->outcome(), Outcome::Saved);

    auto processed = platform::JpegCodec::decodeFile(page(uuid)->processedFileURL());
    ASSERT_TRUE(processed);
    EXPECT_EQ(processed->bitmap().width(), 4724);
    EXPECT_EQ(processed->bitmap().height(), 945);
    expectMarkersInPlace(*processed, 3);
    EXPECT_EQ(linesContaining("too big"), 0);
}

// The application starts the warp's set-up once the camera is on screen: the first page must find it done
// and use that warp, setting up none of its own.
TEST_F(PageProcessingTaskTest, TheFirstPageUsesTheWarpPreparedBeforeItAndSetsUpNone) {
    auto prepared = PageProcessingTask::prepareTextureMapper();
    ASSERT_EQ(prepared.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // One line in a fresh process, none where an earlier test made the warp.
    const int setUps = linesContaining("The page warp is set up");

    std::string uuid = addPage(sheetPage(tiltedSheet(1600, 1200)));
    EXPECT_EQ(runTask(uuid)->outcome(), Outcome::Saved);

    EXPECT_EQ(linesContaining("The page warp is set up"), setUps);
    EXPECT_EQ(prepared.get(), &PageProcessingTask::textureMapper());
    EXPECT_EQ(PageProcessingTask::prepareTextureMapper().get(), prepared.get());
    auto processed = platform::JpegCodec::decodeFile(page(uuid)->processedFileURL());
    ASSERT_TRUE(processed);
    // At 1.7 pixels of the page for each of the photo's, the cut inside the outline shows near the corners.
    expectMarkersInPlace(*processed, 4);
}

TEST_F(PageProcessingTaskTest, APageDeletedWhileItIsProcessedIsLeftAlone) {
    const PhotoSpec photo = tiltedSheet(1200, 900);
    PageSpec spec = sheetPage(photo);
    // A large output and slow filters leave time to delete the page once its choices are read.
    spec.dpi = 300;
    spec.whiten = 2;
    spec.sharpen = true;
    std::string uuid = addPage(spec);
    const std::string processedPath = page(uuid)->processedFileURL();
    auto task = PageProcessingTask::initWithUUID(uuid);
    m_queue.addOperation(task);
    ASSERT_TRUE(runMainLoopUntil([] { return linesContaining("-- loaded saved corners") == 1; }));

    ASSERT_TRUE(m_store->deletePage(uuid));
    m_store->commitThread();
    ASSERT_TRUE(runMainLoopUntil([&] { return task->isFinished(); }));

    EXPECT_EQ(task->outcome(), Outcome::Skipped);
    EXPECT_FALSE(page(uuid));
    EXPECT_FALSE(fileExists(processedPath));
    EXPECT_EQ(linesContaining("Saving cloudImage"), 0);
}

TEST_F(PageProcessingTaskTest, ATaskWithoutPageOrCancelledBeforeItStartsEndsAtOnce) {
    auto gone = runTask("00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(gone->outcome(), Outcome::Skipped);
    EXPECT_TRUE(gone->isCancelled());

    PageSpec spec;
    spec.original = photoOfPage(tiltedSheet(800, 600));
    std::string uuid = addPage(spec);
    auto cancelled = PageProcessingTask::initWithUUID(uuid);
    cancelled->cancel();
    m_queue.addOperation(cancelled);
    ASSERT_TRUE(runMainLoopUntil([&] { return cancelled->isFinished(); }));
    EXPECT_EQ(cancelled->outcome(), Outcome::Skipped);
    EXPECT_EQ(linesContaining("PageProcessingTask started for " + uuid), 0);
    EXPECT_FALSE(page(uuid)->stateIsReady());
    EXPECT_TRUE(fileExists(page(uuid)->originalFileURL()));
}

TEST(PageProcessingTaskOutputSize, FollowsPaperResolutionAndTheMegapixelLimit) {
    struct Case {
        double width, height, dpi, limit;
        int pixelWidth, pixelHeight;
        double resultingDpi;
    };
    const Case cases[] = {
        { 210, 297, 300, 10, 2480, 3508, 300 },    { 210, 297, 300, 6, 2060, 2913, 249.13 },
        { 210, 297, 300, 2.5, 1330, 1880, 160.8 }, { 85, 55, 300, 2.5, 1004, 650, 300 },
        { 210, 297, 150, 10, 1240, 1754, 150 },    { 0, 0, 150, 10, 1240, 1754, 150 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.width << " x " << c.height << " at " << c.dpi << ", " << c.limit);
        auto size = PageProcessingTask::outputSizeForPaper(c.width, c.height, c.dpi, c.limit);
        ASSERT_TRUE(size);
        EXPECT_EQ(size->width, c.pixelWidth);
        EXPECT_EQ(size->height, c.pixelHeight);
        EXPECT_NEAR(size->dpi, c.resultingDpi, 0.05);
    }
}

// The reduction follows the page's shortest sides in the photo against the output size, and needs saved
// corners and cropping.
TEST(PageProcessingTaskDecodeReduction, KeepsAtLeastTheOutputsPixelsAcrossAndDown) {
    struct Case {
        double width, height, dpi;
        bool crop;
        std::string corners;
        int reduction;
    };
    // A page 2000 x 2828 pixels in the photo (A4 at about 242 DPI), turned a little.
    const std::string page = "{100, 100}|{2100, 120}|{80, 2928}|{2080, 2948}";
    const Case cases[] = {
        { 210, 297, 150, true, page, 1 },  // 1240 x 1754: half would be 1000 across
        { 210, 297, 100, true, page, 2 },  // 827 x 1169
        { 210, 297, 60, true, page, 4 },   // 496 x 702
        { 210, 297, 20, true, page, 8 },   // 165 x 234: never more than 8
        { 210, 297, 60, false, page, 1 },  // the whole photo is the page
        { 210, 297, 60, true, "", 1 },     // corners still to be found
        { 210, 297, 60, true, "{1, 2}|{3, 4}", 1 },
        { 297, 210, 60, true, page, 2 },  // 702 x 496: a quarter would be 500 across
    };
    for (const Case& c : cases) {
        PageProcessingTask::Choices choices;
        choices.widthInMillimetres = c.width;
        choices.heightInMillimetres = c.height;
        choices.dpi = c.dpi;
        choices.crop = c.crop;
        choices.corners = c.corners;
        auto size = PageProcessingTask::outputSizeForPaper(c.width, c.height, c.dpi, 10);
        ASSERT_TRUE(size);
        EXPECT_EQ(PageProcessingTask::decodeReduction(choices, *size), c.reduction)
            << c.width << " x " << c.height << " at " << c.dpi << " crop " << c.crop << " " << c.corners;
    }
}

// Pages of one document finishing together on several threads: each sees the other's end, so the document
// is ready once both are, whichever of them commits first.
TEST_F(PageProcessingTaskTest, PagesOfADocumentEndingTogetherLeaveItReady) {
    // Pages processed before whose originals are gone end at once, without image work, so the two ends meet.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < 40; ++i) {
        std::string first = addPage({});
        PageSpec spec;
        spec.documentUUID = page(first)->document()->documentUUID();
        std::string second = addPage(spec);
        for (const auto& uuid : { first, second })
            ASSERT_TRUE(platform::writeFileAtomically(page(uuid)->processedFileURL(), { 1, 2, 3 }));
        pairs.emplace_back(first, second);
    }
    platform::OperationQueue queue("pages together");
    queue.setMaxConcurrentOperationCount(8);
    std::vector<std::shared_ptr<PageProcessingTask>> tasks;
    for (const auto& [first, second] : pairs) {
        for (const auto& uuid : { first, second }) {
            tasks.push_back(PageProcessingTask::initWithUUID(uuid));
            queue.addOperation(tasks.back());
        }
    }
    ASSERT_TRUE(runMainLoopUntil([&] {
        return std::all_of(tasks.begin(), tasks.end(), [](const auto& task) { return task->isFinished(); });
    }));
    int notReady = 0;
    for (const auto& [first, second] : pairs) {
        EXPECT_TRUE(page(first)->stateIsReady());
        EXPECT_TRUE(page(second)->stateIsReady());
        if (!documentOf(first)->stateIsReady()) ++notReady;
    }
    EXPECT_EQ(notReady, 0) << "documents left waiting for pages that are ready";
}

}  // namespace
}  // namespace folivan::testing
