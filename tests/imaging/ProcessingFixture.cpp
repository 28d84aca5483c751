/*
 * Turns a description of a photographed sheet into a stored page, runs the processing task on it
 * and measures the result. A synthetic photo with five dark markers is rendered, encoded as JPEG
 * and cached; addPage writes it to disk beside the page's choices, and runTask queues the task and
 * turns the main loop until it ends. Tests then search the processed image for the markers, whose
 * places are known as fractions of the page, and count the captured console lines. The store and
 * queue are shared by all steps of a test, so SetUp has to finish before a page is added and
 * TearDown drains the queue before it lets the store go.
 */
#include "tests/imaging/ProcessingFixture.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "imaging/kes_image_convert.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/JpegCodec.h"
#include "storage/DocumentPreset.h"
#include "tests/support/ProgressBound.h"
#include "tests/support/Require.h"

namespace folivan::testing {
namespace {

// Marker radius as a fraction of the page's height.
constexpr double kMarkerRadius = 0.006;

double distance(ScenePoint a, ScenePoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Paints a dark disc of radius r around (cx, cy) into an 'RGBA' record.
void paintDisc(kes_image_struct* record, double cx, double cy, double r) {
    // The box is clipped to the record, so a disc over the edge is cut off instead of written
    // outside the data. It is a little larger than the disc; the distance from each pixel's centre
    // decides what is painted.
    for (int y = std::max(0, int(cy - r)); y <= std::min(record->height - 1, int(cy + r) + 1); ++y) {
        for (int x = std::max(0, int(cx - r)); x <= std::min(record->width - 1, int(cx + r) + 1); ++x) {
            if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) > r) continue;
            std::uint8_t* pixel = record->data + size_t(y) * record->bytesPerRow + size_t(x) * 4;
            pixel[0] = pixel[1] = pixel[2] = 20;
        }
    }
}

// Gives empty data when the encoding fails.
platform::Data renderPhoto(const PhotoSpec& spec) {
    SceneDescription description;
    description.width = spec.width;
    description.height = spec.height;
    description.corners = spec.corners;
    description.paper = spec.paper;
    description.pixelFormat = KES_PIXEL_RGBA;
    description.supersampling = 2;
    SyntheticScene scene(description);
    // The sheets are rectangles seen head-on, so page positions map to the photo affinely.
    const ScenePoint tl = spec.corners[0], tr = spec.corners[1], bl = spec.corners[2];
    // With a page 2580 pixels high in the photo the radius is about 15 pixels; on a processed page
    // 1754 high it is about 10, well inside the 40 pixels the tests search around each marker.
    const double radius = kMarkerRadius * distance(tl, bl);
    for (platform::Point m : markerPositions()) {
        paintDisc(scene.record(), tl.x + m.x * (tr.x - tl.x) + m.y * (bl.x - tl.x),
                  tl.y + m.x * (tr.y - tl.y) + m.y * (bl.y - tl.y), radius);
    }
    auto image = kes_image_to_uiimage(scene.record());
    auto encoded = platform::JpegCodec::encode(*image, 0.95);
    return encoded ? *encoded : platform::Data();
}

}  // namespace

// Fractions of the page's width and height from its top left corner. The four outer markers look
// the same after a half turn or a mirroring; the fifth is off centre, so such a page fails the
// position check.
const std::vector<platform::Point>& markerPositions() {
    static const std::vector<platform::Point> positions = {
        { 0.05, 0.04 }, { 0.95, 0.04 }, { 0.05, 0.96 }, { 0.95, 0.96 }, { 0.3, 0.55 }
    };
    return positions;
}

// Renders each distinct photo once per process. The returned reference stays valid because map
// nodes do not move and nothing is erased. Whatever else renderPhoto comes to read from the spec
// must join the key, or different photos would share one entry.
const platform::Data& photoOfPage(const PhotoSpec& spec) {
    static std::mutex mutex;
    static std::map<std::string, platform::Data> photos;
    std::string key =
        platform::format("%d %d %@ %g %g %g", spec.width, spec.height, cornerString(spec.corners),
                         spec.paper.red, spec.paper.green, spec.paper.blue);
    // Held during rendering too, so two threads asking for the same photo do not both render it.
    std::lock_guard guard(mutex);
    auto found = photos.find(key);
    if (found == photos.end()) found = photos.emplace(key, renderPhoto(spec)).first;
    return found->second;
}

// An upright sheet with sides 1 to √2, turned by 5 degrees. In a 4000 x 3000 photo it is about
// 1824 x 2580 and spans about 2729 pixels in height once turned. Only the photo's height sets its
// size, so a photo narrower than about 0.68 of its height would cut it off.
PhotoSpec tiltedSheet(int width, int height) {
    PhotoSpec spec;
    spec.width = width;
    spec.height = height;
    const double pageHeight = 0.86 * height;
    spec.corners = SyntheticScene::rotatedPage({ width / 2.0, height / 2.0 }, pageHeight / std::sqrt(2.0),
                                               pageHeight, 5);
    return spec;
}

// Keeps the order of the corners: top left, top right, bottom left, bottom right.
std::string cornerString(const SceneCorners& corners) {
    std::string text;
    for (const ScenePoint& p : corners) {
        if (!text.empty()) text += "|";
        text += platform::stringFromPoint({ p.x, p.y });
    }
    return text;
}

PageSpec sheetPage(const PhotoSpec& photo) {
    PageSpec spec;
    spec.original = photoOfPage(photo);
    spec.corners = cornerString(photo.corners);
    return spec;
}

