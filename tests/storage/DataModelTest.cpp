/*
 * Checks that pages, documents and upload targets keep their values when the store is closed and
 * opened again, and that a store file changed from outside still opens and reads sensibly. A test
 * writes through the managed objects, commits, reopens the store and fetches by UUID. The page
 * attributes are driven by a table of setters and matching checks, while raw SQL run between two
 * launches produces the older schema and the malformed values.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/Page.h"
#include "storage/UploadTarget.h"
#include "tests/storage/StoreFixture.h"

namespace folivan::testing {
namespace {

using platform::Value;

class DataModelTest : public StoreFixture {
protected:
    // Saves the calling thread's context without an announcement, so it has to be called on the
    // thread that made the changes.
    bool commit(const std::shared_ptr<DocumentStore>& store) {
        return DocumentStore::commitMOC(store->threadManagedObjectContext(), true);
    }

    // Runs SQL on the store file as another program would, between two launches.
    void runSql(const std::string& sql) {
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open(localDatabasePath().c_str(), &database), SQLITE_OK);
        // Stays null when the SQL succeeds, which sqlite3_free accepts. The check below is an
        // EXPECT, so the message is freed and the database closed after a failed statement too.
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
            << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(database);
    }

    // A relaunch after another program changed the store file.
    std::shared_ptr<DocumentStore> reopenAfterRunningSql(const std::string& sql) {
        // The order matters: the loop runs first so that queued work can finish, then the
        // instances are dropped so that the store is not in use while the SQL changes its file.
        // Whatever the caller has not committed by now is lost.
        runMainLoopFor(1);
        DocumentStore::forgetInstances();
        runSql(sql);
        return reopenStore();
    }
};

// Every stored attribute of a page, set to a value unlike its default, and read back.
struct PageField {
    const char* name;
    std::function<void(Page&)> set;
    // Compares with ==, for doubles as well: 215.9 or 52.52 must come back exactly, so the file
    // may not hold a rounded or shortened number.
    std::function<bool(const Page&)> holds;
};

const std::vector<PageField>& pageFields() {
    // Built once, on the first call, and shared by the writing and the checking loop, so both go
    // through the same rows. An attribute without a row here is not covered by those loops.
    static const std::vector<PageField> fields = {
        { "pageNumber", [](Page& p) { p.setPageNumber(-1); },
          [](const Page& p) { return p.pageNumber() == -1; } },
        { "creatorDeviceName", [](Page& p) { p.setCreatorDeviceName("Unknown"); },
          [](const Page& p) { return p.creatorDeviceName() == "Unknown"; } },
        { "creatorDate", [](Page& p) { p.setCreatorDate(1362672309); },
          [](const Page& p) { return p.creatorDate() == 1362672309; } },
        { "stateIsOriginalSaved", [](Page& p) { p.setStateIsOriginalSaved(true); },
          [](const Page& p) { return p.stateIsOriginalSaved(); } },
        { "stateIsReady", [](Page& p) { p.setStateIsReady(true); },
          [](const Page& p) { return p.stateIsReady(); } },
        { "stateIsInCloud", [](Page& p) { p.setStateIsInCloud(true); },
          [](const Page& p) { return p.stateIsInCloud(); } },
        { "stateIsUploaded", [](Page& p) { p.setStateIsUploaded(true); },
          [](const Page& p) { return p.stateIsUploaded(); } },
        { "initialCorners", [](Page& p) { p.setInitialCorners("{1, 2}|{3, 4}|{5, 6}|{7, 8}"); },
          [](const Page& p) { return p.initialCorners() == "{1, 2}|{3, 4}|{5, 6}|{7, 8}"; } },
        { "originalPixelWidth", [](Page& p) { p.setOriginalPixelWidth(3000); },
          [](const Page& p) { return p.originalPixelWidth() == 3000; } },
        { "originalPixelHeight", [](Page& p) { p.setOriginalPixelHeight(2000); },
          [](const Page& p) { return p.originalPixelHeight() == 2000; } },
        { "originalOrientation", [](Page& p) { p.setOriginalOrientation(7); },
          [](const Page& p) { return p.originalOrientation() == 7; } },
        { "selectedOrientation", [](Page& p) { p.setSelectedOrientation(3); },
          [](const Page& p) { return p.selectedOrientation() == 3; } },
        { "selectedCropMode", [](Page& p) { p.setSelectedCropMode(true); },
          [](const Page& p) { return p.selectedCropMode(); } },
        { "selectedColorMode", [](Page& p) { p.setSelectedColorMode(true); },
          [](const Page& p) { return p.selectedColorMode(); } },
        { "selectedWhitenMode", [](Page& p) { p.setSelectedWhitenMode(2); },
          [](const Page& p) { return p.selectedWhitenMode() == 2; } },
        { "selectedSharpenMode", [](Page& p) { p.setSelectedSharpenMode(true); },
          [](const Page& p) { return p.selectedSharpenMode(); } },
        { "selectedCompression", [](Page& p) { p.setSelectedCompression(0.5); },
          [](const Page& p) { return p.selectedCompression() == 0.5; } },
        { "selectedUploadMode", [](Page& p) { p.setSelectedUploadMode(1); },
          [](const Page& p) { return p.selectedUploadMode() == 1; } },
        { "selectedSizeWidth", [](Page& p) { p.setSelectedSizeWidth(215.9); },
          [](const Page& p) { return p.selectedSizeWidth() == 215.9; } },
        { "selectedSizeHeight", [](Page& p) { p.setSelectedSizeHeight(279.4); },
          [](const Page& p) { return p.selectedSizeHeight() == 279.4; } },
        { "selectedSizeDPI", [](Page& p) { p.setSelectedSizeDPI(150); },
          [](const Page& p) { return p.selectedSizeDPI() == 150; } },
        { "selectedSizeName", [](Page& p) { p.setSelectedSizeName(DocumentPreset::classUuid); },
          [](const Page& p) { return p.selectedSizeName() == DocumentPreset::classUuid; } },
        { "selectedOcrLanguage", [](Page& p) { p.setSelectedOcrLanguage("deu"); },
          [](const Page& p) { return p.selectedOcrLanguage() == "deu"; } },
        { "simpleOcrData", [](Page& p) { p.setSimpleOcrData("Straße\nzwei"); },
          [](const Page& p) { return p.simpleOcrData() == "Straße\nzwei"; } },
        { "ocrWidth", [](Page& p) { p.setOcrWidth(1240); },
          [](const Page& p) { return p.ocrWidth() == 1240; } },
        { "ocrHeight", [](Page& p) { p.setOcrHeight(1754); },
          [](const Page& p) { return p.ocrHeight() == 1754; } },
        { "locationLatitude", [](Page& p) { p.setLocationLatitude(52.52); },
          [](const Page& p) { return p.locationLatitude() == 52.52; } },
        { "locationLongitude", [](Page& p) { p.setLocationLongitude(-13.4); },
          [](const Page& p) { return p.locationLongitude() == -13.4; } },
        { "locationAltitude", [](Page& p) { p.setLocationAltitude(-30); },
          [](const Page& p) { return p.locationAltitude() == -30; } },
        { "evernoteNoteId", [](Page& p) { p.setEvernoteNoteId("note-1"); },
          [](const Page& p) { return p.evernoteNoteId() == "note-1"; } },
    };
    return fields;
}

TEST_F(DataModelTest, EveryAttributeRoundTripsThroughReopeningTheStore) {
    std::string documentUUID, pageUUID;
    {
        auto store = readyStore();
        auto page = store->createNewOrphanPageForCategory(DocumentPreset::classUuid);
        // All fields are set on one page before the commit, so the values have to exist side by
        // side: two attributes kept in one column would lose one of them.
        for (const auto& field : pageFields()) field.set(*page);
        auto document = page->document();
        document->setDocumentName("My: notes?");
        document->setCreatorDeviceName("device");
        // Neither the setters called after this nor the commit may put a current time in its
        // place: the value read back is still -5.
        document->setLastModified(-5);
        document->setStateIsReady(true);
        auto first = UploadTarget::initWithName("Manual Dropbox", { "/a", "/b" }, UploadTypeDropbox);
        first->setTags(std::vector<std::string>{ "tag" });
        first->setUploadPaths(platform::Array{ Value("/a/doc.pdf") });
        first->setIsUploaded(true);
        first->setRecommendedIcon(1);
        // The two targets carry different flags, one uploaded and one failed, so a mix-up of their
        // order or state shows when they are read back.
        auto second = UploadTarget::initWithName("Webdav", { "/c" }, UploadTypeWebDAV);
        second->setIsFailed(true);
        document->setUploadTargets(std::vector{ first, second });
        // The UUIDs are copied to strings outside the scope, because the store and its objects are
        // released at its end and the checks have to fetch anew.
        documentUUID = document->documentUUID();
        pageUUID = page->pageUUID();
        ASSERT_TRUE(commit(store));
    }
    auto store = reopenStore();
    auto page = store->pageForUUID(pageUUID);
    ASSERT_TRUE(page);
    for (const auto& field : pageFields()) EXPECT_TRUE(field.holds(*page)) << field.name;
    // Reached through the page rather than fetched by its UUID, so the stored link between the two
    // is tested as well.
    auto document = page->document();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->documentUUID(), documentUUID);
    EXPECT_EQ(document->documentName(), "My: notes?");
    EXPECT_EQ(document->creatorDeviceName(), "device");
    // This test never sets the number, so it comes from creating the page. It is one below the
    // largest signed 64-bit integer; a detour through a double would round it to
    // 9223372036854775808 and fail here.
    EXPECT_EQ(document->documentNumber(), 9223372036854775806);
    EXPECT_EQ(document->lastModified(), -5);
    EXPECT_TRUE(document->stateIsReady());
    auto targets = document->uploadTargets();
    ASSERT_TRUE(targets);
    ASSERT_EQ(targets->size(), 2u);
    EXPECT_EQ((*targets)[0]->name(), "Manual Dropbox");
    EXPECT_EQ((*targets)[0]->paths(), (std::vector<std::string>{ "/a", "/b" }));
    EXPECT_EQ((*targets)[0]->tags(), std::vector<std::string>{ "tag" });
    EXPECT_EQ((*targets)[0]->uploadPaths(), platform::Array{ Value("/a/doc.pdf") });
    EXPECT_TRUE((*targets)[0]->isUploaded());
    EXPECT_EQ((*targets)[0]->recommendedIcon(), 1);
    EXPECT_EQ((*targets)[1]->uploadType(), UploadTypeWebDAV);
    EXPECT_TRUE((*targets)[1]->isFailed());
}

TEST_F(DataModelTest, AnOlderStoreFileWithoutANewColumnOpensAndMigrates) {
    std::string pageUUID;
    {
        auto store = readyStore();
        auto page = store->createNewOrphanPageForCategory(DocumentPreset::classUuid);
        page->setSimpleOcrData("kept");
        // Its original saved: a start removes a page whose original never was.
        page->setStateIsOriginalSaved(true);
        pageUUID = page->pageUUID();
        ASSERT_TRUE(commit(store));
    }
    // Two columns go and the recorded model version drops to 0, so the file both lacks the columns
    // and says that it is old. The values in those columns are lost with them.
    auto store = reopenAfterRunningSql(
        "ALTER TABLE Page DROP COLUMN evernoteNoteId; ALTER TABLE Page DROP COLUMN ocrWidth;"
        "UPDATE store_metadata SET value = 0 WHERE key = 'model_version'");
    auto page = store->pageForUUID(pageUUID);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->simpleOcrData(), "kept");
    // A column added on opening has nothing from the old rows to show, so it reads as the empty
    // string or as 0.
    EXPECT_EQ(page->evernoteNoteId(), "");
    EXPECT_EQ(page->ocrWidth(), 0);
    page->setEvernoteNoteId("note");
    page->setOcrWidth(640);
    ASSERT_TRUE(commit(store));

    // Defaults could be read even if the file still lacked the columns. Values that survive a
    // second reopening show that the columns are really there.
    page = reopenStore()->pageForUUID(pageUUID);
    EXPECT_EQ(page->evernoteNoteId(), "note");
    EXPECT_EQ(page->ocrWidth(), 640);
}

TEST_F(DataModelTest, MalformedTransformableValuesReadAsAbsent) {
    std::string pageUUID;
    {
        auto store = readyStore();
        auto page = store->createNewOrphanPageForCategory(DocumentPreset::classUuid);
        // Valid values are saved first, so that the blanks read later are due to the bytes put in
        // by SQL and not to fields that were never set.
        page->setInitialCorners("{0, 0}|{1, 0}|{0, 1}|{1, 1}");
        page->document()->setUploadTargets(
            std::vector{ UploadTarget::initWithName("Dropbox", { "/" }, UploadTypeDropbox) });
        page->setStateIsReady(true);
        page->document()->setStateIsReady(true);
        pageUUID = page->pageUUID();
        ASSERT_TRUE(commit(store));
    }
    auto store = reopenAfterRunningSql(
        "UPDATE Page SET initialCorners = x'00ff10'; UPDATE Document SET uploadTargets = "
        "x'62706c6973743030'");
    auto page = store->pageForUUID(pageUUID);
    EXPECT_EQ(page->initialCorners(), "");
    EXPECT_FALSE(page->document()->uploadTargets());
    // An unreadable target list must not make the query fail: it still returns a list, and the
    // document is not in it.
    auto needing = store->documentsInNeedOfUpload();
    ASSERT_TRUE(needing);
    EXPECT_TRUE(needing->empty());
    // A corner list archived as something other than a string is no corner string either.
    page->setValue("initialCorners", Value(platform::KeyedArchiver::archivedValue(Value(42))));
    // This archive is sound but holds the number 42, so the getter has to check the type of what
    // it unarchives, not just whether unarchiving works.
    EXPECT_EQ(page->initialCorners(), "");
    page->setInitialCorners("");
    // Setting the empty string stores null rather than an archive of an empty string, so the file
    // has no second form for a page without corners.
    EXPECT_TRUE(page->value("initialCorners").isNull());
}

}  // namespace
}  // namespace folivan::testing
