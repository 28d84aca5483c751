// A picture whose original cannot be written, into a full or a read-only Documents folder, by the camera,
// through the camera's crop editor and by the photo import: the person is told why, no choice is offered
// for the page that is not there, no document is left with a page without its picture, and what was
// saved before stays as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "capture/ImageImport.h"
#include "capture/PostScanDialog.h"
#include "capture/PostScanDialogTable.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/MiscPreset.h"
#include "storage/Page.h"
#include "tests/capture/CameraFixture.h"
#include "tests/capture/ImportFixture.h"
#include "tests/support/DamagedDatabase.h"
#include "tests/support/RefusingFolder.h"

namespace folivan {
namespace {

using testing::RefusingFolder;

std::string kindName(const ::testing::TestParamInfo<RefusingFolder::Kind>& info) {
    return info.param == RefusingFolder::Kind::Full ? "Full" : "ReadOnly";
}

std::string notSavedBanner(const std::string& reason) {
    return platform::format("The page could not be saved: %@", reason);
}

// The page's original and thumbnail as files.
bool hasPictureFiles(const std::shared_ptr<Page>& page) {
    return std::filesystem::exists(page->originalFileURL()) &&
           std::filesystem::exists(page->thumbnailFileURL());
}

class CameraRefusedSaveTest : public testing::CameraFixture,
                              public ::testing::WithParamInterface<RefusingFolder::Kind> {
protected:
    void prepareSandbox() override { m_folder = RefusingFolder::prepare(GetParam(), m_why); }
    void restoreSandbox() override { m_folder.reset(); }

    std::unique_ptr<RefusingFolder> m_folder;
    std::string m_why;
};

TEST_P(CameraRefusedSaveTest, APictureThatCannotBeSavedIsToldAndOffersNoChoice) {
    if (!m_folder) GTEST_SKIP() << m_why;
    showCamera();
    m_picker->setCurrentPreset(PresetBase::make<DocumentPreset>());
    settle();
    shootPage();
    m_picker->postScanDialog()->dialog()->addPageTouched();
    settle(0.5);
    const auto kept = m_picker->lastDocumentUUID();
    ASSERT_TRUE(kept);
    auto document = documentFor(kept);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pages().size(), 1u);
    auto saved = document->pages().front();
    // The thumbnail is written after the original.
    ASSERT_TRUE(waitFor([&] { return hasPictureFiles(saved); }));

    ASSERT_TRUE(m_folder->refuse());
    const std::string banner = "Banner: " + notSavedBanner(m_folder->reason());
    // A page for the document that already has one: that one stays, the new one goes.
    shootPage(false);
    EXPECT_EQ(linesContaining(banner), 1);
    EXPECT_FALSE(m_picker->postScanDialog()) << "no choice for a page that is not there";
    EXPECT_TRUE(m_picker->shootButton()->isEnabled());
    EXPECT_EQ(m_picker->lastDocumentUUID(), kept);
    EXPECT_EQ(m_picker->multipageCount(), 1);
    document = documentFor(kept);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pages().size(), 1u);
    EXPECT_EQ(document->pages().front()->pageUUID(), saved->pageUUID());
    EXPECT_TRUE(document->pages().front()->stateIsOriginalSaved());
    EXPECT_TRUE(hasPictureFiles(saved));

    // A picture that would have started a document leaves none.
    m_picker->finalizeDocument();
    shootPage(false);
    EXPECT_EQ(linesContaining(banner), 2);
    EXPECT_FALSE(m_picker->postScanDialog());
    EXPECT_FALSE(m_picker->lastDocumentUUID());
    auto documents = m_store->documentList();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents.front()->documentUUID(), *kept);
}

TEST_P(CameraRefusedSaveTest, APageOfTheCropEditorThatCannotBeSavedTakesTheQuestionBack) {
    if (!m_folder) GTEST_SKIP() << m_why;
    showCamera();
    m_picker->setCurrentPreset(PresetBase::make<MiscPreset>());
    settle();
    ASSERT_TRUE(m_folder->refuse());
    shootIntoTheEditor();
    ASSERT_TRUE(m_picker->postScanDialog());
    auto item = m_navigation->topViewController()->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(item);
    item->tap();
    EXPECT_TRUE(waitFor(
        [&] { return linesContaining("Banner alert display: " + notSavedBanner(m_folder->reason())) == 1; }));
    settle(0.5);
    EXPECT_EQ(m_navigation->topViewController(), m_picker);
    EXPECT_FALSE(m_picker->postScanDialog()) << "no choice for a page that is not there";
    EXPECT_TRUE(m_picker->shootButton()->isEnabled());
    EXPECT_FALSE(ImageImport::instance()->wasSaved());
    EXPECT_TRUE(m_store->documentList().empty());
}

