/*
 * Replaces the network and the upload services, so that a test decides what an upload answers and
 * when it ends. installUploader registers a maker that gives each new fake uploader the same
 * script, so what the test sets on the script reaches uploaders made later. A fake upload first
 * notes its request under the script's mutex, then passes the script's gate, where it blocks while
 * the gate is closed. Documents go into sandbox stores, and outcomes are read back from there by
 * UUID.
 */
#include "tests/export/UploadFixture.h"

#include <algorithm>

#include "core/Settings.h"
#include "core/ThreadManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/Page.h"

namespace folivan::testing {

void FakeReachability::setCallbackOnMainQueue(Callback callback) {
    std::lock_guard guard(m_mutex);
    // Held by shared pointer so that report can keep it alive after unlocking, even if it is
    // replaced meanwhile. An empty callback becomes null, which report skips.
    m_callback = callback ? std::make_shared<Callback>(std::move(callback)) : nullptr;
}

void FakeReachability::report(std::uint32_t flags) {
    std::shared_ptr<Callback> callback;
    {
        std::lock_guard guard(m_mutex);
        m_flags = flags;
        callback = m_callback;
    }
    // Runs without the mutex, so the callback may itself set another one. The flags travel with
    // the block: two quick reports arrive as two calls, each with its own value.
    if (callback) platform::DispatchQueue::main().async([callback, flags] { (*callback)(flags); });
}

void Gate::close() {
    std::lock_guard guard(m_mutex);
    m_closed = true;
}

void Gate::open() {
    std::lock_guard guard(m_mutex);
    m_closed = false;
    m_changed.notify_all();
}

void Gate::pass() {
    std::unique_lock lock(m_mutex);
    ++m_waiting;
    m_changed.notify_all();
    // With the gate open the lock is never given up here, so waiting() cannot see an upload that
    // merely passes. With it closed, the wait releases the mutex and waiting() answers 1 for the
    // first upload held.
    m_changed.wait(lock, [&] { return !m_closed; });
    --m_waiting;
}

int Gate::waiting() const {
    std::lock_guard guard(m_mutex);
    return m_waiting;
}

namespace {

void recordRun(UploaderScript& script) {
    int now = ++script.running;
    int most = script.mostAtOnce;
    // A failed exchange reloads most, so the loop ends once now is stored or another thread has
    // stored at least as much. If a second upload starts while one runs, now is 2 and mostAtOnce
    // goes from 1 to 2.
    while (now > most && !script.mostAtOnce.compare_exchange_weak(most, now)) {
    }
    script.gate.pass();
    // Counted after the gate, so an upload still held there shows in running but not yet in
    // uploads.
    ++script.uploads;
    --script.running;
}

class FakePdfUploader : public PdfUploader {
public:
    explicit FakePdfUploader(std::shared_ptr<UploaderScript> script) : m_script(std::move(script)) {}
    bool isConnected() override { return m_script->connected; }
    void setDocumentUUID(const std::string& uuid) override { m_uuid = uuid; }
    void setDestination(const std::string& path) override {
        if (m_script->acceptsPath) m_destination = path;
    }
    std::optional<std::string> destination() const override { return m_destination; }
    bool uploadPDF() override {
        {
            // The lock ends before recordRun, which may block; held any longer, it would stall
            // other uploaders of this script.
            std::lock_guard guard(m_script->mutex);
            m_script->documents.push_back(m_uuid);
            m_script->destinations.push_back(m_destination.value_or(""));
        }
        recordRun(*m_script);
        // Read after the gate, so a test can still change the answer while the upload is held.
        return m_script->succeeds;
    }

private:
    std::shared_ptr<UploaderScript> m_script;
    std::string m_uuid;
    std::optional<std::string> m_destination;
};

class FakeEvernoteUploader : public EvernoteNoteUploader {
public:
    explicit FakeEvernoteUploader(std::shared_ptr<UploaderScript> script) : m_script(std::move(script)) {}
    std::optional<std::vector<std::string>> notebookList() override { return m_script->notebooks; }
    void setNotebook(std::optional<std::string> notebook) override { m_notebook = std::move(notebook); }
    std::optional<std::string> notebook() const override { return m_notebook; }
    bool uploadDocument(Document& document) override {
        {
            std::lock_guard guard(m_script->mutex);
            m_script->documents.push_back(document.documentUUID());
            m_script->notebooksUsed.push_back(m_notebook);
        }
        recordRun(*m_script);
        // Set even when the upload is scripted to fail.
        m_noteId = m_script->noteId;
        return m_script->succeeds;
    }
    std::optional<std::string> noteId() const override { return m_noteId; }
    void setNoteId(std::string noteId) override { m_noteId = std::move(noteId); }
    std::string errorMessage() const override { return "The note could not be sent"; }
    std::string shortError() const override { return "Evernote failed"; }
    void deleteNote() override {
        std::lock_guard guard(m_script->mutex);
        m_script->deletedNotes.push_back(m_noteId.value_or(""));
    }

private:
    std::shared_ptr<UploaderScript> m_script;
    std::optional<std::string> m_notebook;
    std::optional<std::string> m_noteId;
};

}  // namespace

void UploadFixture::SetUp() {
    CloudStoreFixture::SetUp();
    ThreadManager::start();
    ServiceMakers::reset();
    m_store = readyStore();
}

void UploadFixture::TearDown() {
    // Opened first, because an upload still held at a gate would never end its thread.
    for (auto& [type, script] : m_scripts) script->gate.open();
    ServiceMakers::reset();
    m_store.reset();
    CloudStoreFixture::TearDown();
}

std::shared_ptr<UploaderScript> UploadFixture::installUploader(std::int32_t type) {
    auto script = std::make_shared<UploaderScript>();
    // A second install for the same type replaces the entry, and TearDown then opens only the
    // newer script's gate.
    m_scripts[type] = script;
    if (type == UploadTypeEvernote) {
        ServiceMakers::setEvernoteUploaderMaker(
            [script] { return std::make_shared<FakeEvernoteUploader>(script); });
    } else {
        ServiceMakers::setPdfUploaderMaker(type,
                                           [script] { return std::make_shared<FakePdfUploader>(script); });
    }
    return script;
}

std::string UploadFixture::addDocument(const std::vector<std::shared_ptr<UploadTarget>>& targets,
                                       const std::string& name, std::shared_ptr<DocumentStore> store) {
    if (!store) store = m_store;
    auto document = store->createNewDocumentForCategory(DocumentPreset::classUuid);
    document->setDocumentName(name);
    document->setStateIsReady(true);
    // Lookups across the stores count a document only while it has a page.
    auto page = store->createNewPageForDocument(document);
    page->setStateIsReady(true);
    if (!targets.empty()) document->setUploadTargets(targets);
    document->commitSilent();
    return document->documentUUID();
}

std::shared_ptr<Document> UploadFixture::document(const std::string& uuid) {
    return DocumentStore::documentForUUIDInAnyStore(uuid);
}

std::vector<std::shared_ptr<UploadTarget>> UploadFixture::storedTargets(const std::string& uuid) {
    auto found = document(uuid);
    // An unknown document and one without destinations both give an empty list, so callers check
    // the size before indexing.
    return found ? found->getUploadTargets().value_or(std::vector<std::shared_ptr<UploadTarget>>())
                 : std::vector<std::shared_ptr<UploadTarget>>();
}

std::shared_ptr<UploadTarget> UploadFixture::target(std::int32_t type, const std::string& name,
                                                    const std::string& path) {
    return UploadTarget::initWithName(name, { path }, type);
}

std::int64_t UploadFixture::counter(const std::string& name) {
    auto counts = platform::UserDefaults::standard().dictionaryForKey("folivan_usage_count_dict");
    if (!counts) return 0;
    auto found = counts->find(name);
    return found == counts->end() ? 0 : found->second.integerValue();
}

void UploadFixture::signIn() { Settings::setIsWebDAVEnabled(true); }

}  // namespace folivan::testing
