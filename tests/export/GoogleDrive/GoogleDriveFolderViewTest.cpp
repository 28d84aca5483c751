// The Google Drive folder picker on screen, headless, against the fake Drive: the folder query over every
// page, each folder under the last of its parents, a listing at every appearance, the destinations of the
// top and deeper levels in both modes, no picker without an authorisation, a refused listing, and a
// picture written to the test's working folder.
#include <gtest/gtest.h>

#include <algorithm>

#include "export/GoogleDrive/GoogleDriveFolderView.h"
#include "export/GoogleDrive/GoogleDriveUploader.h"
#include "platform/services/GoogleSignIn.h"
#include "storage/UploadTarget.h"
#include "tests/export/PickerScreenFixture.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/FakeDrive.h"

namespace folivan::testing {
namespace {

// Walks the picker through a small folder tree on the fake Drive. Each level asks for all folders
// and keeps those whose last parent it shows, so every complete listing takes the same two
// requests, however few rows come out.
class GoogleDriveFolderViewTest : public PickerScreenFixture {
protected:
    // Calls StoreFixture::SetUp directly, because the screen has to be set up with a configuration
    // that already holds the fake Drive's values and the client credentials.
    void SetUp() override {
        StoreFixture::SetUp();
        auto configuration = m_drive.configuration();
        configuration["google_client_id"] = clientId;
        configuration["google_client_secret"] = clientSecret;
        setUpScreen(configuration);
        GoogleDriveFolderView::installMaker();
        m_drive.addFolder("scans-id", "Scans", { "root" });
        m_drive.addFolder("y2013-id", "2013", { "scans-id" });
        // Has two parents. The last one counts, so this folder shows under Scans and not at the
        // top.
        m_drive.addFolder("both-id", "Both", { "root", "scans-id" });
        m_drive.addFolder("invoices-id", "Invoices", { "root" });
        // A second folder titled "Scans" in another place, so only the identifier or the full path
        // tells the two apart.
        m_drive.addFolder("old-scans-id", "Scans", { "invoices-id" });
        // More than one page of 150.
        for (int i = 0; i < 150; ++i)
            m_drive.addFolder("bulk-" + std::to_string(i), "Bulk", { "old-scans-id" });
    }
    void TearDown() override {
        // The keychain is in the sandbox, so the sign-in is forgotten before the sandbox goes.
        platform::GoogleAuthorizer::removeAuthFromKeychain(GoogleDriveUploader::keychainItemName);
        PickerScreenFixture::TearDown();
    }
    // Runs the sign-in against the fake browser and leaves the authorisation in the keychain,
    // where the picker looks for it. A refused sign-in never sets done, so it fails by running out
    // of time.
    void signIn() {
        FakeBrowser browser;
        platform::GoogleSignIn signIn(GoogleDriveUploader::keychainItemName, clientId, clientSecret);
        bool done = false;
        signIn.start([&](auto authorizer, const std::string&) { done = authorizer != nullptr; });
        ASSERT_TRUE(runMainLoopUntil([&] { return done; }, 10));
    }
    std::shared_ptr<GoogleDriveFolderView> openPicker(const PickerRequest& request) {
        return open<GoogleDriveFolderView>(UploadTypeGoogleDrive, request);
    }
    size_t listings() { return m_drive.server().requests("/drive/v2/files").size(); }
    // Waits for the listing that the level's appearance started (two pages).
    bool listedAfter(size_t before) {
        const bool listed = runMainLoopUntil(
            [&] { return listings() >= before + 2 && top()->selectUploadFolderButton()->isEnabled(); }, 20);
        // Runs on briefly, so that a surplus request would arrive before a test counts them.
        runMainLoopFor(0.2);
        return listed;
    }
    std::shared_ptr<GoogleDriveFolderView> top() {
        return std::dynamic_pointer_cast<GoogleDriveFolderView>(m_navigation->topViewController());
    }
    std::vector<std::string> titles() {
        std::vector<std::string> titles;
        for (const auto& file : top()->files()) titles.push_back(file.title);
        return titles;
    }
    // Finds the row by identifier, since titles repeat in this tree. The count is taken before the
    // row is selected; taken later, it could already include the new level's first request and the
    // wait would never be met.
    void openRow(const std::string& identifier) {
        auto level = top();
        auto at = std::find_if(level->files().begin(), level->files().end(),
                               [&](const auto& file) { return file.identifier == identifier; });
        ASSERT_NE(at, level->files().end()) << identifier;
        const size_t before = listings();
        level->didSelectRow(*level->tableView(),
                            platform::IndexPath::forRow(int(at - level->files().begin()), 0));
        settle();
        ASSERT_TRUE(listedAfter(before));
    }

