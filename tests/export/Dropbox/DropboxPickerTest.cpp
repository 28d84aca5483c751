// The Dropbox folder picker and its new-folder form on screen, headless, against the fake Dropbox: folders
// only and in the service's order, one listing per level even when the user comes back to it, the
// destination of each level, a created folder listed at once, the unlinked and the failing account, and
// pictures of both screens written to the test's working folder.
#include <gtest/gtest.h>

#include <algorithm>

#include "export/Dropbox/DropboxCreateFolderViewController.h"
#include "export/Dropbox/DropboxFileSystemViewController.h"
#include "platform/services/DropboxSession.h"
#include "storage/UploadTarget.h"
#include "tests/export/PickerScreenFixture.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/FakeDropbox.h"

namespace folivan::testing {
namespace {

// Puts the picker on screen over a small tree: two folders and a file at the top, one folder and a
// file in /Scans. SetUp leaves the account unlinked, so a test that needs the service calls link()
// itself. The usual course is then to open a picker, wait with listed(), go down with openRow()
// and read the level now on top through top().
class DropboxPickerTest : public PickerScreenFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        setUpScreen(m_dropbox.configuration());
        // The key and secret must be the pair m_dropbox was built with.
        platform::DropboxSession::shared().setUp("dummypickerkey1", "dummypickersec1");
        platform::DropboxSession::shared().setRules({ 3, 0.05, 60 });
        DropboxFileSystemViewController::installMaker();
        m_dropbox.addFolder("/Scans");
        m_dropbox.addFolder("/Scans/2013");
        // A file beside the folder on this level, and another at the top, give the folders-only
        // rule something to leave out.
        m_dropbox.addFile("/Scans/bill.pdf", "%PDF");
        m_dropbox.addFolder("/Invoices");
        m_dropbox.addFile("/top.pdf", "%PDF");
    }
    void TearDown() override {
        // Unlinking writes to the sandbox, so it goes before the sandbox does.
        platform::DropboxSession::shared().unlinkAll();
        PickerScreenFixture::TearDown();
    }
    // Linking finishes while the main loop turns, so the fake browser has to stay alive until the
    // session reports the link. A failed ASSERT in here returns from this helper only, and the
    // calling test goes on.
    void link() {
        FakeBrowser browser;
        ASSERT_TRUE(platform::DropboxSession::shared().link());
        ASSERT_TRUE(runMainLoopUntil([] { return platform::DropboxSession::shared().isLinked(); }, 10));
    }
    std::shared_ptr<DropboxFileSystemViewController> openPicker(const PickerRequest& request) {
        auto picker = open<DropboxFileSystemViewController>(UploadTypeDropbox, request);
        EXPECT_NE(picker, nullptr);
        return picker;
    }
    std::shared_ptr<DropboxFileSystemViewController> openForReceipts() { return openPicker(forReceipts()); }
    // The select button doubles as the sign that a level has its list: it stays disabled while the
    // list is missing or has failed, and is enabled even for a folder without subfolders.
    bool listed(const std::shared_ptr<DropboxFileSystemViewController>& level) {
        return runMainLoopUntil([&] { return level->selectUploadFolderButton()->isEnabled(); }, 20);
    }
    // Null when the controller on top is not a folder level.
    std::shared_ptr<DropboxFileSystemViewController> top() {
        return std::dynamic_pointer_cast<DropboxFileSystemViewController>(m_navigation->topViewController());
    }
    // Taps the row of a named folder. Rows follow files() one to one in section 0, so the position
    // in that vector is the row number.
    void openRow(const std::string& name) {
        auto level = top();
        auto at = std::find(level->files().begin(), level->files().end(), name);
        ASSERT_NE(at, level->files().end()) << name;
        level->didSelectRow(*level->tableView(),
                            platform::IndexPath::forRow(int(at - level->files().begin()), 0));
        // The new level must be on top before the wait. Otherwise top() would still be the old
        // level, whose button is already enabled, and listed() would pass at once.
        settle();
        ASSERT_TRUE(listed(top()));
        settle();
    }
    // Counts the listing requests of all levels together since the fake was built.
    size_t listings() { return m_dropbox.server().requests("/2/files/list_folder").size(); }

    FakeDropbox m_dropbox{ "dummypickerkey1", "dummypickersec1" };
};

