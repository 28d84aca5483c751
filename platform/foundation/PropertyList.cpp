#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/foundation/Console.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/PropertyListCheck.h"

namespace platform {
namespace {

// Property-list dates count from 2001-01-01; ours from 1970.
constexpr double referenceDateOffset = 978307200.0;
constexpr int maxDepth = PropertyListCheck::maxDepth;

using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, decltype(&plist_free)>;

std::optional<Value> toValue(plist_t node, int depth) {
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
        return Value(std::string(s ? s : "", s ? length : 0));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* p = plist_get_data_ptr(node, &length);
        return Value(Data(reinterpret_cast<const uint8_t*>(p), reinterpret_cast<const uint8_t*>(p) + length));
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return Value(DateValue { sec + usec / 1e6 + referenceDateOffset });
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
            auto element = toValue(item, depth + 1);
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
            auto element = toValue(item, depth + 1);
            if (!element) {
                std::free(key);
                std::free(iter);
                return std::nullopt;
            }
            dict[key ? key : ""] = std::move(*element);
            std::free(key);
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
    if (auto date = value.date()) {
        double seconds = date->secondsSince1970 - referenceDateOffset;
        double whole = std::floor(seconds);
        return plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>((seconds - whole) * 1e6));
    }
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
        value = toValue(root, 0);
        if (!value) problem = "not a property list";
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
    return bytes;
}

bool PropertyList::write(const Value& value, const std::string& path, Format format) {
    Data bytes = toData(value, format);
    return !bytes.empty() && writeFileAtomically(path, bytes);
}

}  // namespace platform
