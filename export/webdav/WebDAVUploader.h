#pragma once
// Writes one document as a PDF and puts it into a folder of the stored WebDAV account under the
// document's export name, replacing a file of that name, then tells the user with a banner. The upload
// queue's WebDAV worker makes one per upload and calls uploadPDF on its own thread, which blocks until
// the upload, run on the global background queue, has ended. Never call uploadPDF on the main thread:
// the banner needs it.

#include <atomic>
#include <memory>
#include <string>

namespace folivan {

class WebDAVUploader : public std::enable_shared_from_this<WebDAVUploader> {
public:
    static std::shared_ptr<WebDAVUploader> init() { return std::make_shared<WebDAVUploader>(); }
    ~WebDAVUploader() { m_busy = false; }

    // Whether a WebDAV account was stored and verified.
    bool isConnected() const;
    // Writes the PDF, uploads it and answers the outcome. A document that cannot be written as a PDF
    // sends no request and shows no banner.
    bool uploadPDF();
    // Starts the upload of a local file to the destination folder on the background queue; returns at once.
    void uploadToWebDAVFromURL(const std::string& localPath, const std::string& name,
                               const std::string& mimeType);
    void showBannerAlertWithMessage(const std::string& message);

    bool busy() const { return m_busy; }
    bool success() const { return m_success; }
    const std::string& documentUUID() const { return m_documentUUID; }
    void setDocumentUUID(std::string uuid) { m_documentUUID = std::move(uuid); }
    // The destination below the account's server path, beginning with "/".
    const std::string& path() const { return m_path; }
    void setPath(std::string path) { m_path = std::move(path); }

private:
    bool upload(const std::string& localPath, const std::string& name, const std::string& mimeType);

    std::atomic<bool> m_busy{ false };
    std::atomic<bool> m_success{ false };
    std::string m_documentUUID;
    std::string m_path;
};

}  // namespace folivan
