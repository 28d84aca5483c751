/*
 * Compares the tables found in a database file with those the model asks for, collects the
 * differences as SQL steps, and runs the steps in one transaction. Nothing but the journal mode is
 * changed before the file has been accepted, so a refusal leaves its tables as they were. The
 * reading functions depend on one column order (key, version, then properties in model order),
 * which columnList() puts in a query and readProperty() counts on.
 */
#include "platform/data/StoreSchema.h"

#include <algorithm>
#include <set>

namespace platform {

namespace {

struct Step {
    std::string sql;
    std::vector<Value> values;
};

// The to-one case comes first because such a column holds the key of the record referred to,
// whatever the property's type says. Types not listed are stored as integers, which readValue()
// matches with its own default case.
const char* columnType(const PropertyDescription& property) {
    if (property.isToOne) return "INTEGER";
    switch (property.type) {
        case AttributeType::String:
            return "TEXT";
        case AttributeType::Double:
            return "REAL";
        case AttributeType::Transformable:
            return "BLOB";
        default:
            return "INTEGER";
    }
}

std::string columnDefinition(const PropertyDescription& property) {
    return SqliteConnection::quoted(property.name) + " " + columnType(property);
}

// An INTEGER PRIMARY KEY is SQLite's own row id, so a lookup by key needs no further index.
// Property columns carry no NOT NULL, which lets nil be stored as NULL. With quoting left out, an
// entity Note with a string title and a double weight gives CREATE TABLE Note (_pk INTEGER PRIMARY
// KEY, _version INTEGER NOT NULL, title TEXT, weight REAL).
std::string createTableSql(const EntityDescription& entity) {
    std::string sql = "CREATE TABLE " + SqliteConnection::quoted(entity.name()) + " (" +
                      SqliteConnection::quoted(StoreSchema::primaryKeyColumn) + " INTEGER PRIMARY KEY, " +
                      SqliteConnection::quoted(StoreSchema::versionColumn) + " INTEGER NOT NULL";
    for (const auto& property : entity.properties()) sql += ", " + columnDefinition(property);
    return sql + ")";
}

std::set<std::string> names(SqliteConnection& connection, const std::string& sql) {
    std::set<std::string> found;
    SqliteStatement* statement = connection.prepare(sql);
    if (!statement || !statement->bind({})) return found;
    while (statement->step() == SqliteStatement::Step::Row) {
        if (auto name = statement->text(0)) found.insert(*name);
    }
    return found;
}

std::set<std::string> columnNames(SqliteConnection& connection, const std::string& table) {
    return names(connection, "SELECT name FROM pragma_table_info(" + SqliteConnection::quoted(table) + ")");
}

// Switching to WAL is the first write: a folder where the journal cannot be made shows here.
bool useWriteAheadLog(SqliteConnection& connection, StoreError* error) {
    SqliteStatement* statement = connection.prepare("PRAGMA journal_mode=WAL");
    if (statement && statement->bind({}) && statement->step() == SqliteStatement::Step::Row) {
        statement->reset();
        return true;
    }
    if (error) {
        *error = connection.error(connection.lastFailureCode(StoreErrorCode::CannotOpen),
                                  "The store file cannot be opened for writing");
    }
    return false;
}

}  // namespace

bool StoreSchema::prepare(SqliteConnection& connection, const ManagedObjectModel& model,
                          const StoreOptions& options, StoreError* error) {
    if (!useWriteAheadLog(connection, error)) return false;
    std::set<std::string> tables = names(connection, "SELECT name FROM sqlite_master WHERE type = 'table'");
    bool isStore = tables.count(metadataTable) != 0;
    // A file with no tables counts as new, but one that has tables and no metadata table belongs
    // to something else and is refused before any are added.
    if (!isStore && !tables.empty()) {
        if (error)
            *error = connection.error(StoreErrorCode::NotAStore, "The file is a database of another kind");
        return false;
    }

    std::vector<Step> steps;
    for (const auto& entity : model.entities()) {
        if (!tables.count(entity->name())) {
            steps.push_back({ createTableSql(*entity), {} });
            continue;
        }
        std::set<std::string> columns = columnNames(connection, entity->name());
        if (!columns.count(primaryKeyColumn)) {
            if (error)
                *error =
                    connection.error(StoreErrorCode::NotAStore, "A table of the store has no record key");
            return false;
        }
        for (const auto& property : entity->properties()) {
            // Columns are matched by name alone, so a column whose property has left the model
            // stays in the table.
            if (columns.count(property.name)) continue;
            steps.push_back({ "ALTER TABLE " + SqliteConnection::quoted(entity->name()) + " ADD COLUMN " +
                                  columnDefinition(property),
                              {} });
            // SQLite leaves NULL in an added column of the rows already there, so a default has to
            // be written to them.
            if (!property.defaultValue.isNull()) {
                steps.push_back({ "UPDATE " + SqliteConnection::quoted(entity->name()) + " SET " +
                                      SqliteConnection::quoted(property.name) + " = ?",
                                  { property.defaultValue } });
            }
        }
    }
    // This test must come before the index and version steps are added, as those are queued at
    // every opening and would make each one look like a migration. A new file needs no permission,
    // since it has no records to migrate.
    if (isStore && !steps.empty() && !options.allowsMigration()) {
        if (error) {
            *error = connection.error(StoreErrorCode::MigrationRequired,
                                      "The store was made by an older model and migration was not allowed");
        }
        return false;
    }

    if (!isStore) {
        // Goes to the front because the version step at the end writes into this table. The value
        // column has no declared type, so SQLite keeps integers and texts as they were given.
        steps.insert(steps.begin(), { std::string("CREATE TABLE ") + SqliteConnection::quoted(metadataTable) +
                                          " (key TEXT PRIMARY KEY, value)",
                                      {} });
    }
    for (const auto& entity : model.entities()) {
        for (const auto& property : entity->properties()) {
            // Queued even when the column was there already, so marking a property as indexed
            // later takes effect at the next opening without migration being allowed. For Note and
            // title the index is named Note_title.
            if (!property.indexed) continue;
            steps.push_back({ "CREATE INDEX IF NOT EXISTS " +
                                  SqliteConnection::quoted(entity->name() + "_" + property.name) + " ON " +
                                  SqliteConnection::quoted(entity->name()) + " (" +
                                  SqliteConnection::quoted(property.name) + ")",
                              {} });
        }
    }
    // A store written by a newer model keeps its higher version.
    steps.push_back({ std::string("INSERT INTO ") + SqliteConnection::quoted(metadataTable) +
                          " (key, value) VALUES ('model_version', ?) "
                          "ON CONFLICT (key) DO UPDATE SET value = max(value, excluded.value)",
                      { Value(model.version()) } });

    if (!connection.begin()) {
        if (error) *error = connection.error(StoreErrorCode::CannotOpen, "The store cannot be written");
        return false;
    }
    // The order of the steps matters: a table or column exists before the default or index that
    // uses it. The first failure undoes them all.
    for (const auto& step : steps) {
        if (!connection.execute(step.sql, step.values)) {
            if (error)
                *error = connection.error(StoreErrorCode::MigrationFailed, "The store could not be migrated");
            connection.rollback();
            return false;
        }
    }
    if (!connection.commit()) {
        if (error)
            *error = connection.error(StoreErrorCode::MigrationFailed, "The store could not be migrated");
        // A commit that fails can leave the transaction open in SQLite, which would block the next
        // begin.
        connection.rollback();
        return false;
    }
    return true;
}

// Takes the largest of the per-entity maxima. SQLite's max() gives a row even when no key is in
// the range, holding NULL, which reads as 0 and leaves the result alone.
std::int64_t StoreSchema::largestPrimaryKey(SqliteConnection& connection, const ManagedObjectModel& model,
                                            std::int64_t lowest, std::int64_t highest) {
    std::int64_t largest = 0;
    for (const auto& entity : model.entities()) {
        SqliteStatement* statement =
            connection.prepare("SELECT max(" + SqliteConnection::quoted(primaryKeyColumn) + ") FROM " +
                               SqliteConnection::quoted(entity->name()) + " WHERE " +
                               SqliteConnection::quoted(primaryKeyColumn) + " BETWEEN ? AND ?");
        if (!statement || !statement->bind({ Value(static_cast<long long>(lowest)),
                                             Value(static_cast<long long>(highest)) }))
            continue;
        if (statement->step() == SqliteStatement::Step::Row)
            largest = std::max(largest, statement->integer(0));
        statement->reset();
    }
    return largest;
}

std::string StoreSchema::columnList(const EntityDescription& entity) {
    std::string columns =
        SqliteConnection::quoted(primaryKeyColumn) + ", " + SqliteConnection::quoted(versionColumn);
    for (const auto& property : entity.properties())
        columns += ", " + SqliteConnection::quoted(property.name);
    return columns;
}

// A missing or ill-typed column becomes nil for references, strings and transformables, but the
// default for numbers. A Double with default 1.5 thus reads NULL as 1.5, while a string column
// holding NULL stays nil even if the property has a default.
Value StoreSchema::readValue(const SqliteStatement& row, int column, const PropertyDescription& property) {
    if (property.isToOne)
        return row.isInteger(column) ? Value(static_cast<long long>(row.integer(column))) : Value();
    switch (property.type) {
        case AttributeType::String: {
            auto text = row.text(column);
            return text ? Value(std::move(*text)) : Value();
        }
        case AttributeType::Transformable: {
            auto bytes = row.blob(column);
            return bytes ? Value(std::move(*bytes)) : Value();
        }
        case AttributeType::Double:
            return row.isNumber(column) ? Value(row.real(column)) : property.defaultValue;
        default:
            return row.isNumber(column) ? property.coerced(Value(static_cast<long long>(row.integer(column))))
                                        : property.defaultValue;
    }
}

std::vector<Value> StoreSchema::readValues(const SqliteStatement& row, const EntityDescription& entity) {
    std::vector<Value> values;
    values.reserve(entity.properties().size());
    for (size_t i = 0; i < entity.properties().size(); ++i) values.push_back(readProperty(row, entity, i));
    return values;
}

Value StoreSchema::readProperty(const SqliteStatement& row, const EntityDescription& entity, size_t index) {
    // Columns 0 and 1 are the key and the version, so the property at index 0 is read from column
    // 2 and the one at index 3 from column 5.
    return readValue(row, static_cast<int>(index) + 2, entity.properties()[index]);
}

// The reference is stored in the other table, in the column of the relationship's inverse, so each
// to-many relationship takes one update there. After record 7 goes, a row that pointed at 7 with
// version 3 holds NULL and version 4. A failure part way leaves earlier tables updated, so callers
// need a transaction round it.
bool StoreSchema::detachReferences(SqliteConnection& connection, const EntityDescription& entity,
                                   std::int64_t key) {
    for (const auto& relationship : entity.toManyRelationships()) {
        std::string sql = "UPDATE " + SqliteConnection::quoted(relationship.destination) + " SET " +
                          SqliteConnection::quoted(relationship.inverse) + " = NULL, " +
                          SqliteConnection::quoted(versionColumn) + " = " +
                          SqliteConnection::quoted(versionColumn) + " + 1 WHERE " +
                          SqliteConnection::quoted(relationship.inverse) + " = ?";
        if (!connection.execute(sql, { Value(static_cast<long long>(key)) })) return false;
    }
    return true;
}

}  // namespace platform
