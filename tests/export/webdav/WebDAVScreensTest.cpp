// The account form and the folder picker on screen, headless, against the Apache fixture: addresses made
// whole, storing and removing an account, choosing folders at each level, the offline state, and pictures
// of both screens written to the test's working folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/Settings.h"
#include "export/ServiceMakers.h"
#include "export/webdav/WebDAVConfigurationViewController.h"
#include "export/webdav/WebDAVFolderView.h"
#include "export/webdav/WebDAVService.h"
#include "export/webdav/WebDAVUploader.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TouchInjector.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/PresetBase.h"
#include "storage/PresetManager.h"
#include "storage/ReceiptPreset.h"
#include "storage/UploadTarget.h"
#include "tests/export/webdav/WebDAVFixture.h"
#include "tests/support/ProgressBound.h"
#include "tests/support/RawHttpPeer.h"

namespace folivan::testing {
namespace {

class WebDAVScreensTest : public WebDAVFixture {
protected:
    void SetUp() override {
        WebDAVFixture::SetUp();
        m_savedProfile = platform::DeviceProfile::current();
        auto phone = m_savedProfile;
        phone.idiom = platform::DeviceProfile::Idiom::Phone;
        phone.screenSize = std::pair{ 320.0, 568.0 };
        platform::DeviceProfile::setCurrent(phone);
        m_window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
        m_window->makeKeyAndVisible();
        WebDAVFolderView::setOnlineCheck([this] { return m_online; });
    }
    void TearDown() override {
        WebDAVFolderView::setOnlineCheck([] { return true; });
        m_window->setRootViewController(nullptr);
        settle();
        m_navigation.reset();
        m_window.reset();
        platform::DeviceProfile::setCurrent(m_savedProfile);
        WebDAVFixture::TearDown();
    }

    void showRoot(std::shared_ptr<platform::ViewController> root) {
        m_navigation = std::make_shared<platform::NavigationController>(std::move(root));
        m_window->setRootViewController(m_navigation);
        settle();
    }
    void push(std::shared_ptr<platform::ViewController> screen) {
        m_navigation->pushViewController(std::move(screen), true);
        settle();
    }
    // Animations done, and the screen on top has its answer from the server.
    void settle() {
        // The server works in real time, whatever the test's clock does meanwhile.
        runMainLoopWhileGettingOn([&] { return platform::Animation::runningCount() == 0 && !waiting(); }, 30);
        platform::RunLoop::main().runFor(0.01);
    }
    bool waiting() const {
        auto shown = m_navigation ? m_navigation->topViewController() : nullptr;
        if (auto level = std::dynamic_pointer_cast<WebDAVFolderView>(shown))
            return level->loadingSpinner() && level->loadingSpinner()->superview();
        if (auto form = std::dynamic_pointer_cast<WebDAVConfigurationViewController>(shown))
            return form->isChecking();
        return false;
    }
    void storeAccount(const std::string& url) {
        WebDAVProfile::removeAllProfiles();
        profile(url)->save();
    }
    void picture(const std::string& name) {
        const std::string path = (std::filesystem::current_path() / name).string();
        EXPECT_TRUE(platform::ViewRenderer::writePNG(*m_window, path, 2.0));
    }
    std::shared_ptr<WebDAVFolderView> top() {
        return std::dynamic_pointer_cast<WebDAVFolderView>(m_navigation->topViewController());
    }
    std::shared_ptr<PresetBase> receipts() {
        return PresetManager::instance().presetForCategoryUUID(ReceiptPreset::classUuid);
    }

