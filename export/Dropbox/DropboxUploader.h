#pragma once
// Writes one document as a PDF (in a folder of its own) and sends it into a folder of the linked Dropbox
// account, then tells the user with a banner. The upload queue's Dropbox worker makes one per upload and
// calls uploadPDF on its own thread, which blocks until the client's answer has come on the main thread.
// Never call uploadPDF on the main thread.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "export/ServiceMakers.h"
#include "platform/services/DropboxRestClient.h"

namespace folivan {

class DropboxUploader : public PdfUploader,
                        public platform::DropboxRestClientDelegate,
                        public std::enable_shared_from_this<DropboxUploader> {
public:
    static std::shared_ptr<DropboxUploader> init() { return std::make_shared<DropboxUploader>(); }
    // Makes the upload queue use this uploader for Dropbox destinations.
    static void installMaker();

    bool isConnected() override;
    void setDocumentUUID(const std::string& documentUUID) override { m_documentUUID = documentUUID; }
    void setDestination(const std::string& path) override { m_uploadPath = path; }
    std::optional<std::string> destination() const override { return m_uploadPath; }
    bool uploadPDF() override;

    void uploadedFile(platform::DropboxRestClient&, const std::string& destPath, const std::string&,
                      const platform::DropboxMetadata&) override;
    void uploadFileFailedWithError(platform::DropboxRestClient&, const std::string& error) override;

    // Made on first use (main thread), with this uploader as its delegate.
    platform::DropboxRestClient& client();

private:
    void finish(bool success, const std::string& message);

    std::string m_documentUUID;
    std::string m_uploadPath{ "/" };
    std::unique_ptr<platform::DropboxRestClient> m_client;
    std::atomic<bool> m_busy{ false };
    std::atomic<bool> m_success{ false };
};

}  // namespace folivan
