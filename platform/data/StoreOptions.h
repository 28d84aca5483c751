#pragma once
// How a coordinator may add a store: an older store is migrated (tables and columns added) only when
// both flags are set, as lightweight migration needs both. A store with a ubiquitous content name and
// folder is the local copy of content that several installations share through transaction logs there.

#include <string>

namespace platform {

struct StoreOptions {
    StoreOptions() = default;
    StoreOptions(bool migrate, bool infer, std::string contentName = {}, std::string contentURL = {})
        : migrateAutomatically(migrate),
          inferMappingModel(infer),
          ubiquitousContentName(std::move(contentName)),
          ubiquitousContentURL(std::move(contentURL)) {}

    bool migrateAutomatically{ false };
    bool inferMappingModel{ false };
    std::string ubiquitousContentName;
    // The folder of the iCloud container that holds the content's transaction logs.
    std::string ubiquitousContentURL;

    bool allowsMigration() const { return migrateAutomatically && inferMappingModel; }
    bool isUbiquitous() const { return !ubiquitousContentName.empty() && !ubiquitousContentURL.empty(); }
};

}  // namespace platform
