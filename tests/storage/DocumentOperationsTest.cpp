/*
 * Exercises documents through the store: where they are to be uploaded, the file name they export
 * under, how lists of them and their pages are ordered, and how one is merged into another. The
 * tests take documents from newDocument, which saves them with their pages marked as having
 * originals, change them through their setters and read the outcome back. Two tests look beyond
 * the objects in hand: one reopens the store to see what two threads left behind, the other runs
 * the main loop until a merge is announced.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <thread>

#include "core/ThreadManager.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/Page.h"
#include "storage/ReceiptPreset.h"
#include "storage/UploadTarget.h"
#include "tests/storage/StoreFixture.h"

namespace folivan::testing {
namespace {

// Builds timestamps from local clock time, so the expected export names do not depend on the
// machine's time zone. std::tm counts years from 1900 and months from 0, hence March 2013 goes in
// as 113 and 2; the negative tm_isdst lets mktime work out whether daylight saving applies.
std::int64_t localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

class DocumentOperationsTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        m_store = readyStore();
    }
    std::shared_ptr<Document> newDocument(int pages = 1,
                                          const std::string& category = DocumentPreset::classUuid) {
        auto first = m_store->createNewOrphanPageForCategory(category);
        auto document = first->document();
        // Counts from 1 because the orphan page created above already is the document's first
        // page.
        for (int i = 1; i < pages; ++i) m_store->createNewPageForDocument(document);
        // Their originals saved: a start removes the pages whose originals never were.
        for (const auto& page : document->pages()) page->setStateIsOriginalSaved(true);
        // EXPECT rather than ASSERT, since a fatal assertion only compiles in a function returning
        // void.
        EXPECT_TRUE(document->commitSilent());
        return document;
    }
    static std::shared_ptr<UploadTarget> dropbox(const std::string& path,
                                                 const std::string& name = "Manual Dropbox") {
        return UploadTarget::initWithName(name, { path }, UploadTypeDropbox);
    }

    std::shared_ptr<DocumentStore> m_store;
};

TEST_F(DocumentOperationsTest, UploadBookkeeping) {
    auto document = newDocument();
    document->uploadTo(dropbox("/Scans"));
    document->uploadTo(dropbox("/Scans"));
    auto list = document->getUploadTargets();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u) << "the same name and first path is one destination";
    EXPECT_FALSE((*list)[0]->isUploaded());
    EXPECT_FALSE((*list)[0]->isFailed());
    EXPECT_EQ((*list)[0]->recommendedIcon(), 1);

    // A different path or a different name is enough for a separate entry, so the list now holds
    // /Scans, /Other and a second /Scans under the name Dropbox.
    document->uploadTo(dropbox("/Other"));
    document->uploadTo(dropbox("/Scans", "Dropbox"));
    EXPECT_EQ(document->getUploadTargets()->size(), 3u);

    // The result is a fresh object, matched to the stored entry by name and path. Its uploadPaths
    // must turn up on that entry afterwards, and marking also sets the flags of the object passed
    // in.
    auto result = dropbox("/Scans");
    result->setUploadPaths(platform::Array{ "/Scans/My notes.pdf" });
    document->markUploadDone(result, false);
    EXPECT_TRUE(result->isUploaded());
    EXPECT_FALSE(result->isFailed());
    auto done = document->getUploadTargets()->front();
    EXPECT_TRUE(done->isUploaded());
    EXPECT_FALSE(done->isFailed());
    EXPECT_EQ(done->recommendedIcon(), 0);
    EXPECT_EQ(done->uploadPaths(), (platform::Array{ "/Scans/My notes.pdf" }));

    // Passing true reports a failure. Index 1 is /Other, as entries stay in the order they were
    // first requested.
    document->markUploadDone(dropbox("/Other"), true);
    auto failed = (*document->getUploadTargets())[1];
    EXPECT_TRUE(failed->isFailed());
    EXPECT_FALSE(failed->isUploaded());
    EXPECT_EQ(failed->recommendedIcon(), 1);

    document->uploadTo(dropbox("/Other"));
    EXPECT_FALSE((*document->getUploadTargets())[1]->isFailed()) << "requesting again makes it pending";
    // Without a path there is no destination to record, so the request adds no entry and the count
    // stays 3.
    document->uploadTo(UploadTarget::initWithName("No path", {}, UploadTypeDropbox));
    EXPECT_EQ(document->getUploadTargets()->size(), 3u);
}

TEST_F(DocumentOperationsTest, UploadResultsAndRequestsFromTwoThreadsNeverUndoEachOther) {
    auto document = newDocument();
    document->uploadTo(dropbox("/A"));
    std::string uuid = document->documentUUID();
    std::atomic<int> done{ 0 };
    std::thread worker([&] {
        // Looked up by UUID on the worker, so that it works on a record obtained in its own thread
        // instead of sharing the main thread's object.
        auto mine = DocumentStore::localInstance()->documentForUUID(uuid);
        for (int i = 0; i < 20; ++i) mine->markUploadDone(dropbox("/A"), false);
        ++done;
    });
    for (int i = 0; i < 20; ++i) document->uploadTo(dropbox("/B" + std::to_string(i)));
    worker.join();
    // Reading from a reopened store shows what reached the file: /A plus /B0 to /B19 makes 21, and
    // none of the requests may have put /A back to pending.
    auto stored = reopenStore()->documentForUUID(uuid)->getUploadTargets();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 21u);
    EXPECT_TRUE(stored->front()->isUploaded());
}

TEST_F(DocumentOperationsTest, ExportNames) {
    auto document = newDocument(1, ReceiptPreset::classUuid);
    document->setLastModified(localTime(2013, 3, 7, 16, 5, 9));
    struct Case {
        const char* name;
        const char* exported;
    } cases[] = {
        { "My: notes?", "My notes" },
        // One character is a whole name; only a leading full stop goes, and only one.
        { "x", "x" },
        { "é", "é" },
        { ".x", "x" },
        { "..", "." },
        { ":x", "x" },
        { ".hidden", "hidden" },
        { "???", "Receipt-2013-03-07-04-05-09" },
        { ".", "Receipt-2013-03-07-04-05-09" },
        { "", "Receipt-2013-03-07-04-05-09" },
        { "a/b\\c\"d'e;f%g*h|i<j>k", "abcdefghijk" },
        { "line\nbreak\ttab", "linebreaktab" },
    };
    for (const auto& c : cases) {
        document->setDocumentName(c.name);
        EXPECT_EQ(document->exportName(), c.exported) << c.name;
    }
    document->setDocumentName("");
    // This date is a Sunday. With weeks starting on Sunday it shares a week with 1 January 2014,
    // so the year prints as 2014, and half past midnight prints as 12-30.
    document->setLastModified(localTime(2013, 12, 29, 0, 30, 0));
    EXPECT_EQ(document->exportName(), "Receipt-2014-12-29-12-30-00") << "week-based year, 12-hour clock";
}

TEST_F(DocumentOperationsTest, SortingByDateAndByName) {
    // older and newer stay unnamed, so the name order has to fall back on their dates.
    auto apple = newDocument(), banana = newDocument(), older = newDocument(), newer = newDocument();
    apple->setDocumentName("apple");
    banana->setDocumentName("Banana");
    apple->setLastModified(100);
    banana->setLastModified(100);
    older->setLastModified(50);
    newer->setLastModified(200);
    // Equal dates compare as 0 although the names differ; a negative result puts the newer
    // document first.
    EXPECT_EQ(apple->compare(*banana), 0);
    EXPECT_EQ(newer->compare(*older), -1);
    std::vector<std::shared_ptr<Document>> list{ older, banana, newer, apple };
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->compareName(*b) < 0; });
    EXPECT_EQ(list, (std::vector<std::shared_ptr<Document>>{ apple, banana, newer, older }));

    // The list sort gives the same orders: by name, case-insensitively, unnamed last and newest first;
    // by date newest first, documents of one date in the order they came.
    list = { older, banana, newer, apple };
    Document::sortList(list, true);
    EXPECT_EQ(list, (std::vector<std::shared_ptr<Document>>{ apple, banana, newer, older }));
    list = { older, banana, newer, apple };
    Document::sortList(list, false);
    EXPECT_EQ(list, (std::vector<std::shared_ptr<Document>>{ newer, banana, apple, older }));
}

TEST_F(DocumentOperationsTest, PagesComeInPageOrderWithUnnumberedOnesLast) {
    auto document = newDocument(5);
    auto pages = document->pages();
    // A page numbered -1 counts as unnumbered. Two of them, at indexes 1 and 4, make it visible
    // whether their relative order survives.
    const std::vector<std::int64_t> given{ 3, -1, 0, 7, -1 };
    for (size_t i = 0; i < pages.size(); ++i) pages[i]->setPageNumber(given[i]);
    std::vector<std::shared_ptr<Page>> sorted = document->sortedPages();
    std::vector<std::int64_t> numbers;
    for (const auto& page : sorted) numbers.push_back(page->pageNumber());
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{ 0, 3, 7, -1, -1 }));
    EXPECT_EQ(sorted[3], pages[1]) << "unnumbered pages keep the order they came in";
    for (const auto& page : sorted) EXPECT_EQ(page->store(), m_store);
}

TEST_F(DocumentOperationsTest, MergingMovesEveryPageAndRemovesTheSource) {
    auto target = newDocument(2), source = newDocument(2);
    std::string targetUUID = target->documentUUID(), sourceUUID = source->documentUUID();
    ThreadManager::start();
    // Read before the merge is requested, so that a notice from an earlier step cannot end the
    // wait.
    size_t before = noticeCount();
    target->appendSrcDocument(sourceUUID);
    ASSERT_TRUE(runMainLoopUntil([&] { return noticeCount() > before; }));
    auto merged = m_store->documentForUUID(targetUUID);
    ASSERT_TRUE(merged);
    std::vector<std::int64_t> numbers;
    for (const auto& page : merged->sortedPages()) numbers.push_back(page->pageNumber());
    // New documents number their pages from 1, so both came in with 1 and 2; the merge has to
    // renumber them from 0 without gaps or repeats.
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{ 0, 1, 2, 3 }));
    EXPECT_FALSE(m_store->documentForUUID(sourceUUID));
}

}  // namespace
}  // namespace folivan::testing
