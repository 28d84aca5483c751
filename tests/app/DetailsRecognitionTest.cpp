// The details form with the application's recognition: the real engine over drawn pages, a language
// fetched from a loopback language server before the run, a download the server refuses, and pages whose
// processing is still going when the run is asked for.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/DetailsRecognitionAdapters.h"
#include "core/Settings.h"
#include "export/ReadyPagesWait.h"
#include "library/DetailsRecognition.h"
#include "library/DocumentDetailsViewController.h"
#include "ocr/OCRResultViewController.h"
#include "ocr/TessLanguage.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/Page.h"
#include "tests/ocr/DrawnPage.h"
#include "tests/ocr/OCRFixture.h"
#include "tests/support/LoopbackHttpServer.h"
#include "ui/forms/NavigationCell.h"
#include "ui/forms/TextSelectionRow.h"

namespace folivan::testing {
namespace {

// Drives the form through setOcrLanguage and reads the outcome from the pages, the language row,
// the progress bar and the alert. Recognition, the processing query and the server address are set
// outside the form and are found by it there, so SetUp puts them in before a form exists and
// TearDown takes them out after the form has gone.
class DetailsRecognitionTest : public OCRFixture {
protected:
    void SetUp() override {
        OCRFixture::SetUp();
        installDetailsRecognition();
        // Missing languages are asked for at the loopback server. A path without a reply is
        // answered with 404, which the refused download relies on.
        configure("ocr_language_server", m_server.baseURL());
        m_window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
        m_window->makeKeyAndVisible();
        m_store = readyStore();
    }
    void TearDown() override {
        // The form is told that it goes away while it still exists, and its run is then given up
        // to 60 seconds to end. Releasing the form or the store earlier would pull them from under
        // a run still using them. m_screen is empty when a test stopped before show().
        if (m_screen) m_screen->viewWillDisappear(false);
        EXPECT_TRUE(runMainLoopUntil([&] { return !m_screen || !m_screen->isRecognising(); }, 60));
        m_navigation.reset();
        m_screen.reset();
        m_window.reset();
        // Half a second of the main loop lets work queued by the closing form finish while the
        // store is still there.
        runMainLoopFor(0.5);
        // Both hooks outlive the fixture object, so they are emptied here; otherwise the next test
        // in this process would find them.
        DetailsRecognition::install({});
        ReadyPagesWait::setProcessingQuery({});
        m_store.reset();
        OCRFixture::TearDown();
    }

    // A one-page document whose processed picture reads "Hello World 2024".
    std::string helloDocument() {
        auto document = m_store->createNewDocumentForCategory(DocumentPreset::classUuid);
        auto page = m_store->createNewPageForDocument(document);
        writeProcessedPicture(*page, "Hello World 2024");
        // Ready from the start, with its picture on disk, so a run over this document has nothing
        // to wait for.
        page->setStateIsReady(true);
        EXPECT_TRUE(document->commitSilent());
        m_pageUUID = page->pageUUID();
        return document->documentUUID();
    }

    // A document of as many pages as phrases, whose processing has not finished: finishProcessing gives a
    // page the picture of its phrase.
    std::string documentBeingProcessed(std::vector<std::string> phrases) {
        auto document = m_store->createNewDocumentForCategory(DocumentPreset::classUuid);
        // One test builds two such documents in turn; the phrases of the earlier one are dropped.
        m_phrases.clear();
        for (size_t index = 0; index < phrases.size(); ++index) {
            auto page = m_store->createNewPageForDocument(document);
            // Numbers count from 0, while the alert counts from 1: the second page has number 1
            // and is called "Page 2".
            page->setPageNumber(int(index));
            m_phrases[page->pageUUID()] = phrases[index];
        }
        EXPECT_TRUE(document->commitSilent());
        return document->documentUUID();
    }
    void finishProcessing(const std::string& pageUUID) {
        auto page = m_store->pageForUUID(pageUUID);
        ASSERT_TRUE(page);
        // The picture is written before the ready state is committed, so whoever sees the page
        // ready also finds its picture.
        writeProcessedPicture(*page, m_phrases[pageUUID]);
        page->setStateIsReady(true);
        ASSERT_TRUE(page->commit());
    }
    // Page identifiers in page order, so that index 0 belongs to the first phrase given to
    // documentBeingProcessed.
    std::vector<std::string> pagesOf(const std::string& documentUUID) {
        std::vector<std::string> uuids;
        for (const auto& page : m_store->documentForUUID(documentUUID)->sortedPages())
            uuids.push_back(page->pageUUID());
        return uuids;
    }

