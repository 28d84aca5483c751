// The two small panels over the camera: the options panel in both of its modes and the post-scan dialog's
// placement and report.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "capture/CaptureSettingsController.h"
#include "capture/GLPreviewView.h"
#include "capture/PostScanDialog.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "storage/DocumentPreset.h"
#include "tests/support/ScreenReading.h"
#include "tests/support/TestSandbox.h"

namespace folivan {
namespace {

using platform::DeviceProfile;
using platform::Rect;

// A host screen that turns to every orientation, as the camera screen does.
class Host : public platform::ViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }
};

// The device profile and the clock outlive a single test, so the fixture keeps the old profile,
// builds a window and host for each device asked for, and waits for animations by running the main
// loop.
class CapturePanelsTest : public testing::TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        m_savedProfile = DeviceProfile::current();
        platform::Clock::useVirtualTime();
    }
    void TearDown() override {
        // The run loop is drained while the test's own profile is still set; the old profile
        // returns only afterwards, so work left over from the test doesn't meet a different
        // device.
        m_host.reset();
        m_window.reset();
        settle();
        DeviceProfile::setCurrent(m_savedProfile);
        TestSandbox::TearDown();
    }

    // The profile is changed before the window and host are built, because the dialog's place
    // differs by device. A second call in one test replaces both objects, while m_savedProfile
    // still holds the profile from before the first.
    void showHost(DeviceProfile::Idiom idiom, double width, double height) {
        DeviceProfile profile = DeviceProfile::current();
        profile.idiom = idiom;
        profile.screenSize = std::pair{ width, height };
        DeviceProfile::setCurrent(profile);
        m_window = std::make_shared<platform::Window>(Rect(0, 0, width, height));
        m_window->makeKeyAndVisible();
        m_host = std::make_shared<Host>();
        m_window->setRootViewController(m_host);
        m_host->view()->setFrame({ 0, 0, width, height });
        settle();
    }

    // Returns once no animation counts as running, or when the limit of 10 is reached; the limit
    // raises no failure itself, so the expectations after it have to notice an unfinished slide.
    // The short extra run lets work queued by the last animation's end take place.
    static void settle() {
        platform::RunLoop::main().runUntil([] { return platform::Animation::runningCount() == 0; }, 10);
        platform::RunLoop::main().runFor(0.01);
    }

    DeviceProfile m_savedProfile;
    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<platform::ViewController> m_host;
};

class ChoiceRecorder : public PostScanDialogProtocol {
public:
    void postScanActionSelected(int action, bool repeat) override { choices.push_back({ action, repeat }); }
    std::vector<std::pair<int, bool>> choices;
};

TEST_F(CapturePanelsTest, TheDialogSlidesUpToItsPlaceForTheDevice) {
    showHost(DeviceProfile::Idiom::Phone, 320, 480);
    auto dialog = PostScanDialog::init();
    dialog->showFromBottom(*m_host);
    EXPECT_EQ(platform::Animation::lastDuration(), 0.25);
    settle();
    // Centred across the phone: (320 - 300) / 2 = 10. The lower edge is at 110 + 250 = 360, which
    // leaves 120 points below the dialog.
    EXPECT_EQ(dialog->view()->frame(), Rect(10, 110, 300, 250));
    EXPECT_EQ(dialog->dialog()->view()->frame(), Rect(0, 0, 300, 250));
    EXPECT_EQ(dialog->parentViewController(), m_host.get());
    dialog->dismiss(false);

    // A tablet turned to landscape: 1024 x 768.
    showHost(DeviceProfile::Idiom::Tablet, 768, 1024);
    platform::Application::shared().rotateTo(platform::InterfaceOrientation::LandscapeRight, 0);
    settle();
    m_host->view()->setFrame({ 0, 0, 1024, 768 });
    // Stops the test here if the host isn't landscape, since the frame expected below is worked
    // out from these bounds.
    ASSERT_EQ(m_host->view()->bounds().size, (platform::Size{ 1024, 768 }));
    auto tablet = PostScanDialog::init();
    tablet->showFromBottom(*m_host);
    settle();
    // Again centred, (1024 - 300) / 2 = 362, but 418 + 250 = 668 leaves 100 points below instead
    // of the phone's 120.
    EXPECT_EQ(tablet->view()->frame(), Rect(362, 418, 300, 250));
    // The application object is shared, so it is turned back to keep landscape from carrying over
    // into later tests.
    platform::Application::shared().rotateTo(platform::InterfaceOrientation::Portrait, 0);
    settle();
}

