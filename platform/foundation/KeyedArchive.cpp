/*
 * Wraps a root value in a dictionary with a format name and a version, turns that into
 * property-list bytes, and on the way back hands out the root only when the format name matches.
 * Decoding then works on the dictionary of one object: the typed readers look their key up through
 * value(), so a missing key and a wrong-typed one end in the same default.
 */
#include "platform/foundation/KeyedArchive.h"

#include <limits>

namespace platform {
namespace {

constexpr const char* archiverName = "FolivanKeyedArchiver";

}  // namespace

void KeyedArchiver::encodeValue(const std::string& key, const Value& value) { m_values[key] = value; }

Data KeyedArchiver::wrap(const Value& root) {
    Dictionary top;
    // A null root leaves "$top" empty; the archive is still made, and unwrap() gives nothing for
    // it.
    if (!root.isNull()) top["root"] = root;
    return PropertyList::toData(Value(Dictionary {
        { "$archiver", Value(archiverName) }, { "$version", Value(1) }, { "$top", Value(std::move(top)) } }));
}

std::optional<Value> KeyedUnarchiver::unwrap(const Data& data, const std::string& source) {
    auto plist = PropertyList::fromData(data, source);
    if (!plist) return std::nullopt;
    const Value& archiver = (*plist)["$archiver"];
    if (!archiver.string() || *archiver.string() != archiverName) return std::nullopt;
    const Value& root = (*plist)["$top"]["root"];
    if (root.isNull()) return std::nullopt;
    return root;
}

const Value& KeyedUnarchiver::value(const std::string& key) const {
    // One shared null lets a missing key return a reference too. A reference to a found value
    // lasts only as long as this unarchiver.
    static const Value null;
    auto it = m_values.find(key);
    return it == m_values.end() ? null : it->second;
}

std::optional<std::string> KeyedUnarchiver::decodeString(const std::string& key) const {
    auto s = value(key).string();
    return s ? std::optional(*s) : std::nullopt;
}

std::optional<std::vector<std::string>> KeyedUnarchiver::decodeStringArray(const std::string& key) const {
    auto array = value(key).array();
    if (!array) return std::nullopt;
    // An empty array gives an empty list, which callers can tell from nothing.
    std::vector<std::string> strings;
    for (const auto& element : *array) {
        if (!element.string()) return std::nullopt;
        strings.push_back(*element.string());
    }
    return strings;
}

std::optional<Array> KeyedUnarchiver::decodeArray(const std::string& key) const {
    auto array = value(key).array();
    return array ? std::optional(*array) : std::nullopt;
}

std::int32_t KeyedUnarchiver::decodeInt32(const std::string& key) const {
    std::int64_t v = decodeInt64(key);
    // Out of range reads as 0 instead of wrapping: 2147483648 gives 0, not -2147483648.
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return 0;
    return static_cast<std::int32_t>(v);
}

std::int64_t KeyedUnarchiver::decodeInt64(const std::string& key) const {
    const Value& v = value(key);
    // A stored boolean is accepted as well as an integer.
    return v.isInteger() || v.isBool() ? v.integerValue() : 0;
}

bool KeyedUnarchiver::decodeBool(const std::string& key) const {
    const Value& v = value(key);
    return (v.isBool() || v.isInteger()) && v.boolValue();
}

double KeyedUnarchiver::decodeDouble(const std::string& key) const {
    const Value& v = value(key);
    return v.isNumber() ? v.doubleValue() : 0;
}

}  // namespace platform
