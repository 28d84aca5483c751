/*
 * Checks what pages do with their files, their numbering and their documents, against a real store
 * in a sandbox. Each test gets its pages from documentWithPages, which commits them first, then
 * changes them and looks at the objects, the files on disk or the database itself. Image saves
 * report through a SaveRecorder, and the tests run the main loop until its counts or the files
 * show the result. Deletions take a different path: their effect on files is checked only after a
 * commit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>

#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/JpegCodec.h"
#include "storage/CharBox.h"
#include "storage/CloudImageFile.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/Page.h"
#include "tests/storage/StoreFixture.h"
#include "tests/support/DamagedDatabase.h"

namespace folivan::testing {
namespace {

// Counts the outcomes of image saves. The counters are atomic, so a callback may raise them on
// another thread while waitFor reads them. Tests wait for an exact count of 1, so a recorder
// serves a single save.
struct SaveRecorder : CloudFileChangeProtocol {
    std::atomic<int> saved{ 0 }, failed{ 0 };
    void cloudFileSaveSuccess(CloudImageFile&) override { ++saved; }
    void cloudFileSaveFailed(CloudImageFile&) override { ++failed; }
};

// Makes a one-colour image whose width and height are those of the stored bitmap; the orientation
// only says how it is to be shown. With Right, a 300x200 bitmap counts as 200 wide and 300 high.
std::shared_ptr<platform::Image> solidImage(int width, int height,
                                            platform::Image::Orientation orientation = platform::Image::Up) {
    auto bitmap = platform::Bitmap::allocate(width, height, true);
    // The fill goes by bytes per row, not by width, so it also covers padding at the ends of rows.
    std::memset(bitmap.mutablePixels(), 200, bitmap.bytesPerRow() * static_cast<size_t>(height));
    return std::make_shared<platform::Image>(bitmap, 1, orientation);
}

class PageOperationsTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        m_store = readyStore();
    }
    // Creates the document by way of its first page and adds count - 1 more, so the result has at
    // least one page even for a count of 0. It is already committed on return, which lets a test
    // tell its own changes from the setup.
    std::shared_ptr<Document> documentWithPages(int count) {
        auto first = m_store->createNewOrphanPageForCategory(DocumentPreset::classUuid);
        auto document = first->document();
        for (int i = 1; i < count; ++i) m_store->createNewPageForDocument(document);
        // Their originals saved: a start removes the pages whose originals never were.
        for (const auto& page : document->pages()) page->setStateIsOriginalSaved(true);
        EXPECT_TRUE(document->commitSilent());
        return document;
    }
    // Keeps the main loop running while it waits, so work queued there can finish; a plain sleep
    // would hold that work up.
    bool waitFor(const std::function<bool()>& condition) { return runMainLoopUntil(condition, 10); }

    std::shared_ptr<DocumentStore> m_store;
};

TEST_F(PageOperationsTest, FileNamesAndPlaces) {
    auto page = documentWithPages(1)->sortedPages().front();
    std::string documents = platform::Sandbox::documentsPath();
    std::string uuid = page->pageUUID();
    EXPECT_EQ(page->originalFileURL(), documents + "/" + uuid + "_original.jpg");
    EXPECT_EQ(page->processedFileURL(), documents + "/" + uuid + "_processed.jpg");
    EXPECT_EQ(page->thumbnailFileURL(), documents + "/" + uuid + "_thumbnail.jpg");
    EXPECT_EQ(page->ocrDataURL(), documents + "/" + uuid + "_ocr.plist");
    // Without a store the page has no place for its character boxes and no cloud file, and answers
    // with an empty path and null.
    page->setStore(nullptr);
    EXPECT_EQ(page->ocrDataURL(), "");
    EXPECT_FALSE(page->thumbnailCloudImage());
}

// The expected sizes are those of the shown image scaled to fit 240x320 with its proportions kept.
// For 2000x3000 the factors are 240/2000 = 0.12 and 320/3000 = 0.107; the smaller one decides and
// gives 213x320.
TEST_F(PageOperationsTest, ThumbnailSizes) {
    struct Case {
        int width, height;
        int thumbWidth, thumbHeight;
    } cases[] = {
        { 3000, 2000, 240, 160 }, { 2000, 3000, 213, 320 }, { 500, 500, 240, 240 },
        { 300, 400, 240, 320 },   { 4000, 3, 240, 1 },      { 3, 4000, 1, 320 },
    };
    for (const auto& c : cases) {
        auto thumb = Page::createThumbFromImage(solidImage(c.width, c.height));
        ASSERT_TRUE(thumb) << c.width << "x" << c.height;
        EXPECT_EQ(thumb->bitmap().width(), c.thumbWidth) << c.width << "x" << c.height;
        EXPECT_EQ(thumb->bitmap().height(), c.thumbHeight) << c.width << "x" << c.height;
    }
    EXPECT_FALSE(Page::createThumbFromImage(nullptr));
    // A 3000x2000 bitmap turned to the right is shown as 2000x3000, so it must give the same width
    // as the second case above, 213 and not 240.
    auto sideways = Page::createThumbFromImage(solidImage(3000, 2000, platform::Image::Right));
    EXPECT_EQ(sideways->bitmap().width(), 213) << "the size as shown decides";
}

TEST_F(PageOperationsTest, SavingTheOriginalWritesItAndItsThumbnail) {
    auto page = documentWithPages(1)->sortedPages().front();
    auto recorder = std::make_shared<SaveRecorder>();
    EXPECT_TRUE(page->saveOriginalImage(solidImage(300, 200, platform::Image::Right), recorder));
    // Width and height are recorded as shown, so the 300x200 bitmap comes out as 200x300. Both the
    // original and the selected orientation start from the image's own.
    EXPECT_EQ(page->originalPixelWidth(), 200);
    EXPECT_EQ(page->originalPixelHeight(), 300);
    EXPECT_EQ(page->originalOrientation(), 3);
    EXPECT_EQ(page->selectedOrientation(), 3);
    ASSERT_TRUE(waitFor([&] { return recorder->saved == 1; }));
    // The thumbnail gets a wait of its own, as the recorder's success tells of the original and
    // need not mean that the thumbnail is written too.
    ASSERT_TRUE(waitFor([&] { return platform::fileExists(page->thumbnailFileURL()); }));
    auto original = platform::JpegCodec::decodeFile(page->originalFileURL());
    ASSERT_TRUE(original);
    // The pixels are not turned before saving; the orientation has to survive in the JPEG file
    // itself.
    EXPECT_EQ(original->imageOrientation(), platform::Image::Right);
}

TEST_F(PageOperationsTest, SavingNoImageMakesNoThumbnailAndReportsAFailure) {
    auto page = documentWithPages(1)->sortedPages().front();
    auto recorder = std::make_shared<SaveRecorder>();
    page->saveOriginalImage(nullptr, recorder);
    // The wait for the failure comes first, as looking for the files before the save has ended
    // would prove nothing.
    ASSERT_TRUE(waitFor([&] { return recorder->failed == 1; }));
    EXPECT_FALSE(platform::fileExists(page->thumbnailFileURL()));
    EXPECT_FALSE(platform::fileExists(page->originalFileURL()));
}

TEST_F(PageOperationsTest, CharacterBoxesRoundTripThroughTheirFile) {
    auto page = documentWithPages(1)->sortedPages().front();
    EXPECT_FALSE(page->ocrCharBoxes());
    page->setOcrCharBoxes({ CharBox::make('A', 1, 2, 3, 4), CharBox::make(' ', 0, 0, 0, 0) });
    ASSERT_TRUE(page->commitSilent());
    std::string uuid = page->pageUUID();
    // Reopening the store makes the boxes come from what was saved and not from the page object
    // that set them. The UUID is kept as a string to find the page again.
    auto fresh = reopenStore()->pageForUUID(uuid);
    ASSERT_TRUE(fresh);
    auto boxes = fresh->ocrCharBoxes();
    ASSERT_TRUE(boxes);
    ASSERT_EQ(boxes->size(), 2u);
    EXPECT_EQ((*boxes)[0]->ch(), 'A');
    EXPECT_EQ((*boxes)[0]->y2(), 4);
    // The space has an empty rectangle, yet it must come back as the second box and not be
    // dropped.
    EXPECT_TRUE((*boxes)[1]->isWhiteSpace());
}

TEST_F(PageOperationsTest, MovingWithinAStoreRenumbersTheTarget) {
    auto target = documentWithPages(3);
    auto pages = target->sortedPages();
    // Numbers 5 and 9 leave gaps in the target. The move must close them as well as add the page,
    // giving 0, 1, 2, 3 and not 0, 5, 9, 10.
    pages[1]->setPageNumber(5);
    pages[2]->setPageNumber(9);
    auto moving = documentWithPages(2)->sortedPages().back();
    auto moved = moving->moveToDocument(target);
    // Within one store the page object itself is moved, so pointers held to it stay good; a copy
    // would fail here.
    EXPECT_EQ(moved, moving);
    std::vector<std::int64_t> numbers;
    for (const auto& page : target->sortedPages()) numbers.push_back(page->pageNumber());
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{ 0, 1, 2, 3 }));
    EXPECT_EQ(moving->document(), target);
}

// A page numbered -1 sorts after the others, where a plain numeric order would put it first: 2,
// -1, 0 must be read back as 0, 2, -1.
TEST_F(PageOperationsTest, PageOrderPutsMinusOneLast) {
    auto document = documentWithPages(3);
    auto pages = document->sortedPages();
    pages[0]->setPageNumber(2);
    pages[1]->setPageNumber(-1);
    pages[2]->setPageNumber(0);
    std::vector<std::int64_t> numbers;
    for (const auto& page : document->sortedPages()) numbers.push_back(page->pageNumber());
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{ 0, 2, -1 }));
}

TEST_F(PageOperationsTest, SplittingMakesANewDocumentDatedByThePage) {
    auto document = documentWithPages(2);
    auto page = document->sortedPages().back();
    // An old, fixed date tells the page's own date apart from the time of the split, which the new
    // document would otherwise show.
    page->setCreatorDate(1000);
    ASSERT_TRUE(page->splitToNewDocument());
    auto created = page->document();
    ASSERT_TRUE(created);
    EXPECT_NE(created, document);
    EXPECT_EQ(created->lastModified(), 1000);
    EXPECT_EQ(created->categoryUUID(), document->categoryUUID());
    // The page was the second of its document and starts again at 0 in the new one, while the old
    // document keeps its other page.
    EXPECT_EQ(page->pageNumber(), 0);
    EXPECT_EQ(document->pages().size(), 1u);
}

TEST_F(PageOperationsTest, ADocumentSplitOffIsStoredReadyWhenItsPageIs) {
    for (bool ready : { true, false }) {
        SCOPED_TRACE(ready ? "ready page" : "page not ready");
        auto document = documentWithPages(2);
        auto page = document->sortedPages().back();
        // The flag is set before the split, since the new document has to take its readiness from
        // the page at that point.
        page->setStateIsReady(ready);
        ASSERT_TRUE(page->splitToNewDocument());
        ASSERT_TRUE(page->commit());
        const std::string uuid = page->document()->documentUUID();
        // The column is read with SQL from the database file, so the check covers what was stored
        // and not just the flag of the object in memory.
        EXPECT_EQ(runDatabaseSql(localDatabasePath(),
                                 "SELECT stateIsReady FROM Document WHERE documentUUID = '" + uuid + "'"),
                  ready ? "1" : "0");
    }
}

TEST_F(PageOperationsTest, DeletingTheLastPageDeletesTheDocumentAndFilesGoAfterTheSave) {
    auto document = documentWithPages(2);
    auto pages = document->sortedPages();
    for (const auto& page : pages) {
        // A single byte is enough here, as the test only asks whether the files exist.
        platform::writeFileAtomically(page->processedFileURL(), { 1 });
        platform::writeFileAtomically(page->thumbnailFileURL(), { 1 });
    }
    pages[0]->deletePage();
    EXPECT_TRUE(platform::fileExists(pages[0]->processedFileURL()))
        << "files stay until the deletion is saved";
    ASSERT_TRUE(document->commitSilent());
    EXPECT_FALSE(platform::fileExists(pages[0]->processedFileURL()));
    EXPECT_FALSE(platform::fileExists(pages[0]->thumbnailFileURL()));
    EXPECT_TRUE(m_store->documentForUUID(document->documentUUID())) << "one of two pages keeps the document";

    // The UUID is copied while the document still exists, as deleting its last page takes the
    // document with it.
    std::string uuid = document->documentUUID();
    pages[1]->deletePage();
    // This time the whole context is committed, and not through the document, which is itself
    // being deleted.
    ASSERT_TRUE(DocumentStore::commitMOC(m_store->threadManagedObjectContext(), true));
    EXPECT_FALSE(m_store->documentForUUID(uuid));
    EXPECT_FALSE(platform::fileExists(pages[1]->processedFileURL()));
}

// Records arrive from other installations with whatever UUID they carry; the UUID names the page's files.
TEST_F(PageOperationsTest, AUUIDThatIsNotAPlainFileNameGivesThePageNoFiles) {
    std::string documents = platform::Sandbox::documentsPath();
    // With a suffix added, "../outside" would land beside the documents folder and "a/b" in a
    // subfolder, while ".." would give the file name ".._original.jpg".
    for (std::string uuid : { "../outside", "a/b", "..", "" }) {
        SCOPED_TRACE("UUID \"" + uuid + "\"");
        auto page = documentWithPages(1)->sortedPages().front();
        page->setPageUUID(uuid);
        for (const std::string& path : { page->originalFileURL(), page->processedFileURL(),
                                         page->thumbnailFileURL(), page->ocrDataURL() })
            EXPECT_EQ(path, "");
        // What the paths would have been outside the folder is left alone.
        std::vector<std::string> elsewhere;
        for (const char* suffix : { "_original.jpg", "_processed.jpg", "_thumbnail.jpg", "_ocr.plist" }) {
            elsewhere.push_back(documents + "/" + uuid + suffix);
            platform::makeDirectories(std::filesystem::path(elsewhere.back()).parent_path());
            // The byte 7 marks the file as the test's own: a save that overwrote it would change
            // the content and a deletion would remove it, and both are caught below.
            platform::writeFileAtomically(elsewhere.back(), { 7 });
        }

        auto recorder = std::make_shared<SaveRecorder>();
        page->saveProcessedImage(solidImage(30, 40), recorder);
        ASSERT_TRUE(waitFor([&] { return recorder->failed == 1; }));
        // Saving an image, storing boxes and deleting the page each work on the page's files, and
        // the commit carries out what was put off until then.
        page->setOcrCharBoxes({ CharBox::make('A', 1, 2, 3, 4) });
        page->deletePage();
        EXPECT_TRUE(DocumentStore::commitMOC(m_store->threadManagedObjectContext(), true));
        for (const auto& path : elsewhere) {
            auto bytes = platform::readFile(path);
            EXPECT_TRUE(bytes && *bytes == platform::Data{ 7 }) << path;
        }
        EXPECT_EQ(recorder->saved, 0);
    }
}

TEST_F(PageOperationsTest, RotatedProcessedImageFollowsTheSelectedOrientation) {
    auto page = documentWithPages(1)->sortedPages().front();
    auto encoded = platform::JpegCodec::encode(*solidImage(40, 20), 0.9);
    // The processed file is written directly, so the test depends on reading and turning only, not
    // on the way a page saves.
    platform::writeFileAtomically(page->processedFileURL(), *encoded);
    struct Case {
        int orientation, width, height;
    } cases[] = { { 0, 40, 20 }, { 1, 20, 40 }, { 2, 40, 20 }, { 3, 20, 40 }, { 4, 40, 20 } };
    for (const auto& c : cases) {
        page->setSelectedOrientation(static_cast<std::int16_t>(c.orientation));
        auto rotated = page->rotatedProcessedUIImage();
        ASSERT_TRUE(rotated) << c.orientation;
        EXPECT_EQ(rotated->bitmap().width(), c.width) << c.orientation;
        EXPECT_EQ(rotated->bitmap().height(), c.height) << c.orientation;
    }
}

}  // namespace
}  // namespace folivan::testing