TEST_F(CapturePanelsTest, AChoiceIsReportedAtOnceWithoutRepeatAndTheDialogLeavesTheHost) {
    showHost(DeviceProfile::Idiom::Phone, 320, 480);
    auto recorder = std::make_shared<ChoiceRecorder>();
    auto dialog = PostScanDialog::init();
    dialog->setDelegate(recorder);
    dialog->showFromBottom(*m_host);
    settle();
    ASSERT_TRUE(m_window->findView("Add Page"));
    dialog->dialog()->addPageTouched();
    // The whole list is compared, so this also shows that the choice was reported exactly once, as
    // action 2.
    EXPECT_EQ(recorder->choices, (std::vector<std::pair<int, bool>>{ { 2, false } }))
        << "before the slide ends";
    settle();
    // Leaving takes two steps that can fail separately: the view comes out of the host's view, and
    // the controller out of its parent.
    EXPECT_EQ(dialog->view()->superview(), nullptr);
    EXPECT_EQ(dialog->parentViewController(), nullptr);
}

TEST_F(CapturePanelsTest, TheDialogsWhiteChoicesReadOverAWhitePage) {
    showHost(DeviceProfile::Idiom::Phone, 320, 568);
    m_host->view()->setBackgroundColor(platform::Color::white());
    auto dialog = PostScanDialog::init();
    dialog->showFromBottom(*m_host);
    settle();
    // The cast gives null both when nothing is found and when the view found isn't a label, so the
    // assertion below covers both before name is used.
    auto name = std::dynamic_pointer_cast<platform::Label>(m_window->findView("New document"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->textColor(), platform::Color::white());
    EXPECT_TRUE(testing::cutTexts(*m_window).empty());
    testing::savePicture(*m_window, "post-scan-dialog-over-white");

    // The panel's own colour is the one most of its inside shows.
    auto picture = platform::ViewRenderer::render(*m_window, 1);
    // The inset drops a 12-point border, so the panel's edge and what lies around it don't enter
    // the count. Rendered at scale 1 with the host at the window's origin, the frame's points
    // serve directly as pixel positions.
    const Rect inside = dialog->view()->frame().insetBy(12, 12);
    std::map<std::uint32_t, int> counts;
    for (int y = static_cast<int>(inside.minY()); y < inside.maxY(); ++y)
        for (int x = static_cast<int>(inside.minX()); x < inside.maxX(); ++x) {
            const std::uint8_t* p = picture->bitmap().row(y) + 4 * x;
            // Packs red, green and blue into one key, 0xRRGGBB; the fourth byte is left out.
            ++counts[p[0] << 16 | p[1] << 8 | p[2]];
        }
    auto panel = std::max_element(counts.begin(), counts.end(),
                                  [](const auto& a, const auto& b) { return a.second < b.second; })
                     ->first;
    // Unpacks the key into components from 0 to 1. With white as the lighter colour, the check
    // below passes up to a luminance of 1.05 / 4.5 - 0.05, about 0.183.
    const platform::Color ground{ (panel >> 16) / 255.0, ((panel >> 8) & 255) / 255.0, (panel & 255) / 255.0, 1 };
    // Contrast as legibility guidelines define it, white text over the panel.
    EXPECT_GE(1.05 / (ground.luminance() + 0.05), 4.5) << ground.description();
    dialog->dismiss(false);
}

class PanelFixture : public CapturePanelsTest {
protected:
    // Opens the panel over a new phone host. Only the camera mode is handed the preset; in editor
    // mode m_preset exists but the panel never receives it, so the preview is its source of
    // values.
    void open(bool editor) {
        showHost(DeviceProfile::Idiom::Phone, 320, 480);
        m_preview = std::make_shared<GLPreviewView>();
        m_preset = PresetBase::make<DocumentPreset>();
        m_panel = std::make_shared<CaptureSettingsController>();
        m_panel->setPreview(m_preview);
        m_panel->setShouldUpdate(editor);
        if (!editor) m_panel->setCurrentPresent(m_preset);
        m_panel->showInView(*m_host);
        settle();
    }
    // Looks the row up on each call, so it stays right after buildTableContents. A first row of
    // another type makes the reference cast throw, which fails the test.
    SegmentedCell& cropRow() { return dynamic_cast<SegmentedCell&>(*m_panel->tableSections()[0]->rows()[0]); }

    std::shared_ptr<GLPreviewView> m_preview;
    std::shared_ptr<PresetBase> m_preset;
    std::shared_ptr<CaptureSettingsController> m_panel;
};

TEST_F(PanelFixture, AutomaticCroppingShowsAsAutoOverTheCameraAndAsManualInTheEditor) {
    open(false);
    m_preset->setCrop(2);
    m_panel->buildTableContents();
    EXPECT_EQ(cropRow().options().size(), 3u);
    EXPECT_EQ(cropRow().value(), 2);
    EXPECT_EQ(m_panel->view()->frame(), Rect(0, 50, 320, 220));

    m_host.reset();
    open(true);
    m_preview->setCropEdges(2);
    m_panel->buildTableContents();
    EXPECT_EQ(cropRow().options(), (std::vector<std::string>{ "Off", "Manual" }));
    // The preview holds crop 2, but the editor's row has just two segments, so the value shows as
    // index 1, Manual.
    EXPECT_EQ(cropRow().value(), 1);
}

TEST_F(PanelFixture, ColourAndWhiteningExcludeEachOtherInTheRowTheCategoryAndThePreview) {
    open(false);
    // Preset and preview both start from 2, so the zeros expected below can only come from the tap
    // on the colour row.
    m_preset->setWhiten(2);
    m_preview->setWhiten(2);
    m_panel->buildTableContents();
    // Setting the cell doesn't stand in for the tap: the test changes the switch first and then
    // calls the row's handler with it. The whitening row below is driven in the same order.
    m_panel->colorCell()->setIsOn(true);
    m_panel->colorRowTapped(*m_panel->colorCell());
    EXPECT_EQ(m_panel->whitenCell()->value(), 0);
    EXPECT_EQ(m_preset->whiten(), 0);
    EXPECT_EQ(m_preview->whiten(), 0);
    EXPECT_TRUE(m_preset->color());
    EXPECT_TRUE(m_preview->color());
    // Stored in the category's settings file at once.
    auto reread = PresetBase::make<DocumentPreset>();
    EXPECT_TRUE(reread->color());
    EXPECT_EQ(reread->whiten(), 0);

    // The opposite direction: choosing a whitening level has to switch colour off in the cell, the
    // preset and the preview.
    m_panel->whitenCell()->setValue(1);
    m_panel->whitenRowTapped(*m_panel->whitenCell());
    EXPECT_FALSE(m_panel->colorCell()->isOn());
    EXPECT_FALSE(m_preset->color());
    EXPECT_FALSE(m_preview->color());
    EXPECT_EQ(m_preset->whiten(), 1);
}

TEST_F(PanelFixture, TheEditorsPanelChangesThePreviewAndSavesNoCategory) {
    open(true);
    // Presets made before and after the tap each read the stored category, so comparing them shows
    // whether the panel wrote to it.
    auto before = PresetBase::make<DocumentPreset>();
    cropRow().setValue(0);
    m_panel->cropRowTapped(cropRow());
    EXPECT_EQ(m_preview->cropEdges(), 0);
    auto after = PresetBase::make<DocumentPreset>();
    EXPECT_EQ(after->crop(), before->crop());
}

}  // namespace
}  // namespace folivan
