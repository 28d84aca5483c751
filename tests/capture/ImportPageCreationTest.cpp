/*
 * Hands pictures straight to the shared ImageImport, with a category and sometimes an editor's
 * choices, and checks the page and document that result. A successful call has made the page by
 * the time it returns, while its original is saved later, so tests that need the file turn the run
 * loop until the store marks it. The import remembers its document, resolution and upload setting
 * between calls; setMultipageImport(false) between two imports makes the second start a new
 * document. One test goes further and runs the processing task to measure the finished page.
 */
#include <cmath>

#include "capture/ImageImport.h"
#include "core/Settings.h"
#include "imaging/PageProcessingTask.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/graphics/JpegCodec.h"
#include "storage/AutodetectPreset.h"
#include "storage/BusinessCardPreset.h"
#include "storage/CloudImageFile.h"
#include "storage/DocumentPreset.h"
#include "storage/MiscPreset.h"
#include "storage/PresetManager.h"
#include "storage/ReceiptPreset.h"
#include "storage/UploadTarget.h"
#include "storage/WhiteBoardPreset.h"
#include "tests/capture/ImportFixture.h"

namespace folivan {
namespace {

using platform::Point;
using testing::editorCorners;
using testing::pagePhoto;

class ImportPageCreationTest : public testing::ImportFixture {
protected:
    // Finds the page through the import's current document id, so call it after an import has
    // succeeded. It uses EXPECT because ASSERT cannot be used in a function that returns a value.
    // Without a document or page it returns null, and with several it records a failure and
    // returns the first.
    std::shared_ptr<Page> onlyPage() {
        auto document = importedDocument();
        EXPECT_TRUE(document);
        if (!document) return nullptr;
        auto pages = document->pages();
        EXPECT_EQ(pages.size(), 1u);
        return pages.empty() ? nullptr : pages.front();
    }

