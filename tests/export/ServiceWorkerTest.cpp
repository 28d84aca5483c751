/*
 * Runs the four service workers against scripted uploaders and checks what each leaves behind. A
 * test installs a script, stores a document with an upload target, gives the worker the document's
 * id, a copy of the target and, where reports matter, a delegate, and then calls uploadBody. That
 * call does its work before it returns, so outcomes can be read afterwards from the stored target,
 * the script, the counters and RecordingDelegate. Banners need the window that the fixture puts
 * up. One test calls uploadBody on a thread of its own, to cancel it halfway.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "export/EvernoteWorker.h"
#include "export/PdfServiceWorker.h"
#include "export/UploadDelegateProtocol.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"
#include "tests/export/UploadFixture.h"
#include "ui/forms/BannerAlertController.h"

namespace folivan::testing {
namespace {

// Turns each callback into one line of text, so a single comparison covers which calls came, in
// which order and with what message.
class RecordingDelegate : public UploadDelegateProtocol {
public:
    void uploadConnectError(UploadWorkerProtocol&, const std::string&,
                            const std::string& shortMessage) override {
        reports.push_back("connect " + shortMessage);
    }
    void uploadTransmitError(UploadWorkerProtocol&, const std::string& error,
                             const std::string& shortMessage) override {
        reports.push_back("transmit " + error + " / " + shortMessage);
    }
    void uploadDone(UploadWorkerProtocol&) override { reports.push_back("done"); }
    std::vector<std::string> reports;
};

class ServiceWorkerTest : public UploadFixture {
protected:
    void SetUp() override {
        UploadFixture::SetUp();
        m_window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
        m_window->makeKeyAndVisible();
        m_window->setRootViewController(std::make_shared<platform::ViewController>());
    }

    void TearDown() override {
        // Longer than the five a banner stays up, so its time runs out while the window still
        // exists.
        runMainLoopFor(6);
        m_window->setRootViewController(nullptr);
        m_window.reset();
        UploadFixture::TearDown();
    }

    std::vector<std::string> bannerTexts() {
        std::vector<std::string> texts;
        for (const auto& view : m_window->rootViewController()->view()->subviews()) {
            if (auto banner = std::dynamic_pointer_cast<BannerAlertController>(view)) {
                EXPECT_TRUE(banner->icon());
                // Each call also checks icon and duration of every banner still showing, older
                // ones included.
                EXPECT_DOUBLE_EQ(banner->duration(), 5);
                texts.push_back(banner->message());
            }
        }
        return texts;
    }

    std::shared_ptr<platform::Window> m_window;
};

std::shared_ptr<ServiceWorker> makeWorker(std::int32_t type) {
    switch (type) {
        case 1:
            return std::make_shared<EvernoteWorker>();
        case 2:
            return std::make_shared<DropboxWorker>();
        case 3:
            return std::make_shared<GoogleDriveWorker>();
        // Stands for type 4, but takes any other number as well.
        default:
            return std::make_shared<WebDAVWorker>();
    }
}

// Takes each of the four types through all seven cases, 28 runs. Counts are taken as differences,
// because notices, counters and banners are not cleared between runs.
TEST_F(ServiceWorkerTest, EveryServiceRecordsOnlyWhatItSent) {
    enum class Case { Missing, Done, Failed, Cancelled, SignedOut, Success, Failure };
    struct Expected {
        bool answer;
        // Whether the uploader was called and one commit followed; the two always go together
        // here.
        bool written;
        bool uploaded;
        bool failed;
    };
    // Done and Failed only keep the flag the target was stored with. A Failure still answers true:
    // the upload was tried and its result recorded, while false means that nothing was sent.
    const std::map<Case, Expected> expected = {
        { Case::Missing, { false, false, false, false } },
        { Case::Done, { false, false, true, false } },
        { Case::Failed, { false, false, false, true } },
        { Case::Cancelled, { false, false, false, false } },
        { Case::SignedOut, { false, false, false, false } },
        { Case::Success, { true, true, true, false } },
        { Case::Failure, { true, true, false, true } },
    };
    const std::map<std::int32_t, std::string> counters = { { 1, "upload_auto_evernote" },
                                                           { 2, "upload_auto_dropbox" },
                                                           { 3, "upload_auto_googledrive" },
                                                           { 4, "upload_auto_webdav" } };
    for (std::int32_t type : { 1, 2, 3, 4 }) {
        for (const auto& [c, want] : expected) {
            SCOPED_TRACE(::testing::Message() << "type " << type << " case " << static_cast<int>(c));
            ServiceMakers::reset();
            auto script = installUploader(type);
            script->notebooks = std::vector<std::string>{ "Folder" };
            script->succeeds = c != Case::Failure;
            // A missing note id alone is no failure, as a later test shows; succeeds decides.
            script->noteId = c == Case::Failure ? std::nullopt : std::optional<std::string>("note-1");
            if (c == Case::SignedOut) {
                if (type == 1) {
                    // Signed out means no uploader at all for Evernote, but an uploader that is
                    // not connected for the others.
                    ServiceMakers::setEvernoteUploaderMaker({});
                } else {
                    script->connected = false;
                }
            }
            auto destination = target(type, "Service", "Folder");
            destination->setIsUploaded(c == Case::Done);
            destination->setIsFailed(c == Case::Failed);
            std::string uuid = addDocument({ destination }, "Report " + std::to_string(type));
            // Lets notices and banners from storing the document arrive before the counts are
            // taken.
            runMainLoopFor(1);
            size_t commitsBefore = noticeCount();
            std::int64_t countBefore = counter(counters.at(type));
            auto bannersBefore = bannerTexts().size();

            auto worker = makeWorker(type);
            auto delegate = std::make_shared<RecordingDelegate>();
            worker->setUuid(c == Case::Missing ? "missing-document" : uuid);
            // The worker gets a copy, so a change can reach the stored target, read below, only
            // through the store.
            worker->setTarget(destination->copy());
            worker->setDelegate(delegate);
            // Cancelling before uploadBody means that nothing is sent; cancelling during the
            // upload is tested further down.
            if (c == Case::Cancelled) worker->cancel();
            EXPECT_EQ(worker->uploadBody({}), want.answer);
            runMainLoopFor(1);

            // In the Missing case this is still the real document, which must be untouched.
            auto stored = storedTargets(uuid).at(0);
            EXPECT_EQ(stored->isUploaded(), want.uploaded);
            EXPECT_EQ(stored->isFailed(), want.failed);
            EXPECT_EQ(noticeCount() - commitsBefore, want.written ? 1u : 0u);
            EXPECT_EQ(script->uploads.load(), want.written ? 1 : 0);
            EXPECT_EQ(counter(counters.at(type)) - countBefore, c == Case::Success ? 1 : 0);
            std::optional<platform::Array> paths;
            // Types 2 to 4 record the document's name even when the upload failed, for example
            // "Report 2"; Evernote records the note id, and only on success.
            if (want.written && type != 1)
                paths = platform::Array{ platform::Value("Report " + std::to_string(type)) };
            if (c == Case::Success && type == 1)
                paths = platform::Array{ platform::Value(std::string("note-1")) };
            EXPECT_EQ(stored->uploadPaths(), paths);

            auto banners = bannerTexts();
            std::vector<std::string> newBanners(banners.begin() + static_cast<long>(bannersBefore),
                                                banners.end());
            std::vector<std::string> wantBanners, wantReports;
            // Only Evernote shows banners and reports to its delegate in these runs; for the
            // others both lists stay empty.
            if (type == 1 && c == Case::Success) {
                wantBanners = { "Evernote upload complete" };
                wantReports = { "done" };
            }
            if (type == 1 && c == Case::Failure) {
                wantBanners = { "Evernote upload failed" };
                wantReports = { "transmit The note could not be sent / Evernote failed" };
            }
            EXPECT_EQ(newBanners, wantBanners);
            EXPECT_EQ(delegate->reports, wantReports);
            if (c == Case::Missing) {
                std::string service = type == 1   ? "Evernote"
                                      : type == 2 ? "Dropbox"
                                      : type == 3 ? "Google Drive"
                                                  : "WebDAV";
                EXPECT_TRUE(consoleHas(service + " upload: document missing-document not found"));
            }
        }
    }
}

TEST_F(ServiceWorkerTest, AnEvernoteNoteGoesToTheNamedNotebookElseTheFirstElseTheDefault) {
    struct Case {
        std::optional<std::vector<std::string>> notebooks;
        std::optional<std::string> used;
        bool consoleLine;
    };
    // Names must match exactly: "folder" is not "Folder", so the first notebook, Inbox, is used
    // and the console line appears. An empty list and no list at all both leave the notebook
    // unset.
    for (const Case& c : { Case{ std::vector<std::string>{ "Inbox", "Folder" }, "Folder", false },
                           Case{ std::vector<std::string>{ "Inbox", "folder" }, "Inbox", true },
                           Case{ std::vector<std::string>{}, std::nullopt, true },
                           Case{ std::nullopt, std::nullopt, true } }) {
        ServiceMakers::reset();
        platform::ConsoleCapture::start();
        auto script = installUploader(1);
        script->notebooks = c.notebooks;
        auto destination = target(1, "Evernote", "Folder");
        auto worker = makeWorker(1);
        worker->setUuid(addDocument({ destination }));
        worker->setTarget(destination->copy());
        EXPECT_TRUE(worker->uploadBody({}));
        ASSERT_EQ(script->notebooksUsed.size(), 1u);
        EXPECT_EQ(script->notebooksUsed[0], c.used);
        EXPECT_EQ(consoleHas("Evernote notebook Folder not found, using default"), c.consoleLine);
    }
}

TEST_F(ServiceWorkerTest, ASuccessWithoutANoteIdLeavesTheUploadPathsAlone) {
    auto script = installUploader(1);
    script->notebooks = std::vector<std::string>{ "Folder" };
    script->noteId = std::nullopt;
    auto destination = target(1, "Evernote", "Folder");
    // An older path is stored first, so that clearing or replacing it would show.
    destination->setUploadPaths(platform::Array{ platform::Value(std::string("old-note")) });
    std::string uuid = addDocument({ destination });
    auto worker = makeWorker(1);
    worker->setUuid(uuid);
    worker->setTarget(destination->copy());
    EXPECT_TRUE(worker->uploadBody({}));
    auto stored = storedTargets(uuid).at(0);
    EXPECT_TRUE(stored->isUploaded());
    EXPECT_EQ(stored->uploadPaths(), (platform::Array{ platform::Value(std::string("old-note")) }));
}

TEST_F(ServiceWorkerTest, AnEvernoteNoteSentWhileCancelledIsKeptAndRecorded) {
    auto script = installUploader(1);
    script->notebooks = std::vector<std::string>{ "Folder" };
    // The closed gate holds the uploader in the middle of its work until the test opens it.
    script->gate.close();
    auto destination = target(1, "Evernote", "Folder");
    std::string uuid = addDocument({ destination });
    auto worker = makeWorker(1);
    auto delegate = std::make_shared<RecordingDelegate>();
    worker->setUuid(uuid);
    worker->setTarget(destination->copy());
    worker->setDelegate(delegate);
    std::atomic<bool> done{ false };
    bool answer = false;
    std::thread thread([&] {
        DocumentStore::threadManagedObjectContextNoRunloopMode(true);
        answer = worker->uploadBody({});
        done = true;
    });
    // Waits until the uploader stands at the gate. Cancelling earlier would end the upload before
    // it began, with the answer false.
    ASSERT_TRUE(runMainLoopUntil([&] { return script->gate.waiting() == 1; }));
    worker->cancel();
    script->gate.open();
    ASSERT_TRUE(runMainLoopUntil([&] { return done.load(); }));
    // answer is a plain bool, so it is read only after the join.
    thread.join();
    EXPECT_TRUE(answer);
    // The note is not taken back, although the cancel came before the sending ended.
    EXPECT_TRUE(script->deletedNotes.empty());
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{ "done" }));
    auto stored = storedTargets(uuid).at(0);
    EXPECT_TRUE(stored->isUploaded());
    EXPECT_EQ(stored->uploadPaths(), (platform::Array{ platform::Value(std::string("note-1")) }));
}

TEST_F(ServiceWorkerTest, OnlyTheEvernoteWorkerDeletesRemotely) {
    auto script = installUploader(1);
    for (std::int32_t type : { 1, 2, 3, 4 }) {
        auto worker = makeWorker(type);
        EXPECT_TRUE(worker->uploadPlaceholder({}));
        EXPECT_TRUE(worker->deleteRemote({ platform::Value(std::string("note-9")) }));
        EXPECT_EQ(worker->type(), type);
    }
    // All four workers were asked to delete and answered true, but the id reached the Evernote
    // uploader once only.
    EXPECT_EQ(script->deletedNotes, (std::vector<std::string>{ "note-9" }));
}

TEST_F(ServiceWorkerTest, AServiceThatCannotUseThePathWritesNothing) {
    auto script = installUploader(4);
    // The path is refused ahead of the upload, so the script counts none and the target stays
    // unmarked.
    script->acceptsPath = false;
    auto destination = target(4, "Server", "/a");
    std::string uuid = addDocument({ destination });
    auto worker = makeWorker(4);
    worker->setUuid(uuid);
    worker->setTarget(destination->copy());
    EXPECT_FALSE(worker->uploadBody({}));
    EXPECT_EQ(script->uploads, 0);
    EXPECT_FALSE(storedTargets(uuid).at(0)->isUploaded());
}

}  // namespace
}  // namespace folivan::testing
