// A network scan from the library to the store: a scanner found by discovery, its row in the library's
// import menu, its screen, three pages from a scanner on 127.0.0.1, "Done", and the pages made ready by
// the real import controller and page processor.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>

#include "FakeScanner.h"
#include "FakeServiceBrowser.h"
#include "capture/ImageImport.h"
#include "capture/ImportMenu.h"
#include "core/ThreadManager.h"
#include "imaging/DocumentProcessor.h"
#include "library/DocumentLibraryViewController.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TouchInjector.h"
#include "platform/ui/Window.h"
#include "scanner/ImportScanDevice.h"
#include "scanner/ScanDevice.h"
#include "scanner/ScanLookup.h"
#include "scanner/ScanView.h"
#include "scanner/ScannerCell.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/DocumentStore.h"
#include "storage/Page.h"
#include "storage/UploadTarget.h"
#include "tests/scanner/ScannerScreenFixture.h"
#include "tests/support/Require.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {
namespace {

// The fixture puts the real store, import controller and page processor behind a 320 by 568 phone
// window and feeds them from a FakeScanner whose port goes into the configuration. One ScanLookup
// holds the single discovered device and hands it to both ways of opening the import menu. A test
// opens a menu, lets scanThreePages drive the screens, then polls the store through readyPages,
// because pages arrive there some time after "Done". The store and the import controller are
// singletons, so SetUp and TearDown both reset them.
class ScannerImportEndToEndTest : public TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        // Keep the profile before changing it: setCurrent replaces it for whatever runs
        // afterwards, and TearDown puts this copy back.
        m_savedProfile = platform::DeviceProfile::current();
        auto profile = m_savedProfile;
        profile.idiom = platform::DeviceProfile::Idiom::Phone;
        profile.screenSize = { 320.0, 568.0 };
        platform::DeviceProfile::setCurrent(profile);
        DocumentStore::forgetInstances();
        ImageImport::instance()->resetForTesting();
        ThreadManager::start();
        FakeServiceBrowser::install();
        platform::PropertyList::write(
            platform::Value(platform::Dictionary{ { "scanner_port", m_fake.port() } }),
            platform::Sandbox::configurationPath());
        // The three images differ in their last argument. Their number is what the viewer's "1 of
        // 3" and the page counts in the tests rest on.
        m_fake.setImages({ FakeScanner::dimeImage(scannedJpeg(510, 660, 0)),
                           FakeScanner::dimeImage(scannedJpeg(510, 660, 1)),
                           FakeScanner::dimeImage(scannedJpeg(510, 660, 2)) });
        m_window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
        m_window->makeKeyAndVisible();
        m_finger = std::make_unique<platform::TouchInjector>(*m_window);
        m_store = DocumentStore::localInstance();
        // A failed assertion here skips the test body but not TearDown, which reads m_store; the
        // pointer is therefore set before the first assertion that can end SetUp.
        ASSERT_TRUE(waitFor([&] { return m_store->isReady(); }));
        m_processor = DocumentProcessor::init();
        m_lookup = std::make_shared<ScanLookup>();
        ASSERT_TRUE(FakeServiceBrowser::current());
        // The name "Office" is the text scanThreePages taps in the menu, and the resolved address
        // is the one the scanner screen must later report through ip().
        FakeServiceBrowser::current()->found("Office")->resolveWith("office.local.",
                                                                    { FakeService::ipv4("127.0.0.1") });
        ASSERT_EQ(m_lookup->devices().size(), 1u);
    }

    void TearDown() override {
        // Wait until every page has its original saved, so that the store and processor are not
        // dropped in the middle of that work. Blank pages never reach that state and are passed
        // over. The result is ignored: after 60 seconds teardown goes on without failing the test.
        waitFor([&] {
            for (const auto& document : m_store->documentList())
                for (const auto& page : document->pages())
                    if (!page->stateIsOriginalSaved() && !m_blankPages.count(page->pageUUID())) return false;
            return true;
        });
        if (m_window) m_window->setRootViewController(nullptr);
        settle();
        // The injector was made on *m_window, so it is released before the window.
        m_finger.reset();
        m_navigation.reset();
        m_library.reset();
        m_window.reset();
        m_lookup.reset();
        // The run loop gets one more second while the processor and store still exist, so that
        // work already queued on it does not run after they are reset.
        platform::RunLoop::main().runFor(1);
        m_processor.reset();
        m_store.reset();
        ImageImport::instance()->resetForTesting();
        DocumentStore::forgetInstances();
        FakeServiceBrowser::uninstall();
        platform::DeviceProfile::setCurrent(m_savedProfile);
        TestSandbox::TearDown();
    }

    // A timeout comes back as false and is no failure in itself; callers that depend on the
    // condition wrap the call in ASSERT_TRUE or require.
    static bool waitFor(const std::function<bool()>& predicate, double seconds = 60) {
        return waitInRealTime(predicate, seconds);
    }
    // Waits up to 10 seconds for running animations to end, then turns the run loop briefly for
    // what they leave behind. A timeout passes silently.
    static void settle() {
        waitFor([] { return platform::Animation::runningCount() == 0; }, 10);
        platform::RunLoop::main().runFor(0.05);
    }
    // A missing dictionary or a missing name counts as 0, so a test can read the counter before
    // anything has been counted.
    static std::int64_t counter(const std::string& name) {
        const platform::Value counters =
            platform::UserDefaults::standard().object("folivan_usage_count_dict");
        if (!counters.dictionary()) return 0;
        auto found = counters.dictionary()->find(name);
        return found == counters.dictionary()->end() ? 0 : found->second.integerValue();
    }

    // The library shown, its import menu presented; answers the menu.
    std::shared_ptr<ImportMenu> libraryImportMenu() {
        LibraryNeighbours neighbours;
        neighbours.scanLookup = m_lookup;
        m_library = std::make_shared<DocumentLibraryViewController>(std::move(neighbours));
        m_navigation = std::make_shared<platform::NavigationController>(m_library);
        m_window->setRootViewController(m_navigation);
        // The library must be on screen before its button is touched, and the second settle lets
        // the menu finish appearing before a test taps text in the window.
        settle();
        m_library->importButtonTouched();
        settle();
        return m_library->importMenu();
    }

    // From the menu's scanner row to "Done" in the viewer; answers the scanner screen.
    // The import menu as a document's page library opens it, in the same way as the library does.
    std::shared_ptr<ImportMenu> documentImportMenu(const std::string& uuid) {
        // A plain view controller takes the place of the page library, since only something that
        // can present the menu is needed.
        auto host = std::make_shared<platform::ViewController>();
        m_navigation = std::make_shared<platform::NavigationController>(host);
        m_window->setRootViewController(m_navigation);
        auto menu = std::make_shared<ImportMenu>(platform::TableView::Style::Grouped);
        // The UUID is what ties the scan to a document: the menu opened from the library gets none
        // here, and its scan makes a new document.
        menu->setDocumentUUID(uuid);
        menu->setScanDevices(ImportScanDevice::importScanners(m_lookup->devices()));
        // The menu gets a navigation controller of its own, because scanThreePages follows the
        // scanner screen and the viewer as the top of that stack.
        host->presentViewController(std::make_shared<platform::NavigationController>(menu), false);
        settle();
        return menu;
    }

    // Follows the menu, the ScannerCell and the ScanView through the top of the menu's navigation
    // stack. It answers null when the scanner screen or the viewer does not appear, so callers
    // must check the result.
    std::shared_ptr<ScannerCell> scanThreePages(ImportMenu& menu) {
        auto menuNavigation = menu.navigationController();
        EXPECT_TRUE(m_finger->tapText("Office"));
        settle();
        auto screen = std::dynamic_pointer_cast<ScannerCell>(menuNavigation->topViewController());
        if (!screen) return nullptr;
        // Waiting for the button separately makes a scanner that never gets ready fail with this
        // message and not as a missing viewer further down.
        require(waitFor([&] { return screen->scanButton()->isEnabled(); }),
                "the scan button was not enabled");
        screen->scanButton()->tap();
        // The viewer shows a spinner while the scan runs, then "Done".
        std::shared_ptr<ScanView> viewer;
        std::shared_ptr<platform::BarButtonItem> done;
        require(waitFor([&] {
                    // Each poll looks at the top controller again, and done stays null until an
                    // item with that title exists, so the spinner alone does not end the wait.
                    viewer = std::dynamic_pointer_cast<ScanView>(menuNavigation->topViewController());
                    if (!viewer) return false;
                    for (const auto& item : viewer->navigationItem().rightBarButtonItems())
                        if (item->title() == "Done") done = item;
                    return done != nullptr;
                }),
                "the scan viewer did not come with its \"Done\"");
        if (!viewer || !done) return nullptr;
        EXPECT_EQ(viewer->images().size(), 3u);
        EXPECT_EQ(viewer->title(), "1 of 3");
        done->tap();
        settle();
        // "Done" must lead back to the same scanner screen object, not to the menu or to a new
        // screen.
        EXPECT_EQ(menuNavigation->topViewController(), screen);
        return screen;
    }

    // The document's pages once there are count of them and every one after the first `earlier` is
    // processed.
    std::vector<std::shared_ptr<Page>> readyPages(const std::string& uuid, size_t count, size_t earlier = 0) {
        std::vector<std::shared_ptr<Page>> pages;
        require(waitFor(
                    [&] {
                        // The document is fetched anew on each poll so that pages added since the
                        // last one are seen; one that is not there yet only means another try.
                        auto document = m_store->documentForUUID(uuid);
                        if (!document) return false;
                        pages = document->sortedPages();
                        if (pages.size() != count) return false;
                        // With count 5 and earlier 2, indices 2, 3 and 4 must be ready. This
                        // relies on sortedPages putting the earlier pages first.
                        for (size_t i = earlier; i < pages.size(); ++i)
                            if (!pages[i]->stateIsReady()) return false;
                        return true;
                    },
                    120),
                "the document has " + std::to_string(pages.size()) + " pages, not " + std::to_string(count) +
                    " processed ones");
        return pages;
    }

    platform::DeviceProfile m_savedProfile;
    // Constructed with the fixture, so its port is already known when SetUp writes the
    // configuration.
    FakeScanner m_fake;
    std::shared_ptr<platform::Window> m_window;
    std::unique_ptr<platform::TouchInjector> m_finger;
    std::shared_ptr<DocumentStore> m_store;
    std::shared_ptr<DocumentProcessor> m_processor;
    std::shared_ptr<ScanLookup> m_lookup;
    std::shared_ptr<DocumentLibraryViewController> m_library;
    std::shared_ptr<platform::NavigationController> m_navigation;
    // Pages the test made without a picture: they never have an original to save.
    std::set<std::string> m_blankPages;
};

