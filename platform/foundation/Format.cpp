/*
 * Expands a printf-like format over a list of typed arguments. The parser splits each specifier
 * into flags, width, precision and conversion, then takes the next argument and converts it
 * through the accessors according to the kind it was built with. Numbers go through snprintf with
 * a specifier rebuilt to match the type really passed, while text is padded and cut here.
 * Arguments are used strictly in order, one for each recognised conversion.
 */
#include "platform/foundation/Format.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace platform {

std::int64_t FormatArgument::asSigned() const {
    switch (m_kind) {
    case Kind::Signed: return m_signed;
    case Kind::Unsigned: return static_cast<std::int64_t>(m_unsigned);
    case Kind::Real: return static_cast<std::int64_t>(m_real);
    case Kind::Pointer: return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(m_pointer));
    case Kind::Text: return 0;
    }
    return 0;
}

// Unsigned values are returned directly; the others go through asSigned and wrap, so -1 becomes
// 18446744073709551615.
std::uint64_t FormatArgument::asUnsigned() const {
    return m_kind == Kind::Unsigned ? m_unsigned : static_cast<std::uint64_t>(asSigned());
}

double FormatArgument::asReal() const {
    switch (m_kind) {
    case Kind::Real: return m_real;
    case Kind::Signed: return static_cast<double>(m_signed);
    case Kind::Unsigned: return static_cast<double>(m_unsigned);
    default: return 0;
    }
}

std::string FormatArgument::asText() const {
    char buffer[64];
    switch (m_kind) {
    case Kind::Text: return m_text;
    case Kind::Signed: return std::to_string(m_signed);
    case Kind::Unsigned: return std::to_string(m_unsigned);
    case Kind::Real:
        // %g keeps six significant digits: 1234567.0 becomes 1.23457e+06.
        std::snprintf(buffer, sizeof buffer, "%g", m_real);
        return buffer;
    case Kind::Pointer:
        std::snprintf(buffer, sizeof buffer, "%p", m_pointer);
        return buffer;
    }
    return {};
}

namespace {

// Pads text to the width of a spec such as "-10" or "5" (precision cuts strings, as %.*s would).
std::string padded(std::string text, std::string_view flags, int width, int precision) {
    // The cut comes before the padding, and both count bytes. With width 5, precision 2 and the
    // flag "-", "abc" becomes "ab" followed by three spaces; a precision of -1 means no cut.
    if (precision >= 0 && text.size() > static_cast<size_t>(precision)) text.resize(static_cast<size_t>(precision));
    if (width > 0 && text.size() < static_cast<size_t>(width)) {
        std::string pad(static_cast<size_t>(width) - text.size(), ' ');
        text = flags.find('-') != std::string_view::npos ? text + pad : pad + text;
    }
    return text;
}

}  // namespace

std::string formatArguments(std::string_view format, const std::vector<FormatArgument>& arguments) {
    std::string out;
    size_t next = 0;
    // Holds one formatted number; snprintf cuts a longer one at 511 characters.
    char buffer[512];
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // start stays on the percent sign, so that a specifier which cannot be used can be copied
        // out as it was written.
        size_t start = i++;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            continue;
        }
        size_t flagsStart = i;
        while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) ++i;
        std::string flags(format.substr(flagsStart, i - flagsStart));
        int width = 0, precision = -1;
        // The cap keeps a long run of digits from overflowing the int: "99999" reaches 999, then
        // 4096, and stays there.
        while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
            width = std::min(width * 10 + (format[i++] - '0'), 4096);
        if (i < format.size() && format[i] == '.') {
            // A point without digits means precision 0, as in C, while -1 stands for no precision
            // given.
            precision = 0;
            ++i;
            while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
                precision = std::min(precision * 10 + (format[i++] - '0'), 400);
        }
        while (i < format.size() && std::string_view("hlLqjzt").find(format[i]) != std::string_view::npos) ++i;
        // The format ended inside a specifier, so the rest is kept as text: "50%" prints "50%".
        if (i >= format.size()) {
            out.append(format.substr(start));
            break;
        }
        char conversion = format[i];
        // Null once the arguments have run out; the specifier then prints nothing.
        const FormatArgument* argument = next < arguments.size() ? &arguments[next] : nullptr;
        // Length modifiers are left out, because the conversions below add the one that fits the
        // widened value. "%-08.3lf" gives "%-08.3" here and "%-08.3f" at the call.
        std::string spec = "%" + flags + (width ? std::to_string(width) : "") +
                           (precision >= 0 ? "." + std::to_string(precision) : "");
        switch (conversion) {
        case 'd':
        case 'i':
        case 'c':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            ++next;
            if (!argument) break;
            // Text under a number's specifier is printed as text, with the width but without the
            // precision: "%5d" with "ab" gives three spaces and "ab".
            if (argument->kind() == FormatArgument::Kind::Text) {
                out += padded(argument->asText(), flags, width, -1);
            } else if (conversion == 'c') {
                out += static_cast<char>(argument->asSigned());
            } else if (conversion == 'd' || conversion == 'i') {
                std::snprintf(buffer, sizeof buffer, (spec + "lld").c_str(), static_cast<long long>(argument->asSigned()));
                out += buffer;
            } else {
                // The value is always passed as 64 bits, so "%x" with an int of -1 prints sixteen
                // f digits.
                std::snprintf(buffer, sizeof buffer, (spec + "ll" + conversion).c_str(),
                              static_cast<unsigned long long>(argument->asUnsigned()));
                out += buffer;
            }
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            ++next;
            if (!argument) break;
            if (argument->kind() == FormatArgument::Kind::Text) {
                out += padded(argument->asText(), flags, width, -1);
            } else {
                // Integers are converted to double first, so "%.1f" with 3 prints "3.0".
                std::snprintf(buffer, sizeof buffer, (spec + conversion).c_str(), argument->asReal());
                out += buffer;
            }
            break;
        case 's':
        case '@':
            ++next;
            // Numbers are accepted too and turned into text first: "%s" with 42 prints "42", and
            // "%.1s" prints "4".
            if (argument) out += padded(argument->asText(), flags, width, precision);
            break;
        case 'p':
            ++next;
            if (argument) {
                // pointer() is null for the other kinds, so an integer is not printed as an
                // address.
                std::snprintf(buffer, sizeof buffer, "%p", argument->pointer());
                out += buffer;
            }
            break;
        default:
            // An unknown conversion is copied out unchanged and uses up no argument.
            out.append(format.substr(start, i - start + 1));
        }
    }
    return out;
}

}  // namespace platform
