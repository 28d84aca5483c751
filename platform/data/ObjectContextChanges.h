#pragma once
// What one save of a context wrote: the records it inserted, updated and deleted, with the coordinator
// of their store. The payload of the did-save notice; immutable once posted, so any thread may read it
// and merge it.

#include <memory>
#include <vector>

#include "platform/data/ObjectSnapshot.h"

namespace platform {

class PersistentStoreCoordinator;

class ObjectContextChanges {
public:
    explicit ObjectContextChanges(std::shared_ptr<const PersistentStoreCoordinator> coordinator)
        : m_coordinator(std::move(coordinator)) {}

    const std::shared_ptr<const PersistentStoreCoordinator>& coordinator() const { return m_coordinator; }
    const std::vector<ObjectSnapshot>& insertedObjects() const { return m_inserted; }
    const std::vector<ObjectSnapshot>& updatedObjects() const { return m_updated; }
    const std::vector<ObjectSnapshot>& deletedObjects() const { return m_deleted; }
    bool isEmpty() const { return m_inserted.empty() && m_updated.empty() && m_deleted.empty(); }

private:
    friend class ObjectContext;
    friend class UbiquitousStore;

    std::shared_ptr<const PersistentStoreCoordinator> m_coordinator;
    std::vector<ObjectSnapshot> m_inserted;
    std::vector<ObjectSnapshot> m_updated;
    std::vector<ObjectSnapshot> m_deleted;
};

}  // namespace platform
