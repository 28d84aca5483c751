#pragma once
// One record of an entity, held by one context: its stored values with change tracking against what
// the store last held, and its relationships (a to-one is the related record's key; a to-many is read
// from its inverse and kept in step with it in memory). Record classes derive from it and add typed
// accessors. Used on its context's thread, or by another thread under that context's lock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/EntityDescription.h"
#include "platform/foundation/Value.h"

namespace platform {

class ObjectContext;

class ManagedObject : public std::enable_shared_from_this<ManagedObject> {
public:
    explicit ManagedObject(std::shared_ptr<const EntityDescription> entity);
    virtual ~ManagedObject() = default;
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    const EntityDescription& entity() const { return *m_entity; }
    // The record's key in its store, given when it is inserted.
    std::int64_t primaryKey() const { return m_primaryKey; }
    // The holding context; nullptr once the record's deletion was saved or merged, or its context is gone.
    std::shared_ptr<ObjectContext> context() const { return m_context.lock(); }

    bool isInserted() const { return m_state == State::Inserted; }
    bool isUpdated() const { return m_state == State::Updated; }
    bool isDeleted() const { return m_state == State::Deleted; }
    bool hasChanges() const { return isInserted() || isUpdated() || isDeleted(); }

    // A stored property's value (a to-one reads as the related record's key); nil for an unknown key.
    const Value& value(std::string_view key) const;
    // Converts the value to the attribute's type. REQUIRES: key names an attribute of the entity.
    void setValue(const std::string& key, const Value& value);

    std::string stringValue(std::string_view key) const;
    std::int64_t integerValue(std::string_view key) const { return value(key).integerValue(); }
    bool boolValue(std::string_view key) const { return value(key).boolValue(); }
    double doubleValue(std::string_view key) const { return value(key).doubleValue(); }
    std::optional<Data> dataValue(std::string_view key) const;
    // Grows whenever a stored value is written, here or by the context taking in the store's: what a record
    // derives from its values and keeps is stale once this moved.
    std::uint64_t valueWrites() const { return m_valueWrites; }

    // The record a to-one relationship points at, or nullptr.
    std::shared_ptr<ManagedObject> relatedObject(const std::string& key) const;
    // Points a to-one relationship at a record of the same context (nullptr clears it); the inverse to-many
    // of the old and the new record follow at once. False when the record is of another context or entity.
    bool setRelatedObject(const std::string& key, const std::shared_ptr<ManagedObject>& object);
    // The records of a to-many relationship, in the order they were made.
    std::vector<std::shared_ptr<ManagedObject>> relatedObjects(const std::string& key) const;

protected:
    // Runs when the context is told to delete the record, before the deletion takes effect, on the deleting
    // thread under the context's lock: the record removes what hangs on it.
    virtual void prepareForDeletion() {}

private:
    friend class ObjectContext;
    enum class State { Unregistered, Clean, Inserted, Updated, Deleted };

    const std::vector<Value>& committedValues() const { return m_committed.empty() ? m_values : m_committed; }

    std::shared_ptr<const EntityDescription> m_entity;
    std::weak_ptr<ObjectContext> m_context;
    std::int64_t m_primaryKey{ 0 };
    std::int64_t m_version{ 0 };
    State m_state{ State::Unregistered };
    std::vector<Value> m_values;
    std::uint64_t m_valueWrites{ 0 };
    // What the store held when the record was first changed; empty while the values are the stored ones,
    // so that the many records that are only read carry one copy of their values.
    std::vector<Value> m_committed;
    // Per to-many relationship: the related records once read, nothing until then.
    mutable std::vector<std::optional<std::vector<std::shared_ptr<ManagedObject>>>> m_toMany;
};

}  // namespace platform
