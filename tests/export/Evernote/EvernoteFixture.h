#pragma once
// The picker screen fixture with a fake Evernote: the session pointed at it, an account signed in by
// storing its authorisation (the sign-in itself has its own tests), documents of as many pages as a test
// wants, and uploader calls run off the main thread while the main loop turns, as the upload queue and
// the picker run them.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "export/Evernote/EvernoteUploader.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/services/EvernoteSession.h"
#include "storage/DocumentStore.h"
#include "tests/export/PickerScreenFixture.h"
#include "tests/support/FakeEvernote.h"

namespace folivan::testing {

class EvernoteFixture : public PickerScreenFixture {
protected:
    static constexpr const char* consumerSecret = "0123456789abcdef";

    void SetUp() override {
        StoreFixture::SetUp();
        auto configuration = m_evernote.configuration();
        // Silence is a failure within this many seconds.
        configuration["evernote_timeout"] = "1";
        setUpScreen(configuration);
        platform::EvernoteSession::shared().setUp(m_evernote.server().baseURL(), "folivan", consumerSecret);
        m_evernote.setNotebooks({ FakeEvernote::notebook("Inbox", "guid-inbox", true),
                                  FakeEvernote::notebook("Work", "guid-work") });
        platform::ConsoleCapture::start();
    }
    void TearDown() override {
        platform::EvernoteSession::shared().logout();
        PickerScreenFixture::TearDown();
    }
    void signIn() {
        ASSERT_TRUE(platform::EvernoteSession::shared().storeAuthorization(
            { m_evernote.authenticationToken(), m_evernote.noteStoreURL(), 0 }));
    }

    // Runs work on a thread of its own with its own store context, as the upload queue's thread does.
    template <class Work>
    auto offMainThread(Work work) -> decltype(work()) {
        std::atomic<bool> done{ false };
        decltype(work()) result{};
        std::thread thread([&] {
            DocumentStore::threadManagedObjectContextNoRunloopMode(true);
            result = work();
            done = true;
        });
        EXPECT_TRUE(runMainLoopUntil([&] { return done.load(); }, 60));
        thread.join();
        return result;
    }
    // The document of that UUID as this thread's context has it (pages or none).
    static std::shared_ptr<Document> resolved(const std::string& uuid) {
        return DocumentStore::localInstance()->documentForUUID(uuid);
    }
    bool upload(EvernoteUploader& uploader, const std::string& uuid) {
        return offMainThread([&] {
            auto document = resolved(uuid);
            return document && uploader.uploadDocument(*document);
        });
    }
    // A ready document with pages of small random JPEGs, committed silently.
    std::string makeDocument(const std::string& name, int pages) {
        auto document = m_store->createNewDocumentForCategory(DocumentPreset::classUuid);
        document->setDocumentName(name);
        std::minstd_rand random(static_cast<unsigned>(pages + 11));
        for (int i = 0; i < pages; ++i) {
            auto page = m_store->createNewPageForDocument(document);
            std::vector<std::uint8_t> pixels(48 * 64 * 3);
            for (auto& p : pixels) p = std::uint8_t(random());
            EXPECT_TRUE(platform::writeFileAtomically(page->processedFileURL(),
                                                      compressed(pixels, 48, 64, TJPF_RGB, TJSAMP_444)));
            EXPECT_TRUE(page->commitSilent());
        }
        EXPECT_TRUE(document->commitSilent());
        return document->documentUUID();
    }

    FakeEvernote m_evernote{ "folivan", consumerSecret };
};

}  // namespace folivan::testing
