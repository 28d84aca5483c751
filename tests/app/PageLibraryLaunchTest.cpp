// The launched application opens a document of several pages in the page library: the library is its
// curtain's picture and search, the camera its Camera button's screen, and the page search forgives
// recognition slips in the pages' text.
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "tests/app/CameraStandIns.h"
#include "app/LibraryScreens.h"
#include "capture/StillCameraPicker.h"
#include "core/Device.h"
#include "library/DocumentLibraryViewController.h"
#include "library/PageLibraryViewController.h"
#include "library/ThumbnailButton.h"
#include "library/ThumbnailScroll.h"
#include "library/ThumbnailScrollSection.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/DocumentStore.h"
#include "storage/Page.h"
#include "tests/app/LaunchFixture.h"

namespace folivan {
namespace {

// These tests run as a phone, where the launch opens on the camera and the library is reached
// through the documents button.
class PageLibraryLaunchTest : public LaunchFixture {
protected:
    void SetUp() override {
        LaunchFixture::SetUp();
        useDevice(false);
    }

    // Waits by turning the main run loop, for at most 20 seconds; callers assert the result so
    // that a timeout ends the test there.
    static bool turnUntil(const std::function<bool()>& done) {
        return platform::RunLoop::main().runUntil(done, 20);
    }
};

TEST_F(PageLibraryLaunchTest, ATapOnADocumentOfSeveralPagesOpensItsPageLibrary) {
    AppDelegate::Services services;
    services.camera = withLibraryScreen(CameraStandIns::neighbours());
    m_delegate = std::make_shared<AppDelegate>(services);
    ASSERT_TRUE(m_delegate->didFinishLaunching(platform::Application::shared()));
    auto store = DocumentStore::localInstance();
    // The document is created only once the store is ready, as its opening goes on after the
    // launch returns.
    ASSERT_TRUE(turnUntil([&] { return store->isReady(); }));
    auto document = store->createNewDocumentForCategory(DocumentPreset::classUuid);
    document->setDocumentName("Contract");
    auto first = store->createNewPageForDocument(document);
    auto second = store->createNewPageForDocument(document);
    // Only the first page holds the word searched for later, so the two pages must end up in
    // different search states.
    first->setSimpleOcrData("the lessee shall pay");
    second->setSimpleOcrData("signed by both parties");
    ASSERT_TRUE(document->commitSilent());
    auto uuid = document->documentUUID();

    auto navigation = m_delegate->navigationController();
    auto picker = m_delegate->cameraPicker();
    picker->documentsButtonTapped();
    platform::RunLoop::main().runFor(0.5);
    auto library = std::dynamic_pointer_cast<DocumentLibraryViewController>(navigation->topViewController());
    ASSERT_TRUE(library);
    // The search is entered before the tap, so the page library has to take it over from the
    // library that opened it.
    library->searchTextChanged("lesee");  // one letter short of the recognised word
    ASSERT_TRUE(turnUntil([&] { return library->pendingRebuilds() == 0; }));

    library->thumbnailImageClicked(uuid);
    // The stack is read straight after the tap, without turning the run loop, so the page library
    // must already be on top by then.
    auto pages = std::dynamic_pointer_cast<PageLibraryViewController>(navigation->topViewController());
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->documentUUID(), uuid);
    // The casts turn the library into each interface before comparing, because an object with
    // several bases can have a different address for each.
    EXPECT_EQ(pages->delegate().get(), static_cast<PageLibraryProtocol*>(library.get()));
    EXPECT_EQ(pages->searchParent().get(), static_cast<SearchControlProtocol*>(library.get()));
    EXPECT_EQ(pages->cameraPicker(), picker);
    // Both conditions matter: the buttons read below need finished builds, and the dismissal at
    // the end needs a page library that can close.
    ASSERT_TRUE(turnUntil([&] { return pages->canClose() && pages->pendingBuilds() == 0; }));
    auto section = pages->thumbScroll()->sectionForKey(PageLibraryViewController::sectionKey, false);
    ASSERT_TRUE(section);
    // State 2 marks the page whose "lessee" matches "lesee" despite the missing letter, and state
    // 1 the page where the search found nothing.
    EXPECT_EQ(section->buttonForKey(first->pageUUID(), false)->searchState(), 2);
    EXPECT_EQ(section->buttonForKey(second->pageUUID(), false)->searchState(), 1);

    pages->dismiss();
    // Leaving may take a few turns of the run loop, so the test waits for the same library object
    // to be on top again.
    ASSERT_TRUE(turnUntil([&] { return navigation->topViewController() == library; }));
}

}  // namespace
}  // namespace folivan
