// The application: wires the subsystems that the shell starts (the upload queue, the page processor, the
// banners, the camera screen's neighbours) into the application delegate, then runs it.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "app/AppDelegate.h"
#include "app/LibraryScreens.h"
#include "export/DocumentUploader.h"
#include "export/Dropbox/DropboxFileSystemViewController.h"
#include "export/Dropbox/DropboxUploader.h"
#include "export/Evernote/EvernoteNotebookController.h"
#include "export/Evernote/EvernoteUploader.h"
#include "export/GoogleDrive/GoogleDriveFolderView.h"
#include "export/GoogleDrive/GoogleDriveUploader.h"
#include "export/ReadyPagesWait.h"
#include "export/webdav/WebDAVService.h"
#include "imaging/DocumentProcessor.h"
#include "ocr/RecognitionThreadLimit.h"
#include "platform/foundation/HeapGrowth.h"
#include "scanner/ScanLookup.h"
#include "storage/Document.h"
#include "storage/UploadTarget.h"
#include "ui/forms/BannerAlertController.h"

int main(int, char** argv) {
    platform::growHeapInLargeSteps();
    folivan::limitRecognitionThreads(argv);
    if (!folivan::AppDelegate::claimDataFolder()) return 1;
    using folivan::DocumentProcessor;
    using folivan::DocumentUploader;
    // The queues are made after launch; the camera counts their jobs only from then on.
    static std::atomic<bool> queuesMade{ false };
    folivan::AppDelegate::Services services;
    folivan::WebDAVService::install();
    folivan::Document::setQueuedTest(
        [](const folivan::UploadTarget& target, const std::string& documentUUID) {
            return DocumentUploader::instance()->isTargetInQueue(target, documentUUID);
        });
    DocumentProcessor::setPlaceholderCall(
        [](const std::string& pageUUID) { DocumentUploader::instance()->appendPlaceholderOnly(pageUUID); });
    folivan::ReadyPagesWait::setProcessingQuery([](const std::string& pageUUID) {
        using Processing = folivan::ReadyPagesWait::Processing;
        if (!queuesMade) return Processing::Unknown;
        auto processor = DocumentProcessor::instance();
        if (processor->isProcessing(pageUUID)) return Processing::Underway;
        return processor->hasFailed(pageUUID) ? Processing::Failed : Processing::Unknown;
    });
    folivan::DropboxUploader::installMaker();
    folivan::GoogleDriveUploader::installMaker();
    folivan::DropboxFileSystemViewController::installMaker();
    folivan::GoogleDriveFolderView::installMaker();
    folivan::EvernoteUploader::installMaker();
    folivan::EvernoteNotebookController::installMaker();
    services.makeQueues = [] {
        DocumentUploader::instance();
        DocumentProcessor::instance();
        // The camera is on screen by now: the warp's set-up runs while the user aims, not in the first page.
        folivan::PageProcessingTask::prepareTextureMapper();
        queuesMade = true;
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
    services.camera = folivan::withLibraryScreen({}, folivan::ScanLookup::instance());
    services.camera.processorJobCount = [] {
        return queuesMade ? DocumentProcessor::instance()->jobCount() : 0;
    };
    services.camera.uploaderJobCount = [] {
        return queuesMade ? DocumentUploader::instance()->jobCount() : 0;
    };
    const int status = folivan::AppDelegate::main(std::move(services));
    // Everything is saved and the work under way has ended by now, unless a thread outlasted its bound (a
    // stalled network call): destroying the program's statics under it would corrupt the heap, so the
    // process ends without destroying them.
    std::fflush(nullptr);
    std::_Exit(status);
}
