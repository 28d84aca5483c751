/*
 * Carries the application from the claim on the data folder to the last save. main blocks the
 * termination signals, hands the delegate to the application, calls the launch steps itself and
 * stays in the main loop until something stops it; then it saves before background threads and the
 * desktop window end. didFinishLaunching ties notifications, camera screen, stores and window
 * together, and later events arrive as lifecycle calls or notifications. Database notices lead,
 * once the local store is ready, to the migration of old folders and then to the search for
 * unlisted pages. What the store has to tell the person goes through showStoreAlert.
 */
#include "app/AppDelegate.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>

#include "app/LegacyFolderMigration.h"
#include "capture/StillCameraPicker.h"
#include "core/Device.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/ThreadManager.h"
#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/DiagnosticsClient.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/FolderClaim.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/MainLoopWatchdog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/DropboxSession.h"
#include "platform/services/EvernoteSession.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/DesktopDisplay.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "storage/DocumentStore.h"
#include "storage/MOCDelay.h"
#include "storage/PageTakeBack.h"

namespace folivan {
namespace {

// Seconds of processor time since t0, as the timing lines print it.
float secondsSince(std::clock_t t0) {
    // Both sides become float before the division, so fractions survive: 250,000 ticks at
    // 1,000,000 a second give 0.25. Time spent waiting uses no processor and so is not counted.
    return static_cast<float>(std::clock() - t0) / static_cast<float>(CLOCKS_PER_SEC);
}

// Set before the waiter is looked up, while the waiter stores its id before reading this flag.
// Whichever runs first, either the ending side sees the id or the thread sees the flag, so the
// wait cannot be entered unnoticed.
std::atomic<bool> signalsEnding{ false };
std::atomic<pthread_t> signalWaiter{};

// Termination signals are taken by one thread and handed to the main run loop, so the termination path
// runs on the main thread like every other lifecycle step. When the process ends another way, the
// thread is sent a termination signal of its own to end its wait.
void watchTerminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Must come before the thread starts: a new thread inherits the mask, and sigwait needs its
    // signals blocked. Unblocked, SIGINT or SIGTERM would take its default action and kill the
    // process without the final save.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    platform::BackgroundThreads::start(
        [signals] {
            signalWaiter = pthread_self();
            int received = 0;
            if (!signalsEnding) sigwait(&signals, &received);
            // Asked again after the wait, because the SIGTERM sent by the ending side also wakes
            // sigwait. That wake-up must not stop a main loop.
            if (!signalsEnding)
                platform::DispatchQueue::main().async([] { platform::RunLoop::main().stop(); });
        },
        [] {
            signalsEnding = true;
            // The signal goes to this one thread and is blocked there, so it stays pending if the
            // thread has not reached sigwait yet and ends the wait as soon as it does.
            if (pthread_t waiter = signalWaiter) pthread_kill(waiter, SIGTERM);
        });
}

// Ends the alert's run.
class EndOnDismissal : public platform::AlertViewDelegate {
public:
    // Returns control to refuseSecondCopy, which sits in the main loop's run while the alert is
    // up; the button's index makes no difference.
    void alertViewDidDismissWithButtonIndex(platform::AlertView&, int) override {
        platform::RunLoop::main().stop();
    }
};

}  // namespace

// Only a folder in use by another copy stops the start. A claim that fails for another reason is
// written to the console with its cause, and the answer is still true.
bool AppDelegate::claimDataFolder() {
    std::string why;
    switch (platform::FolderClaim::claim(platform::Sandbox::root(), why)) {
        case platform::FolderClaim::Outcome::Claimed:
            return true;
        case platform::FolderClaim::Outcome::InUse:
            refuseSecondCopy();
            return false;
        case platform::FolderClaim::Outcome::Failed:
            // A folder that cannot hold the claim cannot hold the library either; the start says why.
            platform::Console::write(platform::format(
                "The data folder %@ could not be claimed for this copy: %@", platform::Sandbox::root(), why));
            return true;
    }
    return true;
}

