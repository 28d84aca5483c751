/*
 * Keeps a local SQLite copy in step with copies elsewhere by exchanging logs through a shared
 * folder. attach() makes the bookkeeping tables, settles the copy's identity, applies waiting logs
 * and only then picks a key range. A local save goes through recordSave(), which stamps it, and
 * publish(), which writes its log; importPending() takes in the logs of others. Conflicts are
 * settled per property by the latest stamp, while a deletion beats every other change. Stamps,
 * tombstones and clock live in the same database as the records, so one transaction can cover them
 * all.
 */
#include "platform/data/UbiquitousStore.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <tuple>

#include "platform/data/StoreSchema.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/UUID.h"

namespace platform {

// Which write of a property is the latest: the higher logical time, and between two saves made at the same
// logical time in different installations, the greater peer name.
struct UbiquitousStore::Stamp {
    std::int64_t time{ 0 };
    std::string peer;

    // With equal times the peer decides, so copies reach the same verdict whatever order the logs
    // arrive in: (6, a) beats (5, b), and (5, b) beats (5, a).
    bool operator>(const Stamp& other) const {
        return std::tie(time, peer) > std::tie(other.time, other.peer);
    }
};

namespace {

// Holds the stamp of the last accepted write for a property of a record; a property without a row
// counts as older than any write stamped 1 or later.
constexpr const char* clocksTable = "ubiquity_clocks";
constexpr const char* tombstonesTable = "ubiquity_tombstones";
constexpr const char* appliedTable = "ubiquity_applied";
constexpr const char* contentNameKey = "ubiquity_content_name";
constexpr const char* peerKey = "ubiquity_peer";
constexpr const char* keyBaseKey = "ubiquity_key_base";
// The clock follows the highest stamp saved or imported, while the sequence counts only this
// copy's own saves and keeps its log names distinct.
constexpr const char* clockKey = "ubiquity_clock";
constexpr const char* sequenceKey = "ubiquity_sequence";
// Each copy keys its records within a range of 2^32 keys; 2^30 ranges keep every key below 2^62.
constexpr int keyRangeBits = 32;
constexpr std::int64_t keyRangeCount = std::int64_t{ 1 } << 30;

Value integer(std::int64_t value) { return Value(static_cast<long long>(value)); }

bool setError(StoreError* error, const SqliteConnection& connection, const std::string& message) {
    if (error) *error = connection.error(StoreErrorCode::UbiquitousCopyUnusable, message);
    return false;
}

// Nothing means the key has no row or the query failed, while a row that holds neither integer nor
// text gives a nil value. The value is built before the reset, after which the row can no longer
// be read.
std::optional<Value> metadata(SqliteConnection& connection, const std::string& key) {
    SqliteStatement* statement = connection.prepare(
        "SELECT value FROM " + SqliteConnection::quoted(StoreSchema::metadataTable) + " WHERE key = ?");
    if (!statement || !statement->bind({ Value(key) }) || statement->step() != SqliteStatement::Step::Row)
        return std::nullopt;
    auto text = statement->text(0);
    Value value = statement->isInteger(0) ? integer(statement->integer(0)) : text ? Value(*text) : Value();
    statement->reset();
    return value;
}

// A missing entry reads as 0, which attach() takes as no key range chosen yet and recordSave() as
// nothing saved.
std::int64_t integerMetadata(SqliteConnection& connection, const std::string& key) {
    auto value = metadata(connection, key);
    return value ? value->integerValue() : 0;
}

bool setMetadata(SqliteConnection& connection, const std::string& key, const Value& value) {
    return connection.execute(
        "INSERT INTO " + SqliteConnection::quoted(StoreSchema::metadataTable) +
            " (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
        { Value(key), value });
}

// The steps report failure by returning false, and that or a failed commit undoes them all.
// Members should be changed only after it returns true, since a rollback does not reach them.
bool runInTransaction(SqliteConnection& connection, const std::function<bool()>& steps) {
    if (!connection.begin()) return false;
    if (steps() && connection.commit()) return true;
    connection.rollback();
    return false;
}

std::vector<std::string> propertyNames(const EntityDescription& entity) {
    std::vector<std::string> names;
    for (const auto& property : entity.properties()) names.push_back(property.name);
    return names;
}

TransactionLog::Change changeOf(TransactionLog::Kind kind, const ObjectSnapshot& snapshot) {
    TransactionLog::Change change{ kind, snapshot.entityName(), snapshot.primaryKey, {}, {} };
    if (kind == TransactionLog::Kind::Delete) return change;
    const auto& properties = snapshot.entity->properties();
    // The snapshot's values and changed flags run parallel to the entity's properties, so one
    // index serves all three. A property set to nil is left out of the values but still listed as
    // changed, which is how a receiver learns that it was cleared.
    for (size_t i = 0; i < properties.size(); ++i) {
        if (!snapshot.values[i].isNull()) change.values[properties[i].name] = snapshot.values[i];
        if (snapshot.changed[i]) change.changed.push_back(properties[i].name);
    }
    return change;
}

// A property's value as the log holds it; one the log leaves out is nil, or its default for a scalar that a
// log of an older model did not know.
Value loggedValue(const TransactionLog::Change& change, const PropertyDescription& property) {
    auto found = change.values.find(property.name);
    if (found == change.values.end()) return property.isScalar() ? property.defaultValue : Value();
    return property.coerced(found->second);
}

}  // namespace

// The metadata table must exist already, so StoreSchema::prepare() has to have run on the file.
std::unique_ptr<UbiquitousStore> UbiquitousStore::attach(SqliteConnection& connection,
                                                         std::shared_ptr<const ManagedObjectModel> model,
                                                         const StoreOptions& options, StoreError* error) {
    std::unique_ptr<UbiquitousStore> store(new UbiquitousStore);
    store->m_model = std::move(model);
    store->m_contentName = options.ubiquitousContentName;
    store->m_logFolder = options.ubiquitousContentURL;
    if (!makeDirectories(store->m_logFolder)) {
        if (error)
            *error = StoreError{ StoreErrorCode::CannotOpen,
                                 "The transaction log folder cannot be made",
                                 store->m_logFolder,
                                 {} };
        return nullptr;
    }
    bool tablesMade = runInTransaction(connection, [&] {
        return connection.execute("CREATE TABLE IF NOT EXISTS " + SqliteConnection::quoted(clocksTable) +
                                  " (pk INTEGER NOT NULL, property TEXT NOT NULL, stamp INTEGER NOT NULL, "
                                  "peer TEXT NOT NULL, PRIMARY KEY (pk, property)) WITHOUT ROWID") &&
               connection.execute("CREATE TABLE IF NOT EXISTS " + SqliteConnection::quoted(tombstonesTable) +
                                  " (pk INTEGER PRIMARY KEY)") &&
               connection.execute("CREATE TABLE IF NOT EXISTS " + SqliteConnection::quoted(appliedTable) +
                                  " (name TEXT PRIMARY KEY)");
    });
    if (!tablesMade) {
        setError(error, connection, "The local copy cannot be prepared for its transaction logs");
        return nullptr;
    }
    if (!store->takeIdentity(connection, error)) return nullptr;
    // Logs applied in earlier runs are marked as seen, so pendingLogs() passes them by without
    // opening them.
    if (SqliteStatement* applied =
            connection.prepare("SELECT name FROM " + SqliteConnection::quoted(appliedTable));
        applied && applied->bind({})) {
        while (applied->step() == SqliteStatement::Step::Row) {
            if (auto name = applied->text(0)) store->m_seen.insert(*name);
        }
    }
    if (!store->importPending(connection, nullptr, nullptr)) {
        setError(error, connection, "The transaction logs could not be applied to the local copy");
        return nullptr;
    }
    // A base of 0 means that no range was ever stored, either because the copy is new or because
    // an earlier attach ended before this point.
    if (store->m_keyBase == 0 && !store->chooseKeyRange(connection)) {
        setError(error, connection, "The local copy cannot be given keys of its own");
        return nullptr;
    }
    return store;
}

// A stored peer name marks a copy that already has an identity, and its content name must then
// match. Otherwise the copy must be empty, since records made before the logs began would be in
// none of them. A new identity leaves the key range unset for attach() to choose.
bool UbiquitousStore::takeIdentity(SqliteConnection& connection, StoreError* error) {
    auto peer = metadata(connection, peerKey);
    if (peer && peer->string()) {
        auto content = metadata(connection, contentNameKey);
        if (!content || !content->string() || *content->string() != m_contentName)
            return setError(error, connection, "The local copy belongs to other ubiquitous content");
        m_peer = *peer->string();
        m_keyBase = integerMetadata(connection, keyBaseKey);
        return true;
    }
    if (StoreSchema::largestPrimaryKey(connection, *m_model) > 0)
        return setError(error, connection,
                        "The store holds records that were never kept with the transaction logs");
    m_peer = makeUUIDString();
    bool taken = runInTransaction(connection, [&] {
        return setMetadata(connection, contentNameKey, Value(m_contentName)) &&
               setMetadata(connection, peerKey, Value(m_peer)) &&
               setMetadata(connection, clockKey, integer(0)) &&
               setMetadata(connection, sequenceKey, integer(0));
    });
    return taken || setError(error, connection, "The local copy cannot be given an identity");
}

// Chosen once the copy holds every installation's records, so no range in use is taken.
bool UbiquitousStore::chooseKeyRange(SqliteConnection& connection) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    // Range 0 is left out because a key base of 0 stands for none chosen.
    std::uniform_int_distribution<std::int64_t> ranges(1, keyRangeCount - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The range number fills the bits above the low 32: range 3 gives base 12884901888 and
        // keys up to 17179869183.
        std::int64_t base = ranges(random) << keyRangeBits;
        // A result other than 0 means that a record already uses a key of this range, so another
        // is drawn, with at most 100 tries in all.
        if (StoreSchema::largestPrimaryKey(connection, *m_model, base,
                                           base + (std::int64_t{ 1 } << keyRangeBits) - 1) != 0)
            continue;
        if (!runInTransaction(connection, [&] { return setMetadata(connection, keyBaseKey, integer(base)); }))
            return false;
        m_keyBase = base;
        return true;
    }
    return false;
}