    bool m_online{ true };
    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<platform::NavigationController> m_navigation;
    platform::DeviceProfile m_savedProfile;
};

TEST(WebDAVAddress, TypedAddressesGetASchemeAndLoseTheirSpaces) {
    struct Case {
        const char* typed;
        const char* url;
    } cases[] = {
        { "h:8080/dav", "http://h:8080/dav" },
        { "/h/dav", "http://h/dav" },
        { "//h", "http://h" },
        { "a b", "http://a%20b" },
        { "https://x", "https://x" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(WebDAVConfigurationViewController::normalisedURL(c.typed), c.url) << c.typed;
}

TEST_F(WebDAVScreensTest, StoringAnAccountChecksItAndReplacesTheWebDAVDestinations) {
    receipts()->setAutomaticTarget(UploadTarget::initWithName("Webdav", { "/Old" }, UploadTypeWebDAV));
    auto form = WebDAVConfigurationViewController::init();
    showRoot(form);
    EXPECT_EQ(form->ipAddress()->placeHolderText(), "http://address:port/path");
    EXPECT_EQ(form->username()->placeHolderText(), "username");
    EXPECT_EQ(form->password()->placeHolderText(), "password");
    EXPECT_TRUE(form->password()->secure());

    form->ipAddress()->setValue("127.0.0.1:" + std::to_string(m_server.httpPort()) + "/dav/nope");
    form->urlChanged(*form->ipAddress());
    EXPECT_EQ(form->ipAddress()->value(), m_server.httpURL() + "/dav/nope");
    form->username()->setValue(ApacheServer::user);
    form->password()->setValue(ApacheServer::password);
    form->actionInitiateLogin(*form->ipAddress());
    EXPECT_TRUE(form->isChecking());
    EXPECT_FALSE(Settings::isWebDavEnabled());
    settle();
    EXPECT_EQ(form->footerTextForVerification(), "WebDAV: 404 Not Found");
    EXPECT_FALSE(Settings::isWebDavEnabled());
    EXPECT_EQ(receipts()->automaticTarget(), nullptr);
    ASSERT_NE(WebDAVProfile::storedProfile(), nullptr);
    EXPECT_EQ(WebDAVProfile::storedProfile()->pk(), 1);

    // Typed without its "/", which Apache's mod_dir would answer with a redirect.
    form->ipAddress()->setValue(m_server.httpURL() + "/dav");
    form->actionInitiateLogin(*form->ipAddress());
    settle();
    EXPECT_EQ(form->footerTextForVerification(), "Account credentials verified by WebDAV server.");
    EXPECT_TRUE(Settings::isWebDavEnabled());
    EXPECT_NE(m_window->findView("Account credentials verified by WebDAV server."), nullptr);
    EXPECT_EQ(count(m_server.accessLog(), "\" 301 "), 0u) << m_server.accessLog();
    picture("webdav-account-form.png");
    EXPECT_EQ(m_window->describeTree().find(ApacheServer::password), std::string::npos);

    receipts()->setAutomaticTarget(UploadTarget::initWithName("Webdav", { "/Kept" }, UploadTypeWebDAV));
    form->actionRemoveAccountCredentials(*form->ipAddress());
    EXPECT_FALSE(Settings::isWebDavEnabled());
    EXPECT_EQ(WebDAVProfile::storedProfile(), nullptr);
    ASSERT_NE(receipts()->automaticTarget(), nullptr);
    EXPECT_EQ(receipts()->automaticTarget()->paths(), std::vector<std::string>{ "/Kept" });
    EXPECT_EQ(form->footerTextForVerification(), "Account credentials verified by WebDAV server.");
    EXPECT_EQ(form->ipAddress()->placeHolderText(), "http://address:port/path");
    receipts()->setAutomaticTarget(nullptr);
}

TEST_F(WebDAVScreensTest, DraggingTheFormEndsTheEditingAndKeepsWhatWasTyped) {
    auto form = WebDAVConfigurationViewController::init();
    showRoot(form);
    form->username()->becomeFirstResponder();
    ASSERT_TRUE(platform::Keyboard::shared().firstResponder());
    platform::Keyboard::shared().type("anna");
    platform::TouchInjector finger(*m_window);
    // Above the keyboard, which covers the bottom of the window.
    finger.drag({ 160, 260 }, { 160, 180 });
    settle();
    EXPECT_FALSE(platform::Keyboard::shared().firstResponder());
    EXPECT_EQ(form->username()->value(), "anna");
}

TEST_F(WebDAVScreensTest, AnAddressWithUserInfoIsStoredWithoutIt) {
    auto form = WebDAVConfigurationViewController::init();
    showRoot(form);
    form->ipAddress()->setValue("http://anna:s3cret%20pass@127.0.0.1:" + std::to_string(m_server.httpPort()) +
                                "/dav");
    form->actionInitiateLogin(*form->ipAddress());
    settle();
    auto stored = WebDAVProfile::storedProfile();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->url(), m_server.httpURL() + "/dav");
    EXPECT_EQ(stored->login(), "anna");
    EXPECT_EQ(stored->password(), "s3cret pass");
    EXPECT_TRUE(Settings::isWebDavEnabled()) << form->footerTextForVerification().value_or("");
}

TEST_F(WebDAVScreensTest, ThePickerChoosesTheLevelItStandsOn) {
    m_server.makeFolder("Scans/2013");
    m_server.makeFolder("Invoices");
    storeAccount(m_server.httpURL() + "/dav");
    auto root = WebDAVFolderView::init();
    root->setTitle("WebDAV");
    root->setPresetUUID(ReceiptPreset::classUuid);
    showRoot(root);
    auto folders = root->folders();
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{ "Invoices", "Scans", "small" }));
    EXPECT_TRUE(root->selectUploadFolderButton()->isEnabled());
    picture("webdav-folder-picker.png");