int AppDelegate::main(Services services) {
    // First of all steps, so that threads started later inherit the blocked mask; a thread with
    // the signals unblocked could take one and end the process at once.
    watchTerminationSignals();
    auto& application = platform::Application::shared();
    // This local pointer keeps the delegate alive until main returns, past the end of the
    // background threads whose work may still reach it.
    auto delegate = std::make_shared<AppDelegate>(std::move(services));
    application.setDelegate(delegate);
    // Only the program opens windows on the desktop: launches in tests stay headless.
    platform::DesktopDisplay::start();
    platform::MainLoopWatchdog::startIfAsked();
    // The lifecycle calls are made by hand here, in the order launch, active, run, terminate. run
    // returns when the loop is stopped, for instance by the signal thread, and only then does the
    // final save start.
    delegate->didFinishLaunching(application);
    delegate->didBecomeActive(application);
    platform::RunLoop::main().run();
    delegate->willTerminate(application);
    // Work still under way ends while the window and every shared object are still there.
    platform::BackgroundThreads::end();
    platform::DesktopDisplay::stop();
    return 0;
}

// Writes to the console first, so the message is out even where no desktop can be started; in that
// case the method returns without waiting. With a desktop it runs a main loop of its own until the
// alert is answered.
void AppDelegate::refuseSecondCopy() {
    const std::string message =
        platform::format(platform::localized("The data folder %@ is in use by another copy of Folivan."),
                         platform::Sandbox::root());
    platform::Console::write(message);
    if (platform::DesktopDisplay::start()) {
        // main is not running on this path, so the signals need their own watcher here for SIGINT
        // and SIGTERM to stop the loop below.
        watchTerminationSignals();
        auto screen = platform::Screen::main();
        auto window = std::make_shared<platform::Window>(screen ? screen->bounds() : platform::Rect());
        window->setRootViewController(std::make_shared<platform::ViewController>());
        window->makeKeyAndVisible();
        // Held in a local for the whole run: the alert takes its delegate as a weak pointer, and
        // without this owner the dismissal would find nobody to stop the loop.
        auto ending = std::make_shared<EndOnDismissal>();
        auto alert = std::make_shared<platform::AlertView>(platform::localized("Folivan is already open"),
                                                           message, ending, platform::localized("OK"),
                                                           std::vector<std::string>());
        alert->show();
        // Until the alert is dismissed, the window closed or the program told to end.
        platform::RunLoop::main().run();
        platform::DesktopDisplay::stop();
    }
}

// The member order in the class matters: m_cameraPicker comes before m_services, and m_services
// before m_banner. The banner therefore receives the queues after withCamera has filled in the
// camera's saving state.
AppDelegate::AppDelegate(Services services)
    : m_services(withCamera(std::move(services))), m_banner(m_services.queues, m_services.showBanner) {}

// Fills only what the target left empty. The functions look up m_cameraPicker when called, not
// when made, so they can be installed before the picker exists; until didFinishLaunching creates
// it, saving answers false and the viewfinder call does nothing.
AppDelegate::Services AppDelegate::withCamera(Services services) {
    if (!services.queues.imageBeingSaved)
        services.queues.imageBeingSaved = [this] {
            return m_cameraPicker && m_cameraPicker->imageBeingSaved();
        };
    if (!services.setStopViewFinderUpdate) {
        services.setStopViewFinderUpdate = [this](bool stop) {
            if (m_cameraPicker) m_cameraPicker->setStopViewFinderUpdate(stop);
        };
    }
    return services;
}

// The observers go first because their functions hold a bare pointer to this object; a
// notification arriving later would call into a destroyed delegate. The view is absent if launch
// never got as far as the navigation controller.
AppDelegate::~AppDelegate() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_navigationController) m_navigationController->view()->removeFromSuperview();
    ThreadManager::stop();
}

