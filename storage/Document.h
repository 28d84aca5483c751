#pragma once
// A stored document: its identity, title, category, creator, date, ready flag, requested upload
// destinations and pages. Belongs to the context of the thread that fetched or inserted it and is used
// there, or under that context's lock; identity between threads is documentUUID, resolved anew through
// DocumentStore, which also sets the store a record came from.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/ManagedObject.h"

namespace folivan {

class DocumentStore;
class Page;
class UploadTarget;

class Document : public platform::ManagedObject {
public:
    static constexpr const char* entityName = "Document";
    // The entity as the model declares it: every stored attribute and the to-many "pages".
    static std::shared_ptr<platform::EntityDescription> makeEntityDescription();

    using ManagedObject::ManagedObject;

    std::string documentUUID() const { return stringValue("documentUUID"); }
    void setDocumentUUID(const std::string& uuid) { setValue("documentUUID", platform::Value(uuid)); }
    // Empty means untitled.
    std::string documentName() const { return stringValue("documentName"); }
    void setDocumentName(const std::string& name) { setValue("documentName", platform::Value(name)); }
    std::string categoryUUID() const { return stringValue("categoryUUID"); }
    void setCategoryUUID(const std::string& uuid) { setValue("categoryUUID", platform::Value(uuid)); }
    std::string creatorDeviceId() const { return stringValue("creatorDeviceId"); }
    void setCreatorDeviceId(const std::string& id) { setValue("creatorDeviceId", platform::Value(id)); }
    std::string creatorDeviceName() const { return stringValue("creatorDeviceName"); }
    void setCreatorDeviceName(const std::string& name) {
        setValue("creatorDeviceName", platform::Value(name));
    }
    std::int64_t documentNumber() const { return integerValue("documentNumber"); }
    void setDocumentNumber(std::int64_t number) {
        setValue("documentNumber", platform::Value(static_cast<long long>(number)));
    }
    // Whole seconds since 1970: when the document was made.
    std::int64_t lastModified() const { return integerValue("lastModified"); }
    void setLastModified(std::int64_t seconds) {
        setValue("lastModified", platform::Value(static_cast<long long>(seconds)));
    }
    bool stateIsReady() const { return boolValue("stateIsReady"); }
    void setStateIsReady(bool ready) { setValue("stateIsReady", platform::Value(ready)); }

    // Nothing when no upload was ever requested (or the stored list cannot be read); stored elements that are
    // no destination are left out.
    std::optional<std::vector<std::shared_ptr<UploadTarget>>> uploadTargets() const;
    // Replaces the whole list; nothing clears it.
    void setUploadTargets(const std::optional<std::vector<std::shared_ptr<UploadTarget>>>& targets);

    // The pages in the order they were made (page order is by pageNumber).
    std::vector<std::shared_ptr<Page>> pages() const;

    const std::shared_ptr<DocumentStore>& store() const { return m_store; }
    void setStore(std::shared_ptr<DocumentStore> store) { m_store = std::move(store); }

    // Deletes the document from its context, and its pages with it; the caller saves. Answers true.
    bool deleteDocument();

    // Requests an upload to the destination (pending again when it is already listed). Safe from any
    // thread: the list is changed and saved silently under the store's upload lock, against what is stored
    // now, so requests and results from different threads never undo each other. The caller commits.
    void uploadTo(const std::shared_ptr<UploadTarget>& target);
    // Answers whether the upload queue already holds a task for the document's destination; uploadTo then
    // leaves the list alone. The application installs the queue's test at start-up.
    using QueuedTest = std::function<bool(const UploadTarget& target, const std::string& documentUUID)>;
    static void setQueuedTest(QueuedTest test);
    // Records the end of an upload attempt, on the listed destination and on the one given.
    void markUploadDone(const std::shared_ptr<UploadTarget>& target, bool failed);
    // A copy of the list, taken under the context lock.
    std::optional<std::vector<std::shared_ptr<UploadTarget>>> getUploadTargets() const;
    void reupload();

    // The file name for exports: the cleaned title, or the category and the date.
    std::string exportName() const;
    static std::string sanitizeFileNameString(const std::string& text);

    // Moves the document to the other store later, on the "Document Update Thread". moveToCloud answers NO,
    // doing nothing, while the iCloud store is not ready.
    bool moveToLocal();
    bool moveToCloud();
    // The move itself, on the "Document Update Thread". It is recorded as under way before its first step
    // and until its last (DocumentStore::movesUnderWay), and each step, found done, is taken as done, so a
    // move cut short anywhere is finished by the next move of the UUID or by the next launch. A document
    // with a page that cannot move (not processed) is refused whole; a page that fails on the way takes the
    // pages moved before it back, so the document is never left in two halves. A record is deleted from
    // the source only after its copy was saved in the target.
    static bool moveToStoreInt(const std::shared_ptr<DocumentStore>& target, const std::string& documentUUID);
    // Main thread, once both stores are ready: queues on the "Document Update Thread" the end of every move
    // that the local store found under way.
    static void resumeMovesUnderWay();
    // Tests only: runs on the moving thread after each step of a move between the stores, once the step
    // is on disk: the move recorded, each page file moved, each page's record saved in the target and
    // deleted from the source, the whole document moved (before the record of the move goes).
    static void setAfterMoveStep(std::function<void()> hook);
    static void afterMoveStep();

    // Moves every page of the source document into this one and deletes the source, on the
    // "Document Update Thread" (at once when called there).
    void appendSrcDocument(const std::string& sourceUUID);
    static void appendSrcDocumentInt(const std::string& documentUUID, const std::string& sourceUUID);

    // The pages in page order, each given this document's store.
    std::vector<std::shared_ptr<Page>> sortedPages() const;
    // Newest first. Answers -1, 0 or 1.
    int compare(const Document& other) const;
    // By name, case-insensitively, unnamed documents last; then newest first.
    int compareName(const Document& other) const;
    // Sorts in one of the two orders, reading each document's keys once.
    static void sortList(std::vector<std::shared_ptr<Document>>& documents, bool byName);
    bool commit();
    bool commitSilent();
    std::string description() const { return "<Document " + documentUUID() + ">"; }

protected:
    void prepareForDeletion() override;

private:
    // Runs change on the stored list, under the store's upload lock, and saves the context silently.
    void changeUploadTargets(const std::function<void(std::vector<std::shared_ptr<UploadTarget>>&)>& change);

    std::shared_ptr<DocumentStore> m_store;
};

}  // namespace folivan