    // A preview that is not shown on a screen and just carries the choices the import reads. Crop
    // 0 is off and 1 is manual, as the cases below name them; without corners the page gets an
    // empty corner text.
    static std::shared_ptr<GLPreviewView> editor(int crop, std::shared_ptr<Tetragon> corners = nullptr) {
        auto preview = std::make_shared<GLPreviewView>();
        preview->setCropEdges(crop);
        preview->setCorners(std::move(corners));
        return preview;
    }
};

// Sizes in millimetres follow from the category's paper size or from the measured page at 150 dpi
// (25.4 mm an inch), laid as the page is: a paper size turns to a wide page, a measured one keeps its shape.
TEST_F(ImportPageCreationTest, PageSizesComeFromTheCategoryOrFromThePictureAt150Dpi) {
    // The page measures 2500 - 500 = 2000 by 1600 - 400 = 1200 pixels, in a picture 3000 wide.
    const auto pageCorners = editorCorners(3000, { 500, 400 }, { 2500, 400 }, { 500, 1600 }, { 2500, 1600 });
    struct Case {
        const char* name;
        // A function and not an object, because the import can change the size of the category it
        // is given; a fresh one for each case keeps the cases apart.
        std::function<std::shared_ptr<PresetBase>()> category;
        int width, height;
        int crop;
        std::shared_ptr<Tetragon> corners;
        double widthMM, heightMM;
        std::string cornerString;
    };
    // At 150 dpi, 3000 pixels are 20 inches or 508 mm. The uncropped document is A4 laid wide like
    // its picture, 297 x 210, but with manual corners it takes the measured size, about 338.67 x
    // 203.2 mm. The receipt keeps its width of 79.375 mm and gets its height from the picture's
    // shape, 1000 / 2500 = 0.4.
    const Case cases[] = {
        { "whiteboard, crop off", [] { return PresetBase::make<WhiteBoardPreset>(); }, 3000, 2000, 0, nullptr,
          3000 / 150.0 * 25.4, 2000 / 150.0 * 25.4, "" },
        { "document, crop off", [] { return PresetBase::make<DocumentPreset>(); }, 3000, 2000, 0, nullptr,
          297, 210, "" },
        { "document, manual", [] { return PresetBase::make<DocumentPreset>(); }, 3000, 2000, 1, pageCorners,
          2000 / 150.0 * 25.4, 1200 / 150.0 * 25.4, "{500, 400}|{2500, 400}|{500, 1600}|{2500, 1600}" },
        { "receipt without size", [] { return PresetBase::make<ReceiptPreset>(); }, 1000, 2500, 0, nullptr,
          79.375, 79.375 / 0.4, "" },
        { "business card", [] { return PresetBase::make<BusinessCardPreset>(); }, 1700, 1000, 0, nullptr,
          1700 / 150.0 * 25.4, 1000 / 150.0 * 25.4, "" },
    };
    auto import = ImageImport::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        import->setMultipageImport(false);
        import->setDpi(0);
        auto category = c.category();
        // The painted paper is a square of 10 pixels that plays no part in the expected sizes;
        // they come from the picture's own size, the given corners or the category.
        ASSERT_TRUE(import->finishedWithImage(pagePhoto(c.width, c.height, 10, 10, 20, 20), category,
                                              editor(c.crop, c.corners)));
        // A resolution of 0 means that none was given. The import puts 150 in its place and keeps
        // it, so the loop sets 0 again for the next case.
        EXPECT_EQ(import->dpi(), 150);
        auto page = onlyPage();
        ASSERT_TRUE(page);
        EXPECT_NEAR(page->selectedSizeWidth(), c.widthMM, 0.01);
        EXPECT_NEAR(page->selectedSizeHeight(), c.heightMM, 0.01);
        EXPECT_EQ(page->selectedSizeDPI(), 150);
        // The corners were given in the editor's turned frame and have to come back in the
        // picture's own frame.
        EXPECT_EQ(page->initialCorners(), c.cornerString);
        EXPECT_EQ(page->selectedCropMode(), c.crop != 0);
        EXPECT_EQ(page->selectedSizeName(), category->uuid());
        EXPECT_EQ(page->document()->categoryUUID(), category->uuid());
        EXPECT_EQ(page->originalPixelWidth(), c.width);
        // Importing makes the page but does not process it, so it cannot be ready yet.
        EXPECT_FALSE(page->stateIsReady());
    }
    // The receipt's re-initialisation is made on the object handed in, as the camera's category expects.
    auto receipt = PresetBase::make<ReceiptPreset>();
    import->setMultipageImport(false);
    ASSERT_TRUE(import->finishedWithImage(pagePhoto(1000, 2500, 1, 1, 2, 2), receipt, nullptr));
    // The picture is 2.5 times as high as it is wide, and 79.375 * 2.5 = 198.4375. The object
    // passed in has to carry this height after the call.
    EXPECT_NEAR(receipt->physicalSize().height, 198.4375, 0.001);
}

// The processed page has the shape of the page as it is read: its edges measured in the picture after the
// user's quarter turns, never the picture's own shape. A paper size is laid the same way; a page measured
// from the picture keeps its proportions.
TEST_F(ImportPageCreationTest, TheProcessedPageHasTheShapeOfThePageAsRead) {
    // The crop mode and the kind of size vary together here, so that a paper size and measured
    // pages both go through processing.
    struct Category {
        const char* name;
        std::function<std::shared_ptr<PresetBase>()> make;
        int crop;
        bool paperSize;  // A4 rather than the measured page
    };
    const Category categories[] = {
        { "document", [] { return PresetBase::make<DocumentPreset>(); }, 2, true },
        { "receipt", [] { return PresetBase::make<ReceiptPreset>(); }, 2, false },
        { "misc, manual", [] { return PresetBase::make<MiscPreset>(); }, 1, false },
        { "business card", [] { return PresetBase::make<BusinessCardPreset>(); }, 2, false },
    };
    struct Photo {
        const char* name;
        int width, height;
        platform::Image::Orientation orientation;
    };
    const Photo photos[] = {
        { "landscape photo", 800, 600, platform::Image::Up },
        { "portrait photo", 600, 800, platform::Image::Up },
        // A camera's portrait still: landscape pixels shown turned.
        { "portrait still", 800, 600, platform::Image::Right },
    };
    // One task at a time, and the loop waits for it, so a result is decoded before the next page
    // is begun.
    platform::OperationQueue processing;
    processing.setMaxConcurrentOperationCount(1);
    auto import = ImageImport::instance();
    // Three photos, two page shapes, two turns and four categories make 48 runs, with a document
    // for each.
    for (const Photo& photo : photos) {
        for (bool tallPage : { true, false }) {
            for (int turn : { 0, 90 }) {
                for (const Category& category : categories) {
                    SCOPED_TRACE(::testing::Message()
                                 << photo.name << (tallPage ? ", tall page" : ", wide page") << ", turned "
                                 << turn << ", " << category.name);
                    // The page lies in the stored pixels, centred, so a turn leaves it centred.
                    const bool sideways = platform::Image::swapsWidthAndHeight(photo.orientation);
                    int pageWidth = tallPage != sideways ? 500 : 900,
                        pageHeight = tallPage != sideways ? 900 : 500;
                    auto image = pagePhoto(photo.width, photo.height, (photo.width - pageWidth) / 2,
                                           (photo.height - pageHeight) / 2, (photo.width + pageWidth) / 2,
                                           (photo.height + pageHeight) / 2, photo.orientation);
                    // The turn is made on the picture before the import, as the user's turn would
                    // be, so the import sees the turned picture.
                    if (turn) image = CloudImageFile::rotateUIImage(image, static_cast<float>(turn));
                    // The page as read: as shown, then turned.
                    const bool readTall = tallPage != (turn != 0);
                    // Read after the turn, so these are the measures of the picture as the import
                    // receives it. The corners have to be given in that same frame.
                    const float shownWidth = static_cast<float>(image->size().width),
                                shownHeight = static_cast<float>(image->size().height);
                    const float readWidth = readTall ? 250 : 450, readHeight = readTall ? 450 : 250;
                    // Centres the corners. A page read as 250 x 450 in a picture shown as 800 x
                    // 600 starts at left 275 and top 75.
                    const float left = (shownWidth - readWidth) / 2, top = (shownHeight - readHeight) / 2;
                    auto corners =
                        editorCorners(shownWidth, { left, top }, { left + readWidth, top },
                                      { left, top + readHeight }, { left + readWidth, top + readHeight });
                    import->setMultipageImport(false);
                    import->setDpi(50);
                    ASSERT_TRUE(
                        import->finishedWithImage(image, category.make(), editor(category.crop, corners)));
                    auto page = onlyPage();
                    ASSERT_TRUE(page);
                    const std::string uuid = page->pageUUID();
                    // The original is saved after the import has returned. The task is given just
                    // the page's id, so it is started once the store marks the original as saved.
                    ASSERT_TRUE(runUntil([&] { return m_store->pageForUUID(uuid)->stateIsOriginalSaved(); }));
                    auto task = PageProcessingTask::initWithUUID(uuid);
                    processing.addOperation(task);
                    // Processing gets 60 seconds instead of the usual 20.
                    ASSERT_TRUE(runUntil([&] { return task->isFinished(); }, 60));
                    // A finished task may still have failed, so its outcome is checked before the
                    // processed file is read.
                    ASSERT_EQ(task->outcome(), PageProcessingTask::Outcome::Saved);
                    auto processed =
                        platform::JpegCodec::decodeFile(m_store->pageForUUID(uuid)->processedFileURL());
                    ASSERT_TRUE(processed);
                    const double width = processed->size().width, height = processed->size().height;
                    // Which edge is the longer one shows how the page was laid; the ratio below
                    // would not notice a page turned by a quarter.
                    EXPECT_EQ(height > width, readTall) << width << " x " << height;
                    // Longer over shorter edge, so one number serves tall and wide pages: about
                    // 1.414 for A4 and 1.8 for the measured page. The tolerance of 0.03 leaves
                    // room for edges rounded to whole pixels.
                    const double expected = category.paperSize ? 297.0 / 210 : 450.0 / 250;
                    EXPECT_NEAR(std::max(width, height) / std::min(width, height), expected, 0.03)
                        << width << " x " << height;
                }
            }
        }
    }
}

TEST_F(ImportPageCreationTest, TheEditorsChoicesGoOnThePageAndTheOriginalIsSavedAndMarked) {
    auto import = ImageImport::instance();
    // These corners span 1000 x 1400 pixels, which at 300 dpi is about 84.67 x 118.53 mm.
    auto preview = editor(1, editorCorners(1200, { 100, 100 }, { 1100, 100 }, { 100, 1500 }, { 1100, 1500 }));
    preview->setColor(true);
    preview->setWhiten(2);
    preview->setSharpen(false);
    import->setDpi(300);
    ASSERT_TRUE(import->finishedWithImage(pagePhoto(1200, 1600, 0, 0, 1, 1), PresetBase::make<MiscPreset>(),
                                          preview));
    auto page = onlyPage();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->selectedColorMode());
    EXPECT_EQ(page->selectedWhitenMode(), 2);
    EXPECT_FALSE(page->selectedSharpenMode());
    EXPECT_EQ(page->selectedSizeDPI(), 300);
    // Nothing in this test names a device or sets a compression, so this value and the next are
    // what a page gets by default.
    EXPECT_EQ(page->creatorDeviceName(), "Unknown");
    EXPECT_DOUBLE_EQ(page->selectedCompression(), 0.5);
    EXPECT_NEAR(page->selectedSizeWidth(), 1000 / 300.0 * 25.4, 0.01);
    EXPECT_NEAR(page->selectedSizeHeight(), 1400 / 300.0 * 25.4, 0.01);
    const std::string uuid = page->pageUUID();
    // The page is looked up by id on each check, so the answer comes from the store and not from
    // the object held here. The lookup is tested for null before it is used.
    ASSERT_TRUE(runUntil([&] {
        auto stored = m_store->pageForUUID(uuid);
        return stored && stored->stateIsOriginalSaved();
    }));
    // The mark alone is not enough: the file it speaks of has to exist.
    EXPECT_TRUE(platform::fileExists(m_store->pageForUUID(uuid)->originalFileURL()));
}

