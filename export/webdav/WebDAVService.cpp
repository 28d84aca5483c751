/*
 * Hands over factories instead of finished objects, so nothing is built at registration. The
 * picker factory sets title, empty path and mode before it returns the view as a plain view
 * controller, and the online check asks DocumentUploader anew at each call.
 */
#include "export/webdav/WebDAVService.h"

#include "export/DocumentUploader.h"
#include "export/ServiceMakers.h"
#include "export/webdav/WebDAVFolderView.h"
#include "export/webdav/WebDAVUploader.h"
#include "platform/foundation/Bundle.h"
#include "storage/UploadTarget.h"

namespace folivan {

void WebDAVService::install() {
    ServiceMakers::setPdfUploaderMaker(UploadTypeWebDAV, [] { return WebDAVUploader::init(); });
    ServiceMakers::setPickerMaker(UploadTypeWebDAV, [](const PickerRequest& request) {
        auto picker = WebDAVFolderView::init();
        picker->setTitle(platform::localized("WebDAV"));
        picker->setFullPath("");
        picker->setMode(request);
        return std::static_pointer_cast<platform::ViewController>(picker);
    });
    WebDAVFolderView::setOnlineCheck([] { return DocumentUploader::instance()->isOnline(); });
}

}  // namespace folivan
