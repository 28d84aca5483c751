/*
 * Turns a request that is answered later into a blocking call with a plain result. uploadPDF
 * writes the PDF, starts the transfer on the main queue and polls a busy flag; either answer of
 * the client goes through finish, which shows the banner, stores the outcome and clears the flag.
 * The main queue has to keep running meanwhile.
 */
#include "export/Dropbox/DropboxUploader.h"

#include <chrono>
#include <thread>

#include "core/Log.h"
#include "export/UploadPdf.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/services/DropboxSession.h"
#include "platform/ui/BundleImage.h"
#include "ui/forms/BannerAlertController.h"

namespace folivan {

void DropboxUploader::installMaker() {
    ServiceMakers::setPdfUploaderMaker(2, [] { return init(); });
}

bool DropboxUploader::isConnected() { return platform::DropboxSession::shared().isLinked(); }

// Needs an uploader owned by a shared pointer; otherwise weak_from_this is empty and the client
// has no delegate to answer.
platform::DropboxRestClient& DropboxUploader::client() {
    if (!m_client) m_client = std::make_unique<platform::DropboxRestClient>(weak_from_this());
    return *m_client;
}

bool DropboxUploader::uploadPDF() {
    // Set before the request starts: an answer may arrive before the loop below is reached, and
    // setting the flag after it would leave the loop waiting forever.
    m_busy = true;
    m_success = false;
    auto pdf = UploadPdf::write(m_documentUUID);
    // Nothing was sent, so finish never runs: the caller gets false and no banner appears.
    if (!pdf) {
        m_busy = false;
        return false;
    }
    const std::string fileName = pdf->name, filePath = pdf->path;
    auto self = shared_from_this();
    // The block may capture locals by reference because sync returns only after it has run.
    platform::DispatchQueue::main().sync([&] {
        KES_LOG("current path: %s", m_uploadPath.c_str());
        KES_LOG("file url: %s", filePath.c_str());
        self->client().uploadFile(fileName, m_uploadPath, filePath);
        KES_LOG("Dropbox upload initated");
    });
    // The client's requests are bounded and counted, so one of its two answers always comes.
    while (m_busy) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The client is dropped on the queue where it was made and used; another upload would make a
    // new one.
    platform::DispatchQueue::main().sync([&] { m_client.reset(); });
    return m_success;
}

void DropboxUploader::uploadedFile(platform::DropboxRestClient&, const std::string& destPath,
                                   const std::string&, const platform::DropboxMetadata&) {
    KES_LOG("File uploaded successfully to path: %s", destPath.c_str());
    finish(true, "Dropbox upload complete");
}

void DropboxUploader::uploadFileFailedWithError(platform::DropboxRestClient&, const std::string& error) {
    platform::Console::write("File upload failed with error - " + error);
    finish(false, "Dropbox upload failed");
}

void DropboxUploader::finish(bool success, const std::string& message) {
    auto banner = std::make_shared<BannerAlertController>();
    banner->setDuration(5.0);
    banner->setIcon(platform::BundleImage::named("dropbox"));
    banner->setMessage(platform::localized(message));
    banner->displayAnimated(true);
    m_success = success;
    // Last: the waiting thread reads the outcome once this clears.
    m_busy = false;
}

}  // namespace folivan