    static constexpr const char* clientId = "000000000000-dummypickerclient0000000000000000.apps";
    static constexpr const char* clientSecret = "dummy-picker-secret-00000";
    FakeDrive m_drive{ clientId, clientSecret };
};

// The refusal is decided locally: no picker is made and the server sees no request.
TEST_F(GoogleDriveFolderViewTest, WithoutAnAuthorisationThereIsNoPicker) {
    EXPECT_EQ(ServiceMakers::makePicker(UploadTypeGoogleDrive, forTheDocument()), nullptr);
    EXPECT_TRUE(m_drive.server().requests().empty());
}

// Goes down two levels, back up one, and then sets the category's destination from a deeper level
// and from the top. Paths are stored as the folder's identifier followed by the readable path,
// which for the top is "root" and "/".
TEST_F(GoogleDriveFolderViewTest, ListsEachLevelsFoldersUnderTheirLastParentAtEveryAppearance) {
    signIn();
    auto root = openPicker(forReceipts());
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(listedAfter(0));
    EXPECT_EQ(root->title(), "Google Drive");
    EXPECT_EQ(titles(), (std::vector<std::string>{ "Scans", "Invoices" }))
        << "Both lies under its last parent";
    auto pages = m_drive.server().requests("/drive/v2/files");
    // Five named folders and 150 bulk ones make 155, so one page of 150 is not enough.
    ASSERT_EQ(pages.size(), 2u) << "155 folders: two pages of 150";
    EXPECT_EQ(pages[0].query["q"], "mimeType='application/vnd.google-apps.folder'");
    EXPECT_EQ(pages[0].query["maxResults"], "150");
    picture("google-drive-folder-picker.png");

    openRow("scans-id");
    EXPECT_EQ(top()->title(), "Scans") << "a deeper level keeps its folder's title";
    EXPECT_EQ(top()->path(), "/Scans");
    EXPECT_EQ(titles(), (std::vector<std::string>{ "2013", "Both" }));
    openRow("y2013-id");
    EXPECT_EQ(top()->path(), "/Scans/2013");
    EXPECT_NE(m_window->findView("There's no subfolders for 2013"), nullptr);
    // A folder without subfolders can still be chosen as a destination.
    EXPECT_TRUE(top()->selectUploadFolderButton()->isEnabled());

    // Taken before going back, so that only requests made by the reappearing level satisfy the
    // wait.
    size_t before = listings();
    m_navigation->popViewController(true);
    settle();
    ASSERT_TRUE(listedAfter(before)) << "coming back lists again";
    EXPECT_EQ(titles(), (std::vector<std::string>{ "2013", "Both" }));
    top()->actionSetFolderForPreset();
    settle();
    ASSERT_NE(receipts()->automaticTarget(), nullptr);
    EXPECT_EQ(receipts()->automaticTarget()->name(), "Google Drive");
    EXPECT_EQ(receipts()->automaticTarget()->uploadType(), UploadTypeGoogleDrive);
    EXPECT_EQ(receipts()->automaticTarget()->paths(), (std::vector<std::string>{ "scans-id", "/Scans" }));
    // Choosing a folder closes the deeper level and returns to the first one.
    EXPECT_EQ(m_navigation->topViewController(), root);
    root->actionSetFolderForPreset();
    EXPECT_EQ(receipts()->automaticTarget()->paths(), (std::vector<std::string>{ "root", "/" }));
    expectTurnsWithANewBackground(*root);
}

// A document collects destinations where a category keeps a single one. The two folders share a
// title, so both the identifier and the path must be stored for them to count as different.
TEST_F(GoogleDriveFolderViewTest, TwoFoldersOfOneTitleAreTwoDestinationsOfOneDocument) {
    signIn();
    auto root = openPicker(forTheDocument());
    ASSERT_TRUE(listedAfter(0));
    openRow("scans-id");
    top()->actionSetFolderForPreset();
    settle();
    openRow("invoices-id");
    openRow("old-scans-id");
    EXPECT_EQ(top()->path(), "/Invoices/Scans");
    // Of the 155 folders listed, the five named ones belong elsewhere and are dropped.
    EXPECT_EQ(top()->files().size(), 150u) << "the second page is filtered too";
    top()->actionSetFolderForPreset();
    settle();
    auto targets = documentTargets();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0]->name(), "Manual Google Drive");
    EXPECT_EQ(targets[0]->paths(), (std::vector<std::string>{ "scans-id", "/Scans" }));
    EXPECT_EQ(targets[1]->paths(), (std::vector<std::string>{ "old-scans-id", "/Invoices/Scans" }));
}

