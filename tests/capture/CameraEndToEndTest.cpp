// The camera screen end to end: generated viewfinder frames, a steady device, the Document category and
// automatic shooting armed, through the page in the store, its processing and the post-scan choice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "capture/ShakeDetector.h"
#include "imaging/DocumentProcessor.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/SampleBuffer.h"
#include "platform/media/SceneFrameSource.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/ViewRenderer.h"
#include "storage/AutodetectPreset.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/Page.h"
#include "storage/UploadTarget.h"
#include "tests/capture/CameraFixture.h"

namespace folivan {
namespace {

using platform::RunLoop;

class CameraEndToEndTest : public testing::CameraFixture {
protected:
    // One generated frame through the screen, as the capture manager hands it over while analysis runs;
    // what the analysis asks of the main thread waits for the next turn of its loop.
    void analyseFrame() {
        auto frame = m_scene.frame(640, 480);
        if (m_picker->captureManager()->noVideoProcessing()) return;
        platform::SampleBuffer sample(frame, 0);
        kes_image_struct* record = kes_image_from_sample_buffer(sample, 0);
        m_picker->captureManagerGotImage(record);
        kes_image_release(record);
    }
    void feedFrame() {
        analyseFrame();
        RunLoop::main().runFor(0.01);
    }

    platform::SceneFrameSource m_scene{ false };
};

TEST_F(CameraEndToEndTest, ACameraDisarmedBeforeItsOwnRequestForAPictureArrivesTakesNone) {
    showCamera();
    m_picker->setCurrentPreset(PresetBase::make<DocumentPreset>());
    m_picker->cameraButtonTapped();
    settle();
    bool asked = false;
    for (int frame = 0; frame < 200 && !asked; ++frame) {
        holdSteady();
        analyseFrame();
        asked = m_picker->lastFrameDecision().startPicture;
        if (!asked) RunLoop::main().runFor(0.01);
    }
    ASSERT_TRUE(asked) << "the steady page never asked for a picture";
    m_picker->modeSwipe(platform::SwipeGestureRecognizer::Left);
    settle(0.6);
    EXPECT_FALSE(m_picker->isArmed());
    EXPECT_EQ(linesContaining("Start take picture"), 0)
        << "a picture after the swipe that disarmed the camera";
    EXPECT_FALSE(m_picker->captureManager()->noVideoProcessing());
}

TEST_F(CameraEndToEndTest, AnArmedSteadyDocumentShootsItselfOnceAndBecomesAProcessedPage) {
    showCamera();
    auto processor = DocumentProcessor::init();
    auto document = PresetBase::make<DocumentPreset>();
    document->setAutomaticTarget(UploadTarget::initWithName("Dropbox", { "/Scans" }, 2));
    m_picker->setCurrentPreset(document);
    m_picker->cameraButtonTapped();
    settle();
    ASSERT_TRUE(m_picker->isArmed());
    EXPECT_FALSE(m_picker->forceLabel()->isHidden());

    // A bad frame takes 2 off a counter that is at most 2 before a picture, so the picture starts on the
    // third qualifying frame in a row, and never earlier.
    int inARow = 0, startedOn = 0, qualifying = 0;
    for (int frame = 0; frame < 200 && startedOn == 0; ++frame) {
        holdSteady();
        feedFrame();
        const bool good = m_picker->lastFrameDecision().qualifies;
        inARow = good ? inARow + 1 : 0;
        qualifying += good;
        ASSERT_LE(inARow, 3);
        if (m_picker->captureManager()->noVideoProcessing()) startedOn = inARow;
    }
    ASSERT_EQ(startedOn, 3) << "the picture starts on the third qualifying frame in a row (" << qualifying
                            << " qualifying frames)";
    const auto scene = m_scene.lastCorners();
    m_source->pushStill(m_scene.still());
    for (int frame = 0; frame < 10; ++frame) feedFrame();

    ASSERT_TRUE(waitFor([&] { return m_picker->postScanDialog() != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return !m_picker->imageBeingSaved(); }));
    EXPECT_FALSE(m_picker->isArmed());
    settle(0.5);
    for (int frame = 0; frame < 10; ++frame) feedFrame();
    auto documents = m_store->documentList();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(linesContaining("Start take picture"), 1) << "one steady page, one picture";
    auto pages = documents[0]->pages();
    ASSERT_EQ(pages.size(), 1u);
    auto page = pages[0];
    EXPECT_TRUE(page->selectedCropMode());
    EXPECT_EQ(page->selectedWhitenMode(), document->whiten());
    EXPECT_TRUE(page->selectedSharpenMode());
    EXPECT_EQ(page->selectedSizeDPI(), 150.0);
    EXPECT_EQ(page->selectedSizeWidth(), 210.0);
    EXPECT_EQ(page->selectedSizeHeight(), 297.0);
    EXPECT_EQ(page->selectedSizeName(), DocumentPreset::classUuid);

    // The stored corners lie where the scene drew the page, within 2 % of the still's size: the frame's
    // corners scaled to the landscape still and turned a quarter turn onto the portrait one, listed from
    // the frame's bottom-left (the portrait page's top-left) round.
    const double stillWidth = page->originalPixelWidth(), stillHeight = page->originalPixelHeight();
    ASSERT_EQ(stillWidth, 960);
    ASSERT_EQ(stillHeight, 1280);
    std::vector<platform::Point> stored;
    const std::string text = page->initialCorners();
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('|', start);
        if (end == std::string::npos) end = text.size();
        double x = 0, y = 0;
        std::sscanf(text.substr(start, end - start).c_str(), "{%lf, %lf}", &x, &y);
        stored.push_back({ x, y });
        start = end + 1;
    }
    ASSERT_EQ(stored.size(), 4u) << text;
    const std::array<size_t, 4> order{ 2, 0, 3, 1 };
    for (size_t i = 0; i < 4; ++i) {
        const auto& corner = scene[order[i]];
        EXPECT_NEAR(stored[i].x, stillWidth - corner.y * 2, 0.02 * stillWidth) << i << " " << text;
        EXPECT_NEAR(stored[i].y, corner.x * 2, 0.02 * stillHeight) << i << " " << text;
    }