// Averages the centres of the dark pixels in the window, which is clipped to the image. Anything
// else dark in there pulls the result away, so the marker must be alone within the radius.
std::optional<platform::Point> darkCentroid(const platform::Image& image, platform::Point around,
                                            int radius) {
    const platform::Bitmap& bitmap = image.bitmap();
    double sumX = 0, sumY = 0;
    int count = 0;
    for (int y = std::max(0, int(around.y) - radius); y < std::min(bitmap.height(), int(around.y) + radius);
         ++y) {
        for (int x = std::max(0, int(around.x) - radius);
             x < std::min(bitmap.width(), int(around.x) + radius); ++x) {
            const std::uint8_t* pixel = bitmap.row(y) + 4 * x;
            if (pixel[0] >= 100 || pixel[1] >= 100 || pixel[2] >= 100) continue;
            sumX += x + 0.5;
            sumY += y + 0.5;
            ++count;
        }
    }
    if (count == 0) return std::nullopt;
    return platform::Point{ sumX / count, sumY / count };
}

// Zero for a pure grey image; a pixel of 200, 190, 120 gives 80. JPEG rounding can leave a grey
// page slightly above zero, so callers allow a small spread.
int largestChannelSpread(const platform::Image& image) {
    const platform::Bitmap& bitmap = image.bitmap();
    int spread = 0;
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* row = bitmap.row(y);
        for (int x = 0; x < bitmap.width(); ++x) {
            const std::uint8_t* p = row + 4 * x;
            spread =
                std::max({ spread, std::abs(p[0] - p[1]), std::abs(p[1] - p[2]), std::abs(p[0] - p[2]) });
        }
    }
    return spread;
}

void ProcessingFixture::SetUp() {
    TestSandbox::SetUp();
    DocumentStore::forgetInstances();
    platform::Clock::useVirtualTime();
    platform::ConsoleCapture::start();
    m_queue.setMaxConcurrentOperationCount(1);
    m_store = DocumentStore::localInstance();
    ASSERT_TRUE(runMainLoopUntil([&] { return m_store->isReady(); }));
}

void ProcessingFixture::TearDown() {
    // A timeout here is recorded without leaving the function, so the clean-up below still runs.
    EXPECT_TRUE(runMainLoopUntil([&] { return m_queue.operationCount() == 0; }));
    // Pending notices and guard releases of this test run before the next test's store exists.
    runMainLoopFor(1);
    m_store.reset();
    DocumentStore::forgetInstances();
    TestSandbox::TearDown();
}

// An empty document UUID starts a new document; passing an existing one adds a further page to it.
std::string ProcessingFixture::addPage(const PageSpec& spec) {
    auto document = spec.documentUUID.empty()
                        ? m_store->createNewDocumentForCategory(DocumentPreset::classUuid)
                        : m_store->documentForUUID(spec.documentUUID);
    auto page = m_store->createNewPageForDocument(document);
    page->setInitialCorners(spec.corners);
    page->setSelectedCropMode(spec.crop);
    page->setSelectedWhitenMode(static_cast<std::int16_t>(spec.whiten));
    page->setSelectedColorMode(spec.colour);
    page->setSelectedSharpenMode(spec.sharpen);
    page->setSelectedSizeWidth(spec.paperWidth);
    page->setSelectedSizeHeight(spec.paperHeight);
    page->setSelectedSizeDPI(spec.dpi);
    page->setSelectedUploadMode(spec.uploadMode);
    // This orientation and the old text differ from what a processed page holds (0 and empty), so
    // a test can see that the task reset them.
    page->setSelectedOrientation(1);
    page->setSimpleOcrData("old text");
    if (spec.original) {
        EXPECT_TRUE(platform::writeFileAtomically(page->originalFileURL(), *spec.original));
    }
    // Set even when no original was written, which is how tests get a page whose original is
    // missing.
    page->setStateIsOriginalSaved(true);
    EXPECT_TRUE(page->commitSilent());
    return page->pageUUID();
}

std::shared_ptr<Page> ProcessingFixture::page(const std::string& uuid) { return m_store->pageForUUID(uuid); }

// Null when the page is gone or has no document.
std::shared_ptr<Document> ProcessingFixture::documentOf(const std::string& pageUUID) {
    auto page = this->page(pageUUID);
    auto document = page ? page->document() : nullptr;
    return document ? m_store->documentForUUID(document->documentUUID()) : nullptr;
}

std::shared_ptr<PageProcessingTask> ProcessingFixture::runTask(const std::string& uuid) {
    auto task = PageProcessingTask::initWithUUID(uuid);
    m_queue.addOperation(task);
    require(runMainLoopUntil([&] { return task->isFinished(); }), "the processing task did not finish");
    return task;
}

// The predicate is checked before the loop turns, so a condition that already holds returns at
// once.
bool ProcessingFixture::runMainLoopUntil(const std::function<bool()>& predicate, double timeout) {
    // The bound is on a stall of the processing, not on the whole: a machine that runs it slowly but
    // steadily does not fail it.
    ProgressBound bound(timeout);
    while (!predicate()) {
        if (bound.passed()) return false;
        // Virtual time runs about fifty times faster than real time, and the main thread leaves the
        // processing threads the cores.
        platform::RunLoop::main().runFor(0.05, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void ProcessingFixture::runMainLoopFor(double seconds) { platform::RunLoop::main().runFor(seconds); }

// Counts lines, not occurrences, since the capture was last started.
int ProcessingFixture::linesContaining(const std::string& text) {
    int count = 0;
    for (const std::string& line : platform::ConsoleCapture::lines()) {
        if (line.find(text) != std::string::npos) ++count;
    }
    return count;
}

// True for a folder as well; any failure of stat counts as absent.
bool ProcessingFixture::fileExists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

}  // namespace folivan::testing