TEST_F(DropboxPickerTest, ListsFoldersOnceALevelAndChoosesTheLevelItStandsOn) {
    link();
    auto root = openForReceipts();
    EXPECT_EQ(root->title(), "Dropbox");
    EXPECT_EQ(root->currentPath(), "/");
    ASSERT_TRUE(listed(root));
    settle();
    // Sorting a copy keeps the check independent of the order in which the service returns the
    // folders.
    auto folders = root->files();
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{ "Invoices", "Scans" })) << "files are left out";
    EXPECT_TRUE(root->addFolderButton()->isEnabled());
    picture("dropbox-folder-picker.png");

    openRow("Scans");
    EXPECT_EQ(top()->currentPath(), "/Scans");
    EXPECT_EQ(top()->title(), "Scans");
    EXPECT_EQ(top()->presetUUID(), ReceiptPreset::classUuid);
    EXPECT_EQ(top()->files(), std::vector<std::string>{ "2013" });
    openRow("2013");
    EXPECT_EQ(top()->currentPath(), "/Scans/2013");
    // An empty level says so by name, yet it can still be chosen as a destination.
    EXPECT_NE(m_window->findView("There's no subfolders for 2013"), nullptr);
    EXPECT_TRUE(top()->selectUploadFolderButton()->isEnabled());

    // Taken with the top, /Scans and /Scans/2013 all listed; a listing caused by going back would
    // make the later count larger than this.
    const size_t before = listings();
    m_navigation->popViewController(true);
    settle();
    EXPECT_EQ(top()->files(), std::vector<std::string>{ "2013" });
    EXPECT_EQ(m_window->findView("There's no subfolders for Scans"), nullptr);
    // The level's requests go out one after another: a listing on coming back would precede this one.
    top()->client().createFolder("/Scans/Probe");
    ASSERT_TRUE(
        runMainLoopUntil([&] { return !m_dropbox.server().requests("/2/files/create_folder_v2").empty(); }));
    // Counting ends at the create request, so listings sent after the new folder was made do not
    // disturb the comparison.
    size_t listedBeforeCreate = 0;
    for (const auto& request : m_dropbox.server().requests()) {
        if (request.path == "/2/files/create_folder_v2") break;
        listedBeforeCreate += request.path == "/2/files/list_folder";
    }
    EXPECT_EQ(listedBeforeCreate, before) << "coming back shows the earlier list";
    // The level held "2013" alone; with "Probe" it has two entries.
    ASSERT_TRUE(runMainLoopUntil([&] { return top()->files().size() == 2; })) << "a created folder is listed";
    // The choice takes the path of the level it is made on, here "/Scans", and leaves the top
    // level showing afterwards.
    top()->actionSetFolderForPreset();
    settle();
    ASSERT_NE(receipts()->automaticTarget(), nullptr);
    EXPECT_EQ(receipts()->automaticTarget()->name(), "Dropbox");
    EXPECT_EQ(receipts()->automaticTarget()->uploadType(), UploadTypeDropbox);
    EXPECT_EQ(receipts()->automaticTarget()->paths(), std::vector<std::string>{ "/Scans" });
    EXPECT_EQ(m_navigation->topViewController(), root);

    // Choosing again replaces the preset's destination: the paths are "/" alone, not "/Scans" and
    // "/".
    root->actionSetFolderForPreset();
    EXPECT_EQ(receipts()->automaticTarget()->paths(), std::vector<std::string>{ "/" });
}

// Three rounds with the form on one level: a name with blanks around it, a name of blanks only,
// and a cancelled name. The number of create requests carries over between the rounds, so it must
// be 1, then 2, then still 2.
TEST_F(DropboxPickerTest, TheNewFolderFormCreatesBelowTheLevelAndTheLevelListsIt) {
    link();
    auto root = openForReceipts();
    ASSERT_TRUE(listed(root));
    root->actionCreateNewFolder();
    settle();
    auto form = dynamic_cast<DropboxCreateFolderViewController*>(root->presentedViewController());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->modalPresentationStyle(), platform::ViewController::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(form->currentPath(), "/");
    EXPECT_TRUE(form->nameInputField()->isFirstResponder());
    // Leading and trailing white space is cut off, line break included, so the folder becomes
    // "/New".
    form->nameInputField()->setText("  New \n");
    picture("dropbox-new-folder.png");
    form->createButton()->sendActionsForControlEvents(platform::TouchUpInside);
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // The form is closed before the service has answered, so the new row has to be waited for. A
    // count of exactly 1 also rules out the folder being listed twice.
    ASSERT_TRUE(
        runMainLoopUntil([&] { return std::count(root->files().begin(), root->files().end(), "New") == 1; }));
    EXPECT_TRUE(m_dropbox.folders().count("/New"));

    // Blanks only name the level's own folder; the refusal is only logged and the list stays.
    root->actionCreateNewFolder();
    settle();
    form = dynamic_cast<DropboxCreateFolderViewController*>(root->presentedViewController());
    ASSERT_NE(form, nullptr);
    form->nameInputField()->setText(" \t ");
    form->createButton()->sendActionsForControlEvents(platform::TouchUpInside);
    settle();
    // Reads the request log afresh on each call, so it can serve as a wait condition as well as a
    // final count.
    auto creates = [&] { return m_dropbox.server().requests("/2/files/create_folder_v2"); };
    ASSERT_TRUE(runMainLoopUntil([&] { return creates().size() == 2; }));
    // The blanks are trimmed to nothing, and below the top that gives an empty path in the request
    // instead of "/" or a path with blanks.
    EXPECT_NE(creates()[1].body.find("\"path\":\"\""), std::string::npos) << creates()[1].body;
    ASSERT_TRUE(runMainLoopUntil([&] { return consoleHas("Failed to create folder: "); }));
    // Scans, Invoices and the "New" of the first round.
    EXPECT_EQ(root->files().size(), 3u);

    root->actionCreateNewFolder();
    settle();
    form = dynamic_cast<DropboxCreateFolderViewController*>(root->presentedViewController());
    ASSERT_NE(form, nullptr);
    form->nameInputField()->setText("Never");
    form->cancelButton()->sendActionsForControlEvents(platform::TouchUpInside);
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(creates().size(), 2u);
}

