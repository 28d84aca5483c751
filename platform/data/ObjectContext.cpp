/*
 * Keeps one shared object per primary key between the SQLite store and the code that edits
 * records. Fetches turn rows into registered records and add unsaved ones that match; edits pass
 * through changeValue, which keeps the stored copy, the record's state and the pending lists in
 * step. A save writes those lists in one transaction, and records become clean only after the
 * commit. The change set it posts can then be given to another context's mergeChanges. One mutex
 * guards all this and must be recursive, since locked methods call each other; helpers that don't
 * lock rely on their caller holding it.
 */
#include "platform/data/ObjectContext.h"

#include <algorithm>

#include "platform/data/SqliteConnection.h"
#include "platform/data/StoreSchema.h"
#include "platform/data/UbiquitousStore.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/StableSort.h"

namespace platform {

// Statement texts of one entity, built once by sqlFor. Columns run key, version, then the
// properties in the entity's order, which is why rows are read from 0 and 1 and inserted values
// are bound from parameter 3.
struct ObjectContext::EntitySql {
    std::string select;     // every column of every row
    std::string selectOne;  // every column of the row with a key
    std::string insert;
    std::string remove;
};

// What one save has gathered so far. finishSave applies it to the records after the commit; a
// failed save drops it, so the records stay pending and can be saved again.
struct ObjectContext::Save {
    struct Written {
        std::shared_ptr<ManagedObject> object;
        std::int64_t version;
    };
    std::shared_ptr<ObjectContextChanges> changes;
    std::vector<Written> written;
    // Records changed here whose rows another context deleted meanwhile.
    std::vector<std::shared_ptr<ManagedObject>> vanished;
};

namespace {

// Compares position by position, so b must be at least as long as a. The flags share the property
// indexes of the entity.
std::vector<bool> differences(const std::vector<Value>& a, const std::vector<Value>& b) {
    std::vector<bool> differ(a.size());
    for (size_t i = 0; i < a.size(); ++i) differ[i] = a[i] != b[i];
    return differ;
}

bool any(const std::vector<bool>& flags) {
    return std::find(flags.begin(), flags.end(), true) != flags.end();
}

int sign(auto difference) { return difference < 0 ? -1 : (difference > 0 ? 1 : 0); }

// nil first, then numbers, strings and data each in their natural order.
int compareValues(const Value& a, const Value& b) {
    // With nil against 5 this is sign(0 - 1) = -1, so nil sorts first; two nils are equal.
    if (a.isNull() || b.isNull()) return sign(int(!a.isNull()) - int(!b.isNull()));
    if (a.isReal() || b.isReal()) return sign(a.doubleValue() - b.doubleValue());
    // Two integers are compared as integers, because doubles would make large neighbours such as
    // 9007199254740992 and 9007199254740993 equal.
    if (a.isNumber() && b.isNumber())
        return a.integerValue() < b.integerValue() ? -1 : int(a.integerValue() > b.integerValue());
    if (a.string() && b.string()) return sign(a.string()->compare(*b.string()));
    if (a.data() && b.data()) return *a.data() < *b.data() ? -1 : int(*b.data() < *a.data());
    // Values of different kinds, such as a string and data, count as equal, which leaves the order
    // to the next sort descriptor or to the key.
    return 0;
}

void fail(StoreError* error, StoreError value) {
    if (error) *error = std::move(value);
}

// Matches by address, not by key, and keeps the order of the rest. A record that is not in the
// list changes nothing.
void removeFrom(std::vector<std::shared_ptr<ManagedObject>>& list, const ManagedObject& object) {
    std::erase_if(list, [&](const auto& held) { return held.get() == &object; });
}

// Needs a list in ascending key order and keeps it so: 5 put into 3, 7 gives 3, 5, 7. A record
// that is there already is not added twice, so callers need not check.
void insertByKey(std::vector<std::shared_ptr<ManagedObject>>& list, std::shared_ptr<ManagedObject> object) {
    auto at = std::lower_bound(list.begin(), list.end(), object->primaryKey(),
                               [](const auto& held, std::int64_t key) { return held->primaryKey() < key; });
    if (at == list.end() || *at != object) list.insert(at, std::move(object));
}

Value keyValue(std::int64_t key) { return Value(static_cast<long long>(key)); }

}  // namespace

// A context has to be owned by a shared_ptr, because each record is given weak_from_this() to find
// its way back.
std::shared_ptr<ObjectContext> ObjectContext::make(std::shared_ptr<PersistentStoreCoordinator> coordinator) {
    return std::shared_ptr<ObjectContext>(new ObjectContext(std::move(coordinator)));
}

ObjectContext::ObjectContext(std::shared_ptr<PersistentStoreCoordinator> coordinator)
    : m_coordinator(std::move(coordinator)) {}

ObjectContext::~ObjectContext() = default;

// Gives nullptr without a coordinator as well. Callers that got an entity from it may therefore
// use m_coordinator without testing it again.
std::shared_ptr<const EntityDescription> ObjectContext::entityNamed(const std::string& name) const {
    return m_coordinator ? m_coordinator->managedObjectModel()->entity(name) : nullptr;
}

// Opens the connection at the first need and keeps it for the context's life. A failed open leaves
// m_connection empty, so the next call tries again. The pointer stays owned by the context.
SqliteConnection* ObjectContext::storeConnection(StoreError* error) {
    auto path = m_coordinator ? m_coordinator->storePath() : std::nullopt;
    if (!path) {
        fail(error,
             StoreError{
                 StoreErrorCode::NoPersistentStore, "The coordinator has no persistent store", {}, {} });
        return nullptr;
    }
    if (!m_connection) m_connection = SqliteConnection::open(*path, false, error);
    return m_connection.get();
}

// Caches by the entity's address. The texts live behind a pointer, so the returned reference stays
// good when m_sql grows.
const ObjectContext::EntitySql& ObjectContext::sqlFor(const EntityDescription& entity) {
    auto& slot = m_sql[&entity];
    if (slot) return *slot;
    std::string columns = StoreSchema::columnList(entity);
    // The first two parameters are the key and the version; an entity with two properties ends up
    // with "?, ?, ?, ?".
    std::string parameters = "?, ?";
    for (size_t i = 0; i < entity.properties().size(); ++i) parameters += ", ?";
    std::string table = SqliteConnection::quoted(entity.name());
    std::string byKey = " WHERE " + SqliteConnection::quoted(StoreSchema::primaryKeyColumn) + " = ?";
    slot = std::make_unique<EntitySql>(
        EntitySql{ "SELECT " + columns + " FROM " + table, "SELECT " + columns + " FROM " + table + byKey,
                   "INSERT INTO " + table + " (" + columns + ") VALUES (" + parameters + ")",
                   "DELETE FROM " + table + byKey });
    return *slot;
}

// Nothing is written until save, but the key is given at once, so other records can point at this
// one before it is stored. An unknown entity gives nullptr.
std::shared_ptr<ManagedObject> ObjectContext::insertObject(const std::string& entityName) {
    std::lock_guard guard(m_mutex);
    auto entity = entityNamed(entityName);
    if (!entity) return nullptr;
    auto object = entity->makeObject();
    object->m_context = weak_from_this();
    object->m_primaryKey = m_coordinator->newPrimaryKey();
    object->m_state = ManagedObject::State::Inserted;
    // Nothing in the store can point at a record that was never saved.
    for (auto& list : object->m_toMany) list.emplace();
    m_registered[object->m_primaryKey] = object;
    m_inserted.push_back(object);
    return object;
}

// A failed fetch looks like an empty one in the result; only the error and, for a store failure,
// fetchFailureCount tell them apart.
std::vector<std::shared_ptr<ManagedObject>> ObjectContext::fetch(const FetchRequest& request,
                                                                 StoreError* error) {
    std::lock_guard guard(m_mutex);
    auto found = fetchMatching(request, error);
    return found ? std::move(*found) : std::vector<std::shared_ptr<ManagedObject>>();
}

// Returns nullopt on failure rather than an empty list, so that toManyObjects and
// prefetchRelationship don't remember a failed read as "no related records". The caller holds the
// lock.
std::optional<std::vector<std::shared_ptr<ManagedObject>>> ObjectContext::fetchMatching(
    const FetchRequest& request, StoreError* error) {
    auto entity = entityNamed(request.entityName);
    std::vector<Value> bindings;
    auto condition = entity ? request.predicate.sqlCondition(*entity, bindings) : std::nullopt;
    std::vector<size_t> sortIndexes;
    for (const auto& descriptor : request.sortDescriptors) {
        auto index = entity ? entity->propertyIndex(descriptor.key) : std::nullopt;
        // One unknown sort key makes the whole request invalid. The 0 pushed in its place is never
        // used, since the check below returns first.
        if (!index) condition.reset();
        sortIndexes.push_back(index.value_or(0));
    }
    // An invalid request is reported but not added to m_fetchFailures, which counts failures of
    // the store.
    if (!condition) {
        fail(error, StoreError{ StoreErrorCode::InvalidFetch,
                                "Invalid fetch of " + request.entityName + " where " +
                                    request.predicate.description(),
                                {},
                                {} });
        return std::nullopt;
    }
    std::vector<std::shared_ptr<ManagedObject>> found;
    if (!fetchStored(*entity, *condition, bindings, found, error)) {
        ++m_fetchFailures;
        return std::nullopt;
    }
    addPendingMatches(*entity, request.predicate, found);
    // The stored rows come in key order: only records with unsaved changes can be out of it.
    auto byKey = [](const auto& a, const auto& b) { return a->primaryKey() < b->primaryKey(); };
    if (!std::is_sorted(found.begin(), found.end(), byKey)) std::sort(found.begin(), found.end(), byKey);
    if (!sortIndexes.empty()) {
        // The sort is stable over a list in key order, so records equal under every descriptor
        // stay in key order, even when descending: keys 4 and 9 with the same title come out as 4,
        // 9. The first descriptor that tells two records apart decides.
        stableSort(found.begin(), found.end(), [&](const auto& a, const auto& b) {
            for (size_t i = 0; i < sortIndexes.size(); ++i) {
                int order = compareValues(a->m_values[sortIndexes[i]], b->m_values[sortIndexes[i]]);
                if (order != 0) return request.sortDescriptors[i].ascending ? order < 0 : order > 0;
            }
            return false;
        });
    }
    return found;
}

// Adds the matching rows whose records are clean. Without a store it succeeds and adds nothing, so
// a fetch still works on records that were only inserted.
bool ObjectContext::fetchStored(const EntityDescription& entity, const std::string& condition,
                                const std::vector<Value>& bindings,
                                std::vector<std::shared_ptr<ManagedObject>>& found, StoreError* error) {
    if (!m_coordinator || !m_coordinator->hasPersistentStore()) return true;
    SqliteConnection* connection = storeConnection(error);
    if (!connection) return false;
    // Comes before the rows are read, so that lists filled from an older state of the store are
    // not taken as current.
    forgetListsIfOthersWrote(*connection);
    SqliteStatement* statement =
        connection->prepare(sqlFor(entity).select + " WHERE " + condition + " ORDER BY " +
                            SqliteConnection::quoted(StoreSchema::primaryKeyColumn));
    if (!statement || !statement->bind(bindings)) {
        fail(error, connection->error(StoreErrorCode::FetchFailed, "The fetch could not be prepared"));
        return false;
    }
    for (;;) {
        switch (statement->step()) {
            // The state test also drops records deleted here but not yet saved: their rows are
            // still in the store, and addPendingMatches doesn't look at m_deleted.
            case SqliteStatement::Step::Row:
                // Records with unsaved changes are judged by their current values, below.
                if (auto object = objectForRow(entity, *statement);
                    object && object->m_state == ManagedObject::State::Clean)
                    found.push_back(std::move(object));
                break;
            case SqliteStatement::Step::Done:
                return true;
            case SqliteStatement::Step::Error:
                fail(error, connection->error(StoreErrorCode::FetchFailed, "The fetch failed"));
                return false;
        }
    }
}

// To-many lists are kept as long as the connection reports the data version last seen. When the
// version can't be read, nothing proves the lists current, so they are dropped every time.
void ObjectContext::forgetListsIfOthersWrote(SqliteConnection& connection) {
    auto version = connection.dataVersion();
    if (version && version == m_seenDataVersion) return;
    m_seenDataVersion = version;
    // Other connections may have related further records to the clean ones since their lists were read.
    for (auto& [key, object] : m_registered) {
        // Records with unsaved changes keep their lists. For an inserted one the empty list made
        // by insertObject is right, as no other context knows its key.
        if (object->m_state != ManagedObject::State::Clean) continue;
        for (auto& list : object->m_toMany) list.reset();
    }
}

// Gives the one object for a row's key, making it if needed. Callers can then compare records by
// address, and an edit made through one fetch shows in the results of another.
std::shared_ptr<ManagedObject> ObjectContext::objectForRow(const EntityDescription& entity,
                                                           const SqliteStatement& row) {
    std::int64_t key = row.integer(0);
    std::int64_t version = row.integer(1);
    if (auto held = m_registered.find(key); held != m_registered.end()) {
        const auto& object = held->second;
        // Records are registered by key alone, across all entities. A key held by a record of
        // another entity gives nullptr instead of an object of the wrong type.
        if (&object->entity() != &entity && object->entity().name() != entity.name()) return nullptr;
        // A clean record held at version 2 takes over the values of a row at version 3. One with
        // unsaved changes is left alone here; its merge waits for writeUpdated or mergeChanges.
        if (object->m_state == ManagedObject::State::Clean) {
            if (object->m_version != version)
                adoptStoredValues(*object, StoreSchema::readValues(row, entity), nullptr, version);
        }
        return object;
    }
    auto object = entity.makeObject();
    object->m_context = weak_from_this();
    object->m_primaryKey = key;
    object->m_version = version;
    object->m_state = ManagedObject::State::Clean;
    // The values below go through setCurrentValue, which also puts the new record into the to-many
    // list of each record it points at, where that list has been read.
    m_registered[key] = object;
    // Straight into the record: a list of values made and dropped for each row of a large fetch leaves the
    // heap in pieces that every later allocation has to sort through.
    for (size_t i = 0; i < entity.properties().size(); ++i)
        setCurrentValue(*object, i, StoreSchema::readProperty(row, entity, i));
    return object;
}

// Judges inserted and updated records by their current values in memory. fetchStored left both
// out, so no record is found twice, and an updated record whose row no longer fits can still
// match, or the reverse.
void ObjectContext::addPendingMatches(const EntityDescription& entity, const Predicate& predicate,
                                      std::vector<std::shared_ptr<ManagedObject>>& found) const {
    for (const auto* list : { &m_inserted, &m_updated }) {
        for (const auto& object : *list) {
            if (object->entity().name() == entity.name() && predicate.evaluate(*object))
                found.push_back(object);
        }
    }
}

// Looks among the held records first and reads the store only for an unknown key. A record deleted
// here gives nullptr at once, although its row is still there until the save.
std::shared_ptr<ManagedObject> ObjectContext::objectWithPrimaryKey(const std::string& entityName,
                                                                   std::int64_t key) {
    std::lock_guard guard(m_mutex);
    if (auto held = m_registered.find(key); held != m_registered.end()) {
        const auto& object = held->second;
        bool usable =
            object->entity().name() == entityName && object->m_state != ManagedObject::State::Deleted;
        return usable ? object : nullptr;
    }
    auto entity = entityNamed(entityName);
    if (!entity || !m_coordinator->hasPersistentStore()) return nullptr;
    SqliteConnection* connection = storeConnection(nullptr);
    SqliteStatement* statement = connection ? connection->prepare(sqlFor(*entity).selectOne) : nullptr;
    // A missing connection, a failed prepare and a failed bind all count as Error; Done means
    // there is no such row, which is no failure and is not counted.
    auto step =
        statement && statement->bind({ keyValue(key) }) ? statement->step() : SqliteStatement::Step::Error;
    if (step != SqliteStatement::Step::Row) {
        if (step == SqliteStatement::Step::Error) ++m_fetchFailures;
        return nullptr;
    }
    auto object = objectForRow(*entity, *statement);
    // Ends the read that stepping to a row left open. It has to follow objectForRow, which still
    // takes the columns from that row.
    statement->reset();
    return object;
}

std::int64_t ObjectContext::StoredRow::key() const { return m_row.integer(0); }

// Column 0 is the key and there is no version column, so property 0 is column 1. The index counts
// in the order of the names given to visitStoredRows, not in the entity's order. A to-one must be
// stored as an integer, while an attribute may be any number; anything else gives nullopt.
std::optional<std::int64_t> ObjectContext::StoredRow::integer(size_t property) const {
    const int column = static_cast<int>(property) + 1;
    if (m_properties[property]->isToOne ? !m_row.isInteger(column) : !m_row.isNumber(column))
        return std::nullopt;
    return m_row.integer(column);
}

// A column that holds no number falls back to the default declared for the property.
bool ObjectContext::StoredRow::boolean(size_t property) const {
    auto stored = integer(property);
    return stored ? *stored != 0 : m_properties[property]->defaultValue.boolValue();
}

// A view into the current row, not a copy: a visitor that wants to keep the text past its call has
// to copy it.
std::optional<std::string_view> ObjectContext::StoredRow::text(size_t property) const {
    return m_row.textInPlace(static_cast<int>(property) + 1);
}

// Reads chosen columns straight from the store without making or registering records, so unsaved
// changes don't show. Rows come in key order, and visit runs under the context's lock. A false
// result can follow after some rows were visited; having no store is a success with no rows.
bool ObjectContext::visitStoredRows(const std::string& entityName, const std::vector<std::string>& names,
                                    const std::function<void(const StoredRow&)>& visit) {
    std::lock_guard guard(m_mutex);
    auto entity = entityNamed(entityName);
    if (!entity) return false;
    std::vector<const PropertyDescription*> properties;
    std::string columns = SqliteConnection::quoted(StoreSchema::primaryKeyColumn);
    for (const auto& name : names) {
        auto index = entity->propertyIndex(name);
        if (!index) return false;
        properties.push_back(&entity->properties()[*index]);
        columns += ", " + SqliteConnection::quoted(name);
    }
    if (!m_coordinator->hasPersistentStore()) return true;
    SqliteConnection* connection = storeConnection(nullptr);
    // NOT INDEXED makes SQLite walk the table itself instead of going through a secondary index.
    SqliteStatement* statement =
        connection ? connection->prepare("SELECT " + columns + " FROM " +
                                         SqliteConnection::quoted(entityName) + " NOT INDEXED ORDER BY " +
                                         SqliteConnection::quoted(StoreSchema::primaryKeyColumn))
                   : nullptr;
    if (!statement || !statement->bind({})) {
        ++m_fetchFailures;
        return false;
    }
    // One row object serves the whole loop and reads whatever row the statement stands on.
    const StoredRow row(*statement, properties);
    for (;;) {
        switch (statement->step()) {
            case SqliteStatement::Step::Row:
                visit(row);
                break;
            case SqliteStatement::Step::Done:
                return true;
            case SqliteStatement::Step::Error:
                ++m_fetchFailures;
                return false;
        }
    }
}

// The way by which edits become pending. Setting an equal value changes nothing, not even the
// write count. The first real change copies the stored values before writing: {1, 5} with index 1
// set to 7 leaves committed {1, 5} and values {1, 7}. Inserted records have nothing stored to
// copy. Setting 5 again leaves the record Updated, and save then finds no difference to write.
void ObjectContext::changeValue(ManagedObject& object, size_t index, Value value) {
    std::lock_guard guard(m_mutex);
    if (object.m_values[index] == value) return;
    if (object.m_committed.empty() && object.m_state != ManagedObject::State::Inserted)
        object.m_committed = object.m_values;
    setCurrentValue(object, index, std::move(value));
    markChanged(object);
}

// Writes a value and keeps the inverse lists in step, but leaves state and committed values to the
// caller, because loading, merging and rolling back use it too. The lists are moved first, while
// the old key is still at hand.
void ObjectContext::setCurrentValue(ManagedObject& object, size_t index, Value value) {
    const PropertyDescription& property = object.entity().properties()[index];
    if (property.isToOne && object.m_values[index] != value)
        moveBetweenInverses(object, property, object.m_values[index], value);
    object.m_values[index] = std::move(value);
    ++object.m_valueWrites;
}

// Merges the store's values into a record. Without unsaved changes it takes them all. Otherwise a
// property changed only here is kept and the store wins the rest: committed {1, 2}, values {1, 9}
// and stored {5, 2} with flags {true, false} give {5, 9}, with committed now {5, 2}. A null
// storeChanged lets the store win everywhere.
void ObjectContext::adoptStoredValues(ManagedObject& object, const std::vector<Value>& stored,
                                      const std::vector<bool>* storeChanged, std::int64_t version) {
    object.m_version = version;
    if (object.m_committed.empty()) {
        for (size_t i = 0; i < stored.size(); ++i) setCurrentValue(object, i, stored[i]);
        return;
    }
    for (size_t i = 0; i < stored.size(); ++i) {
        // Read before m_committed[i] is overwritten, since afterwards the old base of the
        // comparison is gone.
        bool changedHere = object.m_values[i] != object.m_committed[i];
        bool storeWins = !storeChanged || (*storeChanged)[i];
        object.m_committed[i] = stored[i];
        if (!changedHere || storeWins) setCurrentValue(object, i, stored[i]);
    }
    // When the merge leaves nothing that differs from the store, the record is no longer pending.
    if (object.m_state == ManagedObject::State::Updated && object.m_values == object.m_committed)
        markClean(object);
}

// Only a clean record moves to Updated, so it enters m_updated once, and an inserted one stays due
// for an INSERT.
void ObjectContext::markChanged(ManagedObject& object) {
    if (object.m_state != ManagedObject::State::Clean) return;
    object.m_state = ManagedObject::State::Updated;
    m_updated.push_back(object.shared_from_this());
}

// Takes the record out of m_updated, so it must not be called while looping over that list itself.
void ObjectContext::markClean(ManagedObject& object) {
    object.m_state = ManagedObject::State::Clean;
    object.m_committed.clear();
    removeFrom(m_updated, object);
}

// Ends the context's hold on a record. The lists and m_registered may own the last references, so
// the caller must hold one of its own for the reset at the end.
void ObjectContext::forget(ManagedObject& object) {
    for (auto* list : { &m_inserted, &m_updated, &m_deleted }) removeFrom(*list, object);
    m_registered.erase(object.m_primaryKey);
    object.m_context.reset();
}

// The record leaves the to-many lists of the records it points at, while its own values stay as they were.
void ObjectContext::leaveInverses(ManagedObject& object) {
    for (size_t i = 0; i < object.m_values.size(); ++i) {
        const PropertyDescription& property = object.entity().properties()[i];
        if (auto* list = property.isToOne ? inverseList(property, object.m_values[i]) : nullptr;
            list && *list)
            removeFrom(**list, object);
    }
}

// Finds the to-many list that mirrors a to-one key. A null pointer means that no such record is
// held here or it has no inverse; a pointer to an empty optional means the list was not read yet.
// Callers must test both.
std::optional<std::vector<std::shared_ptr<ManagedObject>>>* ObjectContext::inverseList(
    const PropertyDescription& property, const Value& key) {
    if (!key.isInteger()) return nullptr;
    auto held = m_registered.find(key.integerValue());
    if (held == m_registered.end()) return nullptr;
    auto index = held->second->entity().toManyIndex(property.inverse);
    return index ? &held->second->m_toMany[*index] : nullptr;
}

// Changes only lists already read. Going from owner 3 to owner 8, the record leaves 3's list and
// enters 8's by key; if 8's was never read, its first fetch finds the record among the pending
// ones.
void ObjectContext::moveBetweenInverses(ManagedObject& object, const PropertyDescription& property,
                                        const Value& from, const Value& to) {
    if (auto* list = inverseList(property, from); list && *list) removeFrom(**list, object);
    if (auto* list = inverseList(property, to); list && *list) insertByKey(**list, object.shared_from_this());
}

std::vector<std::shared_ptr<ManagedObject>> ObjectContext::toManyObjects(const ManagedObject& object,
                                                                         size_t relationship) {
    std::lock_guard guard(m_mutex);
    // This reference survives the fetch below: forgetListsIfOthersWrote may empty the optionals
    // but doesn't resize m_toMany.
    auto& list = object.m_toMany[relationship];
    if (list) return *list;
    const ToManyRelationship& description = object.entity().toManyRelationships()[relationship];
    // No sort descriptors, so the list comes in key order, which insertByKey depends on later.
    auto related = fetchMatching(
        FetchRequest{ description.destination, Predicate::equals(description.inverse, object), {} }, nullptr);
    // A failed read is not remembered; the next call tries again.
    if (!related) return {};
    list = std::move(*related);
    return *list;
}

// Fills the lists of many records with one fetch of the destination entity instead of one fetch
// each. The first entry must be a record, as it sets the entity; later entries that are null, of
// another context or of another entity are skipped.
void ObjectContext::prefetchRelationship(const std::vector<std::shared_ptr<ManagedObject>>& objects,
                                         const std::string& relationship) {
    std::lock_guard guard(m_mutex);
    if (objects.empty()) return;
    auto index = objects.front()->entity().toManyIndex(relationship);
    if (!index) return;
    const ToManyRelationship& description = objects.front()->entity().toManyRelationships()[*index];
    auto destination = entityNamed(description.destination);
    auto inverse = destination ? destination->propertyIndex(description.inverse) : std::nullopt;
    if (!inverse) return;
    // Lists read already follow every change since: nothing to fetch when all are.
    if (std::all_of(objects.begin(), objects.end(), [&](const auto& object) {
            return !object || object->context().get() != this || object->m_toMany[*index];
        }))
        return;
    auto related = fetchMatching(FetchRequest{ description.destination, {}, {} }, nullptr);
    if (!related) return;
    // The fetch is in key order, the order each record's own read gives.
    std::unordered_map<std::int64_t, std::vector<std::shared_ptr<ManagedObject>>> byOwner;
    for (auto& object : *related) {
        // Uses current values, so unsaved moves count. With owners 3, 3 and 8 and the records 3
        // and 5 asked for, 3 gets two, 5 gets an empty list and the group of 8 is dropped.
        const Value& owner = object->m_values[*inverse];
        if (owner.isInteger()) byOwner[owner.integerValue()].push_back(std::move(object));
    }
    for (const auto& object : objects) {
        if (!object || object->context().get() != this || &object->entity() != &objects.front()->entity())
            continue;
        auto& list = object->m_toMany[*index];
        // Also protects a record given twice, whose group was moved out the first time.
        if (list) continue;
        auto found = byOwner.find(object->m_primaryKey);
        // An owner with no group gets an empty list, not an unread one, so it is not fetched
        // again.
        list =
            found == byOwner.end() ? std::vector<std::shared_ptr<ManagedObject>>() : std::move(found->second);
    }
}

// Clears the references to the record before marking it, and does nothing for a null, foreign or
// already deleted one. The row itself goes at the next save.
void ObjectContext::deleteObject(const std::shared_ptr<ManagedObject>& object) {
    std::lock_guard guard(m_mutex);
    using State = ManagedObject::State;
    if (!object || object->context().get() != this || object->m_state == State::Deleted) return;
    object->prepareForDeletion();
    // prepareForDeletion can delete further records and so come back to this one; it must not be
    // entered twice.
    if (object->m_state == State::Deleted) return;
    const EntityDescription& entity = object->entity();
    for (size_t r = 0; r < entity.toManyRelationships().size(); ++r) {
        const ToManyRelationship& relationship = entity.toManyRelationships()[r];
        // Loops over a copy, because each changeValue takes the related record out of the list
        // being read. It also marks that record Updated, so the cleared key is saved.
        for (const auto& related : toManyObjects(*object, r)) {
            auto inverse = related->entity().propertyIndex(relationship.inverse);
            if (inverse && related->m_state != State::Deleted) changeValue(*related, *inverse, Value());
        }
    }
    leaveInverses(*object);
    bool wasInserted = object->m_state == State::Inserted;
    if (object->m_state == State::Updated) removeFrom(m_updated, *object);
    object->m_state = State::Deleted;
    // A record that was never saved has no row to remove, so it is dropped at once. Others keep
    // their committed values for a rollback.
    if (wasInserted) {
        forget(*object);
    } else {
        m_deleted.push_back(object);
    }
}

std::uint64_t ObjectContext::fetchFailureCount() const {
    std::lock_guard guard(m_mutex);
    return m_fetchFailures;
}

// Returns updated and deleted records to their stored values and drops inserted ones for good:
// those end as Deleted with no context.
void ObjectContext::rollback() {
    std::lock_guard guard(m_mutex);
    using State = ManagedObject::State;
    for (const auto& object : m_deleted) object->m_state = State::Updated;
    auto changed = std::move(m_updated);
    changed.insert(changed.end(), m_deleted.begin(), m_deleted.end());
    m_updated.clear();
    m_deleted.clear();
    for (const auto& object : changed) {
        auto committed = object->committedValues();
        for (size_t i = 0; i < committed.size(); ++i) setCurrentValue(*object, i, committed[i]);
        object->m_committed.clear();
        object->m_state = State::Clean;
    }
    // Moved out first because forget edits m_inserted, and so that the records stay alive while
    // they are forgotten.
    auto inserted = std::move(m_inserted);
    m_inserted.clear();
    for (const auto& object : inserted) {
        leaveInverses(*object);
        object->m_state = State::Deleted;
        forget(*object);
    }
    // Deleted records left their related records' lists; these are read again when next asked for.
    for (auto& [key, object] : m_registered) {
        for (auto& list : object->m_toMany) list.reset();
    }
}

bool ObjectContext::hasChanges() const {
    std::lock_guard guard(m_mutex);
    return !m_inserted.empty() || !m_updated.empty() || !m_deleted.empty();
}

// Writes all pending changes or none. After a failure the transaction is rolled back and the
// records stay pending, so save can be called again. With nothing to save it succeeds without
// touching the store.
bool ObjectContext::save(StoreError* error) {
    std::shared_ptr<const ObjectContextChanges> posted;
    auto ubiquity = m_coordinator ? m_coordinator->ubiquitousStore() : nullptr;
    std::optional<TransactionLog> log;
    {
        // The lock covers only this block. Publishing and posting come after it, so observers
        // don't run while this save holds the context's lock.
        std::lock_guard guard(m_mutex);
        if (!hasChanges()) return true;
        SqliteConnection* connection = storeConnection(error);
        if (!connection) return false;
        // Begun before writeUpdated compares versions, so no other writer can change a row between
        // that check and the update.
        if (!connection->begin()) {
            fail(error,
                 connection->error(StoreErrorCode::SaveFailed, "The store could not be locked for writing"));
            return false;
        }
        Save save{ std::make_shared<ObjectContextChanges>(m_coordinator), {}, {} };
        bool written = writeInserted(save) && writeUpdated(save) && writeDeleted(save);
        // A ubiquitous store's save is stamped in the same transaction, so no installation misses it.
        if (written && ubiquity && !save.changes->isEmpty()) {
            log = ubiquity->recordSave(*connection, *save.changes);
            written = log.has_value();
        }
        if (!written || !connection->commit()) {
            // Taken before the rollback, which is a further call on the connection and could
            // replace its error.
            fail(error, connection->error(StoreErrorCode::SaveFailed, "The changes could not be saved"));
            connection->rollback();
            return false;
        }
        finishSave(save);
        posted = save.changes;
    }
    if (log) ubiquity->publish(*log);
    // Updated records whose values ended up equal to the stored ones leave no changes, and then
    // nobody is notified.
    if (!posted->isEmpty()) {
        NotificationCenter::defaultCenter().post(
            Notification{ ObjectContextDidSaveNotification, this, {}, posted });
    }
    return true;
}

// A new row starts at version 1. The key and version take parameters 1 and 2 and the values follow
// from 3. All flags in the snapshot are true, since every value is new to the store.
bool ObjectContext::writeInserted(Save& save) {
    for (const auto& object : m_inserted) {
        SqliteStatement* statement = m_connection->prepare(sqlFor(object->entity()).insert);
        if (!statement || !statement->bind({ keyValue(object->m_primaryKey), Value(1) }) ||
            !statement->bindFrom(3, object->m_values) || !statement->run())
            return false;
        save.written.push_back({ object, 1 });
        save.changes->m_inserted.push_back(
            ObjectSnapshot{ object->m_entity, object->m_primaryKey, 1, object->m_values,
                            std::vector<bool>(object->m_values.size(), true) });
    }
    return true;
}

// Checks each row against the version the record was read at, merges if another context saved it
// meanwhile, and writes just the columns that still differ.
bool ObjectContext::writeUpdated(Save& save) {
    // A copy, because a merge can mark a record clean and so remove it from m_updated during the
    // loop.
    auto updated = m_updated;
    for (const auto& object : updated) {
        const EntityDescription& entity = object->entity();
        SqliteStatement* current = m_connection->prepare(sqlFor(entity).selectOne);
        if (!current || !current->bind({ keyValue(object->m_primaryKey) })) return false;
        auto step = current->step();
        if (step == SqliteStatement::Step::Error) return false;
        // The row is gone, so the deletion wins over the edits made here. This doesn't fail the
        // save; finishSave drops the record.
        if (step == SqliteStatement::Step::Done) {
            save.vanished.push_back(object);
            continue;
        }
        std::int64_t storedVersion = current->integer(1);
        if (storedVersion != object->m_version) {
            // Another context saved this record since it was read: where both changed a property, the
            // store's value wins.
            std::vector<Value> stored = StoreSchema::readValues(*current, entity);
            // Stored values that differ from what was read here are those the other context
            // changed.
            std::vector<bool> storeChanged = differences(stored, object->committedValues());
            adoptStoredValues(*object, stored, &storeChanged, storedVersion);
        }
        // The row has been used, so the read is ended before the same row is updated.
        current->reset();
        // Compared after the merge, which may have moved both the current and the committed
        // values.
        std::vector<bool> changed = differences(object->m_values, object->committedValues());
        if (!any(changed)) {
            // Nothing to write, so the version stays, but the record is still listed for
            // finishSave to make clean.
            save.written.push_back({ object, object->m_version });
            continue;
        }
        std::string sql = "UPDATE " + SqliteConnection::quoted(entity.name()) + " SET ";
        std::vector<Value> values;
        for (size_t i = 0; i < changed.size(); ++i) {
            if (!changed[i]) continue;
            sql += SqliteConnection::quoted(entity.properties()[i].name) + " = ?, ";
            values.push_back(object->m_values[i]);
        }
        // A row stored at version 4 becomes 5, by which other contexts see that their copy is
        // older.
        std::int64_t version = storedVersion + 1;
        // Always closes the SET list, so the comma after each changed column is right. The
        // bindings follow the same order: changed values, version, key.
        sql += SqliteConnection::quoted(StoreSchema::versionColumn) + " = ? WHERE " +
               SqliteConnection::quoted(StoreSchema::primaryKeyColumn) + " = ?";
        values.push_back(keyValue(version));
        values.push_back(keyValue(object->m_primaryKey));
        if (!m_connection->execute(sql, values)) return false;
        save.written.push_back({ object, version });
        save.changes->m_updated.push_back(ObjectSnapshot{ object->m_entity, object->m_primaryKey, version,
                                                          object->m_values, std::move(changed) });
    }
    return true;
}

// Versions are not compared: a deletion here wins over changes saved elsewhere. The snapshot
// carries the committed values, not edits made before the deletion.
bool ObjectContext::writeDeleted(Save& save) {
    for (const auto& object : m_deleted) {
        const EntityDescription& entity = object->entity();
        // Records that other contexts related to it meanwhile are left pointing at nothing.
        if (!m_connection->execute(sqlFor(entity).remove, { keyValue(object->m_primaryKey) }) ||
            !StoreSchema::detachReferences(*m_connection, entity, object->m_primaryKey))
            return false;
        save.changes->m_deleted.push_back(
            ObjectSnapshot{ object->m_entity, object->m_primaryKey, object->m_version,
                            object->committedValues(), std::vector<bool>(object->m_values.size(), false) });
    }
    return true;
}

// Must run only after the commit, because it gives up the committed values and pending lists that
// another attempt would need.
void ObjectContext::finishSave(Save& save) {
    for (const auto& written : save.written) {
        ManagedObject& object = *written.object;
        object.m_committed.clear();
        object.m_version = written.version;
        object.m_state = ManagedObject::State::Clean;
    }
    m_inserted.clear();
    m_updated.clear();
    // Held in a local list because forget edits m_deleted and may drop the last other reference.
    auto deleted = std::move(m_deleted);
    m_deleted.clear();
    for (const auto& object : deleted) forget(*object);
    for (const auto& object : save.vanished) {
        // Unlike records deleted here, which left these lists in deleteObject, vanished ones are
        // still in them.
        leaveInverses(*object);
        object->m_state = ManagedObject::State::Deleted;
        forget(*object);
    }
}

// Takes in what another context of the same coordinator saved; keys from another coordinator would
// name other records. Handing a context its own changes does no harm, as its versions are already
// that high.
void ObjectContext::mergeChanges(const ObjectContextChanges& changes) {
    std::lock_guard guard(m_mutex);
    if (changes.coordinator() != m_coordinator) return;
    for (const auto* list : { &changes.insertedObjects(), &changes.updatedObjects() }) {
        for (const auto& snapshot : *list) mergeSnapshot(snapshot);
    }
    for (const auto& snapshot : changes.deletedObjects()) {
        auto held = m_registered.find(snapshot.primaryKey);
        if (held == m_registered.end() || held->second->entity().name() != snapshot.entityName()) continue;
        // A copy of the pointer, since forget erases the entry it came from. Unsaved edits to a
        // record deleted elsewhere are lost.
        auto object = held->second;
        leaveInverses(*object);
        object->m_state = ManagedObject::State::Deleted;
        forget(*object);
    }
}

// Updates a record only if it is held here; a snapshot of an unknown one doesn't load it.
void ObjectContext::mergeSnapshot(const ObjectSnapshot& snapshot) {
    auto held = m_registered.find(snapshot.primaryKey);
    if (held == m_registered.end()) {
        // The records it points at no longer know all of theirs; they read them again when asked.
        for (size_t i = 0; i < snapshot.values.size(); ++i) {
            const PropertyDescription& property = snapshot.entity->properties()[i];
            if (auto* list = property.isToOne ? inverseList(property, snapshot.values[i]) : nullptr)
                list->reset();
        }
        return;
    }
    ManagedObject& object = *held->second;
    // Held at version 4, a snapshot of 3 or 4 is ignored and one of 5 is merged. A deletion
    // pending here stays.
    if (object.entity().name() != snapshot.entityName() || object.m_state == ManagedObject::State::Deleted ||
        snapshot.version <= object.m_version)
        return;
    // The snapshot's flags settle conflicts: a property changed on both sides takes the saved
    // value, and one changed only here keeps its own.
    adoptStoredValues(object, snapshot.values, &snapshot.changed, snapshot.version);
}

}  // namespace platform
