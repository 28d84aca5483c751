#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/foundation/Console.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/PropertyListCheck.h"
#include "platform/foundation/Strings.h"

namespace platform {
namespace {

// Property-list dates count from 2001-01-01; ours from 1970.
constexpr double referenceDateOffset = 978307200.0;
constexpr int maxDepth = PropertyListCheck::maxDepth;

using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, decltype(&plist_free)>;

// libplist keeps a date as a double but hands it in and out only as 32-bit seconds, which reach no further
// than 68 years from 2001. The binary form holds the double itself, so dates go in and out through a
// one-element binary list: an array (object 0) holding the date (object 1, marker 0x33, then the
// big-endian double), one-byte offsets and references.
constexpr std::uint8_t dateListHead[] = { 'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xa1, 0x01, 0x33 };
constexpr std::size_t dateAt = sizeof dateListHead;           // the double's first byte
constexpr std::size_t dateTableAt = dateAt + sizeof(double);  // the offset table

plist_t dateNode(double secondsSinceReferenceDate) {
    // Beyond some 300,000 years the XML form's calendar has no year for it: such a date is not written.
    if (!(std::fabs(secondsSinceReferenceDate) < 1e13)) return nullptr;
    std::uint8_t bytes[dateTableAt + 2 + 32] = {};
    std::copy(std::begin(dateListHead), std::end(dateListHead), bytes);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &secondsSinceReferenceDate, sizeof bits);
    for (int i = 0; i < 8; ++i) bytes[dateAt + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    bytes[dateTableAt] = 8;               // the array's offset
    bytes[dateTableAt + 1] = dateAt - 1;  // the date's
    std::uint8_t* trailer = bytes + dateTableAt + 2;
    trailer[6] = 1;             // offset size
    trailer[7] = 1;             // reference size
    trailer[15] = 2;            // objects
    trailer[31] = dateTableAt;  // offset table
    plist_t list = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes), sizeof bytes, &list);
    PlistPtr owner(list, plist_free);
    plist_t date = list ? plist_array_get_item(list, 0) : nullptr;
    return date && plist_get_node_type(date) == PLIST_DATE ? plist_copy(date) : nullptr;
}

std::optional<double> secondsSinceReferenceDate(plist_t date) {
    PlistPtr list(plist_new_array(), plist_free);
    plist_array_append_item(list.get(), plist_copy(date));
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(list.get(), &out, &length);
    std::unique_ptr<char, decltype(&std::free)> written(out, std::free);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(out);
    if (!out || length < dateTableAt + 32 ||
        !std::equal(std::begin(dateListHead), std::end(dateListHead), bytes))
        return std::nullopt;
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | bytes[dateAt + i];
    double seconds = 0;
    std::memcpy(&seconds, &bits, sizeof seconds);
    return seconds;
}

// What could not be read is told in problem when it has a reason to give.
std::optional<Value> toValue(plist_t node, int depth, std::string& problem) {
    if (!node || depth > maxDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return Value(static_cast<long long>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        return Value(utf8FromUnsureBytes(std::string(s ? s : "", s ? length : 0)));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* p = plist_get_data_ptr(node, &length);
        return Value(Data(reinterpret_cast<const uint8_t*>(p), reinterpret_cast<const uint8_t*>(p) + length));
    }
    case PLIST_DATE: {
        auto seconds = secondsSinceReferenceDate(node);
        if (!seconds) return std::nullopt;
        return Value(DateValue{ *seconds + referenceDateOffset });
    }
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        return Value(static_cast<long long>(u));
    }
    case PLIST_ARRAY: {
        Array array;
        uint32_t count = plist_array_get_size(node);
        array.reserve(count);
        // Walked with an iterator: fetching the items by index walks the list from its start each time.
        plist_array_iter iter = nullptr;
        plist_array_new_iter(node, &iter);
        for (uint32_t i = 0; i < count; ++i) {
            plist_t item = nullptr;
            plist_array_next_item(node, iter, &item);
            auto element = toValue(item, depth + 1, problem);
            if (!element) {
                std::free(iter);
                return std::nullopt;
            }
            array.push_back(std::move(*element));
        }
        std::free(iter);
        return Value(std::move(array));
    }
    case PLIST_DICT: {
        Dictionary dict;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            auto element = toValue(item, depth + 1, problem);
            if (!element) {
                std::free(key);
                std::free(iter);
                return std::nullopt;
            }
            // The writer takes keys as UTF-8: one read as it stands would not be written back. Another
            // writer's Latin-1 key can read as the same letters as a UTF-8 one beside it; keeping one of the
            // two would lose the other at the next write, so the list is refused.
            std::string letters = utf8FromUnsureBytes(key ? key : "");
            std::free(key);
            if (!dict.emplace(letters, std::move(*element)).second) {
                std::free(iter);
                problem = format("two of its keys read as \"%@\"", letters);
                return std::nullopt;
            }
        }
        std::free(iter);
        return Value(std::move(dict));
    }
    default:
        return std::nullopt;
    }
}

