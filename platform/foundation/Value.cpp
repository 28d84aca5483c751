/*
 * Converts a stored value to the number, truth value, dictionary entry or text a caller asks for,
 * without changing it. The numeric readings lean on each other: boolValue() and doubleValue() fall
 * back to integerValue(), which answers 0 for types that have no number. The printed form is built
 * by describe(), which calls itself for nested arrays and dictionaries and appends everything to
 * one string.
 */
#include "platform/foundation/Value.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform {

std::optional<DateValue> Value::date() const {
    if (auto d = std::get_if<DateValue>(&m_storage)) return *d;
    return std::nullopt;
}

bool Value::boolValue() const {
    if (auto s = string()) {
        if (s->empty()) return false;
        char c = (*s)[0];
        // The first letter alone decides for words, so "YES" and "true" are true and "no" is
        // false; otherwise the leading integer must be nonzero, as in "12".
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || std::atoll(s->c_str()) != 0;
    }
    // The second test is for fractions: 0.5 truncates to integer 0 but is still true.
    return integerValue() != 0 || (isReal() && doubleValue() != 0);
}

std::int64_t Value::integerValue() const {
    if (auto b = std::get_if<bool>(&m_storage)) return *b ? 1 : 0;
    if (auto i = std::get_if<std::int64_t>(&m_storage)) return *i;
    if (auto d = std::get_if<double>(&m_storage)) {
        if (!std::isfinite(*d)) return 0;
        // Casting a double outside the 64-bit range is undefined, so values are clamped slightly
        // inside the limit of about 9.223e18. Between the limits the cast drops the fraction: -2.7
        // gives -2.
        if (*d >= 9.2e18) return INT64_MAX;
        if (*d <= -9.2e18) return INT64_MIN;
        return static_cast<std::int64_t>(*d);
    }
    if (auto s = string()) return std::strtoll(s->c_str(), nullptr, 10);
    return 0;
}

double Value::doubleValue() const {
    if (auto d = std::get_if<double>(&m_storage)) return *d;
    if (auto s = string()) return std::strtod(s->c_str(), nullptr);
    return static_cast<double>(integerValue());
}

const Value& Value::operator[](const std::string& key) const {
    // One shared null serves every miss, so lookups can be chained through absent keys. A found
    // entry is a reference into this value and lasts only as long as that entry does.
    static const Value null;
    auto dict = dictionary();
    if (!dict) return null;
    auto it = dict->find(key);
    return it == dict->end() ? null : it->second;
}

std::string Value::description() const {
    std::string out;
    describe(out, 0);
    return out;
}

namespace {

bool needsQuotes(const std::string& s) {
    if (s.empty()) return true;
    // Unsigned, because isalnum() is undefined for negative char values, which bytes above 127 may
    // be.
    for (unsigned char c : s) {
        if (!(std::isalnum(c) || c == '_' || c == '.' || c == '$' || c == '/' || c == ':' || c == '-')) return true;
    }
    return false;
}

void describeString(std::string& out, const std::string& s) {
    if (!needsQuotes(s)) {
        out += s;
        return;
    }
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    out += '"';
}

}  // namespace

void Value::describe(std::string& out, int indent) const {
    // The caller has already indented the opening bracket's line; pad is for the closing bracket
    // and inner for the entries. At indent 1 these are 4 and 8 spaces.
    std::string pad(static_cast<size_t>(indent) * 4, ' ');
    std::string inner(static_cast<size_t>(indent + 1) * 4, ' ');
    char buffer[64];
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out += "<null>";
            } else if constexpr (std::is_same_v<T, bool>) {
                out += v ? "1" : "0";
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                out += std::to_string(v);
            } else if constexpr (std::is_same_v<T, double>) {
                // Seventeen significant digits are enough to read the same double back, so 0.1
                // prints as 0.10000000000000001.
                std::snprintf(buffer, sizeof buffer, "%.17g", v);
                out += buffer;
            } else if constexpr (std::is_same_v<T, std::string>) {
                describeString(out, v);
            } else if constexpr (std::is_same_v<T, Data>) {
                out += '<';
                for (size_t i = 0; i < v.size(); ++i) {
                    // Groups bytes in fours: 01 02 03 04 05 prints as <01020304 05>.
                    if (i && i % 4 == 0) out += ' ';
                    std::snprintf(buffer, sizeof buffer, "%02x", v[i]);
                    out += buffer;
                }
                out += '>';
            } else if constexpr (std::is_same_v<T, DateValue>) {
                std::snprintf(buffer, sizeof buffer, "%.3f", v.secondsSince1970);
                out += buffer;
            } else if constexpr (std::is_same_v<T, Array>) {
                out += "(\n";
                for (size_t i = 0; i < v.size(); ++i) {
                    out += inner;
                    v[i].describe(out, indent + 1);
                    out += i + 1 < v.size() ? ",\n" : "\n";
                }
                out += pad + ")";
            } else {
                // This last branch handles Dictionary; a type added to the variant needs its own
                // branch before it.
                out += "{\n";
                for (const auto& [key, value] : v) {
                    out += inner;
                    describeString(out, key);
                    out += " = ";
                    value.describe(out, indent + 1);
                    out += ";\n";
                }
                out += pad + "}";
            }
        },
        m_storage);
}

}  // namespace platform
