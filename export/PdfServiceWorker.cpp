/*
 * Runs one upload as a chain of checks followed by a single attempt. Until the uploader is
 * started, each check that fails returns false and leaves the destination untouched. After that
 * the outcome, good or bad, is written to the destination and committed, so the same target is not
 * taken up again.
 */
#include "export/PdfServiceWorker.h"

#include "core/Log.h"
#include "core/Settings.h"
#include "export/ServiceMakers.h"
#include "storage/Document.h"
#include "storage/UploadTarget.h"

namespace folivan {

bool PdfServiceWorker::uploadBody(const platform::Array&) {
    KES_LOG("%@ Upload uuid: '%@'", std::string(m_service.name), uuid());
    auto document = resolveDocument(m_service.name);
    if (!document) return false;
    if (!destinationIsPending(*document)) {
        KES_LOG("This target is already uploaded or failed");
        return false;
    }
    if (isCancelled()) return false;
    auto uploader = ServiceMakers::makePdfUploader(m_service.type);
    if (!uploader || !uploader->isConnected() || isCancelled()) return false;
    auto target = this->target();
    auto path = target->firstPath();
    if (!path) return false;
    uploader->setDestination(*path);
    if (!uploader->destination()) return false;
    uploader->setDocumentUUID(uuid());
    if (m_service.logsPath) KES_LOG("Upload path: %@", *path);
    std::string exportName = document->exportName();
    // From here on a cancel no longer stops anything: what the service did is recorded.
    bool uploaded = uploader->uploadPDF();
    target->setUploadPaths(platform::Array{ platform::Value(exportName) });
    // The second argument is the failure flag, hence the negation.
    document->markUploadDone(target, !uploaded);
    document->commit();
    if (uploaded) {
        Settings::incrementStatsCounter(m_service.counter);
        if (m_service.afterCounter) KES_LOG("%@", std::string(m_service.afterCounter));
    }
    // True means that an attempt was made and recorded, even when the upload itself failed.
    return true;
}

}  // namespace folivan