// The order of the steps carries the launch: observers before the threads and stores that may post
// to them, the camera picker before the library that refers to it, and the root screen before the
// window is shown.
bool AppDelegate::didFinishLaunching(platform::Application& application) {
    kes_log_init();
    application.setStatusBarHidden(true, platform::Application::StatusBarAnimation::Fade);
    std::clock_t t0 = std::clock();
    Device::detectDevice();

    platform::DiagnosticsClient::shared().setOptions({ .sendLogOnlyOnCrash = true,
                                                       .disableInAppUpdates = false,
                                                       .logToConsole = true,
                                                       .logToStandardError = true });
    platform::DiagnosticsClient::shared().start(platform::Configuration::string("diagnostics_team_token"));
    KES_LOG("************ diagnostics client time: %.3f", secondsSince(t0));
    // Restarted after each timing line, so a line covers its own stage and not the sum since
    // launch.
    t0 = std::clock();

    // Registered before ThreadManager::start and DocumentStore::initInstances, since a notice
    // posted during their work would otherwise reach no one.
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(
        this, ThreadDatabaseChangeNotification, nullptr,
        [this](const platform::Notification& notification) { migrateOldFolivanData(notification); });
    center.addObserver(this, PagesTakenBackAtSetUpNotification, nullptr,
                       [](const platform::Notification& notification) {
                           showPagesTakenBackAlert(notification.userInfo["pages"].integerValue(),
                                                   notification.userInfo["documents"].integerValue());
                       });
    ThreadManager::start();
    application.setApplicationIconBadgeNumber(0);
    auto screen = platform::Screen::main();
    // Without a screen, as in a headless run, the window gets an empty rectangle and launch goes
    // on.
    m_window = std::make_shared<platform::Window>(screen ? screen->bounds() : platform::Rect());
    center.addObserver(this, FolivanJobQueueStateChangedNotification, nullptr,
                       [this](const platform::Notification& notification) { jobStatusChange(notification); });
    m_cameraPicker = StillCameraPicker::init(m_services.camera);
    KES_LOG("************ camera init time: %.3f", secondsSince(t0));
    t0 = std::clock();

    DocumentStore::initInstances();
    // A tablet opens on the library, which pushes the camera; a phone on the camera, which pushes a library.
    std::shared_ptr<platform::ViewController> root = m_cameraPicker;
    // Library and picker are told of each other, because either can be the screen that opens the
    // other. If the factory is empty or yields null, a tablet too keeps the camera as its root.
    if (Device::isIPad() && m_services.camera.makeDocumentLibrary) {
        if (auto library = m_services.camera.makeDocumentLibrary()) {
            library->setCameraPicker(m_cameraPicker);
            m_cameraPicker->setDocumentLibrary(library);
            root = library->viewController();
        }
    }
    m_navigationController = std::make_shared<platform::NavigationController>(root);
    m_navigationController->navigationBar().setBarStyle(platform::BarStyle::Black);
    m_navigationController->toolbar().setBarStyle(platform::BarStyle::Black);
    m_window->setRootViewController(m_navigationController);
    m_window->makeKeyAndVisible();
    KES_LOG("************ camera show time: %.3f", secondsSince(t0));

    // Queued rather than called, so it waits for the main loop's turn, after the first screen has
    // been set up and launch has returned.
    if (m_services.makeQueues) platform::DispatchQueue::main().async(m_services.makeQueues);

    platform::DropboxSession::shared().setUp(platform::Configuration::string("dropbox_app_key"),
                                             platform::Configuration::string("dropbox_app_secret"));
    // An empty setting falls back to the public Evernote service; a configured host replaces it.
    std::string evernoteHost = platform::Configuration::string("evernote_host");
    platform::EvernoteSession::shared().setUp(evernoteHost.empty() ? "www.evernote.com" : evernoteHost,
                                              "folivan",
                                              platform::Configuration::string("evernote_consumer_secret"));
    checkFolivanVersion();
    return true;
}

// Tells three cases apart by whether a version is stored and whether it equals the running one.
// With 2.0 stored and 2.1 running, the user counts as updated, the scan count is reset and 2.1 is
// stored, so the next launch of 2.1 finds them equal. The test is for equality, not order: going
// back to 2.0 counts as an update as well.
void AppDelegate::checkFolivanVersion() {
    auto stored = Settings::storedFolivanVersion();
    std::string running = Settings::currentFolivanVersion();
    KES_LOG("Folivan version is: %@", running);
    if (!stored) {
        Settings::setIsNewUser(true);
        Settings::setIsUpdatedUser(false);
        KES_LOG("No stored version number, storing the current version, nor IsNewUser stored in settings");
        Settings::storeFolivanVersion(running);
    } else if (*stored == running) {
        Settings::setIsNewUser(false);
        Settings::setIsUpdatedUser(false);
        KES_LOG("Old user!");
    } else {
        KES_LOG("Version has changed from %@ to %@", *stored, running);
        Settings::setIsNewUser(false);
        Settings::setIsUpdatedUser(true);
        Settings::resetScanCount();
        Settings::storeFolivanVersion(running);
    }
}

// Adds the waiting jobs and one for a picture still being saved: 2 to process, 1 to upload and a
// save under way give 4. A count whose function is empty adds 0, so this can run before the
// queues' subsystems are there.
void AppDelegate::updateBadgeNumber() {
    const auto& queues = m_services.queues;
    int badge = (queues.processorJobCount ? queues.processorJobCount() : 0) +
                (queues.uploaderJobCount ? queues.uploaderJobCount() : 0) +
                (queues.imageBeingSaved && queues.imageBeingSaved() ? 1 : 0);
    platform::Application::shared().setApplicationIconBadgeNumber(badge);
}

