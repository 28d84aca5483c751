/*
 * Turns an asynchronous WebDAV upload into one blocking call. uploadPDF writes the PDF on the
 * calling thread, has the main queue start a background task, then polls m_busy until that task
 * clears it; m_success carries the outcome back. The task opens a session for this one upload and
 * posts the banner to the main queue without waiting for it.
 */
#include "export/webdav/WebDAVUploader.h"

#include <chrono>
#include <thread>

#include "core/Log.h"
#include "core/Settings.h"
#include "export/ExportFolder.h"
#include "export/webdav/WebDAVProfile.h"
#include "export/webdav/WebDAVRemoteObject.h"
#include "export/webdav/WebDAVSession.h"
#include "pdf/PDFobj.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/ui/BundleImage.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"
#include "ui/forms/BannerAlertController.h"

namespace folivan {

bool WebDAVUploader::isConnected() { return Settings::isWebDavEnabled(); }

// Only an absolute path counts: "/Scans" is returned as it is, "Scans" or an empty path gives
// nothing.
std::optional<std::string> WebDAVUploader::destination() const {
    if (m_path.empty() || m_path.front() != '/') return std::nullopt;
    return m_path;
}

bool WebDAVUploader::uploadPDF() {
    m_busy = true;
    // Reset first, so that a run whose PDF fails does not answer an earlier run's success.
    m_success = false;
    auto document = DocumentStore::documentForUUIDInAnyStore(m_documentUUID);
    // A folder of its own per upload, so that two exports of one name never write the same file.
    auto folder = document ? ExportFolder::make() : nullptr;
    bool written = false;
    std::string fileName, filePath;
    if (folder) {
        fileName = platform::boundedFileName(document->exportName(), ".pdf");
        filePath = folder->fileNamed(fileName);
        written = PDFobj::writeDocument(*document, filePath, {});
    }
    if (written) {
        KES_LOG("PDF generation ok");
        auto self = shared_from_this();
        // Capturing by reference works because sync returns only after the block has run, and the
        // call inside copies the strings for its task.
        platform::DispatchQueue::main().sync(
            [&] { self->uploadToWebDAVFromURL(filePath, fileName, "application/pdf"); });
    } else {
        platform::Console::write("pdf generation failed");
        m_busy = false;
    }
    while (m_busy) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return m_success;
}

void WebDAVUploader::uploadToWebDAVFromURL(const std::string& localPath, const std::string& name,
                                           const std::string& mimeType) {
    // The task's own reference keeps the uploader alive until its last store to m_busy.
    auto self = shared_from_this();
    platform::DispatchQueue::global(platform::DispatchQueue::Priority::Background)
        .async([self, localPath, name, mimeType] {
            const bool uploaded = self->upload(localPath, name, mimeType);
            self->m_success = uploaded;
            self->showBannerAlertWithMessage(
                platform::localized(uploaded ? "WebDAV upload succeed" : "WebDAV upload failed"));
            // Last: the waiting thread reads the outcome once this clears.
            self->m_busy = false;
        });
}

bool WebDAVUploader::upload(const std::string& localPath, const std::string& name,
                            const std::string& mimeType) {
    auto profile = WebDAVProfile::storedProfile();
    auto session = profile ? WebDAVSession::initWithProfile(profile) : nullptr;
    if (!session) return false;
    // With root path "/dav" and m_path "/Scans" this gives "/dav/Scans", then "/dav/Scans/"; with
    // both empty it gives "/".
    std::string folder = session->rootpath().empty() ? m_path : session->rootpath() + m_path;
    if (folder.empty() || folder.back() != '/') folder += '/';
    // Declared after session, so it is destroyed before the neon session whose raw pointer it was
    // given.
    auto file = WebDAVRemoteObject::initWithoutRefresh(folder, session->session())->getChild(name);
    SyncResult result;
    result.success = file->createFromLocalFile(localPath, mimeType);
    result.message = file->errorMessage();
    if (result.success) result.identifier = file->remotePath();
    if (!result.success) platform::Console::write("WebDAV upload: " + result.message);
    return result.success;
}

void WebDAVUploader::showBannerAlertWithMessage(const std::string& message) {
    // The block copies the message and does not capture this, so the banner can appear after the
    // uploader is gone.
    platform::DispatchQueue::main().async([message] {
        auto banner = std::make_shared<BannerAlertController>();
        banner->setDuration(5.0);
        banner->setIcon(platform::BundleImage::named("webdav-icon"));
        banner->setMessage(message);
        banner->displayAnimated(true);
    });
}

}  // namespace folivan