plist_t toPlist(const Value& value) {
    if (value.isBool()) return plist_new_bool(value.boolValue());
    if (value.isInteger()) return plist_new_uint(static_cast<uint64_t>(value.integerValue()));
    if (value.isReal()) return plist_new_real(value.doubleValue());
    if (auto s = value.string()) return plist_new_string(s->c_str());
    if (auto d = value.data()) return plist_new_data(reinterpret_cast<const char*>(d->data()), d->size());
    if (auto date = value.date()) return dateNode(date->secondsSince1970 - referenceDateOffset);
    if (auto array = value.array()) {
        plist_t node = plist_new_array();
        for (const auto& element : *array) {
            if (plist_t child = toPlist(element)) plist_array_append_item(node, child);
        }
        return node;
    }
    if (auto dict = value.dictionary()) {
        plist_t node = plist_new_dict();
        for (const auto& [key, element] : *dict) {
            if (plist_t child = toPlist(element)) plist_dict_set_item(node, key.c_str(), child);
        }
        return node;
    }
    return nullptr;
}

// Whether the value read back is the one written: nulls are left out in writing, the XML form keeps dates
// to the second and reals to the digits it prints.
bool readsBackAs(const Value& read, const Value& written) {
    if (auto date = written.date()) {
        return read.date() && std::fabs(read.date()->secondsSince1970 - date->secondsSince1970) < 1;
    }
    if (written.isReal()) {
        double expected = written.doubleValue();
        if (!read.isReal()) return false;
        double back = read.doubleValue();
        if (std::isnan(expected)) return std::isnan(back);
        return back == expected || std::fabs(back - expected) <= 1e-9 * std::max(1.0, std::fabs(expected));
    }
    if (auto array = written.array()) {
        const Array* back = read.array();
        if (!back) return false;
        size_t at = 0;
        for (const auto& element : *array) {
            if (element.isNull()) continue;
            if (at >= back->size() || !readsBackAs((*back)[at++], element)) return false;
        }
        return at == back->size();
    }
    if (auto dict = written.dictionary()) {
        const Dictionary* back = read.dictionary();
        if (!back) return false;
        size_t held = 0;
        for (const auto& [key, element] : *dict) {
            if (element.isNull()) continue;
            auto found = back->find(key);
            if (found == back->end() || !readsBackAs(found->second, element)) return false;
            ++held;
        }
        return held == back->size();
    }
    return read == written;
}

}  // namespace

std::optional<Value> PropertyList::fromData(const Data& bytes, const std::string& source) {
    if (bytes.empty()) return std::nullopt;
    std::optional<std::string> problem;
    std::optional<Value> value;
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
        problem = "too large";
    } else {
        problem = PropertyListCheck::problem(bytes.data(), bytes.size());
    }
    if (!problem) {
        plist_t root = nullptr;
        plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                          &root);
        PlistPtr owner(root, plist_free);
        std::string reason;
        value = toValue(root, 0, reason);
        if (!value) problem = reason.empty() ? "not a property list" : reason;
    }
    if (problem) {
        Console::write(source.empty() ? format("Property list cannot be read: %@", *problem)
                                      : format("Property list %@ cannot be read: %@", source, *problem));
    }
    return value;
}

std::optional<Value> PropertyList::read(const std::string& path) {
    auto bytes = readFile(path, size_t { 256 } << 20);
    if (!bytes) return std::nullopt;
    return fromData(*bytes, path);
}

Data PropertyList::toData(const Value& value, Format format) {
    PlistPtr root(toPlist(value), plist_free);
    if (!root) return {};
    char* out = nullptr;
    uint32_t length = 0;
    if (format == Format::Binary) {
        plist_to_bin(root.get(), &out, &length);
    } else {
        plist_to_xml(root.get(), &out, &length);
    }
    Data bytes(reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(out) + length);
    std::free(out);
    // What would not read back as it was given (text that is not UTF-8, say) must not replace a file
    // that does: the caller hears of the failure now, not at the next read.
    auto reread = bytes.empty() ? std::nullopt : fromData(bytes, "being written");
    if (!reread || !readsBackAs(*reread, value)) {
        Console::write("Property list cannot be written: it would not read back as it is");
        return {};
    }
    return bytes;
}

bool PropertyList::write(const Value& value, const std::string& path, Format format) {
    Data bytes = toData(value, format);
    return !bytes.empty() && writeFileAtomically(path, bytes);
}

}  // namespace platform
