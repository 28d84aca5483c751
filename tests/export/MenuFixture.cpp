/*
 * Sets up and clears away the surroundings of an export menu: a phone profile, a configuration
 * file, a window with a root screen, and open-in and print backends that only record what they are
 * given. A test stores documents, presents a menu with showMenu, picks a row with choose and then
 * reads the recorded lists, the alerts, the outbox or the leftover folders. Device profile,
 * sessions, settings and backends are shared by the whole process, so TearDown puts them back,
 * after first letting pending work run out.
 */
#include "tests/export/MenuFixture.h"

#include <filesystem>

#include "core/Settings.h"
#include "export/ReadyPagesWait.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/services/DocumentInteractionController.h"
#include "platform/services/DropboxSession.h"
#include "platform/services/EvernoteSession.h"
#include "platform/services/PrintInteractionController.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/Page.h"
#include "tests/platform/graphics/CompressedJpeg.h"

namespace folivan::testing {

void MenuFixture::SetUp() {
    UploadFixture::SetUp();
    m_savedProfile = platform::DeviceProfile::current();
    useIdiom(false);
    m_outbox = platform::Sandbox::root() + "/outbox";
    m_pictures = platform::Sandbox::root() + "/Pictures";
    std::filesystem::create_directories(m_outbox);
    configureMail(true);
    m_window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
    m_window->makeKeyAndVisible();
    m_rootScreen = std::make_shared<platform::ViewController>();
    m_window->setRootViewController(m_rootScreen);
    platform::DocumentInteractionController::setBackend(
        { [](const std::string& mimeType) {
             // One application for any type, with the type in its name, so a test can see what was
             // asked for: "application/pdf" gives "Viewer application/pdf".
             return std::vector<platform::OpenInApplication>{ { "org.example.Viewer.desktop",
                                                                "Viewer " + mimeType } };
         },
          [this](const std::string& id, const std::string& path) {
              m_launched.push_back(id);
              // Read at launch, since the exported file may be gone by the time the test looks. An
              // unreadable file is recorded as an empty string, so both lists keep the same
              // length.
              auto data = platform::readFile(path);
              m_launchedContents.push_back(data ? std::string(data->begin(), data->end()) : std::string());
              return true;
          } });
    platform::PrintInteractionController::setBackend(
        { [] { return std::vector<std::string>{ "Office" }; },
          [this](const std::string& destination, const std::string& path, const std::string& mimeType) {
              m_printed.push_back(destination + " " + mimeType);
              // Recorded apart from the contents, where a missing file and an empty one both come
              // out as empty data.
              m_printedFileExisted.push_back(std::filesystem::exists(path));
              m_printedContents.push_back(platform::readFile(path).value_or(platform::Data()));
              return std::optional<std::string>();
          } });
}

void MenuFixture::TearDown() {
    platform::PrintInteractionController::shared().cancel();
    if (m_rootScreen->presentedViewController()) m_rootScreen->dismissViewController(false);
    // Gives timers and pending work six seconds to end while the window, the root screen and the
    // backends are still there.
    settle(6);
    m_window->setRootViewController(nullptr);
    // A copy: each removal changes the window's list.
    auto left = m_window->subviews();
    for (const auto& view : left) view->removeFromSuperview();
    m_navigation.reset();
    m_rootScreen.reset();
    m_window.reset();
    // The backends hold lambdas that capture this fixture, so they must go before it does.
    platform::DocumentInteractionController::setBackend({});
    platform::PrintInteractionController::setBackend({});
    ReadyPagesWait::setProcessingQuery({});
    signOutEverywhere();
    platform::DeviceProfile::setCurrent(m_savedProfile);
    UploadFixture::TearDown();
}

void MenuFixture::useIdiom(bool tablet) {
    platform::DeviceProfile profile = platform::DeviceProfile::current();
    profile.idiom = tablet ? platform::DeviceProfile::Idiom::Tablet : platform::DeviceProfile::Idiom::Phone;
    platform::DeviceProfile::setCurrent(profile);
}

void MenuFixture::configureMail(bool configured, const std::string& outbox) {
    platform::Dictionary settings;
    settings["pictures_folder"] = platform::Value(m_pictures);
    // The dictionary starts empty on each call, so mail keys from an earlier call do not carry
    // over: unconfigured means neither key is written.
    if (configured) {
        settings["mail_outbox"] = platform::Value(outbox.empty() ? m_outbox : outbox);
        settings["mail_sender"] = platform::Value(std::string("Folivan User <user@example.org>"));
    }
    ASSERT_TRUE(platform::PropertyList::write(platform::Value(std::move(settings)),
                                              platform::Sandbox::configurationPath()));
}

void MenuFixture::signInEverywhere() {
    // A signed-in Evernote account is an authorisation in the keychain.
    ASSERT_TRUE(platform::EvernoteSession::shared().storeAuthorization(
        { "token", "http://127.0.0.1:9/notestore", 0 }));
    platform::DropboxSession::shared().setUp("testkey", "testsecret");
    // A linked account is a refresh token in the keychain.
    ASSERT_TRUE((platform::OAuthToken{ "token", "refresh", 0 }.save(platform::DropboxSession::keychainItem)));
    Settings::setIsGoogleDriveEnabled(true);
    Settings::setIsWebDAVEnabled(true);
}

// TearDown runs this for every test, signed in or not, so that sessions and settings do not pass
// to the next test.
void MenuFixture::signOutEverywhere() {
    platform::EvernoteSession::shared().logout();
    platform::DropboxSession::shared().unlinkAll();
    Settings::setIsGoogleDriveEnabled(false);
    Settings::setIsWebDAVEnabled(false);
}

platform::Data MenuFixture::pagePicture() {
    std::vector<std::uint8_t> pixels;
    // Three bytes for each pixel, red first: 40 * 60 * 3 = 7200 bytes, as TJPF_RGB needs.
    for (int i = 0; i < 40 * 60; ++i) pixels.insert(pixels.end(), { 200, 30, 30 });
    return compressed(pixels, 40, 60, TJPF_RGB, TJSAMP_444);
}

std::string MenuFixture::addPagedDocument(int pages, const std::string& name, int unprocessed) {
    auto document = m_store->createNewDocumentForCategory(DocumentPreset::classUuid);
    document->setDocumentName(name);
    document->setStateIsReady(unprocessed == 0);
    for (int i = 0; i < pages; ++i) {
        auto page = m_store->createNewPageForDocument(document);
        page->setPageNumber(i);
        page->setSelectedSizeWidth(210);
        page->setSelectedSizeHeight(297);
        // With pages 3 and unprocessed 1, page 0 stops here with number and size alone, pages 1
        // and 2 get a picture and are ready, and the document is not ready.
        if (i < unprocessed) continue;
        page->setStateIsReady(true);
        EXPECT_TRUE(platform::writeFileAtomically(page->processedFileURL(), pagePicture()));
    }
    document->commitSilent();
    return document->documentUUID();
}

void MenuFixture::finishProcessing(const std::string& pageUUID) {
    auto page = m_store->pageForUUID(pageUUID);
    ASSERT_TRUE(page);
    // The picture is written before the commit, so whoever the commit tells finds the file in
    // place.
    ASSERT_TRUE(platform::writeFileAtomically(page->processedFileURL(), pagePicture()));
    page->setStateIsReady(true);
    // Looks at the other pages only, as this one has just become ready: of two waiting pages,
    // finishing the first leaves the document unready and finishing the second makes it ready.
    if (auto document = page->document()) document->setStateIsReady(page->otherPagesReady());
    ASSERT_TRUE(page->commit());
}

// The document must exist and have at least one page.
std::string MenuFixture::firstPage(const std::string& documentUUID) {
    return document(documentUUID)->sortedPages().front()->pageUUID();
}

std::shared_ptr<SendMenu> MenuFixture::showMenu(std::optional<std::string> documentUUID,
                                                std::optional<std::string> pageUUID,
                                                std::optional<std::string> text) {
    auto menu = std::make_shared<SendMenu>();
    menu->setDocumentUUID(std::move(documentUUID));
    menu->setPageUUID(std::move(pageUUID));
    menu->setOcrText(std::move(text));
    m_navigation = std::make_shared<platform::NavigationController>(menu);
    m_navigation->setModalPresentationStyle(platform::ViewController::ModalPresentationStyle::FormSheet);
    m_rootScreen->presentViewController(m_navigation, false);
    settle();
    return menu;
}

std::vector<std::vector<std::string>> MenuFixture::sections(SendMenu& menu) {
    std::vector<std::vector<std::string>> result;
    auto& table = *menu.tableView();
    for (int s = 0; s < menu.numberOfSections(table); ++s) {
        std::vector<std::string> rows;
        for (int r = 0; r < menu.numberOfRows(table, s); ++r)
            rows.push_back(menu.cellForRow(table, platform::IndexPath::forRow(r, s))->textLabel()->text());
        result.push_back(rows);
    }
    return result;
}

void MenuFixture::choose(SendMenu& menu, const std::string& row) {
    auto& table = *menu.tableView();
    for (int s = 0; s < menu.numberOfSections(table); ++s) {
        for (int r = 0; r < menu.numberOfRows(table, s); ++r) {
            auto path = platform::IndexPath::forRow(r, s);
            // Matches the item's name, not the cell text that sections returns, and takes the
            // first match. Returning at once keeps the loops off a table the selection may have
            // changed.
            if (menu.getRealIndex(path)->name() == row) {
                menu.didSelectRow(table, path);
                return;
            }
        }
    }
    ADD_FAILURE() << "no row " << row;
}

bool MenuFixture::menuIsPresented() const { return m_rootScreen->presentedViewController() != nullptr; }

void MenuFixture::settle(double seconds) { runMainLoopFor(seconds); }

std::vector<std::shared_ptr<platform::AlertView>> MenuFixture::alerts() const {
    std::vector<std::shared_ptr<platform::AlertView>> shown;
    for (const auto& view : m_window->subviews()) {
        if (auto alert = std::dynamic_pointer_cast<platform::AlertView>(view)) shown.push_back(alert);
    }
    return shown;
}

std::vector<std::string> MenuFixture::outbox() const {
    std::vector<std::string> files;
    // With the error code a missing folder gives an empty list instead of an exception. The order
    // of the entries is unspecified.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_outbox, error))
        files.push_back(entry.path());
    return files;
}

int MenuFixture::exportFoldersLeft() const {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(platform::Sandbox::temporaryPath(), error)) {
        // Searching at position 0 only makes this a prefix test: "export-1" counts, "my-export-1"
        // does not.
        if (entry.path().filename().string().rfind("export-", 0) == 0) ++count;
    }
    return count;
}

}  // namespace folivan::testing
