/*
 * Runs one import each time the log folder's watcher calls back, then posts one notification for
 * each change set the store hands over. The coordinator is kept alive only while an import runs,
 * and nothing happens once it is gone.
 */
#include "platform/data/UbiquitousContentImporter.h"

#include "platform/data/PersistentStoreCoordinator.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform {

UbiquitousContentImporter::UbiquitousContentImporter(std::weak_ptr<PersistentStoreCoordinator> coordinator,
                                                     std::shared_ptr<UbiquitousStore> store,
                                                     std::string storePath)
    : m_coordinator(std::move(coordinator)),
      m_store(std::move(store)),
      m_storePath(std::move(storePath)),
      m_watcher(m_store->logFolder(), { 1.0, true, "Ubiquitous Content Importer" }, [this] { importNow(); }) {
}

void UbiquitousContentImporter::importNow() {
    // Declared first so that it goes last: letting go of the coordinator may end this importer.
    auto coordinator = m_coordinator.lock();
    if (!coordinator) return;
    if (!m_connection) m_connection = SqliteConnection::open(m_storePath, false, nullptr);
    if (!m_connection) return;
    std::vector<std::shared_ptr<ObjectContextChanges>> imported;
    // The result is not needed here: logs applied before a failure are in the list and are still
    // announced, and the failed one is tried at the next call.
    m_store->importPending(*m_connection, coordinator, &imported);
    for (auto& changes : imported) {
        NotificationCenter::defaultCenter().post(
            Notification{ PersistentStoreDidImportUbiquitousContentChangesNotification,
                          coordinator.get(),
                          {},
                          std::shared_ptr<const ObjectContextChanges>(std::move(changes)) });
    }
}

}  // namespace platform