    auto openRow = [&](const std::string& name) {
        auto level = top();
        auto at = std::find(level->folders().begin(), level->folders().end(), name);
        ASSERT_NE(at, level->folders().end()) << name;
        level->didSelectRow(*level->tableView(),
                            platform::IndexPath::forRow(int(at - level->folders().begin()), 0));
        settle();
    };
    openRow("Scans");
    EXPECT_EQ(top()->fullPath(), "Scans");
    EXPECT_EQ(top()->folders(), std::vector<std::string>{ "2013" });
    openRow("2013");
    EXPECT_EQ(top()->fullPath(), "Scans/2013");
    EXPECT_TRUE(top()->folders().empty());
    EXPECT_NE(m_window->findView("There's no subfolders for 2013"), nullptr);
    EXPECT_TRUE(top()->selectUploadFolderButton()->isEnabled());
    m_navigation->popViewController(true);
    settle();
    EXPECT_EQ(top()->fullPath(), "Scans");
    EXPECT_EQ(top()->folders(), std::vector<std::string>{ "2013" });
    top()->actionSetFolderForPreset();
    settle();
    ASSERT_NE(receipts()->automaticTarget(), nullptr);
    EXPECT_EQ(receipts()->automaticTarget()->name(), "Webdav");
    EXPECT_EQ(receipts()->automaticTarget()->paths(), std::vector<std::string>{ "/Scans" });
    EXPECT_EQ(m_navigation->topViewController(), root);