std::int64_t UbiquitousStore::lastKey() const { return m_keyBase + (std::int64_t{ 1 } << keyRangeBits) - 1; }

// Builds the log of a local save and updates the bookkeeping, but neither opens a transaction nor
// writes the file. The caller needs one transaction round this and the save, or the stamps could
// differ from the records. An empty result means that transaction has to be rolled back, as the
// clock may have moved already.
std::optional<TransactionLog> UbiquitousStore::recordSave(SqliteConnection& connection,
                                                          const ObjectContextChanges& changes) {
    TransactionLog log{ m_contentName,
                        m_peer,
                        integerMetadata(connection, sequenceKey) + 1,
                        integerMetadata(connection, clockKey) + 1,
                        {} };
    // One above the clock, which imports also raise, so the save outranks the writes this copy has
    // taken in: a clock of 7 gives stamp 8.
    Stamp stamp{ log.stamp, m_peer };
    if (!setMetadata(connection, clockKey, integer(log.stamp)) ||
        !setMetadata(connection, sequenceKey, integer(log.sequence)))
        return std::nullopt;
    // An insertion needs no stamps: whoever changes the record later has seen it, so writes later.
    for (const auto& snapshot : changes.insertedObjects())
        log.changes.push_back(changeOf(TransactionLog::Kind::Insert, snapshot));
    for (const auto& snapshot : changes.updatedObjects()) {
        log.changes.push_back(changeOf(TransactionLog::Kind::Update, snapshot));
        // Only the properties this save wrote are stamped, so another copy's write to a different
        // property of the same record can still win.
        if (!writeStamps(connection, snapshot.primaryKey, log.changes.back().changed, stamp))
            return std::nullopt;
    }
    for (const auto& snapshot : changes.deletedObjects()) {
        log.changes.push_back(changeOf(TransactionLog::Kind::Delete, snapshot));
        if (!connection.execute(
                "INSERT OR IGNORE INTO " + SqliteConnection::quoted(tombstonesTable) + " (pk) VALUES (?)",
                { integer(snapshot.primaryKey) }) ||
            !connection.execute("DELETE FROM " + SqliteConnection::quoted(clocksTable) + " WHERE pk = ?",
                                { integer(snapshot.primaryKey) }))
            return std::nullopt;
    }
    return log;
}

