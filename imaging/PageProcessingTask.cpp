#include "imaging/PageProcessingTask.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>

#include "core/Device.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "imaging/CornerFinderV2.h"
#include "imaging/OpenGLTextureMapper.h"
#include "imaging/SavedCorners.h"
#include "imaging/kes_image_convert.h"
#include "imaging/kes_levels.h"
#include "imaging/kes_sharpen.h"
#include "imaging/kes_whiten_background.h"
#include "imaging/kes_whiten_local_threshold.h"
#include "imaging/kes_whiten_surface_fit.h"
#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Thread.h"
#include "platform/graphics/ImageLimits.h"
#include "platform/graphics/JpegCodec.h"
#include "storage/CloudImageFile.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"
#include "storage/Page.h"

namespace folivan {
namespace {

constexpr double kDefaultPaperWidth = 210;
constexpr double kDefaultPaperHeight = 297;
constexpr double kMillimetresPerInch = 25.4;
// How far inside its outline, in the photo's pixels, a page is cut. The outline's edges run through pixels
// that are part ground, and the warp's linear filter reaches a pixel beyond where it samples; cut this far
// in, a page's border pixels read the page alone, on a tilted edge too, and the whitening does not turn a
// trace of ground into a dark line.
constexpr double kOutlineMargin = 1.5;

// Runs the block under the lock of the page's context, as every read and write of a page's attributes is.
template <class Block>
void underLock(const Page& page, Block&& block) {
    auto context = page.context();
    if (!context) {
        block();
        return;
    }
    std::lock_guard guard(*context);
    block();
}

bool fileExists(const std::string& path) {
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0;
}

// Marks the page ready, the document too when its other pages are, and commits: all under the store's
// monitor, as two pages of one document ending together would otherwise each read the other before its
// commit and neither would mark the document ready.
void commitPageReady(Page& page, const std::function<bool(Page&)>& documentMayBeReady) {
    auto store = page.store();
    std::unique_lock<std::recursive_mutex> monitor;
    if (store) monitor = std::unique_lock(store->monitor());
    underLock(page, [&] {
        page.setStateIsReady(true);
        if (!documentMayBeReady(page)) return;
        if (auto document = page.document()) document->setStateIsReady(page.otherPagesReady());
    });
    page.commit();
}

// The tiles per side the page's tilt asks for; more are used when a tile would not fit the warp.
int tilesForTilt(float tiltDegrees) { return tiltDegrees > 30 ? 16 : tiltDegrees > 10 ? 8 : 4; }

}  // namespace

std::shared_ptr<PageProcessingTask> PageProcessingTask::initWithUUID(const std::string& pageUUID) {
    KES_LOG("PageProcessingTask init %@", pageUUID);
    return std::shared_ptr<PageProcessingTask>(new PageProcessingTask(pageUUID));
}

PageProcessingTask::PageProcessingTask(std::string uuid) : m_uuid(std::move(uuid)) {}

PageProcessingTask::~PageProcessingTask() {
    KES_LOG("PageProcessingTask dealloc %@", m_uuid);
    if (m_originalImage) m_originalImage->setDelegate({});
    kes_image_release(m_srcImage);
}

std::string PageProcessingTask::description() const {
    return platform::format("<PageProcessingTask: %p>{uuid = %@}", static_cast<const void*>(this), m_uuid);
}

std::shared_ptr<PageProcessingTask> PageProcessingTask::self() {
    return std::static_pointer_cast<PageProcessingTask>(shared_from_this());
}

std::shared_ptr<Page> PageProcessingTask::pageOrSkip() {
    if (auto page = DocumentStore::pageForUUIDInAnyStore(m_uuid)) return page;
    KES_LOG("The page does not exist. skipping.");
    removeFilesOfGonePage();
    cancel();
    finishWith(Outcome::Skipped);
    return nullptr;
}

OpenGLTextureMapper& PageProcessingTask::textureMapper() {
    static std::once_flag made;
    static OpenGLTextureMapper* mapper = nullptr;
    // A page arriving while the preparation runs waits for it here rather than making a second warp.
    std::call_once(made, [] { mapper = new OpenGLTextureMapper(); });
    return *mapper;
}

std::shared_future<OpenGLTextureMapper*> PageProcessingTask::prepareTextureMapper() {
    static const std::shared_future<OpenGLTextureMapper*> prepared = [] {
        auto promise = std::make_shared<std::promise<OpenGLTextureMapper*>>();
        std::shared_future<OpenGLTextureMapper*> future = promise->get_future().share();
        bool started = platform::BackgroundThreads::start([promise] {
            platform::Thread::setThreadPriority(kProcessingPriority);
            promise->set_value(&textureMapper());
        });
        if (!started) {
            platform::Console::write("No thread to set up the page warp on: the first page sets it up");
            promise->set_value(nullptr);
        }
        return future;
    }();
    return prepared;
}

double PageProcessingTask::megapixelLimit() {
    if (Device::isIPhone4orBetter()) return 10;
    return Device::isIPhone3GSorBetter() ? 6 : 2.5;
}

void PageProcessingTask::start() {
    DocumentStore::threadManagedObjectContextNoRunloopMode(true);
    if (isCancelled()) {
        m_outcome = Outcome::Skipped;
        Operation::finish();
        return;
    }
    platform::Thread::setThreadPriority(kProcessingPriority);
    setExecuting(true);
    KES_LOG("PageProcessingTask started for %@, thread %@", m_uuid,
            platform::Thread::current()->description());
    auto page = pageOrSkip();
    if (!page) return;
    std::shared_ptr<CloudImageFile> original;
    underLock(*page, [&] {
        KES_LOG("-- fetched db entry");
        KES_LOG("-- fetched thumbnail id");
        original = page->originalCloudImage();
        original->setDelegate(std::static_pointer_cast<CloudFileChangeProtocol>(self()));
        std::lock_guard guard(m_mutex);
        m_originalImage = original;
    });
    KES_LOG("-- fetched thumbnail");
    original->beginOpen();
}

std::shared_ptr<CloudImageFile> PageProcessingTask::claimOriginal(const CloudImageFile& file) {
    std::lock_guard guard(m_mutex);
    if (m_originalImage.get() != &file) return nullptr;
    return std::move(m_originalImage);
}

void PageProcessingTask::cloudFileChanged(CloudImageFile& file) {
    auto original = claimOriginal(file);
    if (!original) return;
    KES_LOG("Original image data received for page %@", m_uuid);
    // Let go of the wrapper before decoding: an undecodable file would otherwise also report an open
    // failure, and the task would end twice, with two different verdicts on the page.
    original->setDelegate({});
    m_originalBytes = original->data();
    original.reset();
    process();
}

void PageProcessingTask::cloudFileOpenFailed(CloudImageFile& file) {
    auto original = claimOriginal(file);
    if (!original) {
        KES_LOG("Failed to open processed image");
        return;
    }
    original->setDelegate({});
    KES_LOG("Failed to open original image");
    auto page = pageOrSkip();
    if (!page) return;
    // Marked ready so that a page whose original is gone is not tried again and again.
    commitPageReady(*page, [](Page& marked) {
        if (!fileExists(marked.processedFileURL())) return false;
        platform::Console::write("Page has already been processed, but is not marked as complete.");
        return true;
    });
    finishWith(Outcome::Unopenable);
}

void PageProcessingTask::cloudFileDeleted(CloudImageFile& file) {
    auto original = claimOriginal(file);
    if (!original) return;
    original->setDelegate({});
    cancel();
    finishWith(Outcome::Skipped);
}

void PageProcessingTask::process() {
    const std::clock_t started = std::clock();
    processBody();
    KES_LOG("---------- Page processing time: %f", double(std::clock() - started) / CLOCKS_PER_SEC);
}

void PageProcessingTask::processBody() {
    if (!m_originalBytes || m_originalBytes->empty()) {
        platform::Console::write("Source image for processing is NULL");
        finishWith(Outcome::Failed);
        return;
    }
    DocumentStore::threadManagedObjectContextNoRunloopMode(true);
    platform::Thread::setThreadPriority(kProcessingPriority);
    if (endIfCancelled("Task cancelled while waiting for image data")) return;
    KES_LOG("Task self %@", description());
    auto page = pageOrSkip();
    if (!page) return;
    const Choices choices = readChoices(*page);
    page.reset();
    auto size = outputSizeForPaper(choices.widthInMillimetres, choices.heightInMillimetres, choices.dpi,
                                   megapixelLimit());
    // Decoded once the choices are known, so that a photo with more pixels than the page needs is
    // decoded smaller.
    takeOriginal(*m_originalBytes, choices, size);
    m_originalBytes.reset();
    if (!m_srcImage) {
        platform::Console::write("Source image for processing is NULL");
        finishWith(Outcome::Failed);
        return;
    }
    bool outlined = findCorners(choices);
    if (endIfCancelled("Task cancelled while detecting edges")) return;
    if (choices.crop && !(outlined && size && scanDocumentWithWidth(size->width, size->height))) {
        platform::Console::write(platform::format("Page %@ could not be straightened", m_uuid));
        markNotReadyAndFinish(Outcome::Failed);
        return;
    }
    KES_LOG("-- did crop");
    if (endIfCancelled("Task cancelled while cropping image")) return;
    if (!filterPage(choices)) return;
    savePage();
}

PageProcessingTask::Choices PageProcessingTask::readChoices(const Page& page) {
    Choices choices;
    underLock(page, [&] {
        choices.widthInMillimetres = page.selectedSizeWidth();
        choices.heightInMillimetres = page.selectedSizeHeight();
        choices.dpi = page.selectedSizeDPI();
        choices.crop = page.selectedCropMode();
        choices.sharpen = page.selectedSharpenMode();
        switch (page.selectedWhitenMode()) {
            case 1:
                choices.whiteningMethod = 3;
                KES_LOG("Using 3rd whitening");
                break;
            case 2:
                choices.whiteningMethod = 2;
                KES_LOG("Using aggressive whitening");
                break;
            default:
                choices.whiteningMethod = 0;
                KES_LOG("Using no whitening");
        }
        choices.colour = page.selectedColorMode();
        if (choices.colour) {
            choices.whiteningMethod = 1;
            KES_LOG("Using smooth whitening");
        }
        if (choices.crop) choices.corners = page.initialCorners();
    });
    return choices;
}

bool PageProcessingTask::findCorners(const Choices& choices) {
    if (!choices.crop) {
        maximizeEdges();
        KES_LOG("-- skipped edge detection: not requested");
        return true;
    }
    if (!choices.corners.empty()) {
        KES_LOG("-- loading corners: %@", choices.corners);
        auto points = SavedCorners::parse(choices.corners);
        if (points && m_reduction > 1) *points = reducedCorners(*points, m_reduction);
        if (points) m_corners = SavedCorners::outline(*points, m_srcImage->width, m_srcImage->height);
        if (m_corners) {
            KES_LOG("-- loaded saved corners: ");
        } else {
            platform::Console::write(platform::format("Saved corners unusable: %@", choices.corners));
        }
    }
    if (!m_corners) {
        findEdges();
        KES_LOG("-- did edge detection");
    }
    return m_corners && m_corners->compute3D();
}

void PageProcessingTask::maximizeEdges() {
    const int width = m_srcImage->width, height = m_srcImage->height;
    m_corners = std::make_shared<Rectangle3D>();
    m_corners->setCameraPropertiesFromSize({ double(width), double(height) });
    m_corners->setTlCorner(Npoint::pointWithX(0, 0));
    m_corners->setTrCorner(Npoint::pointWithX(width - 1, 0));
    m_corners->setBlCorner(Npoint::pointWithX(0, height - 1));
    m_corners->setBrCorner(Npoint::pointWithX(width - 1, height - 1));
    m_corners->compute3D();
}

void PageProcessingTask::findEdges() {
    auto finder = CornerFinderV2::newWithImage(m_srcImage);
    if (!finder) return;
    auto found = finder->computeCorners();
    if (!found) return;
    m_corners = std::make_shared<Rectangle3D>();
    m_corners->setCameraPropertiesFromSize({ double(m_srcImage->width), double(m_srcImage->height) });
    m_corners->setTlCorner(found->tlCorner());
    m_corners->setTrCorner(found->trCorner());
    m_corners->setBlCorner(found->blCorner());
    m_corners->setBrCorner(found->brCorner());
    m_corners->compute3D();
}

std::optional<PageProcessingTask::OutputSize> PageProcessingTask::outputSizeForPaper(double width,
                                                                                     double height,
                                                                                     double dpi,
                                                                                     double limit) {
    if (width == 0 || height == 0) {
        platform::Console::write(
            platform::format("Undefined paper size in processing: %.1fx%.1f", width, height));
        width = kDefaultPaperWidth;
        height = kDefaultPaperHeight;
    }
    if (!(std::isfinite(width) && std::isfinite(height) && std::isfinite(dpi) && width > 0 && height > 0 &&
          dpi > 0)) {
        platform::Console::write(
            platform::format("Unusable paper size in processing: %fx%f at %f DPI", width, height, dpi));
        return std::nullopt;
    }
    KES_LOG("Selected size in mm: %fx%f", width, height);
    width /= kMillimetresPerInch;
    height /= kMillimetresPerInch;
    KES_LOG("Selected size in inches: %fx%f", width, height);
    const double megapixels = dpi * (width * height * dpi) / 1000000;
    if (megapixels > limit) dpi *= std::sqrt(limit / megapixels);
    const double pixelWidth = std::floor(dpi * width + 0.5), pixelHeight = std::floor(dpi * height + 0.5);
    KES_LOG("Selected size in pixels: %fx%f", pixelWidth, pixelHeight);
    auto usableSide = [](double side) { return side >= 1 && side <= platform::kMaxImageSide; };
    if (!usableSide(pixelWidth) || !usableSide(pixelHeight)) {
        platform::Console::write(
            platform::format("Unusable page size in processing: %.0fx%.0f", pixelWidth, pixelHeight));
        return std::nullopt;
    }
    return OutputSize{ static_cast<int>(pixelWidth), static_cast<int>(pixelHeight), dpi };
}

bool PageProcessingTask::scanDocumentWithWidth(int width, int height) {
    kes_image_struct* output = kes_image_create_rgba_cleared(width, height);
    if (!output) return false;
    OpenGLTextureMapper& mapper = textureMapper();
    mapper.setSrcImage(m_srcImage);
    mapper.setDocImage(output);
    mapper.setCorners(m_corners);
    mapper.setOutlineMargin(kOutlineMargin);
    // Every tile must fit the warp's limits, or part of the page would never be drawn.
    const int tiles = mapper.fittingTileCount(tilesForTilt(m_corners->tilt_angle()));
    bool mapped = tiles > 0;
    if (!mapped) platform::Console::write("No tiling of the page fits the warp");
    for (int column = 0; column < tiles && mapped; ++column) {
        for (int row = 0; row < tiles && mapped; ++row) {
            mapped = mapper.mapRect(OpenGLTextureMapper::tileRect(column, row, tiles));
        }
    }
    mapper.freeMemory();
    mapper.setSrcImage(nullptr);
    mapper.setDocImage(nullptr);
    kes_image_release(m_srcImage);
    m_srcImage = output;
    return mapped;
}

bool PageProcessingTask::filterPage(const Choices& choices) {
    if (Settings::GLSLProcess()) return true;
    if (choices.sharpen) sharpenImage();
    KES_LOG("-- did sharpen");
    if (endIfCancelled("Task cancelled while sharpening image")) return false;
    if (choices.whiteningMethod != 0) applyWhitening(choices.whiteningMethod);
    KES_LOG("-- did whitening");
    if (endIfCancelled("Task cancelled while whitening image")) return false;
    if (choices.colour) return true;
    if (!autoAdjustBrightnessAndContrast(choices.whiteningMethod)) {
        markNotReadyAndFinish(Outcome::Failed);
        return false;
    }
    KES_LOG("-- did contrast");
    return true;
}

void PageProcessingTask::sharpenImage() { kes_sharpen(m_srcImage); }

void PageProcessingTask::takeOriginal(const platform::Data& jpeg, const Choices& choices,
                                      const std::optional<OutputSize>& size) {
    kes_image_release(m_srcImage);
    m_reduction = size ? decodeReduction(choices, *size) : 1;
    if (m_reduction > 1) KES_LOG("-- decoding the original reduced by %d", m_reduction);
    const auto region =
        decodeRegion(choices, m_reduction, platform::JpegCodec::pixelSize(jpeg.data(), jpeg.size()));
    m_srcImage = kes_image_from_jpeg(jpeg.data(), jpeg.size(), m_reduction, region ? &*region : nullptr);
}

std::optional<platform::JpegCodec::Region> PageProcessingTask::decodeRegion(
    const Choices& choices, int reduction, std::optional<std::pair<int, int>> photoSize) {
    auto points = choices.crop && photoSize ? SavedCorners::parse(choices.corners) : std::nullopt;
    if (!points) return std::nullopt;
    if (reduction > 1) *points = reducedCorners(*points, reduction);
    const int width = (photoSize->first + reduction - 1) / reduction,
              height = (photoSize->second + reduction - 1) / reduction;
    // Corners that give no outline leave the page to detection, which needs the whole photo.
    auto outline = SavedCorners::outline(*points, width, height);
    if (!outline) return std::nullopt;
    int x0 = width, x1 = 0, y0 = height, y1 = 0;
    for (const auto& corner :
         { outline->tlCorner(), outline->trCorner(), outline->blCorner(), outline->brCorner() }) {
        x0 = std::min(x0, corner->x()), x1 = std::max(x1, corner->x());
        y0 = std::min(y0, corner->y()), y1 = std::max(y1, corner->y());
    }
    // The warp reads within the outline and one pixel around it, for its filter and the box it copies.
    constexpr int kReach = 3;
    return platform::JpegCodec::Region{ x0 - kReach, y0 - kReach, x1 - x0 + 1 + 2 * kReach,
                                        y1 - y0 + 1 + 2 * kReach };
}

SavedCorners::Points PageProcessingTask::reducedCorners(SavedCorners::Points points, int reduction) {
    // Pixel p of the reduced photo averages pixels r * p .. r * p + r - 1 of the photo; the outline rounds
    // the result towards the page's middle.
    for (platform::Point& point : points) {
        point.x = (point.x - (reduction - 1) / 2.0) / reduction;
        point.y = (point.y - (reduction - 1) / 2.0) / reduction;
    }
    return points;
}

int PageProcessingTask::decodeReduction(const Choices& choices, const OutputSize& size) {
    // Only saved corners tell, before decoding, how many of the photo's pixels the page spans.
    if (!choices.crop) return 1;
    auto points = SavedCorners::parse(choices.corners);
    if (!points) return 1;
    auto distance = [](platform::Point a, platform::Point b) { return std::hypot(a.x - b.x, a.y - b.y); };
    const auto& [tl, tr, bl, br] = *points;
    // The page's shortest sides in the photo, across and down.
    const double across = std::min(distance(tl, tr), distance(bl, br));
    const double down = std::min(distance(tl, bl), distance(tr, br));
    int reduction = 1;
    // Reduced only while the page keeps at least as many pixels as the output needs in each direction.
    while (reduction < 8 && across / (2 * reduction) >= size.width && down / (2 * reduction) >= size.height)
        reduction *= 2;
    return reduction;
}

std::shared_ptr<platform::Image> PageProcessingTask::pageImage() const {
    if (!m_srcImage || m_srcImage->width == 0 || m_srcImage->height == 0) return nullptr;
    return kes_image_to_uiimage(m_srcImage);
}

void PageProcessingTask::applyWhitening(int method) {
    switch (method) {
        case 1:
            kes_whiten_surface_fit(m_srcImage);
            break;
        case 2:
            kes_whiten_local_threshold(m_srcImage);
            break;
        case 3:
            kes_whiten_background(m_srcImage);
            break;
        default:
            platform::Console::write("Unknown whiteness method");
    }
}

bool PageProcessingTask::autoAdjustBrightnessAndContrast(int method) {
    float brightness = 0, contrast = 1;
    switch (method) {
        case 3:
            brightness = Device::isIPhone4orBetter() ? 0.47f : 0.45f;
            contrast = Device::isIPhone4orBetter() ? 4.2f : 4.7f;
            break;
        case 2:
            brightness = 0.17f;
            contrast = 2.2f;
            break;
        default: {
            int grey = 0;
            kes_estimate_levels(m_srcImage, &brightness, &contrast, &grey);
            brightness = std::clamp(brightness, 0.0f, 0.45f);
            contrast = std::clamp(contrast, 1.0f, 4.0f);
        }
    }
    // A picture no one else holds is mapped over its own pixels rather than into a second one.
    if (m_srcImage->retainCount == 1 && m_srcImage->ownsData)
        return kes_contrast_and_brightness_in_place(m_srcImage, contrast, brightness, 1.0f, 1.0f, 1);
    kes_image_struct* levelled = ImageContrastAndBrightness(m_srcImage, contrast, brightness, 1.0f, 1.0f, 1);
    if (!levelled) return false;
    kes_image_release(m_srcImage);
    m_srcImage = levelled;
    return true;
}

void PageProcessingTask::savePage() {
    std::shared_ptr<platform::Image> image = pageImage();
    if (!image) {
        platform::Console::write(
            platform::format("Invalid output image: %dx%d", m_srcImage->width, m_srcImage->height));
    }
    // The image holds the pixels from here on; the save may report (and end the task) on another thread
    // before this one returns.
    releaseSourceImage();
    auto page = pageOrSkip();
    if (!page) return;
    if (!image) {
        markNotReadyAndFinish(Outcome::Failed);
        return;
    }
    underLock(*page, [&] {
        // The page was processed at the default paper size, so that is the size it keeps.
        if (page->selectedSizeWidth() == 0 || page->selectedSizeHeight() == 0) {
            page->setSelectedSizeWidth(kDefaultPaperWidth);
            page->setSelectedSizeHeight(kDefaultPaperHeight);
        }
        page->setSimpleOcrData({});
        page->setSelectedOrientation(0);
        KES_LOG("Saving cloudImage");
        m_processedPath = page->processedFileURL();
        m_thumbnailPath = page->thumbnailFileURL();
    });
    page->commitSilent();
    bool thumbnailWritten = false;
    underLock(*page, [&] { thumbnailWritten = page->saveProcessedImage(image, self(), self()); });
    if (!thumbnailWritten) thumbnailEnded();
}

void PageProcessingTask::cloudFileSaveSuccess(CloudImageFile& file) {
    const std::string& path = file.internal()->fileURL();
    if (path == m_thumbnailPath) {
        thumbnailEnded();
        return;
    }
    if (path != m_processedPath || m_processedSaved.exchange(true)) return;
    KES_LOG("Saving CloudImageFile successful.");
    markReadyOnceBothSaved();
}

void PageProcessingTask::cloudFileSaveFailed(CloudImageFile& file) {
    const std::string& path = file.internal()->fileURL();
    // The processed path first: a page whose paths are both empty fails rather than waits.
    if (path == m_processedPath) {
        if (m_saveReported.exchange(true)) return;
        KES_LOG("Saving CloudImageFile failed.");
        markNotReadyAndFinish(Outcome::Failed);
    } else if (path == m_thumbnailPath) {
        KES_LOG("Saving the thumbnail failed.");
        thumbnailEnded();
    }
}

void PageProcessingTask::thumbnailEnded() {
    if (m_thumbnailEnded.exchange(true)) return;
    markReadyOnceBothSaved();
}

void PageProcessingTask::markReadyOnceBothSaved() {
    // The ready mark is the change that redraws the library and the curtain: made before the thumbnail
    // is written, they would keep showing the old one. A thumbnail that failed shows nothing newer, so
    // it holds the page back no longer than its end.
    if (!m_processedSaved || !m_thumbnailEnded || m_saveReported.exchange(true)) return;
    auto page = pageOrSkip();
    if (!page) return;
    commitPageReady(*page, [](Page& marked) {
        marked.originalCloudImage()->deleteFile();
        return true;
    });
    finishWith(Outcome::Saved);
}

void PageProcessingTask::markNotReadyAndFinish(Outcome outcome) {
    auto page = pageOrSkip();
    if (!page) return;
    underLock(*page, [&] {
        page->setStateIsReady(false);
        if (auto document = page->document()) document->setStateIsReady(false);
    });
    page->commit();
    finishWith(outcome);
}

void PageProcessingTask::removeFilesOfGonePage() {
    // The page was deleted while its files were being written: nothing else would ever remove them.
    for (const std::string& path : { m_processedPath, m_thumbnailPath }) {
        if (!path.empty()) ::unlink(path.c_str());
    }
}

bool PageProcessingTask::endIfCancelled(const char* message) {
    if (!isCancelled()) return false;
    platform::Console::write(message);
    finishWith(Outcome::Skipped);
    return true;
}

void PageProcessingTask::releaseSourceImage() {
    kes_image_release(m_srcImage);
    m_srcImage = nullptr;
}

void PageProcessingTask::finishWith(Outcome outcome) {
    Outcome running = Outcome::Running;
    m_outcome.compare_exchange_strong(running, outcome);
    finish();
}

void PageProcessingTask::finish() {
    if (m_finishing.exchange(true)) return;
    releaseSourceImage();
    std::shared_ptr<CloudImageFile> original;
    {
        std::lock_guard guard(m_mutex);
        original = std::move(m_originalImage);
    }
    if (original) original->setDelegate({});
    KES_LOG("PageProcessingTask finish");
    Operation::finish();
}

}  // namespace folivan
