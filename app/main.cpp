// The application: wires the subsystems that the shell starts (the page processor, the banners, the camera
// screen's neighbours) into the application delegate, then runs it.
#include <atomic>

#include "app/AppDelegate.h"
#include "app/CameraStandIns.h"
#include "app/LibraryScreens.h"
#include "imaging/DocumentProcessor.h"
#include "ui/forms/BannerAlertController.h"

int main() {
    using folivan::DocumentProcessor;
    // The processor is made after launch; the camera counts its jobs only from then on.
    static std::atomic<bool> queuesMade{ false };
    folivan::AppDelegate::Services services;
    // The upload queue is made first here once the export subsystem stands.
    services.makeQueues = [] {
        DocumentProcessor::instance();
        queuesMade = true;
    };
    services.queues.processorJobCount = [] { return DocumentProcessor::instance()->jobCount(); };
    services.suspendProcessor = [] { DocumentProcessor::instance()->suspend(); };
    services.resumeProcessor = [] { DocumentProcessor::instance()->resume(); };
    services.showBanner = [](const std::string& message, double duration) {
        auto banner = std::make_shared<folivan::BannerAlertController>();
        banner->setDuration(duration);
        banner->setMessage(message);
        banner->displayAnimated(true);
    };
    // The settings and page viewer are stand-ins until their subsystem stands; the upload queue has no jobs
    // until then.
    services.camera = folivan::withLibraryScreen(folivan::CameraStandIns::neighbours());
    services.camera.processorJobCount = [] {
        return queuesMade ? DocumentProcessor::instance()->jobCount() : 0;
    };
    services.camera.uploaderJobCount = [] { return 0; };
    return folivan::AppDelegate::main(std::move(services));
}