TEST_F(ImportPageCreationTest, AnAutomaticCategoryBecomesMiscAndEachPageIsCountedOnce) {
    auto import = ImageImport::instance();
    ASSERT_TRUE(import->finishedWithImage(pagePhoto(400, 600, 0, 0, 1, 1),
                                          PresetBase::make<AutodetectPreset>(), nullptr));
    auto page = onlyPage();
    ASSERT_TRUE(page);
    // The page and its document have to agree on the category that replaces the automatic one.
    EXPECT_EQ(page->selectedSizeName(), MiscPreset::classUuid);
    EXPECT_EQ(page->document()->categoryUUID(), MiscPreset::classUuid);
    // The use is counted under the category the page ended up with, not under the automatic one
    // that was passed in.
    EXPECT_EQ(usageCount("scanner_misc"), 1);
    import->setMultipageImport(false);
    ASSERT_TRUE(import->finishedWithImage(pagePhoto(400, 600, 0, 0, 1, 1), PresetBase::make<DocumentPreset>(),
                                          nullptr));
    EXPECT_EQ(usageCount("scanner_doc"), 1);
    // The scan count runs across categories: one Misc page and one document page make 2.
    EXPECT_EQ(Settings::scanCount(), 2);
}

TEST_F(ImportPageCreationTest, AMultipageImportAddsToTheDocumentTheFirstPageMade) {
    auto import = ImageImport::instance();
    import->setMultipageImport(true);
    // The first call finds no document and makes one; the next two join it because multipage
    // import is on.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(import->importImage(pagePhoto(300, 400, 0, 0, 1, 1), platform::Value(),
                                        PresetBase::make<DocumentPreset>()));
    auto document = importedDocument();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pages().size(), 3u);
    EXPECT_EQ(m_store->documentList().size(), 1u);
    EXPECT_EQ(import->getLastUUID(), document->documentUUID());
    // A target document takes the import's pages and lends its category when none is given.
    const std::string target = document->documentUUID();
    import->setMultipageImport(false);
    import->setDocumentUUID(target);
    // Naming a target turns multipage import on by itself, although it was switched off just
    // before. The target therefore has to be set after that switch.
    EXPECT_TRUE(import->multipageImport());
    // The null category is taken from the target document, which now gets its fourth page.
    ASSERT_TRUE(import->importImage(pagePhoto(300, 400, 0, 0, 1, 1), platform::Value(), nullptr));
    EXPECT_EQ(m_store->documentForUUID(target)->pages().size(), 4u);
    import->setMultipageImport(true);
    // Switching multipage import on starts a new run and forgets the target, so the next page
    // would not land in the old document.
    EXPECT_EQ(import->documentUUID(), "");
    // Without a category, default or target, nothing is imported.
    import->setMultipageImport(false);
    EXPECT_FALSE(import->importImage(pagePhoto(300, 400, 0, 0, 1, 1), platform::Value(), nullptr));
    // Three pages and then one more; the refused picture is not counted.
    EXPECT_EQ(Settings::scanCount(), 4);
}

