// The application: wires the subsystems that the shell starts (the page processor, the banners) into the
// application delegate, then runs it.
#include "app/AppDelegate.h"
#include "export/DocumentUploader.h"
#include "export/Dropbox/DropboxUploader.h"
#include "export/GoogleDrive/GoogleDriveUploader.h"
#include "imaging/DocumentProcessor.h"
#include "ocr/RecognitionThreadLimit.h"
#include "storage/Document.h"
#include "storage/UploadTarget.h"
#include "ui/forms/BannerAlertController.h"

int main(int, char** argv) {
    folivan::limitRecognitionThreads(argv);
    using folivan::DocumentProcessor;
    using folivan::DocumentUploader;
    folivan::AppDelegate::Services services;
    folivan::Document::setQueuedTest(
        [](const folivan::UploadTarget& target, const std::string& documentUUID) {
            return DocumentUploader::instance()->isTargetInQueue(target, documentUUID);
        });
    folivan::DropboxUploader::installMaker();
    folivan::GoogleDriveUploader::installMaker();
    services.makeQueues = [] {
        DocumentUploader::instance();
        DocumentProcessor::instance();
    };
    services.queues.processorJobCount = [] { return DocumentProcessor::instance()->jobCount(); };
    services.queues.uploader = DocumentUploader::noticeObject();
    services.queues.uploaderJobCount = [] { return DocumentUploader::instance()->jobCount(); };
    services.queues.uploaderErrorMessage = [] { return DocumentUploader::instance()->errorMessage(); };
    services.suspendProcessor = [] { DocumentProcessor::instance()->suspend(); };
    services.resumeProcessor = [] { DocumentProcessor::instance()->resume(); };
    services.showBanner = [](const std::string& message, double duration) {
        auto banner = std::make_shared<folivan::BannerAlertController>();
        banner->setDuration(duration);
        banner->setMessage(message);
        banner->displayAnimated(true);
    };
    return folivan::AppDelegate::main(std::move(services));
}
