/*
 * Checks how DocumentUploader finds pending destinations in the stores, queues tasks for them and
 * reacts to network changes, errors and repeated requests, and how a single UploadTask drives its
 * worker. Most queue tests store documents, make a queue over a fake reachability and turn the
 * main loop until the stored targets or the job count show the outcome. Closing the WebDAV gate
 * before the queue is made holds the first upload in place, so the busy queue can be examined. The
 * task tests need no DocumentUploader: they run tasks by hand or in a bare operation queue, with a
 * worker that records what it was asked.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "core/JobQueueNotification.h"
#include "core/Settings.h"
#include "export/DocumentUploader.h"
#include "export/ServiceWorker.h"
#include "export/UploadTask.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Thread.h"
#include "storage/Document.h"
#include "storage/MOCDelay.h"
#include "storage/MOCGuard.h"
#include "tests/export/UploadFixture.h"

namespace folivan::testing {
namespace {

constexpr std::uint32_t kOnline = platform::Reachability::kReachable;

// Signs in to WebDAV with a scripted uploader but leaves makeQueue to the test, because documents
// usually have to be stored first: reachable flags start a scan as soon as the queue is created.
class UploadQueueTest : public UploadFixture {
protected:
    void SetUp() override {
        UploadFixture::SetUp();
        m_webdav = installUploader(UploadTypeWebDAV);
        signIn();
    }

    void TearDown() override {
        // Null in tests that never called makeQueue; those have no observer or queued test to take
        // back.
        if (m_uploader) {
            // A closed gate would keep the running upload, and with it the queue, from ever
            // finishing, so it is opened before waiting for empty.
            m_webdav->gate.open();
            EXPECT_TRUE(runMainLoopUntil([&] { return m_uploader->isEmpty(); }));
            runMainLoopFor(1);
            // The observer block uses this fixture's members, so it has to go before the fixture
            // does.
            platform::NotificationCenter::defaultCenter().removeObserver(this);
            Document::setQueuedTest({});
            release(m_uploader);
        }
        UploadFixture::TearDown();
    }

    // A scan under way holds its queue: once the queue is gone, no scan touches this test's stores.
    bool release(std::shared_ptr<DocumentUploader>& uploader) {
        // Once the caller's pointer is reset, expiry means that nobody else holds the queue
        // either. The caller must therefore keep no other shared pointer to it, or the wait cannot
        // succeed.
        std::weak_ptr<DocumentUploader> weak = uploader;
        uploader.reset();
        return runMainLoopUntil([&] { return weak.expired(); });
    }

    // A queue over a reachability that answers the flags at creation (nothing: they cannot be read).
    void makeQueue(std::optional<std::uint32_t> flags) {
        m_reachability = std::make_shared<FakeReachability>(flags);
        m_uploader = DocumentUploader::init(m_reachability);
        // Weak, because the queued test outlives this call and a strong pointer in it would keep
        // the queue alive, so release would wait in vain. With the queue gone it answers that
        // nothing is queued.
        std::weak_ptr<DocumentUploader> weak = m_uploader;
        Document::setQueuedTest([weak](const UploadTarget& target, const std::string& uuid) {
            auto uploader = weak.lock();
            return uploader && uploader->isTargetInQueue(target, uuid);
        });
        platform::NotificationCenter::defaultCenter().addObserver(
            this, FolivanJobQueueStateChangedNotification, nullptr,
            [this](const platform::Notification& notice) {
                // Other queues may post the same notification; only this test's own queue counts.
                if (notice.object != m_uploader.get()) return;
                // The count is read when the notice arrives, so it can be newer than the change
                // that caused the notice.
                m_notices.push_back({ platform::Thread::isMainThread(), m_uploader->jobCount() });
            });
    }

    void goOnline() {
        // The report only posts to the main queue, so uploads become allowed once the loop has
        // turned. A failed assertion here leaves just this helper, not the calling test.
        m_reachability->report(kOnline);
        ASSERT_TRUE(runMainLoopUntil([&] { return m_uploader->uploadsAreAllowed(); }));
    }

    bool uploaded(const std::string& uuid, size_t index = 0) {
        auto targets = storedTargets(uuid);
        // Reads the stored state anew on each call, so it can be polled. A missing document or an
        // index past the end counts as not uploaded.
        return index < targets.size() && targets[index]->isUploaded();
    }

    bool pending(const std::string& uuid, size_t index = 0) {
        auto targets = storedTargets(uuid);
        // Neither uploaded nor failed. A destination that does not exist is not pending either, so
        // this says more than the negation of uploaded.
        return index < targets.size() && !targets[index]->isUploaded() && !targets[index]->isFailed();
    }

    // What one state change notice showed when it arrived.
    struct Notice {
        bool onMain;
        int jobCount;
    };

    std::shared_ptr<UploaderScript> m_webdav;
    std::shared_ptr<FakeReachability> m_reachability;
    std::shared_ptr<DocumentUploader> m_uploader;
    std::vector<Notice> m_notices;
};

TEST_F(UploadQueueTest, TheSharedQueueIsMadeOnceEvenWhenManyThreadsAskFirst) {
    // Flags that cannot be read keep the shared queue disallowed, so it scans nothing in later tests.
    platform::Reachability::setMaker([] { return std::make_shared<FakeReachability>(std::nullopt); });
    // Sized before the threads start, and each thread writes only its own element, so no lock is
    // needed.
    std::vector<DocumentUploader*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = DocumentUploader::instance().get(); });
    for (auto& thread : threads) thread.join();
    // Taken back only after all threads have joined, since any of them may be the one that creates
    // the shared queue and needs the maker.
    platform::Reachability::setMaker({});
    // Eight pointers collapse into a set of one only if every thread received the same queue.
    EXPECT_EQ(std::set<DocumentUploader*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(DocumentUploader::instance().get(), seen.front());
    EXPECT_EQ(DocumentUploader::noticeObject(), seen.front());
    EXPECT_FALSE(DocumentUploader::instance()->uploadsAreAllowed());
}

TEST_F(UploadQueueTest, CreationAppliesTheFlagsItCanRead) {
    // Signed out, the scans that reachable flags start end before asking a store.
    Settings::setIsWebDAVEnabled(false);
    struct Case {
        std::optional<std::uint32_t> flags;
        bool online;
    };
    // Unreadable flags and flags of 0 both mean offline, while the cellular flag next to the
    // reachable one changes nothing: still online.
    for (const Case& c : { Case{ std::nullopt, false }, Case{ 0u, false }, Case{ kOnline, true },
                           Case{ kOnline | platform::Reachability::kIsWWAN, true } }) {
        // Made with init rather than makeQueue, so m_uploader stays null and each queue is
        // released within its own round.
        auto uploader = DocumentUploader::init(std::make_shared<FakeReachability>(c.flags));
        EXPECT_EQ(uploader->queue().maxConcurrentOperationCount(), 1);
        EXPECT_EQ(uploader->fastqueue().maxConcurrentOperationCount(), 1);
        EXPECT_EQ(uploader->isOnline(), c.online);
        EXPECT_EQ(uploader->uploadsAreAllowed(), c.online);
        EXPECT_FALSE(uploader->errorMessage());
        EXPECT_TRUE(release(uploader));
    }
    EXPECT_TRUE(consoleHas("DocumentUploader init"));
    EXPECT_TRUE(consoleHas(" - wlan    : 0"));
}

TEST_F(UploadQueueTest, OfflineStartScansNothingUntilTheFirstReachableReport) {
    std::string uuid = addDocument({ target(UploadTypeWebDAV, "Server", "/a") });
    makeQueue(std::nullopt);
    // Online, a database change leads to a scan; offline it must leave the queue empty. Nothing
    // happening cannot be waited for, so the loop simply turns for a second.
    platform::NotificationCenter::defaultCenter().post(ThreadDatabaseChangeNotification);
    runMainLoopFor(1);
    EXPECT_EQ(m_webdav->uploads, 0);
    EXPECT_EQ(m_uploader->jobCount(), 0);

    m_reachability->report(kOnline);
    ASSERT_TRUE(runMainLoopUntil([&] { return uploaded(uuid); }));
    EXPECT_TRUE(m_uploader->isOnline());
    EXPECT_EQ(m_webdav->uploads, 1);
    EXPECT_TRUE(consoleHas("Resuming uploads"));
}

TEST_F(UploadQueueTest, EveryReachableReportScansAgain) {
    makeQueue(std::nullopt);
    // With no documents stored, a scan shows only in the console, so its log line is counted; each
    // matching line adds 1.
    auto scans = [] {
        int count = 0;
        for (const auto& line : platform::ConsoleCapture::lines())
            count += line.find("Adding pages to upload queue") != std::string::npos;
        return count;
    };
    m_reachability->report(kOnline);
    // The first scan has to show before the second report goes out, so that each count belongs to
    // one report.
    ASSERT_TRUE(runMainLoopUntil([&] { return scans() == 1; }));
    // Wi-Fi to cellular is still reachable: a scan all the same.
    m_reachability->report(kOnline | platform::Reachability::kIsWWAN);
    ASSERT_TRUE(runMainLoopUntil([&] { return scans() == 2; }));
}

TEST_F(UploadQueueTest, AScanCoversTheLocalStoreThenTheCloudStore) {
    // The container has to exist before the cloud store is asked for.
    platform::makeDirectories(m_container);
    auto cloud = readyCloudStore();
    ASSERT_TRUE(cloud && cloud->isReady());
    // The cloud document is stored first on purpose: the expected order, local before cloud, then
    // cannot come from the order of creation.
    std::string inCloud = addDocument({ target(UploadTypeWebDAV, "Server", "/cloud") }, "Cloud", cloud);
    std::string local = addDocument({ target(UploadTypeWebDAV, "Server", "/local") }, "Local");
    makeQueue(kOnline);
    ASSERT_TRUE(runMainLoopUntil([&] { return uploaded(local) && uploaded(inCloud); }));
    EXPECT_EQ(m_webdav->destinations, (std::vector<std::string>{ "/local", "/cloud" }));
}

TEST_F(UploadQueueTest, CreationWithReachableFlagsScansAtOnce) {
    std::string uuid = addDocument({ target(UploadTypeWebDAV, "Server", "/a") });
    // No report follows, so only the flags read at creation can have started the scan.
    makeQueue(kOnline);
    ASSERT_TRUE(runMainLoopUntil([&] { return uploaded(uuid); }));
}

TEST_F(UploadQueueTest, LosingTheNetworkCancelsBothQueuesAndIgnoresLaterChanges) {
    m_webdav->gate.close();
    std::string first = addDocument({ target(UploadTypeWebDAV, "Server", "/a") });
    std::string second = addDocument({ target(UploadTypeWebDAV, "Server", "/b") });
    makeQueue(std::nullopt);
    goOnline();
    // One upload at the gate and two jobs in all means one task is running and the other has not
    // started, which are the two states a cancel has to deal with.
    ASSERT_TRUE(
        runMainLoopUntil([&] { return m_webdav->gate.waiting() == 1 && m_uploader->jobCount() == 2; }));
    // The running task is at the front. Holding it here keeps its worker reachable after the queue
    // lets go of it.
    auto running = std::dynamic_pointer_cast<UploadTask>(m_uploader->queue().operations().front());

    m_reachability->report(0);
    ASSERT_TRUE(runMainLoopUntil([&] { return !m_uploader->uploadsAreAllowed(); }));
    EXPECT_FALSE(m_uploader->isOnline());
    EXPECT_TRUE(std::static_pointer_cast<ServiceWorker>(running->worker())->isCancelled());
    EXPECT_TRUE(consoleHas("Cancelling upload queues"));

    // The upload already under way is recorded; the waiting one never runs and stays pending.
    m_webdav->gate.open();
    ASSERT_TRUE(runMainLoopUntil([&] { return m_uploader->isEmpty(); }));
    runMainLoopFor(1);
    EXPECT_EQ(m_webdav->uploads, 1);
    // The two results add up as 0 or 1 each. Which document went first is left open; exactly one
    // of them must be done.
    int done = uploaded(first) + uploaded(second);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(pending(first) || pending(second));

    // Offline again, a database change must not queue the document that is still pending.
    platform::NotificationCenter::defaultCenter().post(ThreadDatabaseChangeNotification);
    runMainLoopFor(1);
    EXPECT_EQ(m_uploader->jobCount(), 0);
    EXPECT_EQ(m_webdav->uploads, 1);
}

TEST_F(UploadQueueTest, WithoutASignedInServiceScansDoNothing) {
    Settings::setIsWebDAVEnabled(false);
    std::string uuid = addDocument({ target(UploadTypeWebDAV, "Server", "/a") });
    makeQueue(kOnline);
    runMainLoopFor(1);
    EXPECT_EQ(m_webdav->uploads, 0);
    // The scan ends before it logs this line, so its absence shows that it stopped early, not that
    // it found nothing.
    EXPECT_FALSE(consoleHas("Adding pages to upload queue"));

    // A database change after signing in finds it, on the document thread.
    Settings::setIsGoogleDriveEnabled(true);
    // Only Google Drive is signed in now, yet the WebDAV destination gets uploaded: a scan asks
    // whether some service is signed in, not whether the destination's own is.
    platform::NotificationCenter::defaultCenter().post(ThreadDatabaseChangeNotification);
    ASSERT_TRUE(runMainLoopUntil([&] { return uploaded(uuid); }));
}

TEST_F(UploadQueueTest, ADestinationAddedBehindAQueuedOneWaitsForItsCommit) {
    m_webdav->gate.close();
    std::string uuid = addDocument({ target(UploadTypeWebDAV, "Server", "/a") });
    makeQueue(kOnline);
    ASSERT_TRUE(runMainLoopUntil([&] { return m_webdav->gate.waiting() == 1; }));

    auto doc = document(uuid);
    doc->uploadTo(target(UploadTypeWebDAV, "Server", "/b"));
    doc->commit();
    runMainLoopFor(1);
    // The commit above is a database change, yet the count stays 1: while /a is in the queue, /b
    // is not added behind it. It follows once the upload of /a has been committed.
    EXPECT_EQ(m_uploader->jobCount(), 1);
    EXPECT_TRUE(pending(uuid, 1));

    m_webdav->gate.open();
    ASSERT_TRUE(runMainLoopUntil([&] { return uploaded(uuid, 0) && uploaded(uuid, 1); }));
    EXPECT_EQ(m_webdav->destinations, (std::vector<std::string>{ "/a", "/b" }));
}

// A destination chosen in the export menu while a page is still being processed: the PDF is written once
// the document is ready.
TEST_F(UploadQueueTest, ADocumentWithAPageStillBeingProcessedUploadsOnceItIsReady) {
    std::string uuid = addDocument({ target(UploadTypeWebDAV, "Server", "/a") });
    auto doc = document(uuid);
    // addDocument leaves the document ready, so the state is taken back and stored before a queue
    // exists that could scan it.
    doc->setStateIsReady(false);
    ASSERT_TRUE(doc->commitSilent());
    makeQueue(kOnline);
    runMainLoopFor(2);
    EXPECT_EQ(m_webdav->uploads, 0);
    EXPECT_TRUE(pending(uuid));

    doc->setStateIsReady(true);
    // Unlike the silent commit above, this one has to bring about a new scan, as the test posts no
    // notification itself.
    ASSERT_TRUE(doc->commit());
    ASSERT_TRUE(runMainLoopUntil([&] { return uploaded(uuid); }));
    EXPECT_EQ(m_webdav->uploads, 1);
}

TEST_F(UploadQueueTest, TwoPendingDestinationsAreQueuedInOrderAndRunOneAfterTheOther) {
    m_webdav->gate.close();
    std::string uuid =
        addDocument({ target(UploadTypeWebDAV, "Server", "/a"), target(UploadTypeWebDAV, "Server", "/b") });
    makeQueue(kOnline);
    ASSERT_TRUE(
        runMainLoopUntil([&] { return m_uploader->jobCount() == 2 && m_webdav->gate.waiting() == 1; }));
    // Gives the second task time to reach the gate if it could run beside the first; the count at
    // the gate must still be 1.
    runMainLoopFor(0.5);
    EXPECT_EQ(m_webdav->gate.waiting(), 1);

    m_webdav->gate.open();
    ASSERT_TRUE(runMainLoopUntil([&] { return uploaded(uuid, 0) && uploaded(uuid, 1); }));
    EXPECT_EQ(m_webdav->destinations, (std::vector<std::string>{ "/a", "/b" }));
    // The highest number of uploads that ran together, which also covers the time after the gate
    // was opened.
    EXPECT_EQ(m_webdav->mostAtOnce, 1);
}

TEST_F(UploadQueueTest, ADestinationWithoutAWorkerStopsItsDocument) {
    // The destination without a worker comes first, so the one behind it shows whether the scan
    // goes on past it.
    std::string uuid = addDocument({ target(7, "Other", "/x"), target(UploadTypeWebDAV, "Server", "/a") });
    makeQueue(kOnline);
    // Waits until the scan has got as far as this document; otherwise the empty queue below would
    // prove nothing.
    ASSERT_TRUE(runMainLoopUntil([&] { return consoleHas("Upload initiated"); }));
    runMainLoopFor(1);
    EXPECT_EQ(m_uploader->jobCount(), 0);
    EXPECT_EQ(m_webdav->uploads, 0);
    // The WebDAV destination has a worker of its own and is still not queued: the scan gives up
    // the whole document and marks nothing as failed.
    EXPECT_TRUE(pending(uuid, 1));
    EXPECT_FALSE(DocumentUploader::workerFor(*target(7, "Other", "/x")));
    EXPECT_FALSE(DocumentUploader::workerFor(*target(0, "Other", "/x")));
}

TEST_F(UploadQueueTest, TheSameDestinationOnTwoDocumentsIsQueuedForEach) {
    m_webdav->gate.close();
    std::string first = addDocument({ target(UploadTypeWebDAV, "Server", "/a") });
    std::string second = addDocument({ target(UploadTypeWebDAV, "Server", "/a") });
    makeQueue(kOnline);
    ASSERT_TRUE(runMainLoopUntil([&] { return m_uploader->jobCount() == 2; }));
    auto same = target(UploadTypeWebDAV, "Server", "/a");
    // A destination is recognised by its document together with its name and path. The same target
    // matches under both UUIDs, while another path, another name or an unknown UUID does not
    // match.
    EXPECT_TRUE(m_uploader->isTargetInQueue(*same, first));
    EXPECT_TRUE(m_uploader->isTargetInQueue(*same, second));
    EXPECT_FALSE(m_uploader->isTargetInQueue(*target(UploadTypeWebDAV, "Server", "/b"), first));
    EXPECT_FALSE(m_uploader->isTargetInQueue(*target(UploadTypeWebDAV, "Other", "/a"), first));
    EXPECT_FALSE(m_uploader->isTargetInQueue(*same, "no-such-document"));

    // While queued, asking for it again leaves the document as it is.
    document(first)->uploadTo(same);
    EXPECT_TRUE(consoleHas("Upload target seems to already be in queue"));
    EXPECT_EQ(storedTargets(first).size(), 1u);
}

TEST_F(UploadQueueTest, OverlappingScansQueueADestinationOnce) {
    // The closed gate keeps the first task from ending, so the final count cannot drop before it
    // is read.
    m_webdav->gate.close();
    std::string uuid =
        addDocument({ target(UploadTypeWebDAV, "Server", "/a"), target(UploadTypeWebDAV, "Server", "/b") });
    // Offline, the queue starts no scan of its own, so the jobs come from the threads' direct
    // calls alone.
    makeQueue(std::nullopt);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            // These threads turn no run loop, so each one asks for its context in that mode before
            // it uses the stores.
            DocumentStore::threadManagedObjectContextNoRunloopMode(true);
            m_uploader->upload(uuid);
        });
    }
    for (auto& thread : threads) thread.join();
    // Eight calls with two destinations each would make 16 jobs if looking up and adding could
    // interleave; only 2 may remain.
    EXPECT_EQ(m_uploader->jobCount(), 2);
}

TEST_F(UploadQueueTest, JobCountCountsTheRunningTaskAndEveryChangeIsAnnouncedOnMain) {
    m_webdav->gate.close();
    addDocument({ target(UploadTypeWebDAV, "Server", "/a") });
    makeQueue(kOnline);
    ASSERT_TRUE(runMainLoopUntil([&] { return m_webdav->gate.waiting() == 1; }));
    EXPECT_EQ(m_uploader->jobCount(), 1);
    EXPECT_FALSE(m_uploader->isEmpty());
    // The document's upload goes into the main queue; the fast queue has no part in it.
    EXPECT_EQ(m_uploader->fastqueue().operationCount(), 0);

    m_webdav->gate.open();
    // A scan that read the document just before the upload's commit may queue the destination once more;
    // that task finds it uploaded and ends without sending.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return m_uploader->isEmpty() && !m_notices.empty() && m_notices.back().jobCount == 0; }));
    EXPECT_EQ(m_webdav->uploads, 1);
    // At least one notice for the task added and one for its end; a late scan may add more.
    ASSERT_GE(m_notices.size(), 2u);
    for (const Notice& notice : m_notices) EXPECT_TRUE(notice.onMain);
}

TEST_F(UploadQueueTest, ConnectErrorsKeepTheFirstMessageUntilATransmitErrorOrASuccess) {
    m_webdav->gate.close();
    addDocument({ target(UploadTypeWebDAV, "Server", "/a") });
    addDocument({ target(UploadTypeWebDAV, "Server", "/b") });
    makeQueue(kOnline);
    ASSERT_TRUE(
        runMainLoopUntil([&] { return m_webdav->gate.waiting() == 1 && m_uploader->jobCount() == 2; }));
    auto operations = m_uploader->queue().operations();
    auto running = std::dynamic_pointer_cast<UploadTask>(operations.at(0));
    auto waiting = std::dynamic_pointer_cast<UploadTask>(operations.at(1));
    // The reference stays valid because running keeps the task alive, even after the queue has
    // dropped it. The calls further down rely on that.
    auto& worker = *running->worker();

    // Called by hand in place of the worker. The short text is what errorMessage keeps, and the
    // error also cancels the running worker and the waiting task.
    m_uploader->uploadConnectError(worker, "Could not connect to the server", "No connection");
    EXPECT_EQ(m_uploader->errorMessage(), "No connection");
    EXPECT_TRUE(std::static_pointer_cast<ServiceWorker>(running->worker())->isCancelled());
    EXPECT_TRUE(waiting->isCancelled());
    m_webdav->gate.open();
    // The waiting task ends without running; a later scan may queue its destination anew.
    ASSERT_TRUE(runMainLoopUntil([&] { return waiting->isFinished(); }));
    EXPECT_TRUE(std::static_pointer_cast<ServiceWorker>(waiting->worker())->isCancelled());
    ASSERT_TRUE(runMainLoopUntil([&] { return m_uploader->isEmpty(); }));

    // A further connect error leaves the first message in place, so the user's text stays "No
    // connection". The transmit error then replaces it, and the finished upload clears it.
    m_uploader->uploadConnectError(worker, "Again", "Second");
    EXPECT_EQ(m_uploader->errorMessage(), "No connection");
    m_uploader->uploadTransmitError(worker, "Broken pipe", "Upload failed");
    EXPECT_EQ(m_uploader->errorMessage(), "Upload failed");
    m_uploader->uploadDone(worker);
    EXPECT_FALSE(m_uploader->errorMessage());
}

TEST_F(UploadQueueTest, AFailedDestinationStaysFailedUntilItIsRequestedAgain) {
    m_webdav->succeeds = false;
    std::string uuid = addDocument({ target(UploadTypeWebDAV, "Server", "/a") });
    makeQueue(kOnline);
    // Waits for the empty queue as well as the failed state, so that the notification below meets
    // a queue with nothing left in it.
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto targets = storedTargets(uuid);
        return !targets.empty() && targets[0]->isFailed() && m_uploader->isEmpty();
    }));
    platform::NotificationCenter::defaultCenter().post(ThreadDatabaseChangeNotification);
    runMainLoopFor(2);
    // The new scan passes over the failed destination, so the count stays at the one failed
    // attempt.
    EXPECT_EQ(m_webdav->uploads, 1);

    m_webdav->succeeds = true;
    // Asked again once nothing holds it in the queue (a late scan may still hold a task that skips it).
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto targets = storedTargets(uuid);
        if (m_uploader->isEmpty() && !targets.empty() && targets[0]->isFailed()) {
            auto doc = document(uuid);
            // The condition itself makes the request, and may make it again on a later turn. Once
            // the request is stored the destination is no longer failed, so the branch is skipped
            // while the upload is pending.
            doc->uploadTo(target(UploadTypeWebDAV, "Server", "/a"));
            doc->commit();
        }
        return uploaded(uuid);
    }));
    // One failed attempt and one successful one; a repeated request must not lead to a third.
    EXPECT_EQ(m_webdav->uploads, 2);
}

TEST_F(UploadQueueTest, ThePlaceholderCallQueuesNothing) {
    // No document is stored, so a job could come only from the placeholder call itself.
    makeQueue(kOnline);
    m_uploader->appendPlaceholderOnly("any-page");
    EXPECT_EQ(m_uploader->jobCount(), 0);
    EXPECT_EQ(m_uploader->fastqueue().operationCount(), 0);
}

// A worker that notes which command ran, at which priority, and when it heard of a cancel.
class RecordingWorker : public ServiceWorker {
public:
    bool uploadPlaceholder(const platform::Array& arguments) override {
        return record("placeholder", arguments);
    }
    bool uploadBody(const platform::Array& arguments) override { return record("body", arguments); }
    bool deleteRemote(const platform::Array& arguments) override { return record("delete", arguments); }
    void cancel() override {
        // Looked up before the base class handles the cancel: a task not yet marked as cancelled
        // proves that the worker heard of it first. Without a task the flag stays false.
        auto task = this->task();
        taskCancelledFirst = task && !task->isCancelled();
        ServiceWorker::cancel();
    }
    std::int32_t type() const override { return 4; }

    // Runs on the thread that executes the task, so the context mode and the priority noted here
    // are those the task has set up for its worker.
    bool record(const std::string& what, const platform::Array& arguments) {
        ran.push_back(what);
        noRunLoopContexts = DocumentStore::threadManagedObjectContextGuardLocal()->noRunLoop();
        seenArguments = arguments;
        priority = platform::Thread::current()->priority();
        return true;
    }

    std::vector<std::string> ran;
    platform::Array seenArguments;
    double priority{ -1 };
    bool noRunLoopContexts{ false };
    bool taskCancelledFirst{ false };
};

// Tasks run by hand, with the stores of a sandbox open for the contexts they prepare.
class UploadTaskTest : public UploadFixture {
protected:
    // Runs the block on a thread of its own while the main loop turns (a first store request of a
    // thread may wait for the main queue).
    void runOnThread(const std::function<void()>& block) {
        // Atomic, because the new thread sets it while the main loop keeps reading it.
        std::atomic<bool> done{ false };
        std::thread thread([&] {
            block();
            done = true;
        });
        // An expectation rather than an assertion, so that join is reached even when the wait
        // fails; destroying a thread that was not joined would end the whole program.
        EXPECT_TRUE(runMainLoopUntil([&] { return done.load(); }));
        thread.join();
    }
};

TEST_F(UploadTaskTest, EachCommandRunsItsWorkerOperationAtLowPriority) {
    struct Case {
        int command;
        std::vector<std::string> ran;
    };
    // Commands 1 to 3 each map to one worker operation. 0 and 4 lie just outside that range and
    // must run nothing.
    for (const Case& c : { Case{ 0, {} }, Case{ 1, { "placeholder" } }, Case{ 2, { "body" } },
                           Case{ 3, { "delete" } }, Case{ 4, {} } }) {
        auto worker = std::make_shared<RecordingWorker>();
        platform::Array arguments{ platform::Value(std::string("note-7")) };
        auto task = UploadTask::initWithWorker(worker, c.command, arguments);
        // On a thread of its own: the priority is lowered while the task runs.
        double before = -1, after = -2;
        runOnThread([&] {
            before = platform::Thread::current()->priority();
            task->start();
            after = platform::Thread::current()->priority();
        });
        EXPECT_EQ(worker->ran, c.ran) << c.command;
        // The worker notes priority, context and arguments only when an operation ran, so there is
        // nothing to compare for 0 and 4.
        if (!c.ran.empty()) {
            EXPECT_DOUBLE_EQ(worker->priority, UploadTask::kPriority);
            EXPECT_TRUE(worker->noRunLoopContexts);
            EXPECT_EQ(worker->seenArguments, arguments);
        }
        // The priority has to be restored even after a command that runs nothing.
        EXPECT_DOUBLE_EQ(after, before);
    }
}

TEST_F(UploadTaskTest, ATaskForwardsItsWorkersIdentityAndLetsGoOfIt) {
    auto worker = std::make_shared<RecordingWorker>();
    worker->setUuid("doc-1");
    auto destination = UploadTarget::initWithName("Server", { "/a" }, 4);
    worker->setTarget(destination);
    auto task = UploadTask::initWithWorker(worker, 2);
    // Creating the task also tells the worker about it; the test never sets that link itself.
    EXPECT_EQ(worker->task(), task);
    EXPECT_EQ(task->uuid(), "doc-1");
    EXPECT_EQ(task->target(), destination);
    EXPECT_EQ(task->type(), 4);
    // The test holds the only strong pointer. If the worker kept its task alive, the two would
    // hold each other and the task would still be there afterwards.
    task.reset();
    EXPECT_FALSE(worker->task());
}

TEST_F(UploadTaskTest, ACancelReachesTheWorkerFirstAndATaskCancelledBeforeItStartsNeverRuns) {
    auto worker = std::make_shared<RecordingWorker>();
    platform::OperationQueue queue;
    // Suspended, so that the task is surely not started when the cancel arrives.
    queue.setSuspended(true);
    queue.addOperation(UploadTask::initWithWorker(worker, 2));
    queue.cancelAllOperations();
    // Resumed because the queue still has to take the cancelled task off; the count reaching 0
    // shows that it did so without running the worker.
    queue.setSuspended(false);
    ASSERT_TRUE(runMainLoopUntil([&] { return queue.operationCount() == 0; }));
    EXPECT_TRUE(worker->ran.empty());
    EXPECT_TRUE(worker->isCancelled());
    EXPECT_TRUE(worker->taskCancelledFirst);
}

}  // namespace
}  // namespace folivan::testing
