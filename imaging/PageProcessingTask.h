#pragma once
// Turns one page's original photo into its finished page image and thumbnail: opens the original, finds
// or takes the corners, straightens the page to its paper size, filters it, saves it and marks the page
// (and, with its last page, the document) ready. An asynchronous operation of the page processor's queue:
// start() runs on a queue thread, the processing and the save reports on the threads the page's files
// report on. The queue owns the task; the files hold it weakly as their delegate.

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "imaging/Rectangle3D.h"
#include "imaging/SavedCorners.h"
#include "imaging/kes_image.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/JpegCodec.h"
#include "storage/CloudFileChangeProtocol.h"

namespace folivan {

class CloudImageFile;
class OpenGLTextureMapper;
class Page;

class PageProcessingTask : public platform::Operation, public CloudFileChangeProtocol {
public:
    // How a task ended, for the processor's retry bookkeeping.
    enum class Outcome {
        Running,
        // The processed page is saved and the page is ready.
        Saved,
        // The page stays in need of processing (undecodable original, unusable paper size or output,
        // refused warp, failed save).
        Failed,
        // The original could not be opened: the page was marked ready without a new processed image.
        Unopenable,
        // Cancelled, the page is gone or its original was deleted: the store is as it was.
        Skipped,
    };

    // The output page in pixels and the resolution it was computed at.
    struct OutputSize {
        int width{ 0 };
        int height{ 0 };
        double dpi{ 0 };
    };

    // The thread priority of every step after the queue's start.
    static constexpr double kProcessingPriority = 0.2;

    static std::shared_ptr<PageProcessingTask> initWithUUID(const std::string& pageUUID);
    ~PageProcessingTask() override;
    PageProcessingTask(const PageProcessingTask&) = delete;
    PageProcessingTask& operator=(const PageProcessingTask&) = delete;

    const std::string& uuid() const { return m_uuid; }
    Outcome outcome() const { return m_outcome; }
    std::string description() const;

    bool isAsynchronous() const override { return true; }
    // Starts opening the original; the task stays executing until it has an outcome.
    void start() override;

    // The original's reports, honoured once and only from the original's wrapper; the processed file's
    // and the thumbnail's save reports, each honoured once.
    void cloudFileChanged(CloudImageFile& file) override;
    void cloudFileOpenFailed(CloudImageFile& file) override;
    void cloudFileDeleted(CloudImageFile& file) override;
    void cloudFileSaveSuccess(CloudImageFile& file) override;
    void cloudFileSaveFailed(CloudImageFile& file) override;

    // The output size of a paper size in millimetres (0 in either side: 210 x 297) at dpi, the resolution
    // lowered by the square root of the excess over megapixelLimit million pixels. Nothing unless the
    // paper size and resolution are finite and positive and each side comes to 1 .. kMaxImageSide pixels.
    static std::optional<OutputSize> outputSizeForPaper(double widthInMillimetres, double heightInMillimetres,
                                                        double dpi, double megapixelLimit);
    // 10, 6 or 2.5 million pixels by the device's generation.
    static double megapixelLimit();
    // The warp every task shares, made once and kept for the life of the process: by the preparation
    // when one was started (waiting for it while it runs), else at first use.
    static OpenGLTextureMapper& textureMapper();
    // Starts making the warp on a thread of its own at the processing's priority, so that the first page
    // after a launch finds its set-up (a GL context, the program, Mesa's first compile) done. Calls after
    // the first return the same preparation, which ends with the warp made (or unusable without GL), or
    // with nothing when no thread could be started. It may be left running at exit: the application ends
    // without running the process's destructors.
    static std::shared_future<OpenGLTextureMapper*> prepareTextureMapper();

    // The steps of the processing, one at a time, so that the road of a page can be measured step by step
    // on a task that is never queued; the queued task runs them in this order, filtering with the
    // sharpening, whitening and levels steps as the choices ask.