TEST_F(ScannerImportEndToEndTest, ThreeScannedPagesFromTheLibraryBecomeANewProcessedDocument) {
    auto menu = libraryImportMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->buttons().size(), 2u);
    EXPECT_TRUE(m_lookup->devices()[0]->isNew());
    // Taken before the scan, because only the difference is checked: it must be 3, one for each
    // page and not one for the scan.
    const std::int64_t before = counter("scanner_doc");
    // The destination must be saved before the scan, since the finished document is expected to
    // pick it up from its category.
    auto category = PresetBase::make<DocumentPreset>();
    category->setAutomaticTarget(UploadTarget::initWithName("Dropbox", { "/Scans" }, 2));
    category->save();
    auto screen = scanThreePages(*menu);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->ip(), "127.0.0.1");
    EXPECT_FALSE(m_lookup->devices()[0]->isNew());

    ASSERT_TRUE(waitFor([&] { return m_store->documentList().size() == 1; }));
    auto document = m_store->documentList().front();
    EXPECT_EQ(document->categoryUUID(), DocumentPreset::classUuid);
    auto pages = readyPages(document->documentUUID(), 3);
    ASSERT_EQ(pages.size(), 3u);
    for (const auto& page : pages) EXPECT_EQ(page->selectedSizeDPI(), 300.0);
    // The document's readiness is a state of its own, waited for after that of its pages and
    // before the upload targets are read.
    ASSERT_TRUE(waitFor([&] { return m_store->documentForUUID(document->documentUUID())->stateIsReady(); }));
    EXPECT_EQ(counter("scanner_doc") - before, 3);
    // Once every page is in, the document is queued for its category's automatic destination.
    auto targets = m_store->documentForUUID(document->documentUUID())->getUploadTargets();
    ASSERT_TRUE(targets);
    ASSERT_EQ(targets->size(), 1u);
    EXPECT_EQ((*targets)[0]->name(), "Dropbox");
    // The scanner received the screen's ticket for the feeder it had paper in.
    bool created = false;
    for (const auto& request : m_fake.requests())
        if (request.kind == "wscn:CreateScanJobRequest") {
            created = true;
            EXPECT_NE(request.headers.find("Host: 127.0.0.1:"), std::string::npos);
        }
    EXPECT_TRUE(created);
}