    openRow("Scans");
    openRow("2013");
    top()->actionSetFolderForPreset();
    settle();
    EXPECT_EQ(receipts()->automaticTarget()->paths(), std::vector<std::string>{ "/Scans/2013" });
    root->actionSetFolderForPreset();
    EXPECT_EQ(receipts()->automaticTarget()->paths(), std::vector<std::string>{ "/" });
    receipts()->setAutomaticTarget(nullptr);
}

TEST_F(WebDAVScreensTest, DocumentModeAddsTheDestinationToTheDocument) {
    m_server.makeFolder("Scans");
    storeAccount(m_server.httpURL() + "/dav");
    auto store = readyStore();
    auto document = store->createNewDocumentForCategory(DocumentPreset::classUuid);
    store->createNewPageForDocument(document);
    ASSERT_TRUE(document->commitSilent());
    auto root = WebDAVFolderView::init();
    root->setTitle("WebDAV");
    root->setDocumentUUID(document->documentUUID());
    showRoot(root);
    root->actionSetFolderForPreset();
    auto targets = DocumentStore::documentForUUIDInAnyStore(document->documentUUID())->getUploadTargets();
    ASSERT_TRUE(targets);
    ASSERT_EQ(targets->size(), 1u);
    EXPECT_EQ((*targets)[0]->name(), "Manual Webdav");
    EXPECT_EQ((*targets)[0]->paths(), std::vector<std::string>{ "/" });
}

TEST_F(WebDAVScreensTest, AnEmptyLevelOfflineCannotBeChosen) {
    m_online = false;
    storeAccount("http://127.0.0.1:" + std::to_string(m_server.httpPort()) + "/dav/small");
    auto root = WebDAVFolderView::init();
    root->setTitle("WebDAV");
    root->setPresetUUID(ReceiptPreset::classUuid);
    showRoot(root);
    EXPECT_NE(m_window->findView("Internet connection not available"), nullptr);
    EXPECT_FALSE(root->selectUploadFolderButton()->isEnabled());
}

TEST_F(WebDAVScreensTest, WithoutAnAccountThePickerShowsAnEmptyLevelAndAChoiceWithoutModeWritesNothing) {
    auto root = WebDAVFolderView::init();
    root->setTitle("WebDAV");
    showRoot(root);
    EXPECT_TRUE(root->folders().empty());
    EXPECT_NE(m_window->findView("There's no subfolders for WebDAV"), nullptr);
    root->actionSetFolderForPreset();
    EXPECT_EQ(receipts()->automaticTarget(), nullptr);
    EXPECT_EQ(m_server.accessLog(), "");
}

TEST_F(WebDAVScreensTest, AFailingListingIsShownAsAnErrorNotAsAnEmptyFolder) {
    m_server.makeFolder("Scans");
    WebDAVProfile::removeAllProfiles();
    profile(m_server.httpURL() + "/dav", ApacheServer::user, "wrong")->save();
    auto root = WebDAVFolderView::init();
    root->setTitle("WebDAV");
    root->setPresetUUID(ReceiptPreset::classUuid);
    showRoot(root);
    EXPECT_TRUE(root->folders().empty());
    EXPECT_EQ(m_window->findView("There's no subfolders for WebDAV"), nullptr);
    EXPECT_NE(root->loadingLabel()->text().find("WebDAV: Could not authenticate"), std::string::npos)
        << root->loadingLabel()->text();
    EXPECT_FALSE(root->selectUploadFolderButton()->isEnabled());
}

TEST_F(WebDAVScreensTest, ASilentServerKeepsTheWindowAnsweringAndEndsAsAnError) {
    RawHttpPeer silent(RawHttpPeer::silence());
    WebDAVSession::Bounds bounds;
    bounds.silenceSeconds = 1;
    WebDAVSession::setBounds(bounds);
    storeAccount(silent.baseURL() + "/dav");
    auto root = WebDAVFolderView::init();
    root->setTitle("WebDAV");
    m_navigation = std::make_shared<platform::NavigationController>(root);
    m_window->setRootViewController(m_navigation);
    // While the server says nothing, the main loop runs other work and the level shows it is loading.
    bool answered = false;
    platform::DispatchQueue::main().async([&] { answered = true; });
    platform::RunLoop::main().runUntil([&] { return answered; }, 0.5);
    EXPECT_TRUE(answered);
    EXPECT_NE(m_window->findView("Loading WebDAV folders..."), nullptr);
    EXPECT_TRUE(root->loadingSpinner()->superview());
    settle();
    EXPECT_EQ(root->loadingSpinner()->superview(), nullptr);
    EXPECT_EQ(root->loadingLabel()->text().rfind("WebDAV: ", 0), 0u) << root->loadingLabel()->text();

    auto form = WebDAVConfigurationViewController::init();
    push(form);
    form->ipAddress()->setValue(silent.baseURL() + "/dav");
    form->actionInitiateLogin(*form->ipAddress());
    answered = false;
    platform::DispatchQueue::main().async([&] { answered = true; });
    platform::RunLoop::main().runUntil([&] { return answered; }, 0.5);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(form->isChecking());
    EXPECT_NE(m_window->findView("Checking the account with the WebDAV server..."), nullptr);
    settle();
    EXPECT_FALSE(form->isChecking());
    EXPECT_EQ(form->footerTextForVerification().value_or("").rfind("WebDAV: ", 0), 0u);
    EXPECT_FALSE(Settings::isWebDavEnabled());
    // The form keeps what was typed, for the user to mend.
    EXPECT_EQ(form->ipAddress()->value(), silent.baseURL() + "/dav");
    WebDAVSession::setBounds({});
}

TEST_F(WebDAVScreensTest, ARefusedAccountIsNotEnabledAndTheFormSaysWhy) {
    Settings::setIsWebDAVEnabled(true);
    auto form = WebDAVConfigurationViewController::init();
    showRoot(form);
    form->ipAddress()->setValue(m_server.httpURL() + "/dav");
    form->username()->setValue(ApacheServer::user);
    form->password()->setValue("wrong");
    form->actionInitiateLogin(*form->ipAddress());
    EXPECT_FALSE(Settings::isWebDavEnabled()) << "not working while it is being checked";
    settle();
    EXPECT_FALSE(Settings::isWebDavEnabled());
    EXPECT_NE(form->footerTextForVerification().value_or("").find("WebDAV: Could not authenticate"),
              std::string::npos);
    EXPECT_EQ(form->password()->value(), "wrong");

    form->ipAddress()->setValue("http://");
    form->actionInitiateLogin(*form->ipAddress());
    settle();
    EXPECT_EQ(form->footerTextForVerification(), "WebDAV: The address has no server name");
    EXPECT_FALSE(Settings::isWebDavEnabled());
}

}  // namespace
}  // namespace folivan::testing

namespace folivan::testing {
namespace {

TEST(WebDAVService, TheExportSubsystemGetsTheWebDAVUploaderAndPicker) {
    WebDAVService::install();
    auto uploader = ServiceMakers::makePdfUploader(UploadTypeWebDAV);
    ASSERT_NE(std::dynamic_pointer_cast<WebDAVUploader>(uploader), nullptr);
    uploader->setDestination("/Scans/2013");
    EXPECT_EQ(uploader->destination(), "/Scans/2013");
    uploader->setDestination("");
    EXPECT_EQ(uploader->destination(), std::nullopt);

    PickerRequest request;
    request.mode = PickerRequest::Mode::Category;
    request.presetUUID = ReceiptPreset::classUuid;
    auto picker =
        std::dynamic_pointer_cast<WebDAVFolderView>(ServiceMakers::makePicker(UploadTypeWebDAV, request));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->title(), "WebDAV");
    EXPECT_EQ(picker->presetUUID(), ReceiptPreset::classUuid);
    EXPECT_EQ(picker->documentUUID(), "");
    EXPECT_EQ(picker->fullPath(), "");
    ServiceMakers::reset();
    WebDAVFolderView::setOnlineCheck([] { return true; });
}

}  // namespace
}  // namespace folivan::testing