void AppDelegate::jobStatusChange(const platform::Notification& notification) {
    m_banner.jobStatusChange(notification);
}

void AppDelegate::willResignActive(platform::Application&) {
    updateBadgeNumber();
    DocumentStore::saveContexts();
}

// Suspends the processor before either way out, so no new page work should start while the
// contexts are saved.
void AppDelegate::didEnterBackground(platform::Application& application) {
    updateBadgeNumber();
    if (m_services.suspendProcessor) m_services.suspendProcessor();
    // std::exit does not return to main, so the closing steps it would have taken are done here:
    // save first, then end the background threads, so that they are not still running while static
    // objects are destroyed.
    if (m_exitOnBackgrounding) {
        willTerminate(application);
        platform::BackgroundThreads::end();
        std::exit(0);
    }
    if (m_services.setStopViewFinderUpdate) m_services.setStopViewFinderUpdate(true);
    DocumentStore::saveContexts();
}

// Undoes only the viewfinder stop from didEnterBackground; the processor waits for
// didBecomeActive.
void AppDelegate::willEnterForeground(platform::Application&) {
    if (m_services.setStopViewFinderUpdate) m_services.setStopViewFinderUpdate(false);
}

// main also calls this straight after launch, before its loop runs. resumeProcessor can thus be
// called with no suspension before it and with makeQueues still waiting in the main queue.
void AppDelegate::didBecomeActive(platform::Application&) {
    if (m_services.resumeProcessor) m_services.resumeProcessor();
}

// Reached from main and from didEnterBackground's exit. Set-up is waited for first, so the save
// does not run against stores that are still being opened; the defaults are written out last.
void AppDelegate::willTerminate(platform::Application&) {
    DocumentStore::waitForSetUp();
    DocumentStore::saveContexts();
    platform::UserDefaults::standard().synchronize();
}

void AppDelegate::didReceiveMemoryWarning(platform::Application&) {
    platform::Console::write("Application received memory warning");
}

// False means the address was not meant for Dropbox. True means it was handled, which is not yet a
// successful link: the notification is posted only when the session is linked afterwards.
bool AppDelegate::handleOpenURL(platform::Application&, const std::string& url) {
    auto& session = platform::DropboxSession::shared();
    if (!session.handleOpenURL(url)) return false;
    if (session.isLinked()) {
        KES_LOG("App linked successfully to Dropbox!");
        platform::NotificationCenter::defaultCenter().post("DropboxLinked");
    }
    return true;
}

}  // namespace folivan

namespace folivan {

std::string AppDelegate::applicationDocumentsDirectory() { return platform::Sandbox::documentsPath(); }

// Can be called many times; a call that finds the local store unready leaves the observer in place
// for the next notice. The first call that finds it ready sets m_migrated and goes on alone.
void AppDelegate::migrateOldFolivanData(const platform::Notification&) {
    {
        std::lock_guard guard(m_mutex);
        if (m_migrated) return;
        auto store = DocumentStore::localInstance();
        if (!store->isReady()) {
            KES_LOG("Migration: non-local store ready. Ignoring.");
            if (store->readinessStepRan() && store->openProblem() != DocumentStore::OpenProblem::None)
                showStoreProblemAlert(*store);
            return;
        }
        m_migrated = true;
        // The lock ends with this block, before the migration runs. m_mutex is not recursive, so a
        // notice delivered on this thread during a migration under the lock would block on itself.
        platform::NotificationCenter::defaultCenter().removeObserver(this, ThreadDatabaseChangeNotification);
    }
    KES_LOG("Checking old Folivan documents for migration");
    // The paths are gathered before any migration, because migrating removes folders and would
    // change the directory while it is being walked.
    std::vector<std::string> folders;
    std::error_code error;
    // With the error code passed, a Documents folder that cannot be opened gives an empty walk
    // instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(applicationDocumentsDirectory(), error)) {
        std::string name = entry.path().filename().string();
        // A match at position 0 is a prefix test: "doc12" is taken, "mydoc1" and "Doc12" are not.
        if (name.rfind("doc", 0) == 0) folders.push_back(entry.path().string());
    }
    LegacyFolderMigration(std::move(folders)).run();
    // After the migration, whose files are then all listed: the look runs beside the ready library.
    DocumentStore::localInstance()->findUnlistedPages(&AppDelegate::showUnlistedPagesAlert);
}

void AppDelegate::processOldDataDir(const std::string& path) { LegacyFolderMigration({ path }).run(); }

