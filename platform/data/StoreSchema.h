#pragma once
// The tables of a model in a store file: one table per entity (a key column, a row version and one
// column per stored property), made for a new file and brought up to a newer model by adding tables,
// columns and indexes; and how rows of those tables are read and unlinked. Stateless; each call uses
// the connection of the calling thread.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/data/ManagedObjectModel.h"
#include "platform/data/SqliteConnection.h"
#include "platform/data/StoreOptions.h"

namespace platform {

class StoreSchema {
public:
    static constexpr const char* primaryKeyColumn = "_pk";
    static constexpr const char* versionColumn = "_version";
    static constexpr const char* metadataTable = "store_metadata";

    // Makes or migrates the tables for the model and records its version; false with the error filled in
    // when the file is no store of this kind or needs a migration that the options do not allow.
    static bool prepare(SqliteConnection& connection, const ManagedObjectModel& model,
                        const StoreOptions& options, StoreError* error);

    // The largest record key from lowest to highest used by any entity of the model (0 when none is).
    static std::int64_t largestPrimaryKey(SqliteConnection& connection, const ManagedObjectModel& model,
                                          std::int64_t lowest = 0,
                                          std::int64_t highest = std::numeric_limits<std::int64_t>::max());

    // "_pk", "_version" and every stored property's column, quoted and joined with commas: the columns
    // that readValues() expects a row to hold.
    static std::string columnList(const EntityDescription& entity);
    // The row's property values (its columns from the third on), each read strictly by the property's
    // type: what the type cannot hold reads as nil or the default.
    static std::vector<Value> readValues(const SqliteStatement& row, const EntityDescription& entity);
    // The value of the entity's property at the index, read so from such a row.
    static Value readProperty(const SqliteStatement& row, const EntityDescription& entity, size_t index);
    // The value of one property read from a column of the row.
    static Value readValue(const SqliteStatement& row, int column, const PropertyDescription& property);
    // Points every record that refers to the deleted record at nothing, bumping their row versions.
    static bool detachReferences(SqliteConnection& connection, const EntityDescription& entity,
                                 std::int64_t key);
};

}  // namespace platform
