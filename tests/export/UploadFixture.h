#pragma once
// Sandbox stores (the iCloud one once a test makes its container), a reachability the test reports through,
// and service uploaders whose answers the test scripts (blocking until released when asked), for the tests of
// the upload queue and its workers.

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "export/ServiceMakers.h"
#include "platform/net/Reachability.h"
#include "storage/UploadTarget.h"
#include "tests/storage/CloudStoreFixture.h"

namespace folivan::testing {

class FakeReachability : public platform::Reachability {
public:
    explicit FakeReachability(std::optional<std::uint32_t> flags) : m_flags(flags) {}
    std::optional<std::uint32_t> flags() override { return m_flags; }
    void setCallbackOnMainQueue(Callback callback) override;
    // A change as the system would report it, on the main queue.
    void report(std::uint32_t flags);

private:
    std::mutex m_mutex;
    std::optional<std::uint32_t> m_flags;
    std::shared_ptr<Callback> m_callback;
};

// Holds a blocked upload until the test opens it.
class Gate {
public:
    void close();
    void open();
    void pass();
    // How many uploads wait at the gate now.
    int waiting() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_closed{ false };
    int m_waiting{ 0 };
};

// What a service's uploaders do and what they were asked.
struct UploaderScript {
    std::atomic<bool> connected{ true };
    std::atomic<bool> succeeds{ true };
    bool acceptsPath{ true };
    Gate gate;
    std::atomic<int> uploads{ 0 };
    std::atomic<int> running{ 0 };
    std::atomic<int> mostAtOnce{ 0 };
    std::mutex mutex;
    std::vector<std::string> documents;
    std::vector<std::string> destinations;
    // Evernote
    std::optional<std::vector<std::string>> notebooks;
    std::optional<std::string> noteId{ "note-1" };
    std::vector<std::optional<std::string>> notebooksUsed;
    std::vector<std::string> deletedNotes;
};

class UploadFixture : public CloudStoreFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Installs fake uploaders for the type (1 to 4) driven by the returned script.
    std::shared_ptr<UploaderScript> installUploader(std::int32_t type);

    // A ready document of this installation with these destinations, committed silently, in the store given
    // (the local one when none is).
    std::string addDocument(const std::vector<std::shared_ptr<UploadTarget>>& targets,
                            const std::string& name = "Doc", std::shared_ptr<DocumentStore> store = nullptr);
    std::shared_ptr<Document> document(const std::string& uuid);
    // The document's destinations as stored now.
    std::vector<std::shared_ptr<UploadTarget>> storedTargets(const std::string& uuid);
    static std::shared_ptr<UploadTarget> target(std::int32_t type, const std::string& name,
                                                const std::string& path);
    static std::int64_t counter(const std::string& name);
    static void signIn();

    std::shared_ptr<DocumentStore> m_store;
    std::map<std::int32_t, std::shared_ptr<UploaderScript>> m_scripts;
};

}  // namespace folivan::testing
