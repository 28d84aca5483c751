#pragma once
// The tables of a model in a store file: one table per entity (a key column, a row version and one
// column per stored property), made for a new file and brought up to a newer model by adding tables,
// columns and indexes. Used by the coordinator while it adds a store, on that thread.

#include <cstdint>
#include <string>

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

    // The largest record key used by any entity of the model (0 for an empty store).
    static std::int64_t largestPrimaryKey(SqliteConnection& connection, const ManagedObjectModel& model);
};

}  // namespace platform
