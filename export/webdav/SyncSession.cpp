/*
 * Names the one fixed file, "upload.pdf", that all sessions share.
 */
#include "export/webdav/SyncSession.h"

#include "platform/foundation/Sandbox.h"

namespace folivan {

std::string SyncSession::uploadTempPdfPath() { return platform::Sandbox::documentsPath() + "/upload.pdf"; }

}  // namespace folivan
