/*
 * Checks what the store hands out once it is ready: the initial values of new records, the queries
 * for pending work, the category list, lookups across stores and the cascade of deletions. The
 * tests create records in the current thread's context, bend single fields to make them match or
 * miss a query, and compare the UUIDs or names that come back. Some queries run before a commit
 * and some after, because unsaved changes have to count as well. Where order does not matter,
 * results are compared as sets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "core/Settings.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/Page.h"
#include "storage/ReceiptPreset.h"
#include "storage/UploadTarget.h"
#include "tests/storage/StoreFixture.h"

namespace folivan::testing {
namespace {

class DocumentStoreFetchTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        m_store = readyStore();
    }

    // Saves what the calling thread's context holds. Other threads have contexts of their own, so
    // a record has to be committed before they can find it.
    bool commit() { return DocumentStore::commitMOC(m_store->threadManagedObjectContext(), true); }

    // Both flags false make a pending destination; either one set takes it out of the upload
    // query.
    static std::shared_ptr<UploadTarget> target(const std::string& path, bool uploaded, bool failed) {
        auto made = UploadTarget::initWithName("Dropbox", { path }, UploadTypeDropbox);
        made->setIsUploaded(uploaded);
        made->setIsFailed(failed);
        return made;
    }

    std::shared_ptr<DocumentStore> m_store;
};

// Reduces records to a set of UUIDs, so comparisons ignore order; a record returned twice would
// not show. The branch is chosen at compile time because pages and documents name their accessor
// differently, and the unused call would not compile.
template <class Record>
std::set<std::string> uuids(const std::vector<std::shared_ptr<Record>>& records) {
    std::set<std::string> found;
    for (const auto& record : records) {
        if constexpr (std::is_same_v<Record, Page>) {
            found.insert(record->pageUUID());
        } else {
            found.insert(record->documentUUID());
        }
    }
    return found;
}

TEST_F(DocumentStoreFetchTest, NewRecordsCarryTheirInitialValuesAndStayUnsaved) {
    // Creation time is bracketed by two readings cut to whole seconds like the stored dates, which
    // keeps the comparisons valid when a second ticks over in between.
    auto before = static_cast<std::int64_t>(platform::Date::now().timeIntervalSince1970());
    auto page = m_store->createNewOrphanPageForCategory(ReceiptPreset::classUuid);
    auto after = static_cast<std::int64_t>(platform::Date::now().timeIntervalSince1970());
    ASSERT_TRUE(page);
    auto document = page->document();
    ASSERT_TRUE(document);

    // One below the largest 64-bit signed integer.
    EXPECT_EQ(document->documentNumber(), 9223372036854775806);
    EXPECT_EQ(document->categoryUUID(), ReceiptPreset::classUuid);
    EXPECT_EQ(document->creatorDeviceId(), Settings::uniqueAppIdentifier());
    EXPECT_FALSE(document->stateIsReady());
    EXPECT_FALSE(document->uploadTargets());
    EXPECT_TRUE(platform::isUUIDString(document->documentUUID()));
    // Comparing the UUID with its own upper-case copy shows that it is stored in upper case.
    EXPECT_EQ(document->documentUUID(), [&] {
        std::string upper = document->documentUUID();
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        return upper;
    }());
    EXPECT_GE(document->lastModified(), before);
    EXPECT_LE(document->lastModified(), after);
    EXPECT_EQ(document->store(), m_store);

    EXPECT_EQ(page->pageNumber(), 1);
    EXPECT_NE(page->pageUUID(), document->documentUUID());
    EXPECT_TRUE(platform::isUUIDString(page->pageUUID()));
    EXPECT_FALSE(page->stateIsReady());
    EXPECT_FALSE(page->stateIsOriginalSaved());
    EXPECT_FALSE(page->stateIsUploaded());
    EXPECT_FALSE(page->stateIsInCloud());
    EXPECT_EQ(page->selectedUploadMode(), 0);
    EXPECT_GE(page->creatorDate(), before);
    EXPECT_EQ(page->store(), m_store);
    // Still marked as inserted, which means that creating records does not save them.
    EXPECT_TRUE(page->isInserted());
    EXPECT_TRUE(document->isInserted());

    // With the orphan page as number 1, these become 2 and 3 and the next one 4. Numbering goes on
    // with 5 after the commit, also when the document is given by UUID; an unknown UUID yields no
    // page.
    m_store->createNewPageForDocument(document);
    m_store->createNewPageForDocument(document);
    EXPECT_EQ(m_store->createNewPageForDocument(document)->pageNumber(), 4);
    ASSERT_TRUE(commit());
    EXPECT_EQ(m_store->createNewPageForDocumentUUID(document->documentUUID())->pageNumber(), 5);
    EXPECT_FALSE(m_store->createNewPageForDocumentUUID(platform::makeUUIDString()));
}

TEST_F(DocumentStoreFetchTest, APageForADocumentOfAnotherThreadGoesIntoThisThreadsRecordOfIt) {
    auto document = m_store->createNewDocumentForCategory(DocumentPreset::classUuid);
    ASSERT_TRUE(commit());
    std::shared_ptr<Page> page;
    // Joined within the same statement, so page is written before the main thread reads it. The
    // document passed in belongs to the main thread, and the store has to find the worker's
    // counterpart.
    std::thread([&] { page = m_store->createNewPageForDocument(document); }).join();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->document()->documentUUID(), document->documentUUID());
    // Same UUID but another object: each thread keeps its own instance of the record.
    EXPECT_NE(page->document(), document);
}

TEST_F(DocumentStoreFetchTest, PagesInNeedOfProcessingAreThisInstallationsSavedUnreadyPagesOfADocument) {
    auto document = m_store->createNewDocumentForCategory(DocumentPreset::classUuid);
    // Makes a page that meets every condition of the query, then lets the change break one of
    // them. Only the page whose change does nothing may be found.
    auto make = [&](auto change) {
        auto page = m_store->createNewPageForDocument(document);
        page->setStateIsOriginalSaved(true);
        change(*page);
        return page->pageUUID();
    };
    std::string wanted = make([](Page&) {});
    make([](Page& page) { page.setCreatorDeviceId(platform::makeUUIDString()); });
    make([](Page& page) { page.setDocument(nullptr); });
    make([](Page& page) { page.setStateIsOriginalSaved(false); });
    make([](Page& page) { page.setStateIsReady(true); });

    // Asked before and after the commit, since the query has to judge unsaved changes just as it
    // judges stored ones.
    EXPECT_EQ(uuids(m_store->pagesInNeedOfProcessing()), std::set<std::string>{ wanted });
    ASSERT_TRUE(commit());
    EXPECT_EQ(uuids(m_store->pagesInNeedOfProcessing()), std::set<std::string>{ wanted });
}

TEST_F(DocumentStoreFetchTest, DocumentsInNeedOfUploadHaveAPendingDestination) {
    // No value and an empty list are different answers. Without a ready document that has a target
    // list there is no value; once such a document exists, a list comes back even if nothing in it
    // is pending.
    EXPECT_FALSE(m_store->documentsInNeedOfUpload());
    auto make = [&](std::optional<std::vector<std::shared_ptr<UploadTarget>>> targets, bool ready = true) {
        auto document = m_store->createNewDocumentForCategory(DocumentPreset::classUuid);
        document->setStateIsReady(ready);
        document->setUploadTargets(targets);
        return document;
    };
    make(std::nullopt);
    // The destination is pending, but the document is not ready and so does not count.
    make(std::vector{ target("/pending", false, false) }, false);
    EXPECT_FALSE(m_store->documentsInNeedOfUpload());

    // An empty target list is still a list, which turns the answer from no value into an empty
    // result.
    make(std::vector<std::shared_ptr<UploadTarget>>{});
    ASSERT_TRUE(commit());
    auto found = m_store->documentsInNeedOfUpload();
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->empty());

    // One pending destination is enough, even behind a finished one. The documents after it each
    // fail differently: nothing pending, another installation's document, and a destination
    // without a path.
    auto wanted = make(std::vector{ target("/done", true, false), target("/pending", false, false) });
    make(std::vector{ target("/done", true, false), target("/failed", false, true) });
    make(std::vector{ target("/pending", false, false) })->setCreatorDeviceId(platform::makeUUIDString());
    make(std::vector{ UploadTarget::initWithName("Dropbox", {}, UploadTypeDropbox) });
    ASSERT_TRUE(commit());

    // Restarted here so that the line checked below can only come from this fetch.
    platform::ConsoleCapture::start();
    found = m_store->documentsInNeedOfUpload();
    ASSERT_TRUE(found);
    EXPECT_EQ(uuids(*found), std::set<std::string>{ wanted->documentUUID() });
    // The log has to name the pending destination and not the finished one listed ahead of it.
    EXPECT_TRUE(
        consoleHas("]   document in need of upload [Dropbox, /pending, 0, 0]: " + wanted->documentUUID()));
    EXPECT_EQ(found->front()->store(), m_store);
}

TEST_F(DocumentStoreFetchTest, ACategoryListIsNewestFirst) {
    for (std::int64_t date : { 100, 300, 200 }) {
        auto document = m_store->createNewDocumentForCategory(DocumentPreset::classUuid);
        document->setLastModified(date);
        document->setDocumentName(std::to_string(date));
    }
    // Newer than the other three, so it would head the list if the category were not filtered.
    m_store->createNewDocumentForCategory(ReceiptPreset::classUuid)->setLastModified(400);
    ASSERT_TRUE(commit());
    platform::ConsoleCapture::start();
    std::vector<std::string> names;
    for (const auto& document : m_store->documentListForCategory(DocumentPreset::classUuid))
        names.push_back(document->documentName());
    EXPECT_EQ(names, (std::vector<std::string>{ "300", "200", "100" }));
    EXPECT_TRUE(consoleHas(std::string("--- Request document list for ") + DocumentPreset::classUuid +
                           " / cloud:0 in"));
    EXPECT_TRUE(consoleHas(std::string("--- Request document list for ") + DocumentPreset::classUuid +
                           " / cloud:0 out"));
    EXPECT_EQ(m_store->documentList().size(), 4u);
}

TEST_F(DocumentStoreFetchTest, LookupsAcrossStoresTakeTheLocalRecordOnlyWhileItCounts) {
    auto page = m_store->createNewOrphanPageForCategory(DocumentPreset::classUuid);
    auto document = page->document();
    auto empty = m_store->createNewDocumentForCategory(DocumentPreset::classUuid);
    ASSERT_TRUE(commit());
    EXPECT_EQ(DocumentStore::pageForUUIDInAnyStore(page->pageUUID()), page);
    EXPECT_EQ(DocumentStore::documentForUUIDInAnyStore(document->documentUUID()), document);
    // A document without pages is passed over, although it is committed and exists locally.
    EXPECT_FALSE(DocumentStore::documentForUUIDInAnyStore(empty->documentUUID()));
    // Detaching the page is enough to hide it from the lookup, even before a commit.
    page->setDocument(nullptr);
    EXPECT_FALSE(DocumentStore::pageForUUIDInAnyStore(page->pageUUID()));
}

TEST_F(DocumentStoreFetchTest, DeletingTheLastPageDeletesItsDocumentAndADocumentItsPages) {
    auto first = m_store->createNewOrphanPageForCategory(DocumentPreset::classUuid);
    auto second = m_store->createNewPageForDocument(first->document());
    auto other = m_store->createNewOrphanPageForCategory(DocumentPreset::classUuid);
    ASSERT_TRUE(commit());
    // Copied out first, because the document itself is gone by the time it is looked up again.
    std::string documentUUID = first->document()->documentUUID();

    EXPECT_TRUE(m_store->deletePage(first->pageUUID()));
    EXPECT_TRUE(m_store->documentForUUID(documentUUID));
    // This was the last page, so the document goes with it. A second attempt on the same UUID
    // further down finds nothing and reports false.
    EXPECT_TRUE(m_store->deletePage(second->pageUUID()));
    EXPECT_TRUE(consoleHas("] Deleting page " + second->pageUUID()));
    EXPECT_FALSE(m_store->documentForUUID(documentUUID));
    EXPECT_FALSE(m_store->deletePage(second->pageUUID()));

    // The cascade in the other direction: deleting the document takes its page along, and the
    // lookup sees that before the commit below.
    EXPECT_TRUE(m_store->deleteDocument(other->document()->documentUUID()));
    EXPECT_FALSE(m_store->pageForUUID(other->pageUUID()));
    ASSERT_TRUE(commit());
    EXPECT_TRUE(m_store->documentList().empty());
}

}  // namespace
}  // namespace folivan::testing