// The two failures differ in what the user is told: without a link the screen itself explains what
// to do, while a linked account whose listing fails gets a banner. Neither leaves a button
// enabled.
TEST_F(DropboxPickerTest, UnlinkedItAsksToLinkWithoutABannerAndLinkedFailuresShowOne) {
    auto unlinked = openForReceipts();
    EXPECT_NE(m_window->findView("Link Folivan to Dropbox before you can upload. You can do it the settings"),
              nullptr);
    EXPECT_EQ(unlinked->loadingSpinner()->superview(), nullptr);
    // The checks for no banner and no request mean something only once the load has failed, and
    // the log line marks that moment.
    ASSERT_TRUE(runMainLoopUntil([&] { return consoleHas("Error loading metadata: "); }));
    EXPECT_FALSE(bannerSays("Loading Dropbox folders failed. Check your internet connection"));
    EXPECT_FALSE(unlinked->selectUploadFolderButton()->isEnabled());
    EXPECT_FALSE(unlinked->addFolderButton()->isEnabled());
    EXPECT_TRUE(m_dropbox.server().requests("/2/files/list_folder").empty());

    link();
    // Scripted after linking and before the second picker opens, so its listing is the one that
    // meets the 503 answers; three of them let a repeated request fail too.
    m_dropbox.server().script("/2/files/list_folder", { { 503 }, { 503 }, { 503 } });
    auto failing = openForReceipts();
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return bannerSays("Loading Dropbox folders failed. Check your internet connection"); }, 20));
    EXPECT_NE(m_window->findView("Loading Dropbox folders..."), nullptr);
    EXPECT_FALSE(failing->selectUploadFolderButton()->isEnabled());
    EXPECT_FALSE(failing->addFolderButton()->isEnabled());
}

TEST_F(DropboxPickerTest, OneFolderChosenTwiceForADocumentIsOneDestinationUploadedAgainUnlessQueued) {
    link();
    // Each call opens a new picker and walks down to /Scans/2013, so every choice in this test
    // names the same folder.
    auto choose = [&] {
        auto root = openPicker(forTheDocument());
        ASSERT_TRUE(listed(root));
        openRow("Scans");
        openRow("2013");
        top()->actionSetFolderForPreset();
        settle();
    };
    choose();
    auto targets = documentTargets();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0]->name(), "Manual Dropbox");
    EXPECT_EQ(targets[0]->paths(), std::vector<std::string>{ "/Scans/2013" });
    auto document = DocumentStore::documentForUUIDInAnyStore(m_document->documentUUID());
    // The true marks the upload as failed, which gives the next choice a state to clear.
    document->markUploadDone(targets[0], true);

    choose();
    targets = documentTargets();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_FALSE(targets[0]->isFailed()) << "chosen again, it uploads again";
    EXPECT_FALSE(targets[0]->isUploaded());

    document->markUploadDone(targets[0], true);
    // Makes every destination count as queued. The hook is static and would outlive the test, so
    // it is emptied again right after the choice.
    Document::setQueuedTest([](const UploadTarget&, const std::string&) { return true; });
    choose();
    Document::setQueuedTest({});
    targets = documentTargets();
    ASSERT_EQ(targets.size(), 1u);
    // The failed mark set before the third choice is still there, whereas the second choice had
    // cleared it.
    EXPECT_TRUE(targets[0]->isFailed()) << "while queued the destination is left alone";
}

TEST_F(DropboxPickerTest, ThePickerTurnsToEveryOrientation) {
    link();
    auto root = openForReceipts();
    ASSERT_TRUE(listed(root));
    expectTurnsWithANewBackground(*root);
    // These are plain questions to the controllers, so the form can be a bare instance that was
    // never presented.
    for (auto orientation : { platform::InterfaceOrientation::PortraitUpsideDown,
                              platform::InterfaceOrientation::LandscapeRight }) {
        EXPECT_TRUE(root->shouldAutorotateToInterfaceOrientation(orientation));
        EXPECT_TRUE(
            DropboxCreateFolderViewController::init()->shouldAutorotateToInterfaceOrientation(orientation));
    }
}

}  // namespace
}  // namespace folivan::testing
