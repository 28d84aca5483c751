// The OCR task over pages of a sandbox store with the real engine: what it writes on the page, and the
// ways a run ends without touching it (cancel, the owner letting go, a missing or damaged language).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ocr/OCRTask.h"
#include "ocr/OCRTaskDelegateProtocol.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/graphics/JpegCodec.h"
#include "storage/CharBox.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/Page.h"
#include "tests/ocr/DrawnPage.h"
#include "tests/ocr/OCRFixture.h"

namespace folivan::testing {
namespace {

class ProgressRecorder : public OCRTaskDelegateProtocol {
public:
    bool OCRprocessingProgress(OCRTask&, float progress) override {
        values.push_back(progress);
        if (onProgress) onProgress();
        return true;
    }
    std::vector<float> values;
    std::function<void()> onProgress;
};

class OCRTaskTest : public OCRFixture {
protected:
    void SetUp() override {
        OCRFixture::SetUp();
        m_store = readyStore();
        m_document = m_store->createNewDocumentForCategory(DocumentPreset::classUuid);
        m_task = OCRTask::make();
        m_task->setLangId("eng");
        m_task->setDelegate(&m_recorder);
    }
    void TearDown() override {
        m_task.reset();
        m_document.reset();
        m_store.reset();
        OCRFixture::TearDown();
    }

    // A page whose processed picture is the drawing (none without one), with earlier recognised text.
    std::shared_ptr<Page> addPage(const std::shared_ptr<platform::Image>& picture) {
        auto page = m_store->createNewPageForDocument(m_document);
        page->setSimpleOcrData("earlier text");
        page->setSelectedOcrLanguage("deu");
        page->setOcrWidth(7);
        page->setOcrHeight(9);
        if (picture) {
            auto jpeg = platform::JpegCodec::encode(*picture, 0.95);
            EXPECT_TRUE(jpeg && platform::writeFileAtomically(page->processedFileURL(), *jpeg));
        }
        EXPECT_TRUE(page->commit());
        return page;
    }
    static std::shared_ptr<platform::Image> helloPage() {
        return drawnPage(900, 200, { { "Hello World 2024", 60, 60, 56 } });
    }
    bool run(const std::shared_ptr<Page>& page) {
        m_task->setPageUUID(page->pageUUID());
        return m_task->processSinglePage();
    }
    static void expectUntouched(const std::shared_ptr<Page>& page) {
        auto again = DocumentStore::pageForUUIDInAnyStore(page->pageUUID());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->simpleOcrData(), "earlier text");
        EXPECT_EQ(again->selectedOcrLanguage(), "deu");
        EXPECT_EQ(again->ocrWidth(), 7);
        EXPECT_FALSE(again->ocrCharBoxes());
    }

    std::shared_ptr<DocumentStore> m_store;
    std::shared_ptr<Document> m_document;
    ProgressRecorder m_recorder;
    std::shared_ptr<OCRTask> m_task;
};

TEST_F(OCRTaskTest, ARecognisedPageKeepsItsTextBoxesLanguageAndPictureSize) {
    installEnglishAs("eng");
    auto page = addPage(helloPage());
    EXPECT_TRUE(run(page));
    EXPECT_EQ(m_task->simpleOcrData(), "Hello World 2024");
    auto stored = DocumentStore::pageForUUIDInAnyStore(page->pageUUID());
    EXPECT_EQ(stored->simpleOcrData(), "Hello World 2024");
    EXPECT_EQ(stored->selectedOcrLanguage(), "eng");
    EXPECT_EQ(stored->ocrWidth(), 900);
    EXPECT_EQ(stored->ocrHeight(), 200);
    ASSERT_TRUE(stored->ocrCharBoxes());
    EXPECT_EQ(CharBox::simpleConcatenatedStringFromBoxes(*stored->ocrCharBoxes()), "Hello World 2024 ");
    // The delegate hears the monitor's whole percentages as fractions.
    ASSERT_FALSE(m_recorder.values.empty());
    for (float value : m_recorder.values) {
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 1.0f);
        EXPECT_NEAR(value * 100, std::round(value * 100), 1e-3);
    }
}

TEST_F(OCRTaskTest, ABlankPageGetsEmptyTextNoBoxesAndItsSize) {
    installEnglishAs("eng");
    auto page = addPage(drawnPage(400, 300, {}));
    EXPECT_TRUE(run(page));
    auto stored = DocumentStore::pageForUUIDInAnyStore(page->pageUUID());
    EXPECT_EQ(stored->simpleOcrData(), "");
    ASSERT_TRUE(stored->ocrCharBoxes());
    EXPECT_TRUE(stored->ocrCharBoxes()->empty());
    EXPECT_EQ(stored->ocrWidth(), 400);
    EXPECT_EQ(stored->ocrHeight(), 300);
}

TEST_F(OCRTaskTest, ACancelledTaskLeavesThisAndLaterPagesAsTheyWere) {
    installEnglishAs("eng");
    auto first = addPage(helloPage()), second = addPage(helloPage());
    m_task->setCancel(true);
    EXPECT_FALSE(run(first));
    EXPECT_TRUE(m_recorder.values.empty()) << "stopped at the engine's first callback";
    expectUntouched(first);
    EXPECT_FALSE(run(second));
    expectUntouched(second);
    EXPECT_TRUE(m_task->cancel());
}

TEST_F(OCRTaskTest, TheOwnerLettingGoDuringARecognitionCancelsIt) {
    installEnglishAs("eng");
    auto page = addPage(helloPage());
    m_task->setPageUUID(page->pageUUID());
    OCRTask* task = m_task.get();
    m_recorder.onProgress = [this] { m_task.reset(); };
    EXPECT_FALSE(task->processSinglePage());
    EXPECT_EQ(m_recorder.values.size(), 1u);
    EXPECT_TRUE(consoleHas("Cancelling OCR"));
    expectUntouched(page);
}

TEST_F(OCRTaskTest, AMissingOrDamagedLanguageLeavesThePageAsItWas) {
    auto page = addPage(helloPage());
    EXPECT_FALSE(run(page));
    EXPECT_TRUE(m_recorder.values.empty());
    expectUntouched(page);

    installFile("eng", "<html><body>Not Found</body></html>");
    EXPECT_FALSE(run(page));
    expectUntouched(page);
}

TEST_F(OCRTaskTest, APageWithoutAProcessedPictureIsNotWritten) {
    installEnglishAs("eng");
    auto page = addPage(nullptr);
    EXPECT_TRUE(run(page));
    expectUntouched(page);
}

}  // namespace
}  // namespace folivan::testing
