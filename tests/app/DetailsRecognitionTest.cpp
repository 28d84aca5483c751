// The details form with the application's recognition: the real engine over a drawn page, a language
// fetched from a loopback language server before the run, and a download the server refuses.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/DetailsRecognitionAdapters.h"
#include "core/Settings.h"
#include "library/DetailsRecognition.h"
#include "library/DocumentDetailsViewController.h"
#include "ocr/OCRResultViewController.h"
#include "ocr/TessLanguage.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressView.h"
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

class DetailsRecognitionTest : public OCRFixture {
protected:
    void SetUp() override {
        OCRFixture::SetUp();
        installDetailsRecognition();
        configure("ocr_language_server", m_server.baseURL());
        m_window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
        m_window->makeKeyAndVisible();
        m_store = readyStore();
    }
    void TearDown() override {
        if (m_screen) m_screen->viewWillDisappear(false);
        EXPECT_TRUE(runMainLoopUntil([&] { return !m_screen || !m_screen->isRecognising(); }, 60));
        m_navigation.reset();
        m_screen.reset();
        m_window.reset();
        runMainLoopFor(0.5);
        DetailsRecognition::install({});
        m_store.reset();
        OCRFixture::TearDown();
    }

    // A one-page document whose processed picture reads "Hello World 2024".
    std::string helloDocument() {
        auto document = m_store->createNewDocumentForCategory(DocumentPreset::classUuid);
        auto page = m_store->createNewPageForDocument(document);
        auto jpeg =
            platform::JpegCodec::encode(*drawnPage(900, 200, { { "Hello World 2024", 60, 60, 56 } }), 0.95);
        EXPECT_TRUE(jpeg && platform::writeFileAtomically(page->processedFileURL(), *jpeg));
        EXPECT_TRUE(document->commitSilent());
        m_pageUUID = page->pageUUID();
        return document->documentUUID();
    }

    void show(const std::string& documentUUID) {
        m_screen = DocumentDetailsViewController::withDocumentUUID(documentUUID);
        m_navigation = std::make_shared<platform::NavigationController>(m_screen);
        m_window->setRootViewController(m_navigation);
        runMainLoopFor(0.1);
    }

    std::shared_ptr<TextSelectionRow> languageRow() {
        return std::dynamic_pointer_cast<TextSelectionRow>(m_screen->tableSections().at(1)->rows().at(0));
    }

    // Waits for the run to end and the recognised page to redraw the form.
    void expectRecognisedInEnglish() {
        ASSERT_TRUE(runMainLoopUntil([&] { return !m_screen->isRecognising(); }, 120));
        auto page = DocumentStore::pageForUUIDInAnyStore(m_pageUUID);
        EXPECT_EQ(page->simpleOcrData(), "Hello World 2024");
        EXPECT_EQ(page->selectedOcrLanguage(), "eng");
        ASSERT_TRUE(runMainLoopUntil([&] { return languageRow()->value() == "English"; }));
        EXPECT_TRUE(m_screen->ocrProgressBar()->isHidden());

        auto show = std::dynamic_pointer_cast<NavigationCell>(m_screen->tableSections().at(1)->rows().at(1));
        ASSERT_TRUE(show);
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
    std::string m_pageUUID;
};

TEST_F(DetailsRecognitionTest, ALanguageOnTheDeviceRecognisesThePageAtOnce) {
    installEnglishAs("eng");
    show(helloDocument());
    EXPECT_EQ(languageRow()->value(), "");
    m_screen->setOcrLanguage("eng");
    EXPECT_FALSE(m_screen->alert());
    EXPECT_EQ(Settings::ocrLanguage(), std::optional<std::string>("eng"));
    expectRecognisedInEnglish();
}

TEST_F(DetailsRecognitionTest, AMissingLanguageIsFetchedAndThenUsed) {
    auto bytes = platform::readFile(systemEnglishFile());
    ASSERT_TRUE(bytes);
    m_server.setReply("/tesseract3/eng.traineddata",
                      LoopbackHttpServer::Reply(200, std::string(bytes->begin(), bytes->end()),
                                                "application/octet-stream"));
    show(helloDocument());
    m_screen->setOcrLanguage("eng");
    ASSERT_TRUE(m_screen->alert());
    m_screen->alert()->dismissWithClickedButtonIndex(1, false);
    ASSERT_TRUE(m_screen->ocrLang());
    auto bar = m_screen->ocrLang()->downloadBar();
    ASSERT_TRUE(bar && bar->superview());
    ASSERT_TRUE(runMainLoopUntil([&] { return !bar->superview(); }, 60));
    EXPECT_TRUE(TessLanguage::language("eng")->isDownloaded());
    expectRecognisedInEnglish();
}

TEST_F(DetailsRecognitionTest, ARefusedDownloadIsShownAndNothingRuns) {
    show(helloDocument());
    m_screen->setOcrLanguage("deu");
    m_screen->alert()->dismissWithClickedButtonIndex(1, false);
    auto prompt = m_screen->alert();
    ASSERT_TRUE(runMainLoopUntil([&] { return m_screen->alert() != prompt; }, 60));
    EXPECT_EQ(m_screen->alert()->message(), "Failed to download language file: HTTP/1.1 404 Not Found");
    EXPECT_FALSE(m_screen->ocrLang());
    EXPECT_FALSE(m_screen->isRecognising());
    EXPECT_EQ(DocumentStore::pageForUUIDInAnyStore(m_pageUUID)->simpleOcrData(), "");
}

}  // namespace
}  // namespace folivan::testing
