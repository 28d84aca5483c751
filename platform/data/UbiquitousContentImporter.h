#pragma once
// The importer of one ubiquitous store: a thread that watches the content's log folder and applies the
// other installations' new logs to the local copy as they arrive, posting
// PersistentStoreDidImportUbiquitousContentChangesNotification on its own thread after each. Owned by the
// coordinator, which it holds weakly; stopping waits for an import under way to end.

#include <memory>
#include <string>

#include "platform/data/DirectoryWatcher.h"
#include "platform/data/SqliteConnection.h"
#include "platform/data/UbiquitousStore.h"

namespace platform {

class PersistentStoreCoordinator;

class UbiquitousContentImporter {
public:
    UbiquitousContentImporter(std::weak_ptr<PersistentStoreCoordinator> coordinator,
                              std::shared_ptr<UbiquitousStore> store, std::string storePath);
    UbiquitousContentImporter(const UbiquitousContentImporter&) = delete;
    UbiquitousContentImporter& operator=(const UbiquitousContentImporter&) = delete;

    void start() { m_watcher.start(); }
    void stop() { m_watcher.stop(); }

private:
    void importNow();

    std::weak_ptr<PersistentStoreCoordinator> m_coordinator;
    std::shared_ptr<UbiquitousStore> m_store;
    std::string m_storePath;
    // Used on the importer's thread only.
    std::unique_ptr<SqliteConnection> m_connection;
    DirectoryWatcher m_watcher;
};

}  // namespace platform