    static void writeProcessedPicture(Page& page, const std::string& phrase) {
        auto jpeg = platform::JpegCodec::encode(*drawnPage(900, 200, { { phrase, 60, 60, 56 } }), 0.95);
        // A failed encoding ends the condition before jpeg is dereferenced, and the test fails
        // here instead of crashing.
        EXPECT_TRUE(jpeg && platform::writeFileAtomically(page.processedFileURL(), *jpeg));
    }

    void show(const std::string& documentUUID) {
        show(DocumentDetailsViewController::withDocumentUUID(documentUUID));
    }
    void show(std::shared_ptr<DocumentDetailsViewController> screen) {
        m_screen = std::move(screen);
        m_navigation = std::make_shared<platform::NavigationController>(m_screen);
        m_window->setRootViewController(m_navigation);
        // The form gets a moment of the main loop to appear before a test reads its rows or
        // chooses a language.
        runMainLoopFor(0.1);
    }

    std::shared_ptr<TextSelectionRow> languageRow() {
        // Looked up at each call instead of being kept, so that after a redraw the value comes
        // from the row now in the form. A missing section or row throws from at(), and a row of
        // another type gives null.
        return std::dynamic_pointer_cast<TextSelectionRow>(m_screen->tableSections().at(1)->rows().at(0));
    }

    // Waits for the run to end and the recognised page to redraw the form.
    void expectRecognisedInEnglish() {
        ASSERT_TRUE(runMainLoopUntil([&] { return !m_screen->isRecognising(); }, 120));
        auto page = DocumentStore::pageForUUIDInAnyStore(m_pageUUID);
        EXPECT_EQ(page->simpleOcrData(), "Hello World 2024");
        EXPECT_EQ(page->selectedOcrLanguage(), "eng");
        // The row follows the page's change through the main loop, possibly after the run has
        // ended, so it needs a wait of its own.
        ASSERT_TRUE(runMainLoopUntil([&] { return languageRow()->value() == "English"; }));
        EXPECT_TRUE(m_screen->ocrProgressBar()->isHidden());

        auto show = std::dynamic_pointer_cast<NavigationCell>(m_screen->tableSections().at(1)->rows().at(1));
        ASSERT_TRUE(show);
        // Calls the row's action directly in place of a tap; the result screen is then expected on
        // top of a navigation controller presented over the form.
        m_screen->showOCRTouched(*show);
        runMainLoopFor(0.5);
        auto presented = dynamic_cast<platform::NavigationController*>(m_screen->presentedViewController());
        ASSERT_TRUE(presented);
        auto result = std::dynamic_pointer_cast<OCRResultViewController>(presented->topViewController());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->ocrText(), "Hello World 2024");
    }

