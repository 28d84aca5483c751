// The Evernote worker with the real uploader against the fake note store: the notebook it falls back on,
// what it records and reports for a note sent and for a note refused, a destination queued twice, and a
// cancel that comes while the note is on its way.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "export/EvernoteWorker.h"
#include "export/UploadDelegateProtocol.h"
#include "storage/UploadTarget.h"
#include "tests/export/Evernote/EvernoteFixture.h"

namespace folivan::testing {
namespace {

// Runs EvernoteWorker with the real uploader and then looks in three places: the notes the service
// took, the upload target stored with the document, and the reports the delegate got. The reports
// are short strings kept under a mutex, because the worker may report from its own thread while
// the test reads on the main one. For each run, destinationFor saves a target with the document
// first, and worker then gives a copy of it to a new EvernoteWorker. What stored returns
// afterwards therefore shows what the worker recorded in the document, not merely in its own
// object.
class LockedRecordingDelegate : public UploadDelegateProtocol {
public:
    void uploadConnectError(UploadWorkerProtocol&, const std::string&,
                            const std::string& shortMessage) override {
        add("connect " + shortMessage);
    }
    void uploadTransmitError(UploadWorkerProtocol&, const std::string& error,
                             const std::string& shortMessage) override {
        add("transmit " + error + " / " + shortMessage);
    }
    void uploadDone(UploadWorkerProtocol&) override { add("done"); }
    // Returns a copy made under the lock, so the caller can compare it while further reports come
    // in.
    std::vector<std::string> reports() {
        std::lock_guard guard(m_mutex);
        return m_reports;
    }

private:
    void add(const std::string& report) {
        std::lock_guard guard(m_mutex);
        m_reports.push_back(report);
    }
    std::mutex m_mutex;
    std::vector<std::string> m_reports;
};

class EvernoteWorkerTest : public EvernoteFixture {
protected:
    void SetUp() override {
        EvernoteFixture::SetUp();
        signIn();
        // Has to come before a worker runs, so that the worker's uploads go through the real
        // uploader.
        EvernoteUploader::installMaker();
    }
    // The document with one destination into the notebook of that name.
    std::shared_ptr<UploadTarget> destinationFor(const std::string& notebook) {
        auto target = UploadTarget::initWithName("Evernote", { notebook }, UploadTypeEvernote);
        m_document->setUploadTargets(std::vector<std::shared_ptr<UploadTarget>>{ target });
        // The worker is given the document's UUID, not the document, so the target has to be saved
        // before it can be found there.
        EXPECT_TRUE(m_document->commitSilent());
        return target;
    }
    std::shared_ptr<EvernoteWorker> worker(const std::shared_ptr<UploadTarget>& target) {
        auto made = std::make_shared<EvernoteWorker>();
        made->setUuid(m_document->documentUUID());
        made->setTarget(target->copy());
        made->setDelegate(m_delegate);
        return made;
    }
    bool run(EvernoteWorker& worker) {
        // True means that the worker dealt with the destination, not that the note was accepted: a
        // refused note gives true as well, and a destination already done gives false.
        return offMainThread([&] { return worker.uploadBody({}); });
    }
    std::shared_ptr<UploadTarget> stored() {
        auto targets = documentTargets();
        EXPECT_EQ(targets.size(), 1u);
        return targets.empty() ? nullptr : targets.front();
    }

