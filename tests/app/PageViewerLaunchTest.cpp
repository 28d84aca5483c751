// The application's wiring of the page viewer: the camera's "View document" and the library's one-page
// documents open the real flip book, which follows the library's search and exports through the export
// menu.

#include <gtest/gtest.h>

#include "app/LibraryScreens.h"
#include "core/ThreadManager.h"
#include "export/SendMenu.h"
#include "library/DisplayPageController.h"
#include "library/DocumentLibraryViewController.h"
#include "library/PageFlipBook.h"
#include "library/SearchWord.h"
#include "platform/ui/NavigationController.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/Page.h"
#include "tests/app/CameraStandIns.h"
#include "tests/library/GridFixture.h"

namespace folivan::testing {
namespace {

class PageViewerLaunchTest : public GridFixture {
protected:
    void SetUp() override {
        GridFixture::SetUp();
        ThreadManager::start();
        m_neighbours = withLibraryScreen(CameraStandIns::neighbours());
    }

    void TearDown() override {
        // The library is null when the test made none or stopped early. Where there is one, its
        // rebuilds are pumped to the end first, so that none is still under way when the screens
        // are let go.
        if (m_library) {
            EXPECT_TRUE(pump([&] { return m_library->pendingRebuilds() == 0; }));
        }
        m_navigation.reset();
        m_library.reset();
        settle();
        platform::RunLoop::main().runFor(0.5);
        // The makers are set on the classes, not on an object, so they would outlast this fixture.
        // Emptying them keeps one test's wiring from reaching the next.
        SearchWord::setMaker({});
        DisplayPageController::setSendMenuMaker({});
        GridFixture::TearDown();
    }

    // A one-page document with a picture.
    std::shared_ptr<Document> receipt() {
        // The picture is written to the page's processed file before the commit, so the document
        // is saved with its image already in place. Failed encoding leaves bytes empty, and the &&
        // then fails the expectation without dereferencing it.
        auto store = local();
        auto document = store->createNewDocumentForCategory(DocumentPreset::classUuid);
        document->setDocumentName("Receipt");
        auto page = store->createNewPageForDocument(document);
        auto picture = platform::BitmapContext::render(600, 800, [](platform::BitmapContext&) {});
        auto bytes = platform::JpegCodec::encode(*picture, 0.9);
        EXPECT_TRUE(bytes && platform::writeFileAtomically(page->processedFileURL(), *bytes));
        EXPECT_TRUE(document->commitSilent());
        return document;
    }

    CameraNeighbours m_neighbours;
    std::shared_ptr<DocumentLibraryViewController> m_library;
    std::shared_ptr<platform::NavigationController> m_navigation;
};

TEST_F(PageViewerLaunchTest, TheCameraViewsTheDocumentInTheFlipBook) {
    auto document = receipt();
    ASSERT_TRUE(m_neighbours.makePageFlipBook);
    // The cast is part of the check: a maker that returned another kind of screen would give null
    // here and stop the test.
    auto book =
        std::dynamic_pointer_cast<PageFlipBook>(m_neighbours.makePageFlipBook(document->sortedPages()[0]));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->title(), "Receipt");
    // Opened from the camera, the book has no library search to follow.
    EXPECT_FALSE(book->searchParent());
}

TEST_F(PageViewerLaunchTest, TheLibraryOpensTheFlipBookWithItsSearchAndTheExportMenu) {
    auto document = receipt();
    m_library = std::dynamic_pointer_cast<DocumentLibraryViewController>(
        m_neighbours.makeDocumentLibrary()->viewController());
    ASSERT_TRUE(m_library);
    m_navigation = std::make_shared<platform::NavigationController>(m_library);
    m_window->setRootViewController(m_navigation);
    settle();
    // The search text is the document's own name, so the document still matches when it is
    // clicked. The rebuild has to finish before the click, as the list is changing until then.
    m_library->searchTextChanged("Receipt");
    ASSERT_TRUE(pump([&] { return m_library->pendingRebuilds() == 0; }));
    m_library->thumbnailImageClicked(document->documentUUID());
    settle();
    auto book = std::dynamic_pointer_cast<PageFlipBook>(m_navigation->topViewController());
    ASSERT_TRUE(book);
    auto viewer = book->visibleViewer();
    EXPECT_EQ(viewer->searchText(), "Receipt") << "the creator hands the library's search on";

    viewer->openInButton()->tap();
    settle();
    // The export menu is presented inside a navigation controller of its own, so that is unwrapped
    // first and the menu read from its top.
    auto* presented = dynamic_cast<platform::NavigationController*>(viewer->presentedViewController());
    ASSERT_TRUE(presented);
    auto menu = std::dynamic_pointer_cast<SendMenu>(presented->topViewController());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->pageUUID(), document->sortedPages()[0]->pageUUID());
    EXPECT_EQ(menu->parentButton(), viewer->openInButton());
    // The menu is closed without animation while its viewer is still there, before TearDown lets
    // go of the screens under it.
    viewer->dismissViewController(false);
    settle();
}

}  // namespace
}  // namespace folivan::testing
