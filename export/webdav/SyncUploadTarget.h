#pragma once
// One remote folder as the folder picker shows it: display name, remote path, dates, and its sub-folders
// once they are loaded. Made by a session and owned by whoever asked for it; one thread at a time.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"

namespace folivan {

struct SyncUploadTarget {
    std::string name;
    // The folder's remote path as the server reported it, unescaped; empty for none.
    std::string privateName;
    std::optional<platform::Date> dateCreated;
    std::optional<platform::Date> dateModified;
    std::vector<std::shared_ptr<SyncUploadTarget>> children;
    bool canBeDeleted{ false };
    bool canCreateChild{ false };
    // The children have not been loaded yet.
    bool lazyChildren{ false };
};

}  // namespace folivan
