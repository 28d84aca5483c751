#pragma once
// Type-safe printf-style formatting with the platform's object placeholder %@.
// Each argument is formatted by what it is, whatever its specifier says, so a mismatched or missing
// argument can never read the wrong memory; outside text must only ever be an argument, never a format.
// %@ prints strings as they are, Values and objects with description() by their description, and a null
// pointer as "(null)".

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform {

class FormatArgument {
public:
    enum class Kind { Signed, Unsigned, Real, Text, Pointer };

    template <std::signed_integral T>
    FormatArgument(T v) : m_kind(Kind::Signed), m_signed(v) {}
    template <std::unsigned_integral T>
    FormatArgument(T v) : m_kind(Kind::Unsigned), m_unsigned(v) {}
    FormatArgument(bool v) : m_kind(Kind::Signed), m_signed(v ? 1 : 0) {}
    FormatArgument(char v) : m_kind(Kind::Signed), m_signed(v) {}
    template <std::floating_point T>
    FormatArgument(T v) : m_kind(Kind::Real), m_real(v) {}
    FormatArgument(const char* s) : m_kind(Kind::Text), m_text(s ? s : "(null)") {}
    FormatArgument(char* s) : FormatArgument(static_cast<const char*>(s)) {}
    FormatArgument(const std::string& s) : m_kind(Kind::Text), m_text(s) {}
    FormatArgument(std::string_view s) : m_kind(Kind::Text), m_text(s) {}
    FormatArgument(const Value& v) : m_kind(Kind::Text), m_text(v.string() ? *v.string() : v.description()) {}
    FormatArgument(std::nullptr_t) : m_kind(Kind::Text), m_text("(null)") {}

    template <class T>
        requires requires(const T& t) { { t.description() } -> std::convertible_to<std::string>; }
    FormatArgument(const T& object) : m_kind(Kind::Text), m_text(object.description()) {}

    template <class T>
    FormatArgument(const std::shared_ptr<T>& object) : m_kind(Kind::Text), m_text("(null)") {
        if constexpr (requires { object->description(); }) {
            if (object) m_text = object->description();
        } else if (object) {
            m_kind = Kind::Pointer;
            m_pointer = object.get();
        }
    }

    template <class T>
        requires(!std::is_same_v<std::remove_cv_t<T>, char>)
    FormatArgument(T* p) : m_kind(Kind::Pointer), m_pointer(p) {}

    Kind kind() const { return m_kind; }
    std::int64_t asSigned() const;
    std::uint64_t asUnsigned() const;
    double asReal() const;
    std::string asText() const;
    const void* pointer() const { return m_pointer; }

private:
    Kind m_kind;
    std::int64_t m_signed { 0 };
    std::uint64_t m_unsigned { 0 };
    double m_real { 0 };
    std::string m_text;
    const void* m_pointer { nullptr };
};

std::string formatArguments(std::string_view format, const std::vector<FormatArgument>& arguments);

template <class... Args>
std::string format(std::string_view fmt, const Args&... args) {
    return formatArguments(fmt, std::vector<FormatArgument> { FormatArgument(args)... });
}

}  // namespace platform
