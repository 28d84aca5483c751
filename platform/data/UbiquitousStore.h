#pragma once
// What makes a store's local copy ubiquitous: each save is stamped with a logical clock and published as a
// transaction log in the iCloud container, and the other installations' logs are applied to the copy, the
// latest writer winning property by property and a deletion for good. Each copy keys its records from a
// range of its own, so one key names one record everywhere. Owned by the coordinator; safe from any
// thread, each call on the calling thread's connection.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/data/ManagedObjectModel.h"
#include "platform/data/ObjectContextChanges.h"
#include "platform/data/SqliteConnection.h"
#include "platform/data/StoreError.h"
#include "platform/data/StoreOptions.h"
#include "platform/data/TransactionLog.h"

namespace platform {

class PersistentStoreCoordinator;

class UbiquitousStore {
public:
    // Makes the copy's bookkeeping tables in the file the connection has open, takes the copy's identity
    // (a new one for a new copy) and applies every log of the folder that the copy has not seen, so an
    // empty file is rebuilt from all of them. Nothing, with an UbiquitousCopyUnusable error, when the copy
    // cannot be kept in step with these logs.
    static std::unique_ptr<UbiquitousStore> attach(SqliteConnection& connection,
                                                   std::shared_ptr<const ManagedObjectModel> model,
                                                   const StoreOptions& options, StoreError* error);
    UbiquitousStore(const UbiquitousStore&) = delete;
    UbiquitousStore& operator=(const UbiquitousStore&) = delete;

    const std::string& peer() const { return m_peer; }
    const std::string& logFolder() const { return m_logFolder; }
    // The keys this copy gives its new records.
    std::int64_t firstKey() const { return m_keyBase; }
    std::int64_t lastKey() const;

    // Inside the saving transaction, after the records were written: stamps the save and keeps the stamps
    // of the properties it changed. Answers the save's log, to publish once the transaction has
    // committed; nothing when the stamps could not be written, and the save must then fail.
    std::optional<TransactionLog> recordSave(SqliteConnection& connection,
                                             const ObjectContextChanges& changes);
    // Writes the log where the other installations read it; a failure is reported on the console.
    void publish(const TransactionLog& log) const;

    // Applies, oldest first and each in one transaction, the logs of other installations that the copy has
    // not applied; imported gets what each changed (changes naming the coordinator), empty ones left out.
    // False when a log could not be applied: it and the later ones are tried again next time.
    bool importPending(SqliteConnection& connection,
                       const std::shared_ptr<const PersistentStoreCoordinator>& coordinator,
                       std::vector<std::shared_ptr<ObjectContextChanges>>* imported);

private:
    UbiquitousStore() = default;
    struct Stamp;

    bool takeIdentity(SqliteConnection& connection, StoreError* error);
    bool chooseKeyRange(SqliteConnection& connection);
    std::vector<std::pair<TransactionLog, std::string>> pendingLogs();
    bool applyLog(SqliteConnection& connection, const TransactionLog& log, ObjectContextChanges& changes);
    bool applyDeletion(SqliteConnection& connection, const EntityDescription& entity,
                       const TransactionLog::Change& change, ObjectContextChanges& changes);
    bool applyValues(SqliteConnection& connection, const EntityDescription& entity, const Stamp& stamp,
                     const TransactionLog::Change& change, ObjectContextChanges& changes);
    bool writeStamps(SqliteConnection& connection, std::int64_t key,
                     const std::vector<std::string>& properties, const Stamp& stamp);

    std::shared_ptr<const ManagedObjectModel> m_model;
    std::string m_contentName;
    std::string m_logFolder;
    std::string m_peer;
    std::int64_t m_keyBase{ 0 };
    std::mutex m_importMutex;
    // Names of the logs applied or set aside, so each is read once.
    std::set<std::string> m_seen;
};

}  // namespace platform