TEST_F(ImportPageCreationTest, ThreeScansImportedDirectlyOnABackgroundQueueMakeOneDocument) {
    auto import = ImageImport::instance();
    import->setMultipageImport(true);
    import->setDpi(300);
    bool done = false;
    int created = 0;
    // The pages are made on another thread while runUntil turns the main run loop, so work handed
    // to the main thread can go on. Blocking the main thread here could leave both sides waiting.
    platform::DispatchQueue::global().async([&] {
        // The first page brings the category; the later ones pass null and rely on the document
        // the first one made.
        for (int i = 0; i < 3; ++i)
            created += import->importImage(pagePhoto(500, 700, 0, 0, 1, 1), platform::Value(),
                                           i == 0 ? PresetBase::make<DocumentPreset>() : nullptr)
                           ? 1
                           : 0;
        // The flag is set on the main queue after the loop has ended, so the main thread reads the
        // flag and the count once the other thread is done with them.
        platform::DispatchQueue::main().async([&] { done = true; });
    });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(created, 3);
    auto document = m_store->documentForUUID(import->getLastUUID());
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pages().size(), 3u);
    EXPECT_EQ(m_store->documentList().size(), 1u);
}

TEST_F(ImportPageCreationTest, UploadIsRequestedOnlyWhenAskedAndTheCategoryHasADestination) {
    auto import = ImageImport::instance();
    auto category = PresetBase::make<DocumentPreset>();
    // The first run, with upload not asked for and no destination, just has to succeed; the same
    // category object then serves the later runs.
    ASSERT_TRUE(import->finishedWithImage(pagePhoto(300, 400, 0, 0, 1, 1), category, nullptr));
    import->setLetImageImportUpload(true);
    import->setMultipageImport(false);
    ASSERT_TRUE(import->finishedWithImage(pagePhoto(300, 400, 0, 0, 1, 1), category, nullptr));
    // Upload is asked for, but the category has no destination yet, so no target is put on the
    // document.
    EXPECT_FALSE(importedDocument()->uploadTargets());
    // From here on the category has a destination, so the last two runs differ just in whether
    // upload was asked for.
    category->setAutomaticTarget(UploadTarget::initWithName("Drop", { "/scans" }, 2));
    import->setMultipageImport(false);
    ASSERT_TRUE(import->finishedWithImage(pagePhoto(300, 400, 0, 0, 1, 1), category, nullptr));
    auto targets = importedDocument()->uploadTargets();
    // A document without an upload request has no list of targets, so the list is checked to exist
    // before its size is read.
    ASSERT_TRUE(targets);
    ASSERT_EQ(targets->size(), 1u);
    EXPECT_EQ(targets->front()->name(), "Drop");
    import->setLetImageImportUpload(false);
    import->setMultipageImport(false);
    ASSERT_TRUE(import->finishedWithImage(pagePhoto(300, 400, 0, 0, 1, 1), category, nullptr));
    // The destination is still set on the category, so it is the switched-off upload setting alone
    // that keeps the target away.
    EXPECT_FALSE(importedDocument()->uploadTargets());
}