INSTANTIATE_TEST_SUITE_P(Folders, CameraRefusedSaveTest,
                         ::testing::Values(RefusingFolder::Kind::Full, RefusingFolder::Kind::ReadOnly),
                         kindName);

// The library's database refuses the new page while the folder still takes files: the picture is told as
// not saved, offers no choice and leaves none of the page's files behind, which the library would not list.
using CameraRefusedPageTest = testing::CameraFixture;

TEST_F(CameraRefusedPageTest, APageTheLibraryCannotStoreIsToldAndWritesNoFiles) {
    showCamera();
    m_picker->setCurrentPreset(PresetBase::make<DocumentPreset>());
    settle();
    testing::runDatabaseSql(
        DocumentStore::localURLFor("localdb4.sqlite"),
        "CREATE TRIGGER refused BEFORE INSERT ON \"Page\" BEGIN SELECT RAISE(ABORT, 'full'); END");
    shootPage(false);
    EXPECT_TRUE(waitFor([&] { return linesContaining("Banner: Page could not be saved") == 1; }));
    EXPECT_FALSE(m_picker->postScanDialog()) << "no choice for a page that is not there";
    EXPECT_TRUE(m_picker->shootButton()->isEnabled());
    EXPECT_FALSE(m_picker->lastDocumentUUID());
    EXPECT_TRUE(m_store->documentList().empty());
    for (const auto& entry : std::filesystem::directory_iterator(platform::Sandbox::documentsPath()))
        EXPECT_NE(entry.path().extension(), ".jpg") << entry.path();
}

class ImportRefusedSaveTest : public testing::ImportFixture,
                              public ::testing::WithParamInterface<RefusingFolder::Kind> {
protected:
    void prepareSandbox() override { m_folder = RefusingFolder::prepare(GetParam(), m_why); }
    void restoreSandbox() override { m_folder.reset(); }

    // A run of the photo chooser for the document (none: a new one), ended with Next.
    void importPhoto(const std::string& documentUUID) {
        auto import = ImageImport::instance();
        import->setDefPreset(m_misc);
        import->setLetImageImportUpload(false);
        import->setMultipageImport(false);
        import->setDpi(0);
        import->setDocumentUUID(documentUUID);
        import->push(m_navigation, testing::pagePhoto(600, 800, 100, 150, 500, 650), platform::Value());
        import->setHomeController(m_home);
        settle();
        ASSERT_TRUE(runUntil([&] { return import->cornerButton() && import->cornerButton()->isEnabled(); }));
        auto next = m_navigation->topViewController()->navigationItem().rightBarButtonItem();
        ASSERT_TRUE(next);
        next->tap();
        settle();
    }

    bool bannerShown(const std::string& text) {
        return runUntil([&] { return m_window->findView(text) != nullptr; }, 10);
    }

    std::shared_ptr<PresetBase> m_misc{ PresetBase::make<MiscPreset>() };
    std::unique_ptr<RefusingFolder> m_folder;
    std::string m_why;
};

TEST_P(ImportRefusedSaveTest, APhotoThatCannotBeSavedIsToldAndLeavesNoPageWithoutAPicture) {
    if (!m_folder) GTEST_SKIP() << m_why;
    auto import = ImageImport::instance();
    ASSERT_TRUE(import->finishedWithImage(testing::pagePhoto(300, 400, 0, 0, 1, 1), m_misc, nullptr));
    const std::string kept = import->documentUUID();
    ASSERT_TRUE(runUntil([&] {
        auto document = m_store->documentForUUID(kept);
        // The thumbnail is written after the original.
        return document && document->pages().front()->stateIsOriginalSaved() &&
               hasPictureFiles(document->pages().front());
    }));
    auto saved = m_store->documentForUUID(kept)->pages().front();
    ASSERT_TRUE(hasPictureFiles(saved));
    ASSERT_TRUE(m_folder->refuse());
    const std::string banner = notSavedBanner(m_folder->reason());

    // Into the document that has a page: that page stays as it was.
    importPhoto(kept);
    EXPECT_TRUE(bannerShown(banner)) << m_window->describeTree();
    EXPECT_FALSE(import->wasSaved());
    auto document = m_store->documentForUUID(kept);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pages().size(), 1u);
    EXPECT_EQ(document->pages().front()->pageUUID(), saved->pageUUID());
    EXPECT_TRUE(hasPictureFiles(saved));
    platform::RunLoop::main().runFor(3.5);
    settle();

    // Into a new document: none is left.
    importPhoto("");
    EXPECT_TRUE(bannerShown(banner)) << m_window->describeTree();
    auto documents = m_store->documentList();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents.front()->documentUUID(), kept);
    for (const auto& page : documents.front()->pages()) EXPECT_TRUE(page->stateIsOriginalSaved());
}