void UbiquitousStore::publish(const TransactionLog& log) const {
    if (!log.write(m_logFolder))
        Console::write(format("Transaction log %@ could not be written", log.fileName()));
}

// Replaces stored stamps without comparing them, so callers must pass writes that are known to
// win: recordSave() uses a stamp above the clock, and applyValues() filters first or has just made
// the record.
bool UbiquitousStore::writeStamps(SqliteConnection& connection, std::int64_t key,
                                  const std::vector<std::string>& properties, const Stamp& stamp) {
    for (const auto& property : properties) {
        if (!connection.execute(
                "INSERT INTO " + SqliteConnection::quoted(clocksTable) +
                    " (pk, property, stamp, peer) VALUES (?, ?, ?, ?) ON CONFLICT (pk, property) "
                    "DO UPDATE SET stamp = excluded.stamp, peer = excluded.peer",
                { integer(key), Value(property), integer(stamp.time), Value(stamp.peer) }))
            return false;
    }
    return true;
}

bool UbiquitousStore::importPending(SqliteConnection& connection,
                                    const std::shared_ptr<const PersistentStoreCoordinator>& coordinator,
                                    std::vector<std::shared_ptr<ObjectContextChanges>>* imported) {
    // Held to the end, since the set of seen names is read and changed here and two runs at once
    // could apply the same log.
    std::lock_guard guard(m_importMutex);
    for (const auto& [log, name] : pendingLogs()) {
        auto changes = std::make_shared<ObjectContextChanges>(coordinator);
        // The changes, the log's name and the clock commit together, so a log is never half
        // applied. A clock of 4 and a log stamped 9 give 9, and the next local save is stamped 10;
        // a log stamped 3 would then leave it at 9.
        bool applied = runInTransaction(connection, [&] {
            return applyLog(connection, log, *changes) &&
                   connection.execute("INSERT OR IGNORE INTO " + SqliteConnection::quoted(appliedTable) +
                                          " (name) VALUES (?)",
                                      { Value(name) }) &&
                   connection.execute("UPDATE " + SqliteConnection::quoted(StoreSchema::metadataTable) +
                                          " SET value = max(value, ?) WHERE key = ?",
                                      { integer(log.stamp), Value(clockKey) });
        });
        // Stops at the first failure: logs before it stay applied, and this one is not marked as
        // seen, so the next call tries it again.
        if (!applied) return false;
        m_seen.insert(name);
        if (imported && !changes->isEmpty()) imported->push_back(std::move(changes));
    }
    return true;
}