TEST_F(ImportPageCreationTest, PagesForADocumentDeletedMeanwhileGoIntoOneNewDocument) {
    auto gone = m_store->createNewDocumentForCategory(ReceiptPreset::classUuid);
    // The document is stored first, so that deleting it leaves an id that once was valid.
    ASSERT_TRUE(gone->commitSilent());
    const std::string uuid = gone->documentUUID();
    ASSERT_TRUE(m_store->deleteDocument(uuid));
    auto import = ImageImport::instance();
    import->setDocumentUUID(uuid);
    import->setDpi(300);
    // As the scanner's import asks: the category is the target's, which is gone with it.
    EXPECT_TRUE(import->importImage(pagePhoto(300, 400, 0, 0, 1, 1), {}, nullptr));
    // The first call has to make its new document the import's current one; otherwise this call
    // would look for the deleted one again and make another.
    EXPECT_TRUE(import->importImage(pagePhoto(300, 400, 0, 0, 1, 1), {}, nullptr));
    ASSERT_EQ(m_store->documentList().size(), 1u);
    auto document = m_store->documentList().front();
    EXPECT_NE(document->documentUUID(), uuid);
    // The deleted document was a receipt, but its category went with it and none was passed in, so
    // Misc is used.
    EXPECT_EQ(document->categoryUUID(), MiscPreset::classUuid);
    ASSERT_EQ(document->sortedPages().size(), 2u);
    // Sized from the picture at the scan's resolution: 300 x 400 pixels at 300 DPI.
    EXPECT_NEAR(document->sortedPages()[0]->selectedSizeWidth(), 25.4, 0.01);
    // 400 / 300 * 25.4 is about 33.87 mm, and 300 pixels are exactly one inch.
    EXPECT_NEAR(document->sortedPages()[0]->selectedSizeHeight(), 33.87, 0.01);
}

TEST_F(ImportPageCreationTest, NoPageAndNoCountWhenTheStoreIsNotReady) {
    auto import = ImageImport::instance();
    // Replaces the store that SetUp waited for with a new one. The run loop is not turned in
    // between, so the new store has not been set up when the picture is handed over.
    DocumentStore::forgetInstances();
    m_store = DocumentStore::localInstance();
    ASSERT_FALSE(m_store->isReady());
    EXPECT_FALSE(import->finishedWithImage(pagePhoto(300, 400, 0, 0, 1, 1),
                                           PresetBase::make<DocumentPreset>(), nullptr));
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("Database not ready"));
    // A picture that made no page must leave both counters alone, or the totals would no longer
    // match the pages made.
    EXPECT_EQ(Settings::scanCount(), 0);
    EXPECT_EQ(usageCount("scanner_doc"), 0);
}

}  // namespace
}  // namespace folivan