    // A picture of the camera screen with the question open, for people to look at.
    const std::string picture = (std::filesystem::current_path() / "camera_screen.png").string();
    ASSERT_TRUE(platform::ViewRenderer::writePNG(*m_window, picture, 2.0));

    ASSERT_TRUE(waitFor(
        [&] {
            auto again = m_store->pageForUUID(page->pageUUID());
            return again && again->stateIsReady();
        },
        60));
    m_picker->postScanDialog()->dialog()->newDocTouched();
    settle();
    auto finished = m_store->documentForUUID(documents[0]->documentUUID());
    ASSERT_TRUE(finished);
    auto targets = finished->getUploadTargets();
    ASSERT_TRUE(targets);
    ASSERT_EQ(targets->size(), 1u);
    EXPECT_EQ((*targets)[0]->name(), "Dropbox");
    EXPECT_FALSE(m_picker->lastDocumentUUID());
}

// A new user's camera is in the automatic category, which counts steady frames only once it has found
// the page's kind from its shape: the generated sheet must be one a category knows.
TEST_F(CameraEndToEndTest, ArmedInTheAutomaticCategoryTheGeneratedSheetIsFoundAsA4AndShot) {
    showCamera();
    ASSERT_TRUE(dynamic_cast<AutodetectPreset*>(m_picker->currentPreset().get()));
    m_picker->cameraButtonTapped();
    settle();
    ASSERT_TRUE(m_picker->isArmed());
    int frames = 0;
    for (; frames < 200 && !m_picker->captureManager()->noVideoProcessing(); ++frames) {
        holdSteady();
        feedFrame();
    }
    EXPECT_TRUE(m_picker->captureManager()->noVideoProcessing()) << "no picture in " << frames << " frames";
    EXPECT_TRUE(dynamic_cast<DocumentPreset*>(m_picker->currentPreset().get()));
    EXPECT_EQ(linesContaining("Document detected: 210.0 x 297.0: A4"), 1);
}

TEST_F(CameraEndToEndTest, AStrongShakeInADefiniteCategoryReturnsToTheAutomaticOneAndDisarms) {
    showCamera();
    m_picker->setCurrentPreset(PresetBase::make<DocumentPreset>());
    m_picker->cameraButtonTapped();
    settle();
    ASSERT_TRUE(m_picker->isArmed());
    auto& shake = ShakeDetector::sharedDetector();
    shake.accelerometer({ 1.5, 1.5, 1.5 });
    ASSERT_GT(shake.acceleration(), 1.0);
    feedFrame();
    settle(0.6);
    EXPECT_TRUE(dynamic_cast<AutodetectPreset*>(m_picker->currentPreset().get()));
    EXPECT_FALSE(m_picker->isArmed());
    EXPECT_TRUE(m_picker->forceLabel()->isHidden());
    EXPECT_EQ(linesContaining("resetting detection: "), 1);

    // In the automatic category a shake changes nothing.
    shake.accelerometer({ -1.5, -1.5, -1.5 });
    feedFrame();
    EXPECT_EQ(linesContaining("resetting detection: "), 1);
}

}  // namespace
}  // namespace folivan