std::vector<std::pair<TransactionLog, std::string>> UbiquitousStore::pendingLogs() {
    std::vector<std::pair<TransactionLog, std::string>> pending;
    std::error_code error;
    // With the error code given, a folder that cannot be opened yields an empty loop in place of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(m_logFolder, error)) {
        std::string name = entry.path().filename().string();
        auto peer = m_seen.count(name) ? std::nullopt : TransactionLog::peerOfFileName(name);
        if (!peer) continue;
        // This copy's own saves are in its tables already, so the name is enough to pass them by.
        if (*peer == m_peer) {
            m_seen.insert(name);
            continue;
        }
        auto log = TransactionLog::read(entry.path().string());
        if (!log) {
            // Set aside for this run only: a later launch reads it again.
            Console::write(format("Transaction log %@ cannot be read and is left out", name));
            m_seen.insert(name);
        } else if (log->contentName != m_contentName) {
            m_seen.insert(name);
        } else {
            pending.emplace_back(std::move(*log), std::move(name));
        }
    }
    // The folder gives its entries in no set order, and sorting puts an insertion before later
    // updates of the same record when both are waiting.
    std::sort(pending.begin(), pending.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return pending;
}

bool UbiquitousStore::applyLog(SqliteConnection& connection, const TransactionLog& log,
                               ObjectContextChanges& changes) {
    Stamp stamp{ log.stamp, log.peer };
    SqliteStatement* tombstone =
        connection.prepare("SELECT 1 FROM " + SqliteConnection::quoted(tombstonesTable) + " WHERE pk = ?");
    if (!tombstone) return false;
    for (const auto& change : log.changes) {
        // An entity of a newer model than this one is left to the installations that know it.
        auto entity = m_model->entity(change.entity);
        if (!entity || !tombstone->bind({ integer(change.key) })) continue;
        auto step = tombstone->step();
        if (step == SqliteStatement::Step::Error) return false;
        // The record was deleted, and no stamp is compared: a deletion is final even against a
        // later write.
        if (step == SqliteStatement::Step::Row) {
            tombstone->reset();
            continue;
        }
        bool applied = change.kind == TransactionLog::Kind::Delete
                           ? applyDeletion(connection, *entity, change, changes)
                           : applyValues(connection, *entity, stamp, change, changes);
        if (!applied) return false;
    }
    return true;
}