    LoopbackHttpServer m_server;
    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<DocumentStore> m_store;
    std::shared_ptr<DocumentDetailsViewController> m_screen;
    std::shared_ptr<platform::NavigationController> m_navigation;
    // Set by helloDocument() alone. Tests with several pages take their identifiers from
    // pagesOf().
    std::string m_pageUUID;
    // The words each unfinished page will show, by page identifier: filled by
    // documentBeingProcessed() and drawn by finishProcessing().
    std::map<std::string, std::string> m_phrases;
};

TEST_F(DetailsRecognitionTest, ALanguageOnTheDeviceRecognisesThePageAtOnce) {
    installEnglishAs("eng");
    show(helloDocument());
    EXPECT_EQ(languageRow()->value(), "");
    m_screen->setOcrLanguage("eng");
    // With the language already installed there is no download to offer, so no question appears
    // and the run starts from the choice itself.
    EXPECT_FALSE(m_screen->alert());
    EXPECT_EQ(Settings::ocrLanguage(), std::optional<std::string>("eng"));
    expectRecognisedInEnglish();
}

TEST_F(DetailsRecognitionTest, AMissingLanguageIsFetchedAndThenUsed) {
    auto bytes = platform::readFile(systemEnglishFile());
    ASSERT_TRUE(bytes);
    // The reply carries the machine's own English data, so the engine can really read the page
    // with what was downloaded.
    m_server.setReply("/tesseract3/eng.traineddata",
                      LoopbackHttpServer::Reply(200, std::string(bytes->begin(), bytes->end()),
                                                "application/octet-stream"));
    show(helloDocument());
    m_screen->setOcrLanguage("eng");
    ASSERT_TRUE(m_screen->alert());
    // Button 1 accepts the download; the run must then follow without a second choice of language.
    m_screen->alert()->dismissWithClickedButtonIndex(1, false);
    ASSERT_TRUE(m_screen->ocrLang());
    // The bar is held here because its leaving the view is the sign that the download ended: it
    // has a superview while bytes arrive and none afterwards.
    auto bar = m_screen->ocrLang()->downloadBar();
    ASSERT_TRUE(bar && bar->superview());
    ASSERT_TRUE(runMainLoopUntil([&] { return !bar->superview(); }, 60));
    EXPECT_TRUE(TessLanguage::language("eng")->isDownloaded());
    expectRecognisedInEnglish();
}

TEST_F(DetailsRecognitionTest, ARefusedDownloadIsShownAndNothingRuns) {
    show(helloDocument());
    // No reply was set for this language, so accepting the download leads to the server's 404.
    m_screen->setOcrLanguage("deu");
    m_screen->alert()->dismissWithClickedButtonIndex(1, false);
    // Taken after the dismissal, so the wait below ends when a different alert takes this one's
    // place and does not mistake the question for the error.
    auto prompt = m_screen->alert();
    ASSERT_TRUE(runMainLoopUntil([&] { return m_screen->alert() != prompt; }, 60));
    EXPECT_EQ(m_screen->alert()->message(), "Failed to download language file: HTTP/1.1 404 Not Found");
    EXPECT_FALSE(m_screen->ocrLang());
    EXPECT_FALSE(m_screen->isRecognising());
    EXPECT_EQ(DocumentStore::pageForUUIDInAnyStore(m_pageUUID)->simpleOcrData(), "");
}

TEST_F(DetailsRecognitionTest, PagesStillBeingProcessedAreRecognisedOnceTheyAreReady) {
    installEnglishAs("eng");
    // A processor that has each page under way from the first time it is asked about it, and finishes
    // the pages a second apart: a run that does not ask never gets their pictures.
    std::vector<std::string> asked;
    ReadyPagesWait::setProcessingQuery([&](const std::string& pageUUID) {
        if (std::find(asked.begin(), asked.end(), pageUUID) == asked.end()) {
            asked.push_back(pageUUID);
            // asked already counts this page: the first page is finished after 1 second and the
            // second after 2.
            platform::DispatchQueue::main().after(double(asked.size()),
                                                  [this, pageUUID] { finishProcessing(pageUUID); });
        }
        // The answer stays Underway even for a page already finished, so the run has to learn of
        // the end from the page's own ready state.
        return ReadyPagesWait::Processing::Underway;
    });
    std::string documentUUID = documentBeingProcessed({ "Hello World 2024", "Quarterly Report 2025" });
    auto pages = pagesOf(documentUUID);
    show(documentUUID);
    m_screen->setOcrLanguage("eng");
    // Compared before the main loop turns again: choosing the language must itself ask about both
    // pages, in page order.
    EXPECT_EQ(asked, pages) << "the run did not wait for the pages";
    EXPECT_TRUE(m_screen->isRecognising());
    EXPECT_FALSE(m_screen->ocrProgressBar()->isHidden()) << "the wait is not shown";
    EXPECT_EQ(m_screen->ocrProgressBar()->progress(), 0);
    // A picture of the wait for people to look at, in the test's working folder.
    EXPECT_TRUE(platform::ViewRenderer::writePNG(
        *m_window, std::filesystem::current_path().string() + "/details_waiting_for_pages.png", 1.0));

    // A page at a time: on a loaded machine each may take a good while.
    for (const auto& uuid : pages) {
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return DocumentStore::pageForUUIDInAnyStore(uuid)->selectedOcrLanguage() == "eng"; }, 120))
            << "a page was left unrecognised";
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return !m_screen->isRecognising(); }));
    EXPECT_EQ(DocumentStore::pageForUUIDInAnyStore(pages[0])->simpleOcrData(), "Hello World 2024");
    EXPECT_EQ(DocumentStore::pageForUUIDInAnyStore(pages[1])->simpleOcrData(), "Quarterly Report 2025");
    ASSERT_TRUE(runMainLoopUntil([&] { return languageRow()->value() == "English"; }));
    EXPECT_FALSE(m_screen->alert());
}

