#pragma once
// Joins a model to one SQLite store file. A coordinator may exist with no store (its contexts then find
// nothing and every save is refused) and gets its store through addPersistentStore(). Shared by the
// contexts of every thread that uses the store; safe from any thread. Hands out the records' keys. A
// ubiquitous store also publishes each save as a transaction log and imports the other installations'
// logs on a thread of its own (which needs the coordinator to be held by a shared_ptr).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/data/ManagedObjectModel.h"
#include "platform/data/StoreError.h"
#include "platform/data/StoreOptions.h"
#include "platform/foundation/Value.h"

namespace platform {

class SqliteConnection;
class UbiquitousContentImporter;
class UbiquitousStore;

// Posted on a ubiquitous store's importer thread after it applied another installation's transaction log;
// object: the coordinator, payload: std::shared_ptr<const ObjectContextChanges>, which contexts merge as
// they merge a save.
inline constexpr const char* PersistentStoreDidImportUbiquitousContentChangesNotification =
    "PersistentStoreDidImportUbiquitousContentChanges";

class PersistentStoreCoordinator : public std::enable_shared_from_this<PersistentStoreCoordinator> {
public:
    explicit PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model);
    ~PersistentStoreCoordinator();
    PersistentStoreCoordinator(const PersistentStoreCoordinator&) = delete;
    PersistentStoreCoordinator& operator=(const PersistentStoreCoordinator&) = delete;

    const std::shared_ptr<const ManagedObjectModel>& managedObjectModel() const { return m_model; }

    // Adds the SQLite store at path, making the file when it is missing and migrating an older store when
    // the options allow it; a ubiquitous store's copy is first brought up to date with its logs (rebuilt
    // from all of them when the file is new). The file's structure is checked before anything is written:
    // a damaged one is refused with the Damaged code and left untouched. False, with the error filled in,
    // when the store cannot be used.
    bool addPersistentStore(const std::string& path, const StoreOptions& options, StoreError* error);
    // Lets go of the store: contexts find nothing from now on, and a ubiquitous store stops importing.
    void removePersistentStore();

    // Makes the store file itself hold every commit so far (see SqliteConnection::checkpointIntoFile), so
    // that it loses none of them when its journal is lost, as a copy of the file alone loses it. False,
    // with the error filled in, without a store or when the commits could not all be copied.
    bool checkpointStore(StoreError* error);

    // What the store keeps about itself beside its records, by key (text and integer values), read from
    // the file as it stands. Empty without a store or when the file cannot be read.
    Dictionary metadata() const;
    // Writes one key of it to the file at once, in a transaction of its own; a nil value removes the key.
    // False, with the error filled in, without a store or when the write failed.
    bool setMetadata(const std::string& key, const Value& value, StoreError* error = nullptr);

    bool hasPersistentStore() const;
    std::optional<std::string> storePath() const;
    // The store's ubiquity, while a ubiquitous store is added.
    std::shared_ptr<UbiquitousStore> ubiquitousStore() const;

    // The coordinator's own recursive lock, for callers that make several calls as one step.
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

    // A key no record of the store has had. REQUIRES: a store.
    std::int64_t newPrimaryKey() { return ++m_lastPrimaryKey; }

    // Removes a store's file with the journal files beside it, so a later addition starts afresh; the store
    // must not be added anywhere. Answers whether no store file is left.
    static bool removeStoreFiles(const std::string& path);

    // Copies a store's file (or whatever stands in its place, a folder included) with the journal files
    // beside it to destination; answers whether every copy was made (a partial copy is removed).
    static bool copyStoreFiles(const std::string& path, const std::string& destination);
    // Whether two stores' files and journals hold the same bytes.
    static bool sameStoreFiles(const std::string& path, const std::string& other);

    // Fault injection: the next count additions of ubiquitous stores (in any coordinator) fail with the
    // error code given, before they touch the file.
    static void failNextUbiquitousStoreAdditions(int count, int code);

private:
    bool attachUbiquity(SqliteConnection& connection, const std::string& path, const StoreOptions& options,
                        StoreError* error);

    std::shared_ptr<const ManagedObjectModel> m_model;
    mutable std::recursive_mutex m_mutex;
    std::optional<std::string> m_storePath;
    // One series for every entity, so a key names one record in the whole store.
    std::atomic<std::int64_t> m_lastPrimaryKey{ 0 };
    std::shared_ptr<UbiquitousStore> m_ubiquity;
    std::unique_ptr<UbiquitousContentImporter> m_importer;
};

}  // namespace platform
