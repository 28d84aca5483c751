#include "platform/data/PersistentStoreCoordinator.h"

#include <algorithm>

#include "platform/data/SqliteConnection.h"
#include "platform/data/StoreSchema.h"

namespace platform {

bool PersistentStoreCoordinator::addPersistentStore(const std::string& path, const StoreOptions& options,
                                                    StoreError* error) {
    std::lock_guard guard(m_mutex);
    if (m_storePath) {
        if (error)
            *error = StoreError{
                StoreErrorCode::StoreAlreadyAdded, "The coordinator already has a store", path, {}
            };
        return false;
    }
    auto connection = SqliteConnection::open(path, true, error);
    if (!connection || !StoreSchema::prepare(*connection, *m_model, options, error)) return false;
    // Records inserted before the store came keep their keys.
    m_lastPrimaryKey =
        std::max(m_lastPrimaryKey.load(), StoreSchema::largestPrimaryKey(*connection, *m_model));
    m_storePath = path;
    return true;
}

bool PersistentStoreCoordinator::hasPersistentStore() const {
    std::lock_guard guard(m_mutex);
    return m_storePath.has_value();
}

std::optional<std::string> PersistentStoreCoordinator::storePath() const {
    std::lock_guard guard(m_mutex);
    return m_storePath;
}

}  // namespace platform
