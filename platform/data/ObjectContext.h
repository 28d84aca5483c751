#pragma once
// A thread's view of one store: its own SQLite connection, an identity map (a row fetched twice is one
// record), the records inserted, changed and deleted since the last save, and a recursive lock. A fresh
// fetch reads current stored values into registered records that hold no unsaved changes. A save writes
// every change in one transaction and posts ObjectContextDidSaveNotification on the saving thread with
// the changes; other contexts of the same coordinator merge them, the store's value winning property by
// property. Used on its owning thread, or by other threads under lock().

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/data/FetchRequest.h"
#include "platform/data/ManagedObject.h"
#include "platform/data/ObjectContextChanges.h"
#include "platform/data/PersistentStoreCoordinator.h"
#include "platform/data/StoreError.h"

namespace platform {

class SqliteConnection;
class SqliteStatement;

// Posted by a context after a save that wrote something; object: the context, payload:
// std::shared_ptr<const ObjectContextChanges>.
inline constexpr const char* ObjectContextDidSaveNotification = "ObjectContextDidSave";

class ObjectContext : public std::enable_shared_from_this<ObjectContext> {
public:
    // A context with no coordinator finds nothing and saves nothing.
    static std::shared_ptr<ObjectContext> make(std::shared_ptr<PersistentStoreCoordinator> coordinator);
    ~ObjectContext();
    ObjectContext(const ObjectContext&) = delete;
    ObjectContext& operator=(const ObjectContext&) = delete;

    const std::shared_ptr<PersistentStoreCoordinator>& persistentStoreCoordinator() const {
        return m_coordinator;
    }

    void lock() { m_mutex.lock(); }
    bool try_lock() { return m_mutex.try_lock(); }
    void unlock() { m_mutex.unlock(); }

    // A new record of the entity, unsaved; nullptr without a coordinator or for an unknown entity.
    std::shared_ptr<ManagedObject> insertObject(const std::string& entityName);
    template <class T>
    std::shared_ptr<T> insert(const std::string& entityName) {
        return std::dynamic_pointer_cast<T>(insertObject(entityName));
    }

    // The matching records, unsaved changes included: inserted records that match, changed records by their
    // current values, deleted ones never. Empty, with the error filled in, when the request is not valid or
    // the store could not be read (which also counts as a fetch failure).
    std::vector<std::shared_ptr<ManagedObject>> fetch(const FetchRequest& request,
                                                      StoreError* error = nullptr);
    template <class T>
    std::vector<std::shared_ptr<T>> fetchObjects(const FetchRequest& request, StoreError* error = nullptr) {
        std::vector<std::shared_ptr<T>> typed;
        for (auto& object : fetch(request, error)) {
            if (auto record = std::dynamic_pointer_cast<T>(object)) typed.push_back(std::move(record));
        }
        return typed;
    }

    // The record with this key, read from the store when the context does not hold it; nullptr when there is
    // none or it is deleted.
    std::shared_ptr<ManagedObject> objectWithPrimaryKey(const std::string& entityName, std::int64_t key);

    // Reads one to-many relationship (by name) of all the records given, which are of one entity, in one
    // fetch of the related entity instead of one fetch per record. Records whose relationship was read
    // already keep what they hold; after a failed read each record reads its own when asked.
    void prefetchRelationship(const std::vector<std::shared_ptr<ManagedObject>>& objects,
                              const std::string& relationship);

    // Runs the record's deletion preparation, then removes it: at once from fetches and from its related
    // records' to-many relationships, from the store at the next save.
    void deleteObject(const std::shared_ptr<ManagedObject>& object);

    // One row of a look over the stored rows (visitStoredRows): its primary key and the stored values of
    // the properties named, by their place among the names, read in place. Valid while the visit runs.
    class StoredRow {
    public:
        std::int64_t key() const;
        // An integer or boolean attribute's value, or a to-one relationship's related key; nothing when
        // none is stored.
        std::optional<std::int64_t> integer(size_t property) const;
        // A boolean attribute's value, its default when none is stored.
        bool boolean(size_t property) const;
        // A string attribute's value, which lasts as long as the visit of the row.
        std::optional<std::string_view> text(size_t property) const;

