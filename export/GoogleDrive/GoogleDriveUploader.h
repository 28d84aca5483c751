#pragma once
// Writes one document as a PDF (in a folder of its own) and inserts it into a folder of the user's Google
// Drive ("root" for the top) as a new file, then tells the user with a banner. Signed in from the keychain
// item "GoogleDriveKeychainItemName" with the configured client id and secret. The upload queue's Google
// Drive worker makes one per upload and calls uploadPDF on its own thread, which blocks until the
// insert's completion has run on the main thread. Never call uploadPDF on the main thread.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "export/ServiceMakers.h"
#include "platform/services/DriveService.h"

namespace folivan {

class GoogleDriveUploader : public PdfUploader, public std::enable_shared_from_this<GoogleDriveUploader> {
public:
    static constexpr const char* keychainItemName = "GoogleDriveKeychainItemName";

    // Makes the Drive service and signs it in from the keychain.
    static std::shared_ptr<GoogleDriveUploader> init();
    // Makes the upload queue use this uploader for Google Drive destinations.
    static void installMaker();

    bool isConnected() override { return m_driveService->authorizer() != nullptr; }
    void setDocumentUUID(const std::string& documentUUID) override { m_documentUUID = documentUUID; }
    void setDestination(const std::string& parentId) override { m_parentId = parentId; }
    std::optional<std::string> destination() const override { return m_parentId; }
    bool uploadPDF() override;

    // Starts the insert (main thread).
    void uploadToGoogleDriveFromURL(const std::string& localPath, const std::string& name);
    void showBannerAlertWithMessage(const std::string& message);

private:
    void finish(bool success, const std::string& message);

    std::string m_documentUUID;
    std::string m_parentId{ "root" };
    std::unique_ptr<platform::DriveService> m_driveService{ std::make_unique<platform::DriveService>() };
    std::shared_ptr<platform::DriveTicket> m_ticket;
    std::atomic<bool> m_busy{ false };
    std::atomic<bool> m_success{ false };
};

}  // namespace folivan
