#pragma once
// The page flip book and its viewers over a real local store (and a simulated iCloud one): documents of a
// few pages whose processed pictures are written into the sandbox, shown in a 320 x 460 window whose
// navigation bar leaves the viewer 320 x 416; a search word whose boxes the test chooses.

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ThreadManager.h"
#include "library/DisplayPageController.h"
#include "library/PageFlipBook.h"
#include "library/SearchControlProtocol.h"
#include "library/SearchWord.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/MainThreadChecker.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TouchInjector.h"
#include "storage/CharBox.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/MOCDelay.h"
#include "storage/Page.h"
#include "tests/library/GridFixture.h"

namespace folivan::testing {

// Finds nothing in documents; on pages it answers the boxes the test set.
struct BoxesWord : SearchWord {
    static inline std::optional<std::vector<std::shared_ptr<CharBox>>> boxes;
    bool isContainedInTitleOrTags(Document&) override { return false; }
    bool searchDocument(Document&) override { return false; }
    std::optional<std::vector<std::shared_ptr<CharBox>>> boxesForPage(Page&) override { return boxes; }
};

// A search owner with a text the test sets.
struct FixedSearch : SearchControlProtocol {
    std::optional<std::string> text;
    std::optional<std::string> searchText() const override { return text; }
    void setSearchText(const std::optional<std::string>& t) override { text = t; }
};

class PageViewerFixture : public GridFixture {
protected:
    void SetUp() override {
        GridFixture::SetUp();
        ThreadManager::start();
        platform::MainThreadChecker::clearViolations();
        m_window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 460));
        m_window->makeKeyAndVisible();
        m_finger = std::make_unique<platform::TouchInjector>(*m_window);
        BoxesWord::boxes.reset();
        SearchWord::setMaker([](const std::string&) { return std::make_shared<BoxesWord>(); });
    }

    void TearDown() override {
        m_book.reset();
        m_navigation.reset();
        m_finger.reset();
        settle();
        platform::RunLoop::main().runFor(0.5);
        SearchWord::setMaker({});
        DisplayPageController::setSendMenuMaker({});
        EXPECT_EQ(platform::MainThreadChecker::violations(), std::vector<std::string>{});
        GridFixture::TearDown();
    }

    // A white page with a red square in its top-left corner.
    static std::shared_ptr<platform::Image> markedPicture(int width, int height) {
        auto bitmap = platform::Bitmap::allocate(width, height, true);
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = bitmap.mutablePixels() + static_cast<std::size_t>(y) * bitmap.bytesPerRow();
            for (int x = 0; x < width; ++x) {
                bool mark = x < width / 4 && y < height / 4;
                row[4 * x] = 255;
                row[4 * x + 1] = mark ? 0 : 255;
                row[4 * x + 2] = mark ? 0 : 255;
                row[4 * x + 3] = 255;
            }
        }
        return std::make_shared<platform::Image>(bitmap);
    }

    static void writePagePicture(const std::shared_ptr<Page>& page,
                                 const std::shared_ptr<platform::Image>& picture) {
        auto bytes = platform::JpegCodec::encode(*picture, 0.9);
        ASSERT_TRUE(bytes && platform::writeFileAtomically(page->processedFileURL(), *bytes));
    }

    // A document of count pages in store, each with a picture (none for the pages listed in bare).
    std::shared_ptr<Document> makeDocument(const std::shared_ptr<DocumentStore>& store,
                                           const std::string& name, int count, int width = 1000,
                                           int height = 1400, std::vector<int> bare = {}) {
        auto document = store->createNewDocumentForCategory(DocumentPreset::classUuid);
        document->setDocumentName(name);
        auto picture = markedPicture(width, height);
        for (int i = 0; i < count; ++i) {
            auto page = store->createNewPageForDocument(document);
            page->setPageNumber(i);
            page->setOcrWidth(width);
            page->setOcrHeight(height);
            if (std::find(bare.begin(), bare.end(), i) == bare.end()) writePagePicture(page, picture);
        }
        EXPECT_TRUE(document->commitSilent());
        return document;
    }

    std::shared_ptr<Page> pageAt(const std::shared_ptr<Document>& document, size_t index) {
        auto pages = document->sortedPages();
        return index < pages.size() ? pages[index] : nullptr;
    }

    // The book on page, pushed over a root screen without animation, its first picture shown.
    void showBook(const std::shared_ptr<Page>& page, bool waitForPicture = true) {
        m_rootScreen = std::make_shared<platform::ViewController>();
        m_navigation = std::make_shared<platform::NavigationController>(m_rootScreen);
        m_window->setRootViewController(m_navigation);
        m_book = PageFlipBook::initWithPage(page);
        m_navigation->pushViewController(m_book, false);
        settle();
        if (waitForPicture) waitForPictureOf(*viewer());
    }

    void waitForPictureOf(DisplayPageController& shown) {
        EXPECT_TRUE(
            pump([&] { return shown.isViewLoaded() && shown.rotator() && shown.rotator()->isEnabled(); }));
        settle();
    }

    std::shared_ptr<DisplayPageController> viewer() const {
        return m_book ? m_book->visibleViewer() : nullptr;
    }

    // What the store announces after a save elsewhere.
    static void announceChange() {
        platform::NotificationCenter::defaultCenter().post(ThreadDatabaseChangeNotification);
        settle();
    }

    static bool near(const platform::Rect& a, const platform::Rect& b, double tolerance = 1e-6) {
        return std::fabs(a.x() - b.x()) < tolerance && std::fabs(a.y() - b.y()) < tolerance &&
               std::fabs(a.width() - b.width()) < tolerance && std::fabs(a.height() - b.height()) < tolerance;
    }

    std::unique_ptr<platform::TouchInjector> m_finger;
    std::shared_ptr<platform::ViewController> m_rootScreen;
    std::shared_ptr<platform::NavigationController> m_navigation;
    std::shared_ptr<PageFlipBook> m_book;
};

}  // namespace folivan::testing
