#include "app/AppDelegate.h"

#include <signal.h>

#include <ctime>
#include <thread>

#include "app/Device.h"
#include "app/Log.h"
#include "app/ThreadManager.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/DiagnosticsClient.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/DropboxSession.h"
#include "platform/services/EvernoteSession.h"

namespace folivan {
namespace {

// Seconds of processor time since t0, as the timing lines print it.
float secondsSince(std::clock_t t0) {
    return static_cast<float>(std::clock() - t0) / static_cast<float>(CLOCKS_PER_SEC);
}

// Termination signals are taken by one thread and handed to the main run loop, so the termination path
// runs on the main thread like every other lifecycle step.
void watchTerminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int received = 0;
        sigwait(&signals, &received);
        platform::DispatchQueue::main().async([] { platform::RunLoop::main().stop(); });
    }).detach();
}

}  // namespace

int AppDelegate::main() {
    watchTerminationSignals();
    static auto* delegate = new AppDelegate;
    delegate->didFinishLaunching();
    platform::RunLoop::main().run();
    delegate->applicationWillTerminate();
    return 0;
}

bool AppDelegate::didFinishLaunching() {
    kes_log_init();
    std::clock_t t0 = std::clock();
    Device::detectDevice();

    platform::DiagnosticsClient::shared().setOptions({ .sendLogOnlyOnCrash = true,
                                                       .disableInAppUpdates = false,
                                                       .logToConsole = true,
                                                       .logToStandardError = true });
    platform::DiagnosticsClient::shared().start(platform::Configuration::string("diagnostics_team_token"));
    KES_LOG("************ diagnostics client time: %.3f", secondsSince(t0));

    ThreadManager::start();

    platform::DropboxSession::shared().setUp(platform::Configuration::string("dropbox_app_key"),
                                             platform::Configuration::string("dropbox_app_secret"));
    std::string evernoteHost = platform::Configuration::string("evernote_host");
    platform::EvernoteSession::shared().setUp(evernoteHost.empty() ? "www.evernote.com" : evernoteHost, "folivan",
                                              platform::Configuration::string("evernote_consumer_secret"));
    return true;
}

void AppDelegate::applicationWillTerminate() {
    KES_LOG("Terminating");
    platform::UserDefaults::standard().synchronize();
}

}  // namespace folivan
