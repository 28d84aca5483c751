#pragma once
// Keyed archives of our objects, stored as binary property lists. An archivable class T provides
//   static constexpr const char* archiveClassName;
//   void encodeWithCoder(KeyedArchiver&) const;
//   static std::shared_ptr<T> initWithCoder(const KeyedUnarchiver&);
// Decoding is strict by expected type: malformed data, a wrong class or a wrong-typed value reads as
// absent (nullptr, nothing, 0 or false), never as a crash. Stateless; safe from any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"

namespace platform {

class KeyedArchiver {
public:
    void encodeValue(const std::string& key, const Value& value);
    void encodeInt32(const std::string& key, std::int32_t value) { encodeValue(key, Value(value)); }
    void encodeInt64(const std::string& key, std::int64_t value) { encodeValue(key, Value(static_cast<long long>(value))); }
    void encodeBool(const std::string& key, bool value) { encodeValue(key, Value(value)); }
    void encodeDouble(const std::string& key, double value) { encodeValue(key, Value(value)); }

    template <class T>
    void encodeObject(const std::string& key, const std::shared_ptr<T>& object) {
        if (object) encodeValue(key, encoded(*object));
    }
    template <class T>
    void encodeObjects(const std::string& key, const std::vector<std::shared_ptr<T>>& objects) {
        Array array;
        for (const auto& object : objects) {
            if (object) array.push_back(encoded(*object));
        }
        encodeValue(key, Value(std::move(array)));
    }

    template <class T>
    static Data archivedData(const std::shared_ptr<T>& root) {
        return wrap(root ? encoded(*root) : Value());
    }
    template <class T>
    static Data archivedData(const std::vector<std::shared_ptr<T>>& roots) {
        KeyedArchiver archiver;
        archiver.encodeObjects("root", roots);
        return wrap(archiver.m_values["root"]);
    }

    // An archive whose root is a plain value (a string, a number) rather than an object.
    static Data archivedValue(const Value& root) { return wrap(root); }

    template <class T>
    static Value encoded(const T& object) {
        KeyedArchiver archiver;
        archiver.m_values["$class"] = T::archiveClassName;
        object.encodeWithCoder(archiver);
        return Value(std::move(archiver.m_values));
    }

private:
    static Data wrap(const Value& root);
    Dictionary m_values;
};

class KeyedUnarchiver {
public:
    explicit KeyedUnarchiver(Dictionary values) : m_values(std::move(values)) {}

    bool containsKey(const std::string& key) const { return m_values.count(key) != 0; }
    const Value& value(const std::string& key) const;

    std::optional<std::string> decodeString(const std::string& key) const;
    // Nothing unless every element is a string.
    std::optional<std::vector<std::string>> decodeStringArray(const std::string& key) const;
    std::optional<Array> decodeArray(const std::string& key) const;
    std::int32_t decodeInt32(const std::string& key) const;
    std::int64_t decodeInt64(const std::string& key) const;
    bool decodeBool(const std::string& key) const;
    double decodeDouble(const std::string& key) const;

    template <class T>
    std::shared_ptr<T> decodeObject(const std::string& key) const {
        return decoded<T>(value(key));
    }
    // Elements that are not objects of the class are left out; nothing when the key holds no array.
    template <class T>
    std::optional<std::vector<std::shared_ptr<T>>> decodeObjects(const std::string& key) const {
        return decodedArray<T>(value(key));
    }

    // source names where the data came from (a file path) for the console line when it cannot be read.
    template <class T>
    static std::shared_ptr<T> unarchive(const Data& data, const std::string& source = {}) {
        auto root = unwrap(data, source);
        return root ? decoded<T>(*root) : nullptr;
    }
    template <class T>
    static std::optional<std::vector<std::shared_ptr<T>>> unarchiveArray(const Data& data,
                                                                        const std::string& source = {}) {
        auto root = unwrap(data, source);
        if (!root) return std::nullopt;
        return decodedArray<T>(*root);
    }

    // The root of an archive made by archivedValue(); nothing for malformed data.
    static std::optional<Value> unarchiveValue(const Data& data, const std::string& source = {}) {
        return unwrap(data, source);
    }

    template <class T>
    static std::shared_ptr<T> decoded(const Value& encoded) {
        auto dict = encoded.dictionary();
        if (!dict) return nullptr;
        auto cls = dict->find("$class");
        if (cls == dict->end() || !cls->second.string() || *cls->second.string() != T::archiveClassName)
            return nullptr;
        return T::initWithCoder(KeyedUnarchiver(*dict));
    }

private:
    template <class T>
    static std::optional<std::vector<std::shared_ptr<T>>> decodedArray(const Value& encoded) {
        auto array = encoded.array();
        if (!array) return std::nullopt;
        std::vector<std::shared_ptr<T>> objects;
        for (const auto& element : *array) {
            if (auto object = decoded<T>(element)) objects.push_back(std::move(object));
        }
        return objects;
    }
    static std::optional<Value> unwrap(const Data& data, const std::string& source);

    Dictionary m_values;
};

}  // namespace platform