TEST_F(ScannerImportEndToEndTest, AScanFromADocumentsPageLibraryAddsItsPagesToThatDocument) {
    auto existing = m_store->createNewDocumentForCategory(DocumentPreset::classUuid);
    // The UUIDs are noted so that TearDown does not wait its full 60 seconds for originals these
    // pages will never have.
    for (int i = 0; i < 2; ++i) m_blankPages.insert(m_store->createNewPageForDocument(existing)->pageUUID());
    ASSERT_TRUE(existing->commitSilent());
    const std::string uuid = existing->documentUUID();
    auto menu = documentImportMenu(uuid);
    ASSERT_TRUE(scanThreePages(*menu));
    // The two earlier pages have no pictures of their own: only the scanned ones are processed.
    auto pages = readyPages(uuid, 5, 2);
    EXPECT_EQ(pages.size(), 5u);
    // Two earlier pages and three scanned ones make 5; the single document shows that no second
    // one was created for the scan.
    EXPECT_EQ(m_store->documentList().size(), 1u);
}

TEST_F(ScannerImportEndToEndTest, PagesScannedForADocumentDeletedMeanwhileBecomeANewDocument) {
    auto existing = m_store->createNewDocumentForCategory(DocumentPreset::classUuid);
    ASSERT_TRUE(existing->commitSilent());
    const std::string uuid = existing->documentUUID();
    auto menu = documentImportMenu(uuid);
    // Deleted only after the menu was given the UUID, so the import starts out with an identifier
    // the store no longer knows.
    ASSERT_TRUE(m_store->deleteDocument(uuid));
    ASSERT_TRUE(scanThreePages(*menu));
    ASSERT_TRUE(waitFor([&] { return m_store->documentList().size() == 1; }));
    auto document = m_store->documentList().front();
    // A differing UUID rules out that the deleted document was simply brought back.
    EXPECT_NE(document->documentUUID(), uuid);
    EXPECT_EQ(readyPages(document->documentUUID(), 3).size(), 3u);
}

}  // namespace
}  // namespace folivan::testing