    private:
        friend class ObjectContext;
        StoredRow(const SqliteStatement& row, const std::vector<const PropertyDescription*>& properties)
            : m_row(row), m_properties(properties) {}
        const SqliteStatement& m_row;
        const std::vector<const PropertyDescription*>& m_properties;
    };
    // Visits every stored row of the entity, in key order, with the named properties (attributes or to-one
    // relationships), read from the table without any index and without making a record or a copy of a
    // value: for a look over every row that changes few of them. Unsaved changes are not seen. False when
    // a name is unknown or the store could not be read (which counts as a fetch failure); the rows
    // visited before a failure were visited all the same.
    bool visitStoredRows(const std::string& entityName, const std::vector<std::string>& names,
                         const std::function<void(const StoredRow&)>& visit);

    // How many reads of the store have failed in this context so far: fetches, and the reads behind
    // relationships, which answer nothing when they fail. A caller that must tell "no rows" from "could not
    // read" compares the count before and after its reads.
    std::uint64_t fetchFailureCount() const;

    bool hasChanges() const;
    // Discards every unsaved change: inserted records leave the context, changed and deleted ones take the
    // values the store last gave them.
    void rollback();
    // Writes every change in one transaction. With nothing to write it answers true and posts nothing. On
    // failure nothing is written and the changes stay in memory.
    bool save(StoreError* error = nullptr);

    // Applies another context's save: changed records take the stored values (for a property changed here
    // too, the saved value wins), deleted ones leave this context. Ignores saves of another coordinator.
    void mergeChanges(const ObjectContextChanges& changes);

private:
    friend class ManagedObject;
    struct EntitySql;
    struct Save;

    explicit ObjectContext(std::shared_ptr<PersistentStoreCoordinator> coordinator);

    std::shared_ptr<const EntityDescription> entityNamed(const std::string& name) const;
    SqliteConnection* storeConnection(StoreError* error);
    // Lets the clean records' related lists be read again when another connection committed since the
    // last fetch, as that may have related further records to them.
    void forgetListsIfOthersWrote(SqliteConnection& connection);
    const EntitySql& sqlFor(const EntityDescription& entity);
    std::optional<std::vector<std::shared_ptr<ManagedObject>>> fetchMatching(const FetchRequest& request,
                                                                             StoreError* error);
    bool fetchStored(const EntityDescription& entity, const std::string& condition,
                     const std::vector<Value>& bindings, std::vector<std::shared_ptr<ManagedObject>>& found,
                     StoreError* error);
    std::shared_ptr<ManagedObject> objectForRow(const EntityDescription& entity, const SqliteStatement& row);
    void addPendingMatches(const EntityDescription& entity, const Predicate& predicate,
                           std::vector<std::shared_ptr<ManagedObject>>& found) const;

    void changeValue(ManagedObject& object, size_t index, Value value);
    void setCurrentValue(ManagedObject& object, size_t index, Value value);
    // storeChanged: the properties whose stored value wins over an unsaved change here; nullptr for all.
    void adoptStoredValues(ManagedObject& object, const std::vector<Value>& stored,
                           const std::vector<bool>* storeChanged, std::int64_t version);
    void markChanged(ManagedObject& object);
    void markClean(ManagedObject& object);
    void forget(ManagedObject& object);
    void leaveInverses(ManagedObject& object);

    std::vector<std::shared_ptr<ManagedObject>> toManyObjects(const ManagedObject& object,
                                                              size_t relationship);
    void moveBetweenInverses(ManagedObject& object, const PropertyDescription& property, const Value& from,
                             const Value& to);
    std::optional<std::vector<std::shared_ptr<ManagedObject>>>* inverseList(
        const PropertyDescription& property, const Value& key);
    void mergeSnapshot(const ObjectSnapshot& snapshot);

    bool writeInserted(Save& save);
    bool writeUpdated(Save& save);
    bool writeDeleted(Save& save);
    void finishSave(Save& save);

    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    mutable std::recursive_mutex m_mutex;
    std::unique_ptr<SqliteConnection> m_connection;
    std::optional<std::int64_t> m_seenDataVersion;
    std::unordered_map<const EntityDescription*, std::unique_ptr<EntitySql>> m_sql;
    std::unordered_map<std::int64_t, std::shared_ptr<ManagedObject>> m_registered;
    std::vector<std::shared_ptr<ManagedObject>> m_inserted;
    std::vector<std::shared_ptr<ManagedObject>> m_updated;
    std::vector<std::shared_ptr<ManagedObject>> m_deleted;
    std::uint64_t m_fetchFailures{ 0 };
};

}  // namespace platform
