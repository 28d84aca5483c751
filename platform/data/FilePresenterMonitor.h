#pragma once
// Keeps the open documents of one folder of the iCloud container in step with what other installations
// do there: a file that changes is read again by the documents presenting it (FileDocument::
// presentedItemChanged), and a file that goes is reported to them as moved to a "purg-" name, the way the
// platform reports a deletion made elsewhere. Runs on a watcher thread of its own; owned by
// UbiquityContainer.

#include <map>
#include <string>

#include "platform/data/DirectoryWatcher.h"
#include "platform/foundation/FileUtilities.h"

namespace platform {

class FilePresenterMonitor {
public:
    FilePresenterMonitor(std::string folder, DirectoryWatcher::Options options);
    FilePresenterMonitor(const FilePresenterMonitor&) = delete;
    FilePresenterMonitor& operator=(const FilePresenterMonitor&) = delete;

    const std::string& folder() const { return m_folder; }
    void start() { m_watcher.start(); }
    void stop() { m_watcher.stop(); }

private:
    // Compares the folder with what it held at the last scan and reports the differences.
    void scan();

    std::string m_folder;
    // Touched on the watcher's thread only.
    std::map<std::string, FileVersion> m_versions;
    DirectoryWatcher m_watcher;
};

}  // namespace platform
