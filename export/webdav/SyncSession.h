#pragma once
// A session with one remote storage account, whatever the service: checks the configured folder, uploads
// files, lists, creates and deletes folders. Each caller makes its own session for one use and drops it;
// used by one thread at a time.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "export/webdav/SyncProfile.h"
#include "export/webdav/SyncResult.h"
#include "export/webdav/SyncUploadTarget.h"

namespace folivan {

class Document;

class SyncSession {
public:
    explicit SyncSession(std::shared_ptr<SyncProfile> profile) : m_profile(std::move(profile)) {}
    virtual ~SyncSession() = default;
    SyncSession(const SyncSession&) = delete;
    SyncSession& operator=(const SyncSession&) = delete;

    // "upload.pdf" in the documents folder.
    static std::string uploadTempPdfPath();

    const std::shared_ptr<SyncProfile>& profile() const { return m_profile; }

    virtual SyncResult checkConnection() = 0;
    virtual SyncResult uploadDocument(const Document* document) = 0;
    virtual SyncResult uploadDocument(const Document* document, const std::string& pdfPath) = 0;
    // Pairs of base name and local file path; nothing for an empty list.
    virtual std::optional<SyncResult> uploadDocument(
        const Document* document, const std::vector<std::pair<std::string, std::string>>& jpegsAndNames) = 0;
    virtual SyncResult uploadDocumentUsingTextFile(const Document* document, const std::string& textPath) = 0;
    virtual SyncResult createTarget(const std::string& privateName, const std::string& name) = 0;
    virtual SyncResult deleteTarget(const std::string& privateName) = 0;
    virtual std::vector<std::shared_ptr<SyncUploadTarget>> targets() = 0;
    virtual std::shared_ptr<SyncUploadTarget> targetFromPrivateName(const std::string& privateName) = 0;
    virtual void loadChildrenForTarget(SyncUploadTarget& target) = 0;
    virtual std::string privateNameForTarget(const std::string& name, const SyncUploadTarget* parent) = 0;

private:
    std::shared_ptr<SyncProfile> m_profile;
};

}  // namespace folivan
