#pragma once
// The uploader fixture on a phone screen, with a navigation stack to show a destination picker in, for the
// tests of the cloud services' pickers: settling animations, pictures into the test's working folder, and
// the receipts category as the category whose destination is chosen.

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "export/ServiceMakers.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/ViewRenderer.h"
#include "storage/PresetManager.h"
#include "storage/ReceiptPreset.h"
#include "tests/export/ServiceUploaderFixture.h"
#include "ui/forms/BackgroundImage.h"

namespace folivan::testing {

class PickerScreenFixture : public ServiceUploaderFixture {
protected:
    void setUpScreen(const std::map<std::string, std::string>& configuration) {
        m_savedProfile = platform::DeviceProfile::current();
        auto phone = m_savedProfile;
        phone.idiom = platform::DeviceProfile::Idiom::Phone;
        phone.screenSize = std::pair{ 320.0, 568.0 };
        platform::DeviceProfile::setCurrent(phone);
        setUp(configuration, "Receipt");
    }
    void TearDown() override {
        platform::Application::shared().rotateTo(platform::InterfaceOrientation::Portrait, 0);
        receipts()->setAutomaticTarget(nullptr);
        m_window->setRootViewController(nullptr);
        settle();
        m_navigation.reset();
        ServiceMakers::reset();
        platform::DeviceProfile::setCurrent(m_savedProfile);
        ServiceUploaderFixture::TearDown();
    }
    // The service's picker as its maker makes it, at the root of a new navigation stack; nothing when the
    // maker makes none.
    template <class Picker>
    std::shared_ptr<Picker> open(std::int32_t uploadType, const PickerRequest& request) {
        auto picker = std::dynamic_pointer_cast<Picker>(ServiceMakers::makePicker(uploadType, request));
        if (!picker) return nullptr;
        m_navigation = std::make_shared<platform::NavigationController>(picker);
        m_window->setRootViewController(m_navigation);
        settle();
        return picker;
    }
    static PickerRequest forReceipts() {
        PickerRequest request;
        request.mode = PickerRequest::Mode::Category;
        request.presetUUID = ReceiptPreset::classUuid;
        return request;
    }
    PickerRequest forTheDocument() const {
        PickerRequest request;
        request.documentUUID = m_document->documentUUID();
        return request;
    }
    void settle() {
        platform::RunLoop::main().runUntil([] { return platform::Animation::runningCount() == 0; }, 10);
        runMainLoopFor(0.01);
    }
    // Turns the device to landscape: the level turns with it and shows a background made anew for it.
    void expectTurnsWithANewBackground(platform::TableViewController& level) {
        const auto before = level.tableView()->backgroundView();
        platform::Application::shared().rotateTo(platform::InterfaceOrientation::LandscapeLeft, 0);
        settle();
        EXPECT_EQ(level.interfaceOrientation(), platform::InterfaceOrientation::LandscapeLeft);
        auto* background = dynamic_cast<platform::ImageView*>(level.tableView()->backgroundView().get());
        ASSERT_NE(background, nullptr);
        EXPECT_NE(background, before.get());
        EXPECT_EQ(background->image(),
                  kes_background_image_for_orientation(platform::InterfaceOrientation::LandscapeLeft));
    }
    void picture(const std::string& name) {
        const std::string path = (std::filesystem::current_path() / name).string();
        EXPECT_TRUE(platform::ViewRenderer::writePNG(*m_window, path, 2.0));
    }
    std::vector<std::shared_ptr<UploadTarget>> documentTargets() const {
        auto targets =
            DocumentStore::documentForUUIDInAnyStore(m_document->documentUUID())->getUploadTargets();
        return targets.value_or(std::vector<std::shared_ptr<UploadTarget>>{});
    }
    static std::shared_ptr<PresetBase> receipts() {
        return PresetManager::instance().presetForCategoryUUID(ReceiptPreset::classUuid);
    }

    std::shared_ptr<platform::NavigationController> m_navigation;
    platform::DeviceProfile m_savedProfile;
};

}  // namespace folivan::testing
