#pragma once
// A sandbox with a ready local store in which tests make pages from generated photos (a sheet with dark
// marker dots at known places of the page), run page processing and read back the store and the files.
// Tests run on the main thread and drive its run loop under virtual time; processing runs on the
// threads the files report on.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/PageProcessingTask.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"
#include "storage/Page.h"
#include "tests/support/SyntheticScene.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {

struct PhotoSpec {
    int width{ 1600 };
    int height{ 1200 };
    SceneCorners corners{};
    SceneColour paper{ 236, 233, 226 };
};

struct PageSpec {
    // The original file's bytes; nothing writes no file.
    std::optional<platform::Data> original;
    std::string corners;
    bool crop{ true };
    int whiten{ 1 };
    bool colour{ false };
    bool sharpen{ false };
    double paperWidth{ 210 };
    double paperHeight{ 297 };
    double dpi{ 150 };
    std::int16_t uploadMode{ 0 };
    // Empty: the page gets a document of its own.
    std::string documentUUID;
};

// The page positions (fractions of its width and height) of the marker dots: one near each corner and
// one off-centre, so that a mirrored or turned page shows.
const std::vector<platform::Point>& markerPositions();

// A JPEG photo of a sheet with marker dots (made once for each kind of photo and kept for the test program).
const platform::Data& photoOfPage(const PhotoSpec& spec);
// The usual sheet: a page of A4 proportions turned by a few degrees, filling most of the photo.
PhotoSpec tiltedSheet(int width, int height);
// The corners as the camera saves them.
std::string cornerString(const SceneCorners& corners);
// A page of the photo with its corners saved and the usual choices.
PageSpec sheetPage(const PhotoSpec& photo);

// The mean of the dark pixels (below 100 in each channel) within radius of around, or nothing when none.
std::optional<platform::Point> darkCentroid(const platform::Image& image, platform::Point around, int radius);
// The largest difference between two channels of any pixel.
int largestChannelSpread(const platform::Image& image);

class ProcessingFixture : public TestSandbox {
protected:
    void SetUp() override;
    void TearDown() override;

    // A page made and committed silently on the main thread, as the camera leaves it: original saved.
    std::string addPage(const PageSpec& spec);
    // Fetched anew, so what other threads saved shows at once.
    std::shared_ptr<Page> page(const std::string& uuid);
    std::shared_ptr<Document> documentOf(const std::string& pageUUID);
    // Runs one task in a queue of its own and waits for it to end.
    std::shared_ptr<PageProcessingTask> runTask(const std::string& uuid);

    // Turns the main loop until the predicate holds; false once the processing has stood for timeout
    // seconds.
    bool runMainLoopUntil(const std::function<bool()>& predicate, double timeout = 60);
    void runMainLoopFor(double seconds);
    static int linesContaining(const std::string& text);
    static bool fileExists(const std::string& path);

    std::shared_ptr<DocumentStore> m_store;
    platform::OperationQueue m_queue{ "test processing" };
};

}  // namespace folivan::testing