    // The page's choices, read under its context's lock.
    struct Choices {
        double widthInMillimetres{ 0 };
        double heightInMillimetres{ 0 };
        double dpi{ 0 };
        bool crop{ false };
        bool sharpen{ false };
        bool colour{ false };
        int whiteningMethod{ 0 };
        std::string corners;
    };
    Choices readChoices(const Page& page);
    // Makes the opened original's picture, upright, the working image (none when it does not decode). With
    // saved corners that outline the page, only the part of the photo the page needs is decoded, reduced
    // when the page has more pixels than the output size needs.
    void takeOriginal(const platform::Data& jpeg, const Choices& choices,
                      const std::optional<OutputSize>& size);
    // The part of the photo (reduced by reduction) that the saved corners' outline and the warp's reach
    // cover; nothing without cropping or a usable outline.
    static std::optional<platform::JpegCodec::Region> decodeRegion(
        const Choices& choices, int reduction, std::optional<std::pair<int, int>> photoSize);
    // The most the photo may be reduced by while the page, as its saved corners outline it, still spans at
    // least the output size across and down: 1 without saved corners or cropping.
    static int decodeReduction(const Choices& choices, const OutputSize& size);
    // Saved corners in the pixels of the photo reduced by reduction.
    static SavedCorners::Points reducedCorners(SavedCorners::Points points, int reduction);
    // The page's outline in the working image: the saved corners, else the detected ones, else nothing.
    bool findCorners(const Choices& choices);
    const std::shared_ptr<Rectangle3D>& corners() const { return m_corners; }
    // Warps the outlined page into a width x height working image.
    bool scanDocumentWithWidth(int width, int height);
    void sharpenImage();
    void applyWhitening(int method);
    bool autoAdjustBrightnessAndContrast(int method);
    // The working image as the save encodes it; nothing for an empty one.
    std::shared_ptr<platform::Image> pageImage() const;
    bool hasWorkingImage() const { return m_srcImage != nullptr; }

private:
    explicit PageProcessingTask(std::string uuid);

    std::shared_ptr<PageProcessingTask> self();
    // The page, looked up anew in this thread's context; when it is gone the task ends, leaving the store
    // as it is.
    std::shared_ptr<Page> pageOrSkip();
    // Takes the original's wrapper when the report is about it and no other report came first.
    std::shared_ptr<CloudImageFile> claimOriginal(const CloudImageFile& file);

    void process();
    void processBody();
    void findEdges();
    void maximizeEdges();
    bool filterPage(const Choices& choices);
    void savePage();
    void thumbnailEnded();
    // Marks the page ready once the processed picture is saved and the thumbnail's save has ended.
    void markReadyOnceBothSaved();
    bool endIfCancelled(const char* message);

    void markNotReadyAndFinish(Outcome outcome);
    void removeFilesOfGonePage();
    void releaseSourceImage();
    void finishWith(Outcome outcome);
    // Ends the operation once, whichever path gets there first.
    void finish();

    const std::string m_uuid;
    std::atomic<Outcome> m_outcome{ Outcome::Running };
    std::atomic<bool> m_finishing{ false };
    std::atomic<bool> m_saveReported{ false };
    std::atomic<bool> m_processedSaved{ false };
    std::atomic<bool> m_thumbnailEnded{ false };
    std::mutex m_mutex;
    // The original's wrapper while the task waits for it; guarded by m_mutex.
    std::shared_ptr<CloudImageFile> m_originalImage;
    // The working image, owned (one reference): the original, then the page, then the filtered page.
    // Touched only by the processing thread until it hands the page to the save.
    kes_image_struct* m_srcImage{ nullptr };
    // The original's bytes from its report until they are decoded, and the reduction they were decoded at.
    std::shared_ptr<const platform::Data> m_originalBytes;
    int m_reduction{ 1 };
    std::shared_ptr<Rectangle3D> m_corners;
    // The files the save writes, removed again when the page is deleted before the save reports.
    std::string m_processedPath;
    std::string m_thumbnailPath;
};

}  // namespace folivan
