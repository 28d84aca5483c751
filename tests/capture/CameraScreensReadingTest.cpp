// The camera's screens on a phone and a tablet, upright and turned: the viewfinder, its options panel,
// the question after a shot and the crop editor show every text whole. FOLIVAN_SCREEN_PICTURES names a
// folder to keep their pictures in.
#include <gtest/gtest.h>

#include <tuple>

#include "capture/PostScanDialog.h"
#include "platform/ui/Application.h"
#include "storage/MiscPreset.h"
#include "tests/capture/CameraFixture.h"
#include "tests/support/ScreenReading.h"

namespace folivan {
namespace {

using platform::DeviceProfile;
using platform::InterfaceOrientation;

// (tablet, turned)
class CameraScreensReadingTest : public testing::CameraFixture,
                                 public ::testing::WithParamInterface<std::tuple<bool, bool>> {
protected:
    void SetUp() override {
        CameraFixture::SetUp();
        const bool tablet = std::get<0>(GetParam());
        useDevice(tablet ? DeviceProfile::Idiom::Tablet : DeviceProfile::Idiom::Phone, tablet ? 768 : 320,
                  tablet ? 1024 : 568, "6.1");
        showCamera();
        if (std::get<1>(GetParam()))
            platform::Application::shared().rotateTo(InterfaceOrientation::LandscapeRight, 0);
        settle(0.3);
    }
    void TearDown() override {
        platform::Application::shared().rotateTo(InterfaceOrientation::Portrait, 0);
        CameraFixture::TearDown();
    }

    std::string profile() const {
        return std::string(std::get<0>(GetParam()) ? "tablet" : "phone") +
               (std::get<1>(GetParam()) ? "-turned" : "");
    }
    void look(const std::string& screen) {
        settle(0.3);
        EXPECT_EQ(testing::cutTexts(*m_window), std::vector<std::string>{}) << screen << ", " << profile();
        testing::savePicture(*m_window, profile() + "-" + screen);
    }
};

TEST_P(CameraScreensReadingTest, TheCameraItsOptionsTheQuestionAndTheCropEditorShowTheirTextsWhole) {
    look("camera");
    m_picker->optionsButtonTapped(m_picker->optionsButton().get());
    look("camera-options");
    m_picker->optionsButtonTapped(m_picker->optionsButton().get());

    shootPage();
    ASSERT_TRUE(m_picker->postScanDialog());
    look("post-scan-dialog");
    m_picker->postScanDialog()->dismiss(false);
    settle(0.3);

    // A category that crops by hand opens the crop editor on the picture.
    m_picker->setCurrentPreset(PresetBase::make<MiscPreset>());
    shootIntoTheEditor();
    look("crop-editor");
    m_navigation->popViewController(false);
}

INSTANTIATE_TEST_SUITE_P(Profiles, CameraScreensReadingTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()), [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Tablet" : "Phone") +
                                    (std::get<1>(info.param) ? "Turned" : "Upright");
                         });

}  // namespace
}  // namespace folivan
