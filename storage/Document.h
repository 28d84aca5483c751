#pragma once
// A stored document: its identity, title, category, creator, date, ready flag, requested upload
// destinations and pages. Belongs to the context of the thread that fetched or inserted it and is used
// there, or under that context's lock; identity between threads is documentUUID, resolved anew through
// DocumentStore, which also sets the store a record came from.

#include <cstdint>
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

protected:
    void prepareForDeletion() override;

private:
    std::shared_ptr<DocumentStore> m_store;
};

}  // namespace folivan
