#pragma once
// The application delegate: starts the long-lived services in a fixed order on the main thread, keeps the
// icon's badge equal to the pending jobs, stops and resumes the page processor and the viewfinder as the
// application leaves and returns to the foreground, ends the process when an iCloud resynchronisation
// was requested, shows the completion banners, takes the Dropbox link hand-back and records which version
// ran last; once the local store is ready it migrates earlier versions' folders. Lives as long as the
// process; main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/JobCompletionBanner.h"
#include "capture/CameraNeighbours.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"

namespace platform {
class NavigationController;
class Window;
}  // namespace platform

namespace folivan {

class DocumentStore;
class StillCameraPicker;

class AppDelegate : public platform::ApplicationDelegate {
public:
    // What the later subsystems bring to the launch; the application target fills it in. Every part may be
    // empty while its subsystem is not there.
    struct Services {
        // Launch step 18, after launch has returned: the upload queue, then the page processor.
        std::function<void()> makeQueues;
        // The queues as the badge and the completion banners see them, and the camera's saving state.
        JobCompletionBanner::Sources queues;
        std::function<void()> suspendProcessor;
        std::function<void()> resumeProcessor;
        JobCompletionBanner::ShowBanner showBanner;
        // The camera screen's viewfinder updates (true stops them); the camera screen's own when empty.
        std::function<void(bool)> setStopViewFinderUpdate;
        // What the camera screen opens and counts of the later subsystems.
        CameraNeighbours camera;
    };

    // The program: launch (in a desktop window unless the run is headless), run the main loop until SIGINT,
    // SIGTERM or the window's closing, terminate. Answers the exit status.
    // One copy of the program works on a data folder: claims it for this process, after the program's
    // restart of itself and before anything else of it runs. False when another copy holds the folder: this
    // one has said so on the console (and, on a desktop, in an alert in its window, once dismissed) and
    // ends at once, having touched nothing in the folder.
    static bool claimDataFolder();
    static int main(Services services);

    explicit AppDelegate(Services services = {});
    ~AppDelegate() override;

    bool didFinishLaunching(platform::Application& application) override;
    void willResignActive(platform::Application& application) override;
    void didEnterBackground(platform::Application& application) override;
    void willEnterForeground(platform::Application& application) override;
    void didBecomeActive(platform::Application& application) override;
    void willTerminate(platform::Application& application) override;
    void didReceiveMemoryWarning(platform::Application& application) override;
    bool handleOpenURL(platform::Application& application, const std::string& url) override;

    // Records this launch's version: new user, same version ("Old user!") or updated user.
    void checkFolivanVersion();
    void updateBadgeNumber();
    void jobStatusChange(const platform::Notification& notification);

    // Handler of "ThreadDatabaseChange": migrates every "doc..." folder of the Documents folder, once per
    // launch, at the first notice that finds the local store ready, then has the store look for page files
    // it does not list, in the background.
    void migrateOldFolivanData(const platform::Notification& notification);
    // Turns one legacy folder into a ready local document and removes the folder (finishing first what an
    // interrupted migration left).
    void processOldDataDir(const std::string& path);
    // Tells the user, once per launch, that the local store's file could not be opened and what became of it.
    void showStoreProblemAlert(const DocumentStore& store);
    // Tells the person of the pages whose files the opened library does not list, unless each was told of
    // before.
    static void showUnlistedPagesAlert(const std::vector<std::string>& found);
    // Tells the person of the pages that a store's set-up removed because no earlier run had saved their
    // pictures, and of the documents that went with them.
    static void showPagesTakenBackAlert(std::int64_t pages, std::int64_t documents);
    static void showStoreAlert(const std::string& title, const std::string& message);
    static std::string applicationDocumentsDirectory();

    bool exitOnBackgrounding() const { return m_exitOnBackgrounding; }
    void setExitOnBackgrounding(bool exit) { m_exitOnBackgrounding = exit; }
    const std::shared_ptr<platform::Window>& window() const { return m_window; }
    const std::shared_ptr<platform::NavigationController>& navigationController() const {
        return m_navigationController;
    }
    const std::shared_ptr<StillCameraPicker>& cameraPicker() const { return m_cameraPicker; }

private:
    static void refuseSecondCopy();
    // The camera screen answers for its own saving state and viewfinder where the target gives none.
    Services withCamera(Services services);

    std::shared_ptr<StillCameraPicker> m_cameraPicker;
    Services m_services;
    JobCompletionBanner m_banner;
    bool m_exitOnBackgrounding{ false };
    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<platform::NavigationController> m_navigationController;
    std::mutex m_mutex;
    bool m_migrated{ false };
    bool m_storeAlertShown{ false };
};

}  // namespace folivan
