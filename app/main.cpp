// The application: wires the subsystems that the shell starts (the page processor, the banners) into the
// application delegate, then runs it.
#include "app/AppDelegate.h"
#include "imaging/DocumentProcessor.h"
#include "ocr/RecognitionThreadLimit.h"
#include "ui/forms/BannerAlertController.h"

int main(int, char** argv) {
    folivan::limitRecognitionThreads(argv);
    using folivan::DocumentProcessor;
    folivan::AppDelegate::Services services;
    // The upload queue is made first here once the export subsystem stands.
    services.makeQueues = [] { DocumentProcessor::instance(); };
    services.queues.processorJobCount = [] { return DocumentProcessor::instance()->jobCount(); };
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
