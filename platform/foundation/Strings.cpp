/*
 * Text is converted one code point at a time: each loop decodes one from the input, puts U+FFFD in
 * place of what it cannot accept, and encodes it for the output. Both routes that produce UTF-8
 * from code points share one encoder. Nothing is kept between calls.
 */
#include "platform/foundation/Strings.h"

#include <glib.h>

#include <cstdint>
#include <memory>

namespace platform {
namespace {

// Does no checking, so callers must pass a code point up to U+10FFFF that is no surrogate. U+00E9
// takes the second branch and becomes C3 A9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::u16string utf16FromUtf8(std::string_view text) {
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the sequence length: 110 means two, 1110 three, 11110
        // four. Zero marks a byte that cannot start a character.
        int length = byte < 0x80         ? 1
                     : (byte >> 5) == 6  ? 2
                     : (byte >> 4) == 14 ? 3
                     : (byte >> 3) == 30 ? 4
                                         : 0;
        char32_t c = 0xFFFD;
        if (length == 1) {
            c = byte;
        } else if (length > 1 && i + static_cast<size_t>(length) <= text.size()) {
            // The mask keeps the lead byte's payload, and each following byte adds six bits: E2 82
            // AC goes 0x2, 0x82, 0x20AC.
            c = byte & (0x7F >> length);
            bool valid = true;
            for (int k = 1; k < length; ++k) {
                auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
                if ((next & 0xC0) != 0x80) valid = false;
                c = (c << 6) | (next & 0x3F);
            }
            if (!valid || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        } else {
            // A stray byte, or a sequence cut short by the end of the text, uses up one byte, so
            // the loop advances and the next byte is judged by itself.
            length = 1;
        }
        i += static_cast<size_t>(length);
        if (c >= 0x10000) {
            c -= 0x10000;
            // U+1F600 less 0x10000 is 0xF600, whose upper and lower ten bits give the pair D83D
            // DE00.
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string utf8FromUtf16(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Only a high surrogate directly followed by a low one forms a pair, and the increment
        // below consumes the second unit. A surrogate left alone becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string utf8FromUnsureBytes(std::string text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    std::string out;
    const char* at = text.data();
    const char* end = at + text.size();
    while (at < end) {
        const char* stop = nullptr;
        // Leaves stop at the first byte that fails, so the good run before it is copied unchanged.
        g_utf8_validate(at, end - at, &stop);
        out.append(at, stop);
        if (stop == end) break;
        // Stops at U+0000 too, which stays as it is.
        appendUtf8(out, static_cast<unsigned char>(*stop));
        at = stop + 1;
    }
    return out;
}

std::string lowerCased(const std::string& text) {
    // GLib allocates the result, so g_free must release it. Its case rules depend on the current
    // locale.
    std::unique_ptr<gchar, decltype(&g_free)> lower(
        g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size())), g_free);
    return lower ? std::string(lower.get()) : text;
}

bool isControlOrLineBreak(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

}  // namespace platform