void AppDelegate::showStoreProblemAlert(const DocumentStore& store) {
    // Notices keep coming while the store stays unready, and each may lead here; the flag keeps
    // the alert to one a launch.
    if (m_storeAlertShown) return;
    m_storeAlertShown = true;
    std::string title = platform::localized("The library could not be opened");
    std::string message;
    // Unavailable is told apart because nothing is damaged then and a later start may succeed. For
    // a damaged file the message depends on whether a copy was kept and has a name to show.
    if (store.openProblem() == DocumentStore::OpenProblem::Unavailable) {
        message = platform::localized("Nothing was changed. Folivan tries again at the next start.");
    } else if (store.keptCopyName().empty()) {
        message = platform::localized("Its file is damaged and was left as it is.");
    } else {
        message = platform::format(
            platform::localized("Its file is damaged and was left as it is. A copy was kept as %@."),
            store.keptCopyName());
    }
    showStoreAlert(title, message);
}

void AppDelegate::showUnlistedPagesAlert(const std::vector<std::string>& found) {
    // Told once about each page: the person cannot change what was found, and a later launch finds it again.
    const std::string told = platform::Sandbox::libraryPath() + "/unlisted-pages";
    // A list that cannot be read counts as empty, so at worst pages are told of again. The limit
    // passed is 16 times 2 to the 20th, 16,777,216 bytes.
    auto bytes = platform::readFile(told, size_t{ 16 } << 20).value_or(platform::Data());
    std::string text(bytes.begin(), bytes.end());
    std::set<std::string> already;
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        // The last line may lack its newline: find then gives npos, and the clamp to the text's
        // size both keeps that line and stops end + 1 from wrapping to 0 and restarting the loop.
        // For "a\nb\n" the lines are "a" and "b", and start ends at 4, the size.
        end = std::min(text.find('\n', start), text.size());
        already.insert(text.substr(start, end - start));
    }
    // True for an empty list too, so finding nothing shows nothing. One new page is enough for the
    // alert, which then counts all pages found: with 3 found and 2 already told of, it says 3.
    if (std::all_of(found.begin(), found.end(), [&](const auto& uuid) { return already.count(uuid) > 0; }))
        return;
    showStoreAlert(
        platform::localized("Some pages are not in the library"),
        platform::format(platform::localized("The files of %d pages that the library does not list "
                                             "were found. They were left as they are."),
                         static_cast<int>(found.size())));
    // Replaces the stored list with what was found now, so pages no longer found drop out and
    // would be told of afresh if they came back. Writing after the alert means an end in between
    // repeats the message instead of losing it.
    std::string list;
    for (const auto& uuid : found) list += uuid + "\n";
    platform::writeFileAtomically(told, platform::Data(list.begin(), list.end()));
}

// Picks the wording by two questions, whether it was one page and whether documents went too: 1
// and 0 name a page alone, 1 and 1 the page with its document, 3 and 0 the pages alone, 3 and 2
// both counts. The counts are narrowed to int to fit %d.
void AppDelegate::showPagesTakenBackAlert(std::int64_t pages, std::int64_t documents) {
    std::string message;
    if (pages == 1) {
        message = documents == 0 ? platform::localized(
                                       "A page whose picture could not be saved was removed from its "
                                       "document.")
                                 : platform::localized(
                                       "A page whose picture could not be saved was removed, and its "
                                       "document with it: it held no other page.");
    } else if (documents == 0) {
        message = platform::format(
            platform::localized(
                "%d pages whose pictures could not be saved were removed from their documents."),
            static_cast<int>(pages));
    } else {
        message = platform::format(platform::localized("%d pages whose pictures could not be saved were "
                                                       "removed, and %d documents that held no other page."),
                                   static_cast<int>(pages), static_cast<int>(documents));
    }
    showStoreAlert(
        pages == 1 ? platform::localized("A page was removed") : platform::localized("Pages were removed"),
        message);
}

// Passes an empty delegate, as nothing depends on the answer, and does not run a loop of its own:
// unlike refuseSecondCopy, the caller goes on as soon as the alert is shown.
void AppDelegate::showStoreAlert(const std::string& title, const std::string& message) {
    KES_LOG("Alert: %@ %@", title, message);
    auto alert =
        std::make_shared<platform::AlertView>(title, message, std::weak_ptr<platform::AlertViewDelegate>(),
                                              platform::localized("OK"), std::vector<std::string>());
    alert->show();
}

}  // namespace folivan
