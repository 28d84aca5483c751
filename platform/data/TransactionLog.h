#pragma once
// One save of a ubiquitous store's local copy as the other installations see it: the installation (peer)
// and its sequence number, the save's logical timestamp, and each record it inserted, updated or deleted
// by the record's key (unique across installations) with its values and the properties the save wrote.
// Kept as a binary property list named "<peer>.<sequence>.txlog" in the content's log folder. A plain
// value; reading tolerates any bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform {

class TransactionLog {
public:
    enum class Kind { Insert, Update, Delete };
    struct Change {
        Kind kind{ Kind::Update };
        std::string entity;
        std::int64_t key{ 0 };
        // Every stored property by name; nil values are left out.
        Dictionary values;
        // The properties the save wrote (every one for an insertion).
        std::vector<std::string> changed;
    };

    std::string contentName;
    std::string peer;
    std::int64_t sequence{ 0 };
    std::int64_t stamp{ 0 };
    std::vector<Change> changes;

    std::string fileName() const;
    // Whether the name is a log's, and the peer that wrote it.
    static std::optional<std::string> peerOfFileName(const std::string& name);

    // Written atomically into the folder.
    bool write(const std::string& folder) const;
    // Nothing when the file cannot be read or holds no log.
    static std::optional<TransactionLog> read(const std::string& path);

    // Logs apply oldest first: by timestamp, then peer, then sequence.
    bool operator<(const TransactionLog& other) const;
};

}  // namespace platform
