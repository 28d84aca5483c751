#pragma once
// A property-list value: null, bool, integer, real, string, data, date, array or dictionary.
// Values are plain copyable data; they carry no thread affinity. Dictionaries keep their keys sorted,
// so a value prints and serialises the same way every time.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

class Value;
using Data = std::vector<std::uint8_t>;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;

// Seconds since 1970-01-01 UTC.
struct DateValue {
    double secondsSince1970 { 0 };
    bool operator==(const DateValue&) const = default;
};

class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : m_storage(b) {}
    Value(int i) : m_storage(std::int64_t { i }) {}
    Value(unsigned i) : m_storage(std::int64_t { i }) {}
    Value(long i) : m_storage(std::int64_t { i }) {}
    Value(long long i) : m_storage(std::int64_t { i }) {}
    Value(unsigned long i) : m_storage(static_cast<std::int64_t>(i)) {}
    Value(double d) : m_storage(d) {}
    Value(const char* s) : m_storage(std::string(s)) {}
    Value(std::string s) : m_storage(std::move(s)) {}
    Value(Data d) : m_storage(std::move(d)) {}
    Value(DateValue d) : m_storage(d) {}
    Value(Array a) : m_storage(std::move(a)) {}
    Value(Dictionary d) : m_storage(std::move(d)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(m_storage); }
    bool isBool() const { return std::holds_alternative<bool>(m_storage); }
    bool isInteger() const { return std::holds_alternative<std::int64_t>(m_storage); }
    bool isReal() const { return std::holds_alternative<double>(m_storage); }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isString() const { return std::holds_alternative<std::string>(m_storage); }
    bool isData() const { return std::holds_alternative<Data>(m_storage); }
    bool isDate() const { return std::holds_alternative<DateValue>(m_storage); }
    bool isArray() const { return std::holds_alternative<Array>(m_storage); }
    bool isDictionary() const { return std::holds_alternative<Dictionary>(m_storage); }

    // Strict accessors: the value when it has that type, nothing otherwise.
    const std::string* string() const { return std::get_if<std::string>(&m_storage); }
    const Data* data() const { return std::get_if<Data>(&m_storage); }
    const Array* array() const { return std::get_if<Array>(&m_storage); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&m_storage); }
    Array* array() { return std::get_if<Array>(&m_storage); }
    Dictionary* dictionary() { return std::get_if<Dictionary>(&m_storage); }
    std::optional<DateValue> date() const;

    // Numeric readings the way the platform reads a number object: bools, integers and reals convert
    // into each other; a numeric string is read by its leading number; anything else reads 0 / false.
    bool boolValue() const;
    std::int64_t integerValue() const;
    double doubleValue() const;

    // The entry under key of a dictionary; null for a missing key or a value that is not a dictionary.
    const Value& operator[](const std::string& key) const;

    // The printed description, in the platform's old-style property-list text form.
    std::string description() const;

    bool operator==(const Value&) const = default;

private:
    void describe(std::string& out, int indent) const;

    std::variant<std::monostate, bool, std::int64_t, double, std::string, Data, DateValue, Array, Dictionary>
        m_storage;
};

}  // namespace platform
