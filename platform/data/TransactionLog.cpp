/*
 * Turns a save's log into a property list and back, with one dictionary for the log and one for
 * each change. Decoding checks the kind of each required field, so a file of other content gives
 * nothing in place of a partly filled log. The file name carries the peer, which lets a reader
 * tell whose log it is without opening it, and operator< gives the order in which logs are
 * applied.
 */
#include "platform/data/TransactionLog.h"

#include <tuple>

#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"

namespace platform {
namespace {

constexpr const char* suffix = ".txlog";
// A log larger than this is no log of ours.
constexpr size_t largestLog = size_t{ 64 } << 20;

const char* kindName(TransactionLog::Kind kind) {
    switch (kind) {
        case TransactionLog::Kind::Insert:
            return "insert";
        case TransactionLog::Kind::Delete:
            return "delete";
        default:
            return "update";
    }
}

// Takes a pointer because the field may be absent or no string; that and an unknown word both give
// nothing, and changeFrom() then refuses the change.
std::optional<TransactionLog::Kind> kindNamed(const std::string* name) {
    if (!name) return std::nullopt;
    if (*name == "insert") return TransactionLog::Kind::Insert;
    if (*name == "update") return TransactionLog::Kind::Update;
    if (*name == "delete") return TransactionLog::Kind::Delete;
    return std::nullopt;
}

Value changeValue(const TransactionLog::Change& change) {
    Array changed(change.changed.begin(), change.changed.end());
    return Value(Dictionary{ { "kind", Value(kindName(change.kind)) },
                             { "entity", Value(change.entity) },
                             { "key", Value(static_cast<long long>(change.key)) },
                             { "values", Value(change.values) },
                             { "changed", Value(std::move(changed)) } });
}

std::optional<TransactionLog::Change> changeFrom(const Value& value) {
    auto kind = kindNamed(value["kind"].string());
    const std::string* entity = value["entity"].string();
    // Kind, entity and key are required, as a change could not be placed without them. Values and
    // changed names are optional, and a changed entry that is no string is dropped.
    if (!kind || !entity || !value["key"].isInteger()) return std::nullopt;
    TransactionLog::Change change{ *kind, *entity, value["key"].integerValue(), {}, {} };
    if (const Dictionary* values = value["values"].dictionary()) change.values = *values;
    if (const Array* changed = value["changed"].array()) {
        for (const auto& name : *changed) {
            if (name.string()) change.changed.push_back(*name.string());
        }
    }
    return change;
}

}  // namespace

std::string TransactionLog::fileName() const { return peer + "." + std::to_string(sequence) + suffix; }

// The peer ends at the first dot, so a peer name must contain none: A1.12.txlog gives A1, while
// .txlog has its dot at 0 and is refused. The sequence is not checked.
std::optional<std::string> TransactionLog::peerOfFileName(const std::string& name) {
    size_t dot = name.find('.');
    if (dot == 0 || dot == std::string::npos || !name.ends_with(suffix)) return std::nullopt;
    return name.substr(0, dot);
}

bool TransactionLog::write(const std::string& folder) const {
    Array encoded;
    for (const auto& change : changes) encoded.push_back(changeValue(change));
    Value log(Dictionary{ { "contentName", Value(contentName) },
                          { "peer", Value(peer) },
                          { "sequence", Value(static_cast<long long>(sequence)) },
                          { "stamp", Value(static_cast<long long>(stamp)) },
                          { "changes", Value(std::move(encoded)) } });
    return PropertyList::write(log, folder + "/" + fileName());
}

std::optional<TransactionLog> TransactionLog::read(const std::string& path) {
    auto bytes = readFile(path, largestLog);
    auto root = bytes ? PropertyList::fromData(*bytes) : std::nullopt;
    if (!root) return std::nullopt;
    const Value& log = *root;
    if (!log["contentName"].string() || !log["peer"].string() || !log["sequence"].isInteger() ||
        !log["stamp"].isInteger() || !log["changes"].array())
        return std::nullopt;
    TransactionLog read{ *log["contentName"].string(),
                         *log["peer"].string(),
                         log["sequence"].integerValue(),
                         log["stamp"].integerValue(),
                         {} };
    for (const auto& value : *log["changes"].array()) {
        auto change = changeFrom(value);
        // One bad change rejects the whole log, so a save is never taken in part.
        if (!change) return std::nullopt;
        read.changes.push_back(std::move(*change));
    }
    return read;
}

// Compares field by field, the later ones only on a tie: stamp 5 from peer A with sequence 9 comes
// before stamp 5 from peer B with sequence 1, and both come before stamp 6.
bool TransactionLog::operator<(const TransactionLog& other) const {
    return std::tie(stamp, peer, sequence) < std::tie(other.stamp, other.peer, other.sequence);
}

}  // namespace platform