INSTANTIATE_TEST_SUITE_P(Folders, ImportRefusedSaveTest,
                         ::testing::Values(RefusingFolder::Kind::Full, RefusingFolder::Kind::ReadOnly),
                         kindName);

// The library's database on the disk that is full too: a page whose picture could not be written cannot
// be taken back while the disk stays full, and is taken back as soon as the library can commit again.
class TrulyFullDiskImportTest : public testing::ImportFixture {
protected:
    void prepareSandbox() override {
        m_folder = RefusingFolder::prepare(RefusingFolder::Kind::FullWithStores, m_why);
    }
    void restoreSandbox() override { m_folder.reset(); }

    // Noise, whose picture takes more room than the whole small disk has.
    static std::shared_ptr<platform::Image> noisePhoto() {
        platform::Bitmap bitmap = platform::Bitmap::allocate(2000, 1500, true);
        std::uint8_t* pixels = bitmap.mutablePixels();
        std::uint32_t state = 12345;
        for (size_t i = 0; i < size_t{ 2000 } * 1500 * 4; ++i) {
            state = state * 1664525u + 1013904223u;
            pixels[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(state >> 24);
        }
        return std::make_shared<platform::Image>(std::move(bitmap), 1, platform::Image::Up);
    }

    std::unique_ptr<RefusingFolder> m_folder;
    std::string m_why;
};

TEST_F(TrulyFullDiskImportTest, APageNotTakenBackOnAFullDiskGoesAtTheNextCommit) {
    if (!m_folder) GTEST_SKIP() << m_why;
    auto import = ImageImport::instance();
    auto misc = PresetBase::make<MiscPreset>();
    ASSERT_TRUE(import->finishedWithImage(testing::pagePhoto(300, 400, 0, 0, 1, 1), misc, nullptr));
    const std::string kept = import->documentUUID();
    ASSERT_TRUE(runUntil([&] {
        auto document = m_store->documentForUUID(kept);
        return document && document->pages().front()->stateIsOriginalSaved() &&
               hasPictureFiles(document->pages().front());
    }));
    auto keptPage = m_store->documentForUUID(kept)->pages().front();

    import->setDocumentUUID("");
    ASSERT_TRUE(import->finishedWithImage(noisePhoto(), misc, nullptr));
    auto document = m_store->documentForUUID(import->documentUUID());
    ASSERT_TRUE(document);
    const std::string lost = document->pages().front()->pageUUID(), lostDocument = document->documentUUID();
    // The take-back waits for the main thread, which fills the disk first: it meets a full disk.
    const std::string failed = "FAILED TO SAVE file: " + lost + "_original.jpg";
    for (int i = 0; i < 2000 && !platform::ConsoleCapture::hasLineContaining(failed); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(platform::ConsoleCapture::hasLineContaining(failed));
    ASSERT_TRUE(m_folder->refuse());
    EXPECT_TRUE(runUntil([&] { return m_window->findView(notSavedBanner(m_folder->reason())) != nullptr; }));
    settle();
    EXPECT_TRUE(m_store->pageForUUID(lost)) << "the take-back was saved on a full disk";

    m_folder->makeRoom();
    auto keptDocument = m_store->documentForUUID(kept);
    keptDocument->setDocumentName("Kept");
    ASSERT_TRUE(keptDocument->commit());
    EXPECT_TRUE(runUntil([&] { return !m_store->pageForUUID(lost); })) << "not taken back after a commit";
    EXPECT_FALSE(m_store->documentForUUID(lostDocument));
    EXPECT_FALSE(std::filesystem::exists(DocumentStore::localURLFor(lost + "_thumbnail.jpg")));
    auto documents = m_store->documentList();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents.front()->documentName(), "Kept");
    ASSERT_EQ(documents.front()->pages().size(), 1u);
    EXPECT_TRUE(hasPictureFiles(keptPage));
}

}  // namespace
}  // namespace folivan
