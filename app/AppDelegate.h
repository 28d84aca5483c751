#pragma once
// The application delegate: starts the long-lived services in a fixed order on the main thread, runs the
// main run loop, and takes the termination path on SIGINT or SIGTERM; once the local store is ready it
// migrates the document folders of earlier versions. Lives as long as the process; main thread only.

#include <mutex>
#include <string>

#include "platform/foundation/NotificationCenter.h"

namespace folivan {

class AppDelegate {
public:
    // The program: launch, run the main loop until a termination signal, terminate. Answers the exit status.
    static int main();

    bool didFinishLaunching();
    void applicationWillTerminate();

    // Handler of "ThreadDatabaseChange": migrates every "doc..." folder of the Documents folder, once per
    // launch, at the first notice that finds the local store ready.
    void migrateOldFolivanData(const platform::Notification& notification);
    // Turns one legacy folder into a ready local document and removes the folder.
    void processOldDataDir(const std::string& path);
    static std::string applicationDocumentsDirectory();

private:
    std::mutex m_mutex;
    bool m_migrated { false };
};

}  // namespace folivan