TEST_F(GoogleDriveFolderViewTest, ARefusedListingLeavesTheLoadingDisplay) {
    signIn();
    // The refusal is scripted before the picker opens, because the listing starts as soon as the
    // level appears.
    m_drive.server().script("/drive/v2/files",
                            { { 404, R"({"error":{"code":404,"message":"File not found: x"}})" } });
    auto root = openPicker(forReceipts());
    ASSERT_TRUE(runMainLoopUntil([&] { return consoleHas("error: File not found: x"); }, 20));
    EXPECT_NE(m_window->findView("Loading Google Drive folders..."), nullptr);
    // Without a listing the folder cannot be chosen, and the level stays empty instead of claiming
    // that there are no subfolders.
    EXPECT_FALSE(root->selectUploadFolderButton()->isEnabled());
    EXPECT_TRUE(root->files().empty());
}

// Covers a picker that is handed a ready service in its request. The category starts with a
// Dropbox destination, and afterwards name, type and paths must all be those of the Drive folder.
TEST_F(GoogleDriveFolderViewTest, AFolderChosenForACategoryReplacesItsDropboxDestination) {
    signIn();
    receipts()->setAutomaticTarget(UploadTarget::initWithName("Dropbox", { "/Scans" }, UploadTypeDropbox));
    PickerRequest request = forReceipts();
    request.driveService = std::make_shared<platform::DriveService>();
    // The request holds the service under a more general type. The unchecked cast is valid because
    // the object was created as a DriveService on the line above.
    auto service = std::static_pointer_cast<platform::DriveService>(request.driveService);
    // A listing spans two pages and listedAfter waits for both requests, so the service has to
    // fetch the following page by itself.
    service->setShouldFetchNextPages(true);
    // Uses the same keychain item and client values as signIn, which is how the stored
    // authorisation is found.
    service->setAuthorizer(platform::GoogleAuthorizer::authorizerFromKeychain(
        GoogleDriveUploader::keychainItemName, clientId, clientSecret));
    auto root = openPicker(request);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->driveService(), service) << "the settings screen's service is used";
    ASSERT_TRUE(listedAfter(0));
    openRow("invoices-id");
    top()->actionSetFolderForPreset();
    settle();
    auto target = receipts()->automaticTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->name(), "Google Drive");
    EXPECT_EQ(target->uploadType(), UploadTypeGoogleDrive);
    EXPECT_EQ(target->paths(), (std::vector<std::string>{ "invoices-id", "/Invoices" }));
}

}  // namespace
}  // namespace folivan::testing