TEST_F(DetailsRecognitionTest, APageThatWillNotBeProcessedEndsTheRunWithAnAlertNamingIt) {
    struct Case {
        std::string name;
        ReadyPagesWait::Processing processing;
        bool ofThePage;
        bool afterTheBound;
    };
    // The cases differ in two ways at once. A failure is known immediately and is met from the
    // whole document; a page nobody processes is given up after the idle bound and is met from a
    // form opened on that page alone.
    const Case cases[] = {
        { "its processing failed, from the document", ReadyPagesWait::Processing::Failed, false, false },
        { "nothing processes it, from the page", ReadyPagesWait::Processing::Unknown, true, true },
    };
    installEnglishAs("eng");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadyPagesWait::setProcessingQuery([&c](const std::string&) { return c.processing; });
        std::string documentUUID = documentBeingProcessed({ "Hello World 2024", "Quarterly Report 2025" });
        auto pages = pagesOf(documentUUID);
        // The first page is ready, so the second is all that holds the run up. Neither may get
        // text: a run does not recognise part of what it was asked for.
        finishProcessing(pages[0]);
        show(c.ofThePage ? DocumentDetailsViewController::withPageUUID(pages[1])
                         : DocumentDetailsViewController::withDocumentUUID(documentUUID));
        const double chosen = platform::Clock::now();
        m_screen->setOcrLanguage("eng");
        ASSERT_TRUE(runMainLoopUntil([&] { return !m_screen->isRecognising(); }, 120));
        ASSERT_TRUE(m_screen->alert()) << "nothing says why nothing was recognised";
        EXPECT_EQ(m_screen->alert()->title(), "Error");
        EXPECT_EQ(m_screen->alert()->message(), "Page 2 could not be processed, so nothing was recognised.");
        // Compares two truths, so it checks both directions: the failed page must be reported
        // before the bound has passed, and the unknown one no sooner than the bound.
        EXPECT_EQ(platform::Clock::now() - chosen >= ReadyPagesWait::kIdleBound, c.afterTheBound);
        EXPECT_TRUE(m_screen->ocrProgressBar()->isHidden());
        for (const auto& uuid : pages)
            EXPECT_EQ(DocumentStore::pageForUUIDInAnyStore(uuid)->simpleOcrData(), "");
        EXPECT_EQ(languageRow()->value(), "");
        if (!c.ofThePage) {
            EXPECT_TRUE(platform::ViewRenderer::writePNG(
                *m_window, std::filesystem::current_path().string() + "/details_page_not_processed.png",
                1.0));
        }
        m_screen->alert()->dismissWithClickedButtonIndex(0, false);
    }
}

TEST_F(DetailsRecognitionTest, AProcessedPageWhosePictureCannotBeReadIsLeftWithoutText) {
    installEnglishAs("eng");
    std::string documentUUID = helloDocument();
    auto page = m_store->pageForUUID(m_pageUUID);
    // The page stays marked as ready, but its file now holds three bytes that are no JPEG. The run
    // therefore starts without waiting and meets the problem when it reads the picture.
    ASSERT_TRUE(platform::writeFileAtomically(page->processedFileURL(), platform::Data{ 'n', 'o', 't' }));
    show(documentUUID);
    m_screen->setOcrLanguage("eng");
    ASSERT_TRUE(runMainLoopUntil([&] { return !m_screen->isRecognising(); }, 120));
    EXPECT_FALSE(m_screen->alert());
    EXPECT_EQ(DocumentStore::pageForUUIDInAnyStore(m_pageUUID)->simpleOcrData(), "");
    // The language is not recorded either, so the page does not look as if it had been recognised
    // and found empty.
    EXPECT_EQ(languageRow()->value(), "");
}

}  // namespace
}  // namespace folivan::testing