    std::shared_ptr<LockedRecordingDelegate> m_delegate = std::make_shared<LockedRecordingDelegate>();
};

TEST_F(EvernoteWorkerTest, AMissingNotebookFallsBackOnTheFirstThenOnTheDefault) {
    struct Case {
        std::vector<platform::edam::Notebook> notebooks;
        std::optional<std::string> guid;
    };
    // In the first case Receipts is taken because it is listed first, although Inbox is the
    // default. With no notebooks at all the note names none, and the service files it.
    const Case cases[] = {
        { { FakeEvernote::notebook("Receipts", "guid-receipts"),
            FakeEvernote::notebook("Inbox", "guid-inbox", true) },
          "guid-receipts" },
        { {}, std::nullopt },
    };
    for (const Case& c : cases) {
        m_evernote.setNotebooks(c.notebooks);
        auto target = destinationFor("Renamed");
        EXPECT_TRUE(run(*worker(target)));
        EXPECT_TRUE(consoleHas("Evernote notebook Renamed not found, using default"));
        auto note = m_evernote.createdNotes().back();
        EXPECT_EQ(note.__isset.notebookGuid, c.guid.has_value());
        if (c.guid) {
            EXPECT_EQ(note.notebookGuid, *c.guid);
        }
    }
}

TEST_F(EvernoteWorkerTest, ANoteSentIsRecordedByItsIdentityOnce) {
    auto target = destinationFor("Work");
    EXPECT_TRUE(run(*worker(target)));
    auto note = m_evernote.createdNotes().back();
    EXPECT_EQ(note.notebookGuid, "guid-work");
    auto recorded = stored();
    EXPECT_TRUE(recorded->isUploaded());
    EXPECT_FALSE(recorded->isFailed());
    // The service's guid is recorded as the upload path; deleteRemote takes a value of the same
    // form to delete the note later.
    EXPECT_EQ(recorded->uploadPaths(), (platform::Array{ platform::Value(std::string("note-guid-1")) }));
    EXPECT_EQ(m_delegate->reports(), (std::vector<std::string>{ "done" }));
    EXPECT_TRUE(consoleHas("Banner alert display: Evernote upload complete"));

    // The same destination queued a second time finds it done and sends nothing.
    EXPECT_FALSE(run(*worker(target)));
    EXPECT_EQ(m_evernote.createdNotes().size(), 1u);
}

TEST_F(EvernoteWorkerTest, ARefusedNoteIsMarkedFailedAndReported) {
    m_evernote.throwNext("createNote", [] {
        platform::edam::EDAMUserException refused;
        refused.errorCode = platform::edam::QUOTA_REACHED;
        refused.__set_parameter("Accounting.uploadLimit");
        throw refused;
    });
    auto target = destinationFor("Work");
    EXPECT_TRUE(run(*worker(target)));
    auto recorded = stored();
    EXPECT_TRUE(recorded->isFailed());
    // A failed upload leaves no path, so there is no guid that could be taken for an existing
    // note.
    EXPECT_EQ(recorded->uploadPaths(), std::nullopt);
    // The short message is empty for a refusal by the service, which is why the report ends right
    // after the slash.
    EXPECT_EQ(m_delegate->reports(),
              (std::vector<std::string>{ "transmit QUOTA_REACHED (Accounting.uploadLimit) / " }));
    EXPECT_TRUE(consoleHas("Banner alert display: Evernote upload failed"));
}

TEST_F(EvernoteWorkerTest, ACancelWhileTheNoteTravelsKeepsTheNote) {
    std::atomic<bool> arrived{ false };
    // Nothing is thrown here: the hook marks the request's arrival and holds back the answer for
    // 300 ms, so that the cancel falls while the note is on its way. The service then creates it
    // as usual.
    m_evernote.throwNext("createNote", [&] {
        arrived = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    auto target = destinationFor("Work");
    auto sending = worker(target);
    std::atomic<bool> done{ false };
    bool answer = false;
    std::thread thread([&] {
        // This thread is started by hand to keep the main one free for the cancel, so it has to
        // get its own object context before the worker uses the store.
        DocumentStore::threadManagedObjectContextNoRunloopMode(true);
        answer = sending->uploadBody({});
        // Set after the answer is written, so that the main thread cannot see done before the
        // answer is there.
        done = true;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return arrived.load(); }));
    sending->cancel();
    ASSERT_TRUE(runMainLoopUntil([&] { return done.load(); }, 30));
    thread.join();
    EXPECT_TRUE(answer);
    // A deletion would be sent without waiting, so the main loop runs a little longer to let a
    // wrong one show up.
    runMainLoopFor(0.3);
    EXPECT_TRUE(m_evernote.deletedGuids().empty());
    EXPECT_EQ(m_delegate->reports(), (std::vector<std::string>{ "done" }));
    EXPECT_TRUE(stored()->isUploaded());
}

TEST_F(EvernoteWorkerTest, DeletingRemotelySendsTheDeletionOfThatNote) {
    // The worker is a temporary and the caller lets go of it at the end of this statement; the
    // deletion still has to reach the service.
    EXPECT_TRUE(std::make_shared<EvernoteWorker>()->deleteRemote({ platform::Value(std::string("note-7")) }));
    ASSERT_TRUE(runMainLoopUntil([&] { return !m_evernote.deletedGuids().empty(); }));
    EXPECT_EQ(m_evernote.deletedGuids(), (std::vector<std::string>{ "note-7" }));
}

}  // namespace
}  // namespace folivan::testing
