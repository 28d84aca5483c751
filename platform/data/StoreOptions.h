#pragma once
// How a coordinator may add a store: an older store is migrated (tables and columns added) only when
// both flags are set, as lightweight migration needs both.

namespace platform {

struct StoreOptions {
    bool migrateAutomatically{ false };
    bool inferMappingModel{ false };

    bool allowsMigration() const { return migrateAutomatically && inferMappingModel; }
};

}  // namespace platform