bool UbiquitousStore::applyDeletion(SqliteConnection& connection, const EntityDescription& entity,
                                    const TransactionLog::Change& change, ObjectContextChanges& changes) {
    std::string table = SqliteConnection::quoted(entity.name());
    SqliteStatement* row =
        connection.prepare("SELECT " + StoreSchema::columnList(entity) + " FROM " + table + " WHERE " +
                           SqliteConnection::quoted(StoreSchema::primaryKeyColumn) + " = ?");
    if (!row || !row->bind({ integer(change.key) })) return false;
    auto step = row->step();
    if (step == SqliteStatement::Step::Error) return false;
    if (step == SqliteStatement::Step::Row) {
        // Read before the row is deleted, because the change set has to describe a record that is
        // then gone. No property counts as changed.
        ObjectSnapshot snapshot{ m_model->entity(entity.name()), change.key, row->integer(1),
                                 StoreSchema::readValues(*row, entity),
                                 std::vector<bool>(entity.properties().size(), false) };
        row->reset();
        if (!connection.execute("DELETE FROM " + table + " WHERE " +
                                    SqliteConnection::quoted(StoreSchema::primaryKeyColumn) + " = ?",
                                { integer(change.key) }) ||
            !StoreSchema::detachReferences(connection, entity, change.key))
            return false;
        changes.m_deleted.push_back(std::move(snapshot));
    }
    // Kept even for a record never seen here, so its late insertion is not applied.
    return connection.execute(
               "INSERT OR IGNORE INTO " + SqliteConnection::quoted(tombstonesTable) + " (pk) VALUES (?)",
               { integer(change.key) }) &&
           connection.execute("DELETE FROM " + SqliteConnection::quoted(clocksTable) + " WHERE pk = ?",
                              { integer(change.key) });
}

