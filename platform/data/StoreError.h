#pragma once
// Why an object-store operation failed: a code and a description, with the store file and the
// database's own message as user information. A plain value, safe to copy between threads.

#include <string>

#include "platform/foundation/Value.h"

namespace platform {

enum class StoreErrorCode {
    CannotOpen = 1,         // the file cannot be opened or made
    NotAStore = 2,          // a sound database, but of something else
    MigrationRequired = 3,  // the store is older than the model and migration was not allowed
    MigrationFailed = 4,
    StoreAlreadyAdded = 5,
    NoPersistentStore = 6,  // the context's coordinator has no store
    InvalidFetch = 7,       // unknown entity or key, or a value that does not suit its property
    FetchFailed = 8,
    SaveFailed = 9,
    // The file is damaged (the integrity check failed, or it is no database file at all): it must not be
    // written, so that what can still be read of it is kept.
    Damaged = 10,
    // The local copy of a ubiquitous store cannot be kept in step with its logs (a copy of other content,
    // a store that was never kept with them, or logs that cannot be applied): it must be rebuilt.
    UbiquitousCopyUnusable = 134316,
};

struct StoreError {
    StoreErrorCode code{ StoreErrorCode::SaveFailed };
    std::string message;
    std::string path;
    std::string reason;

    int numericCode() const { return static_cast<int>(code); }
    std::string description() const;
    // { "path": ..., "reason": ... } with the entries that are known.
    Value userInfo() const;
};

}  // namespace platform
