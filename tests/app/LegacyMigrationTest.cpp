#include <gtest/gtest.h>

#include <filesystem>

#include "app/AppDelegate.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "storage/BusinessCardPreset.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/MiscPreset.h"
#include "storage/Page.h"
#include "storage/ReceiptPreset.h"
#include "storage/WhiteBoardPreset.h"
#include "tests/storage/StoreFixture.h"

namespace folivan::testing {
namespace {

using platform::Dictionary;
using platform::Value;
namespace fs = std::filesystem;

class LegacyMigrationTest : public StoreFixture {
protected:
    std::string documents() { return platform::Sandbox::documentsPath(); }

    // A legacy folder with the list and one small file for every name the list gives.
    std::string legacyFolder(const std::string& name, const Dictionary& list, const std::vector<std::string>& files) {
        std::string folder = documents() + "/" + name;
        platform::makeDirectories(folder);
        platform::PropertyList::write(Value(list), folder + "/pages.plist", platform::PropertyList::Format::XML);
        for (const auto& file : files) platform::writeFileAtomically(folder + "/" + file, { 'x', 'y' });
        return folder;
    }
    static Dictionary pageEntry(const std::string& n) {
        return Dictionary { { "width", 254.0 },         { "height", 508.0 },
                            { "imagePath", n + ".jpg" }, { "hqScannedImage", n + "-hq.jpg" },
                            { "originalImage", n + "-orig.jpg" }, { "thumbPath", n + "-thumb.jpg" },
                            { "ocrText", "" },          { "ocrWidth", 10.7 },
                            { "ocrHeight", 20.2 } };
    }
    std::vector<std::shared_ptr<Document>> migrate() {
        auto store = readyStore();
        AppDelegate delegate;
        delegate.migrateOldFolivanData({});
        runMainLoopFor(1);
        return store->documentList();
    }
};

TEST_F(LegacyMigrationTest, TwoPageFolderBecomesOneReadyLocalDocument) {
    Dictionary list { { "pages", 2 },       { "1", pageEntry("a") }, { "2", pageEntry("b") }, { "title", "Taxes" },
                      { "date", 86400 },    { "latitude", 1.5 },     { "longitude", 2.5 },    { "altitude", 3.9 },
                      { "typeuid", 6 } };
    std::string folder = legacyFolder("doc1", list, { "a.jpg", "a-hq.jpg", "a-orig.jpg", "a-thumb.jpg", "b.jpg",
                                                       "b-hq.jpg", "b-orig.jpg", "b-thumb.jpg" });
    auto documentsAfter = migrate();
    ASSERT_EQ(documentsAfter.size(), 1u);
    auto document = documentsAfter.front();
    EXPECT_EQ(document->documentName(), "Taxes");
    EXPECT_EQ(document->categoryUUID(), ReceiptPreset::classUuid);
    EXPECT_TRUE(document->stateIsReady());
    EXPECT_EQ(document->documentNumber(), 2147483647);
    auto pages = document->sortedPages();
    ASSERT_EQ(pages.size(), 2u);
    for (size_t i = 0; i < pages.size(); ++i) {
        const auto& page = pages[i];
        EXPECT_EQ(page->pageNumber(), static_cast<std::int64_t>(i));
        EXPECT_TRUE(page->stateIsReady());
        EXPECT_FALSE(page->stateIsOriginalSaved());
        EXPECT_DOUBLE_EQ(page->selectedSizeWidth(), 10.0);
        EXPECT_DOUBLE_EQ(page->selectedSizeHeight(), 20.0);
        EXPECT_EQ(page->locationAltitude(), 3);
        EXPECT_EQ(page->ocrWidth(), 10);
        EXPECT_EQ(page->simpleOcrData(), "");
        EXPECT_TRUE(platform::fileExists(page->processedFileURL()));
        EXPECT_TRUE(platform::fileExists(page->thumbnailFileURL()));
    }
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(DocumentStore::localInstance()->pagesInNeedOfProcessing().empty());
}

TEST_F(LegacyMigrationTest, CategoryCodes) {
    struct Case {
        int code;
        const char* category;
    } cases[] = { { 0, DocumentPreset::classUuid }, { 3, DocumentPreset::classUuid }, { 5, BusinessCardPreset::classUuid },
                  { 6, ReceiptPreset::classUuid },  { 7, WhiteBoardPreset::classUuid }, { 8, MiscPreset::classUuid },
                  { -1, MiscPreset::classUuid } };
    for (const auto& c : cases) {
        legacyFolder("doc" + std::to_string(c.code), { { "pages", 1 }, { "1", pageEntry("p") }, { "title", std::to_string(c.code) }, { "typeuid", c.code } },
                     { "p.jpg" });
    }
    auto migrated = migrate();
    ASSERT_EQ(migrated.size(), std::size(cases));
    for (const auto& c : cases) {
        auto found = std::find_if(migrated.begin(), migrated.end(),
                                  [&](const auto& d) { return d->documentName() == std::to_string(c.code); });
        ASSERT_NE(found, migrated.end());
        EXPECT_EQ((*found)->categoryUUID(), c.category) << c.code;
    }
}

TEST_F(LegacyMigrationTest, OnlyDocFoldersWithAReadableListAndPagesAreMigrated) {
    legacyFolder("Doc2", { { "pages", 1 }, { "1", pageEntry("p") } }, { "p.jpg" });
    legacyFolder("docEmpty", { { "pages", 0 } }, {});
    platform::writeFileAtomically(documents() + "/document.txt", { 'h', 'i' });
    legacyFolder("docNegative", { { "pages", -3 }, { "1", pageEntry("p") } }, { "p.jpg" });
    EXPECT_TRUE(migrate().empty());
    EXPECT_TRUE(fs::exists(documents() + "/Doc2"));
    EXPECT_TRUE(fs::exists(documents() + "/docEmpty"));
    EXPECT_TRUE(fs::exists(documents() + "/document.txt"));
    EXPECT_TRUE(consoleHas("Unable to read pages.plist at "));
    EXPECT_TRUE(consoleHas("Document has no pages"));
}

TEST_F(LegacyMigrationTest, MalformedListsAreReadOnlyAsFarAsTheyGo) {
    Dictionary list { { "pages", 1000000000000LL }, { "1", pageEntry("a") }, { "2", "not a page" }, { "4", pageEntry("b") } };
    legacyFolder("docOdd", list, { "a.jpg", "b.jpg" });
    auto migrated = migrate();
    ASSERT_EQ(migrated.size(), 1u);
    EXPECT_EQ(migrated.front()->pages().size(), 2u);
}

TEST_F(LegacyMigrationTest, MissingImageFallsBackToTheScannedOneAndAFolderWithoutImagesIsKept) {
    legacyFolder("docHq", { { "pages", 1 }, { "1", pageEntry("a") } }, { "a-hq.jpg" });
    auto migrated = migrate();
    ASSERT_EQ(migrated.size(), 1u);
    EXPECT_TRUE(platform::fileExists(migrated.front()->sortedPages().front()->processedFileURL()));
    EXPECT_FALSE(fs::exists(documents() + "/docHq"));

    legacyFolder("docBare", { { "pages", 1 }, { "1", pageEntry("a") } }, { "a-thumb.jpg" });
    AppDelegate delegate;
    delegate.processOldDataDir(documents() + "/docBare");
    EXPECT_FALSE(fs::exists(documents() + "/docBare"));
    EXPECT_TRUE(fs::exists(documents() + "/migration-failed-docBare/pages.plist"));
}

TEST_F(LegacyMigrationTest, NamesThatLeaveTheFolderAreRefused) {
    std::string outside = m_root + "/outside.jpg";
    platform::writeFileAtomically(outside, { 'k' });
    Dictionary page = pageEntry("a");
    page["imagePath"] = "../../outside.jpg";
    page["originalImage"] = "/" + outside;
    page["hqScannedImage"] = "..";
    page["thumbPath"] = ".";
    legacyFolder("docEvil", { { "pages", 1 }, { "1", page } }, {});
    migrate();
    EXPECT_TRUE(platform::fileExists(outside));
    EXPECT_TRUE(fs::exists(documents() + "/migration-failed-docEvil"));
}

TEST_F(LegacyMigrationTest, WaitsForTheLocalStoreAndRunsOncePerLaunch) {
    legacyFolder("docLater", { { "pages", 1 }, { "1", pageEntry("a") } }, { "a.jpg" });
    AppDelegate delegate;
    delegate.migrateOldFolivanData({});
    EXPECT_TRUE(consoleHas("Migration: non-local store ready. Ignoring."));
    EXPECT_TRUE(fs::exists(documents() + "/docLater"));
    readyStore();
    delegate.migrateOldFolivanData({});
    EXPECT_FALSE(fs::exists(documents() + "/docLater"));
    legacyFolder("docSecond", { { "pages", 1 }, { "1", pageEntry("a") } }, { "a.jpg" });
    delegate.migrateOldFolivanData({});
    EXPECT_TRUE(fs::exists(documents() + "/docSecond"));
}

}  // namespace
}  // namespace folivan::testing
