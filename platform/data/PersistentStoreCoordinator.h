#pragma once
// Joins a model to one SQLite store file. A coordinator may exist with no store (its contexts then find
// nothing and every save is refused) and gets its store through addPersistentStore(). Shared by the
// contexts of every thread that uses the store; safe from any thread. Hands out the records' keys.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/data/ManagedObjectModel.h"
#include "platform/data/StoreError.h"
#include "platform/data/StoreOptions.h"

namespace platform {

class PersistentStoreCoordinator {
public:
    explicit PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model)
        : m_model(std::move(model)) {}
    PersistentStoreCoordinator(const PersistentStoreCoordinator&) = delete;
    PersistentStoreCoordinator& operator=(const PersistentStoreCoordinator&) = delete;

    const std::shared_ptr<const ManagedObjectModel>& managedObjectModel() const { return m_model; }

    // Adds the SQLite store at path, making the file when it is missing and migrating an older store when
    // the options allow it. False, with the error filled in, when the store cannot be used.
    bool addPersistentStore(const std::string& path, const StoreOptions& options, StoreError* error);

    bool hasPersistentStore() const;
    std::optional<std::string> storePath() const;

    // The coordinator's own recursive lock, for callers that make several calls as one step.
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

    // A key no record of the store has had. REQUIRES: a store.
    std::int64_t newPrimaryKey() { return ++m_lastPrimaryKey; }

private:
    std::shared_ptr<const ManagedObjectModel> m_model;
    mutable std::recursive_mutex m_mutex;
    std::optional<std::string> m_storePath;
    // One series for every entity, so a key names one record in the whole store.
    std::atomic<std::int64_t> m_lastPrimaryKey{ 0 };
};

}  // namespace platform
