/*
 * Sends one document's PDF to Drive across two threads. uploadPDF writes the file on the calling
 * thread, hands the start of the insert to the main queue and then polls m_busy every 100 ms. The
 * insert's completion, or a failure before it starts, ends in finish, which stores the outcome and
 * then clears m_busy, so the waiting thread can return m_success. Both flags are atomic because
 * the two threads share them. The document and the destination have to be set before uploadPDF is
 * called.
 */
#include "export/GoogleDrive/GoogleDriveUploader.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/Log.h"
#include "export/UploadPdf.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/BundleImage.h"
#include "ui/forms/BannerAlertController.h"

namespace folivan {

std::shared_ptr<GoogleDriveUploader> GoogleDriveUploader::init() {
    auto uploader = std::make_shared<GoogleDriveUploader>();
    uploader->m_driveService->setShouldFetchNextPages(true);
    uploader->m_driveService->setRetryEnabled(true);
    // The result is stored as it comes: isConnected reports a null authorizer as not connected,
    // and the worker gives up before any file is written.
    uploader->m_driveService->setAuthorizer(platform::GoogleAuthorizer::authorizerFromKeychain(
        keychainItemName, platform::Configuration::string("google_client_id"),
        platform::Configuration::string("google_client_secret")));
    return uploader;
}

void GoogleDriveUploader::installMaker() {
    // The number has to equal the type that GoogleDriveWorker passes, 3, as the worker asks for
    // its uploader by it.
    ServiceMakers::setPdfUploaderMaker(3, [] { return init(); });
}

bool GoogleDriveUploader::uploadPDF() {
    m_busy = true;
    m_success = false;
    auto pdf = UploadPdf::write(m_documentUUID);
    // Without a file there is nothing to insert, so this ends without a banner and clears the flag
    // itself, since finish will not run.
    if (!pdf) {
        m_busy = false;
        return false;
    }
    const std::string fileName = pdf->name, filePath = pdf->path;
    auto self = shared_from_this();
    // Returns once the insert has been started, not once it is done. If the start failed, finish
    // has already cleared m_busy and the loop below does not sleep at all.
    platform::DispatchQueue::main().sync([&] { self->uploadToGoogleDriveFromURL(filePath, fileName); });
    // The service's requests are bounded and counted, so its completion always comes.
    while (m_busy) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return m_success;
}

void GoogleDriveUploader::uploadToGoogleDriveFromURL(const std::string& localPath, const std::string& name) {
    KES_LOG("Upload to Google Drive from %s as %s", localPath.c_str(), name.c_str());
    // Opened and closed again just to learn whether it can be read; the service gets the path, not
    // this handle.
    if (std::FILE* file = std::fopen(localPath.c_str(), "rb")) {
        std::fclose(file);
    } else {
        platform::Console::write("Google Drive - getting file handler failed with error: " + localPath);
        finish(false, "Google Drive upload failed");
        return;
    }
    platform::Console::write("Uploading to Google Drive");
    platform::DriveFile metadata;
    metadata.title = name;
    // A file without parents lands at the top of the Drive, so "root" is expressed by leaving the
    // list empty.
    if (m_parentId != "root") metadata.parents.push_back({ m_parentId, false });
    // Held weakly: the service's queue must never hold the last reference to the service's owner.
    std::weak_ptr<GoogleDriveUploader> weak = weak_from_this();
    m_ticket = m_driveService->insertFile(
        metadata, localPath, "application/pdf",
        [weak](const platform::DriveFile& file, const std::string& error) {
            auto self = weak.lock();
            if (!self) return;
            self->m_ticket.reset();
            if (!error.empty()) {
                platform::Console::write("Drive upload failed with error: " + error);
                self->finish(false, "Google Drive upload failed");
            } else {
                platform::Console::write("Drive upload " + file.title);
                self->finish(true, "Google Drive upload completed");
            }
        });
}

void GoogleDriveUploader::showBannerAlertWithMessage(const std::string& message) {
    auto banner = std::make_shared<BannerAlertController>();
    banner->setDuration(5.0);
    banner->setIcon(platform::BundleImage::named("googledrive_small"));
    banner->setMessage(message);
    banner->displayAnimated(true);
}

void GoogleDriveUploader::finish(bool success, const std::string& message) {
    showBannerAlertWithMessage(platform::localized(message));
    m_success = success;
    // Last: the waiting thread reads the outcome once this clears.
    m_busy = false;
}

}  // namespace folivan
