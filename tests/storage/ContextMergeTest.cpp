/*
 * Checks how a commit in one managed object context reaches the other contexts, and when it is
 * announced. Each test starts from one saved document named "before" and fetches it by UUID on
 * whichever thread needs it, so every context has its own object for the same row. A merge sent
 * from another thread to the main context lands only when the main loop turns, so the tests hold
 * that loop still or run it on purpose. Captured log lines show which way a merge went.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/ThreadManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ConsoleCapture.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/MOCGuard.h"
#include "storage/Page.h"
#include "tests/storage/StoreFixture.h"

namespace folivan::testing {
namespace {

class ContextMergeTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        ThreadManager::start();
        m_store = readyStore();
        // Opening the store gives one notice of its own. It is waited for here and cleared at the
        // end of this method, so each test counts from zero.
        ASSERT_TRUE(runMainLoopUntil([&] { return noticeCount() == 1; }));
        auto document = m_store->createNewDocumentForCategory(DocumentPreset::classUuid);
        document->setDocumentName("before");
        m_store->createNewPageForDocument(document);
        m_uuid = document->documentUUID();
        ASSERT_TRUE(DocumentStore::commitMOC(m_store->threadManagedObjectContext(), true));
        m_noticeTimes.clear();
    }

    // Runs the block on the "Document Update Thread" and waits for it without turning the main loop.
    void onDocumentThread(const std::function<void()>& block) {
        // The flag and the block are captured by reference from this frame, so the method may not
        // return before the flag is set. A merge meant for the main context is still pending when
        // the caller goes on.
        std::atomic<bool> done = false;
        ASSERT_TRUE(ThreadManager::documentThread()->perform([&] {
            block();
            done = true;
        }));
        while (!done) std::this_thread::yield();
    }

    void renameOnDocumentThread(const std::string& name, bool silent) {
        onDocumentThread([&] {
            // Fetched by UUID inside the block, so the object belongs to this thread's context and
            // the commit below saves that one, not the main one.
            auto document = m_store->documentForUUID(m_uuid);
            document->setDocumentName(name);
            DocumentStore::commitMOC(document->context(), silent);
        });
    }

    std::shared_ptr<DocumentStore> m_store;
    std::string m_uuid;
};

TEST_F(ContextMergeTest, ASaveOnTheDocumentThreadReachesTheMainContextWhenTheMainLoopRuns) {
    auto document = m_store->documentForUUID(m_uuid);
    platform::ConsoleCapture::start();
    renameOnDocumentThread("after", false);
    // The save is finished, but its merge waits for the main loop, so the object here still has
    // its old name.
    EXPECT_EQ(document->documentName(), "before");
    EXPECT_TRUE(consoleHas("] Incoming merge from another MOC"));
    EXPECT_TRUE(consoleHas("] Dispatching merge to thread <Thread: "));
    EXPECT_TRUE(consoleHas("] ignoring merge from myself"));

    ASSERT_TRUE(runMainLoopUntil([&] { return document->documentName() == "after"; }));
    EXPECT_FALSE(document->hasChanges());
    ASSERT_TRUE(runMainLoopUntil([&] { return noticeCount() == 1; }));
}

TEST_F(ContextMergeTest, AMergeOnTheSavingThreadIsMadeAtOnce) {
    // Two contexts of one store on one thread: the second is merged during the first one's save.
    auto document = m_store->documentForUUID(m_uuid);
    auto second = MOCGuard::init(m_store);
    auto theirs = second->managedObjectContext()->fetchObjects<Document>(
        { Document::entityName, platform::Predicate::equals("documentUUID", platform::Value(m_uuid)), {} });
    ASSERT_EQ(theirs.size(), 1u);
    platform::ConsoleCapture::start();
    document->setDocumentName("changed here");
    ASSERT_TRUE(DocumentStore::commitMOC(document->context(), true));
    EXPECT_TRUE(consoleHas("] Merging in current thread"));
    EXPECT_TRUE(consoleHas("] MOC merge done"));
    // The main loop has not run since the commit, so the merge was made inside it. The object was
    // fetched before the rename and is refreshed in place.
    EXPECT_EQ(theirs[0]->documentName(), "changed here");
}

TEST_F(ContextMergeTest, SavesOfAnotherStoreAreIgnored) {
    auto otherStore = std::make_shared<platform::PersistentStoreCoordinator>(m_store->managedObjectModel());
    ASSERT_TRUE(otherStore->addPersistentStore(m_root + "/other.sqlite", {}, nullptr));
    auto context = platform::ObjectContext::make(otherStore);
    // The UUID and the model are the same as in the first store, so only the coordinator tells the
    // two apart.
    context->insert<Document>(Document::entityName)->setDocumentUUID(m_uuid);
    platform::ConsoleCapture::start();
    ASSERT_TRUE(DocumentStore::commitMOC(context, true));
    EXPECT_TRUE(consoleHas("] ignoring merge from another store"));
    EXPECT_FALSE(consoleHas("Incoming merge"));
    EXPECT_EQ(m_store->documentForUUID(m_uuid)->documentName(), "before");
}

TEST_F(ContextMergeTest, ASilentCommitMergesButAnnouncesNothing) {
    auto document = m_store->documentForUUID(m_uuid);
    renameOnDocumentThread("quiet", true);
    ASSERT_TRUE(runMainLoopUntil([&] { return document->documentName() == "quiet"; }));
    // The merge has arrived by now. A notice comes about 0.4 s after its commit, as the next test
    // measures, so two more seconds would bring a late one to light.
    runMainLoopFor(2);
    EXPECT_EQ(noticeCount(), 0u);
}

TEST_F(ContextMergeTest, EveryAnnouncedCommitGivesItsOwnNotice) {
    auto document = m_store->documentForUUID(m_uuid);
    double start = platform::Clock::now() - m_start;
    for (const char* name : { "one", "two", "three" }) {
        document->setDocumentName(name);
        ASSERT_TRUE(DocumentStore::commitMOC(document->context()));
        runMainLoopFor(0.1);
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return noticeCount() == 3; }));
    // Commits at about 0, 0.1 and 0.2 s must be announced at about 0.4, 0.5 and 0.6 s. Joining
    // them into one notice, or restarting the delay at each commit, would break the count or these
    // times.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(m_noticeTimes[i] - start, 0.4 + 0.1 * static_cast<double>(i), 0.02) << i;
    }
    // A commit with nothing to save still succeeds and is still announced.
    platform::ConsoleCapture::start();
    ASSERT_TRUE(DocumentStore::commitMOC(document->context()));
    EXPECT_TRUE(consoleHas("] MANAGED OBJECT CONTEXT COMMIT"));
    ASSERT_TRUE(runMainLoopUntil([&] { return noticeCount() == 4; }));
}

TEST_F(ContextMergeTest, AThreadWithoutARunLoopSeesOtherThreadsChangesByFetchingAnew) {
    struct Case {
        const char* label;
        bool marked;
        const char* logged;
    };
    const std::vector<Case> cases = {
        { "marked", true, "] Not dispatching merge to thread" },
        { "unmarked", false, "] Exception occured while attempting to merge" },
    };
    for (const auto& c : cases) {
        // Makes the threads take turns: at 1 the worker has its context and the old name, at 2 the
        // main thread has committed, at 3 the worker has read again. The worker is therefore still
        // alive during the commit.
        std::atomic<int> step = 0;
        std::string seenBefore, seenAfter;
        std::thread worker([&] {
            if (c.marked) DocumentStore::threadManagedObjectContextNoRunloopMode(true);
            seenBefore = m_store->documentForUUID(m_uuid)->documentName();
            step = 1;
            while (step != 2) std::this_thread::yield();
            seenAfter = m_store->documentForUUID(m_uuid)->documentName();
            step = 3;
        });
        while (step != 1) std::this_thread::yield();
        platform::ConsoleCapture::start();
        auto document = m_store->documentForUUID(m_uuid);
        document->setDocumentName(std::string("renamed ") + c.label);
        ASSERT_TRUE(DocumentStore::commitMOC(document->context(), true));
        EXPECT_TRUE(consoleHas(c.logged)) << c.label;
        step = 2;
        while (step != 3) std::this_thread::yield();
        worker.join();
        EXPECT_NE(seenBefore, seenAfter) << c.label;
        EXPECT_EQ(seenAfter, std::string("renamed ") + c.label);
    }
}

TEST_F(ContextMergeTest, AfterItsThreadEndsAGuardReceivesNothing) {
    std::atomic<bool> fetched = false;
    auto thread = platform::Thread::make([&] {
        // Called for its side effect: the fetch gives this thread a context and a guard, which
        // must go when the thread ends.
        m_store->documentForUUID(m_uuid);
        fetched = true;
    });
    thread->setName("short-lived");
    thread->start();
    ASSERT_TRUE(runMainLoopUntil([&] { return fetched && thread->isFinished(); }));
    ASSERT_TRUE(runMainLoopUntil([&] { return consoleHas("MOCGuard dealloc for thread <Thread: "); }));
    EXPECT_TRUE(consoleHas("] Thread exit notification"));

    platform::ConsoleCapture::start();
    auto document = m_store->documentForUUID(m_uuid);
    document->setDocumentName("later");
    ASSERT_TRUE(DocumentStore::commitMOC(document->context(), true));
    EXPECT_FALSE(consoleHas("short-lived"));
}

TEST_F(ContextMergeTest, WithoutICloudTheCloudGuardHasAContextWithoutCoordinator) {
    EXPECT_FALSE(DocumentStore::cloudInstance());
    EXPECT_FALSE(DocumentStore::storeInstanceForCloud(true));
    EXPECT_EQ(DocumentStore::storeInstanceForCloud(false), m_store);
    EXPECT_FALSE(DocumentStore::isCloudReady());
    // The mark belongs to the calling thread and shows on both its guards, cloud and local. Later
    // tests run on this thread too, so it is taken back at the end.
    DocumentStore::threadManagedObjectContextNoRunloopMode(true);
    auto cloud = DocumentStore::threadManagedObjectContextGuardCloud();
    EXPECT_TRUE(cloud->noRunLoop());
    EXPECT_FALSE(cloud->isCloud());
    EXPECT_FALSE(cloud->managedObjectContext()->persistentStoreCoordinator());
    EXPECT_FALSE(DocumentStore::commitMOC(cloud->managedObjectContext()));
    EXPECT_TRUE(DocumentStore::threadManagedObjectContextGuardLocal()->noRunLoop());
    DocumentStore::threadManagedObjectContextNoRunloopMode(false);
}

}  // namespace
}  // namespace folivan::testing