// Merges one change into a record property by property, so two copies that wrote different
// properties both keep their writes. A record not here yet is inserted whole; for one that is
// here, only writes with a greater stamp than the stored one go into the update.
bool UbiquitousStore::applyValues(SqliteConnection& connection, const EntityDescription& entity,
                                  const Stamp& stamp, const TransactionLog::Change& change,
                                  ObjectContextChanges& changes) {
    const auto& properties = entity.properties();
    std::vector<std::string> written =
        change.kind == TransactionLog::Kind::Insert ? propertyNames(entity) : change.changed;
    // Names this model does not know are dropped, as the index looked up for each name below must
    // exist.
    std::erase_if(written, [&](const std::string& name) { return !entity.propertyIndex(name); });
    std::string table = SqliteConnection::quoted(entity.name());
    std::string byKey = " WHERE " + SqliteConnection::quoted(StoreSchema::primaryKeyColumn) + " = ?";
    SqliteStatement* row =
        connection.prepare("SELECT " + StoreSchema::columnList(entity) + " FROM " + table + byKey);
    if (!row || !row->bind({ integer(change.key) })) return false;
    auto step = row->step();
    if (step == SqliteStatement::Step::Error) return false;

    if (step == SqliteStatement::Step::Done) {
        // An update that arrives before its record's insertion makes the record from the values it carries.
        std::vector<Value> values;
        // The first two placeholders are for the key and the version, so an entity with three
        // properties ends up with five, in the order of columnList().
        std::string parameters = "?, ?";
        for (const auto& property : properties) {
            values.push_back(loggedValue(change, property));
            parameters += ", ?";
        }
        SqliteStatement* insert =
            connection.prepare("INSERT INTO " + table + " (" + StoreSchema::columnList(entity) +
                               ") VALUES (" + parameters + ")");
        if (!insert || !insert->bind({ integer(change.key), integer(1) }) || !insert->bindFrom(3, values) ||
            !insert->run())
            return false;
        // An early update leaves its stamps for the insertion still to come. If an update stamped
        // 6 wrote title and the insertion stamped 4 arrives afterwards, title keeps its value and
        // the unstamped properties are taken from the insertion.
        if (change.kind == TransactionLog::Kind::Update &&
            !writeStamps(connection, change.key, written, stamp))
            return false;
        changes.m_inserted.push_back(ObjectSnapshot{ m_model->entity(entity.name()), change.key, 1,
                                                     std::move(values),
                                                     std::vector<bool>(properties.size(), true) });
        return true;
    }

    std::int64_t version = row->integer(1) + 1;
    std::vector<Value> values = StoreSchema::readValues(*row, entity);
    row->reset();
    SqliteStatement* clock =
        connection.prepare("SELECT stamp, peer FROM " + SqliteConnection::quoted(clocksTable) +
                           " WHERE pk = ? AND property = ?");
    if (!clock) return false;
    std::vector<std::string> winners;
    std::vector<bool> changed(properties.size(), false);
    std::string sql = "UPDATE " + table + " SET ";
    std::vector<Value> bound;
    for (const auto& name : written) {
        // Stays at time 0 with an empty peer when no stamp is stored, so a write stamped 1 or
        // later wins.
        Stamp stored;
        if (!clock->bind({ integer(change.key), Value(name) })) return false;
        auto found = clock->step();
        if (found == SqliteStatement::Step::Error) return false;
        if (found == SqliteStatement::Step::Row) {
            stored = Stamp{ clock->integer(0), clock->text(1).value_or("") };
            clock->reset();
        }
        // An equal stamp loses as well, so the same write applied twice changes nothing the second
        // time.
        if (!(stamp > stored)) continue;
        size_t index = *entity.propertyIndex(name);
        values[index] = loggedValue(change, properties[index]);
        changed[index] = true;
        winners.push_back(name);
        sql += SqliteConnection::quoted(name) + " = ?, ";
        bound.push_back(values[index]);
    }
    // Without a winner the row and its version stay as they are, and no change is reported.
    if (winners.empty()) return true;
    // Each winner ended in a comma, so the version closes the list. For title and weight this
    // gives SET title = ?, weight = ?, _version = ? WHERE _pk = ?, and the version and the key are
    // bound last in that order.
    sql += SqliteConnection::quoted(StoreSchema::versionColumn) + " = ?" + byKey;
    bound.push_back(integer(version));
    bound.push_back(integer(change.key));
    if (!connection.execute(sql, bound) || !writeStamps(connection, change.key, winners, stamp)) return false;
    changes.m_updated.push_back(ObjectSnapshot{ m_model->entity(entity.name()), change.key, version,
                                                std::move(values), std::move(changed) });
    return true;
}

}  // namespace platform
