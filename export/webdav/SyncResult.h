#pragma once
// The outcome of one remote storage operation: whether it succeeded, a text for the user (on failure the
// reason) and, after an upload or a folder creation, the remote path of what was made. A plain value.

#include <string>

namespace folivan {

struct SyncResult {
    bool success{ true };
    std::string message;
    std::string identifier;

    std::string description() const {
        return std::string("<SyncResult success=") + (success ? "YES" : "NO") + " identifier=" + identifier +
               ">";
    }
};

}  // namespace folivan
