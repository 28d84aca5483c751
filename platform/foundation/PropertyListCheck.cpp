/*
 * Decides whether property-list bytes may go on to libplist, answering with a reason for refusal
 * or with nothing. Bytes that begin with the binary magic are walked as an object graph, and
 * everything else is scanned as XML text. The binary walk first proves the trailer and offset
 * table in range, then recurses from the root, and each later read relies on those earlier bounds.
 * The XML scan keeps only a position, an element count and a depth. Both stop at the first
 * problem.
 */
#include "platform/foundation/PropertyListCheck.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace platform {
namespace {

using Problem = std::optional<std::string>;

constexpr std::size_t headerSize = 8;
constexpr std::size_t trailerSize = 32;

// One pass over the objects reachable from the root, each parsed once: how many objects and how many
// levels each one stands for once expanded is remembered, so shared references cost nothing more.
class BinaryCheck {
public:
    // Needs at least trailerSize bytes, or the subtraction wraps; problem() checks this first. The
    // bytes are borrowed, not copied.
    BinaryCheck(const std::uint8_t* bytes, std::size_t size) : m_bytes(bytes), m_end(size - trailerSize) {}

    Problem run() {
        const std::uint8_t* trailer = m_bytes + m_end;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        std::uint64_t objects = bigEndian(trailer + 8, 8);
        std::uint64_t root = bigEndian(trailer + 16, 8);
        std::uint64_t table = bigEndian(trailer + 24, 8);
        // Must come before the table check, which divides by m_offsetSize.
        if (!validWidth(m_offsetSize) || !validWidth(m_refSize)) return "bad offset or reference size";
        if (objects == 0 || root >= objects) return "bad object count or root";
        if (objects > PropertyListCheck::maxObjects) return "too many objects";
        // Dividing avoids the overflow that multiplying a huge object count could cause. With
        // m_end 20, a table at 8 and 2-byte offsets, 12 / 2 leaves room for 6 objects.
        if (table < headerSize || table > m_end || (m_end - table) / m_offsetSize < objects)
            return "offset table out of range";
        m_table = m_bytes + table;
        // Sized only once the count is known to be bounded and backed by table entries.
        // reference() later uses this size as its limit.
        m_objects.resize(objects);
        if (auto problem = visit(root, 0)) return problem;
        return std::nullopt;
    }

private:
    // Open marks an object whose children are still being visited, so meeting it again means it
    // contains itself.
    enum class State : std::uint8_t { Unseen, Open, Done };
    struct Object {
        State state{ State::Unseen };
        bool checkedAsKey{ false };
        // Levels below this object, 0 for a leaf; at most maxDepth, so 16 bits are enough.
        std::uint16_t height{ 0 };
        std::uint32_t expanded{ 0 };
    };
    struct Header {
        std::uint8_t type{ 0 };
        std::size_t body{ 0 };  // where the contents start
        // Bytes for data and 0x5 strings, 16-bit units for 0x6, references for arrays, key and
        // value pairs for dictionaries, and 0 for the rest.
        std::uint64_t length{ 0 };
    };

    // libplist itself writes widths of 3 bytes.
    static bool validWidth(unsigned width) { return width >= 1 && width <= 8; }

    static std::uint64_t bigEndian(const std::uint8_t* p, unsigned width) {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) value = value << 8 | p[i];
        return value;
    }

    // Whether count items of unit bytes lie before the trailer. The division keeps a count near
    // 2^64 from overflowing: with 10 bytes left and a unit of 4, 2 items fit and 3 do not.
    bool fits(std::size_t position, std::uint64_t count, std::uint64_t unit) const {
        return position <= m_end && (m_end - position) / unit >= count;
    }

    // Decodes one object's marker and proves its whole body in range, so callers may read the body
    // without further checks. The index must be below the object count.
    Problem header(std::uint64_t index, Header& out) const {
        std::uint64_t offset = bigEndian(m_table + index * m_offsetSize, m_offsetSize);
        if (offset < headerSize || offset >= m_end) return "object offset out of range";
        std::uint8_t marker = m_bytes[offset];
        out.type = marker >> 4;
        out.body = offset + 1;
        unsigned low = marker & 0x0f;
        switch (out.type) {
            case 0x0:
                return std::nullopt;  // null, booleans, fill
            case 0x1:
                // A power of two: low 3 means 8 bytes. Zero marks a size that is refused after the
                // switch.
                out.length = low <= 4 ? 1u << low : 0;
                break;  // integer
            case 0x2:
                out.length = low <= 3 ? 1u << low : 0;
                break;  // real
            case 0x3:
                out.length = low == 3 ? 8 : 0;
                break;  // date
            case 0x8:
                out.length = low + 1;
                break;  // UID
            case 0x4:
            case 0x5:
            case 0x6:
            case 0xa:
            case 0xd: {  // data, strings, array, dictionary
                out.length = low;
                // A low nibble of 15 means the length follows as an integer object. For 5f 10 14,
                // the width is 1, the length is 20 and the body starts 3 bytes after the marker's
                // offset.
                if (low == 0x0f) {
                    if (!fits(out.body, 1, 1)) return "object out of range";
                    std::uint8_t sizeMarker = m_bytes[out.body];
                    unsigned width = 1u << (sizeMarker & 0x0f);
                    if (sizeMarker >> 4 != 0x1 || width > 8 || !fits(out.body + 1, width, 1))
                        return "bad object length";
                    out.length = bigEndian(m_bytes + out.body + 1, width);
                    out.body += 1 + width;
                }
                std::uint64_t unit = out.type == 0x6   ? 2
                                     : out.type == 0xa ? m_refSize
                                     : out.type == 0xd ? 2 * m_refSize
                                                       : 1;
                if (!fits(out.body, out.length, unit)) return "object out of range";
                return std::nullopt;
            }
            default:
                return "unknown object type";
        }
        if (out.length == 0) return "bad number size";
        if (!fits(out.body, out.length, 1)) return "object out of range";
        // Number contents are not looked at, so no length is left for visit() to see.
        out.length = 0;
        return std::nullopt;
    }

    Problem reference(std::size_t position, std::uint64_t& index) const {
        index = bigEndian(m_bytes + position, m_refSize);
        if (index >= m_objects.size()) return "reference out of range";
        return std::nullopt;
    }

    // libplist asserts on a key that is not a plain C string.
    Problem checkKey(std::uint64_t index) {
        Object& object = m_objects[index];
        // A key shared by many dictionaries is scanned once; otherwise a long key would cost its
        // full length at every use.
        if (object.checkedAsKey) return std::nullopt;
        Header h;
        if (auto problem = header(index, h)) return problem;
        const std::uint8_t* text = m_bytes + h.body;
        if (h.type == 0x5) {
            if (std::memchr(text, 0, h.length)) return "dictionary key holds U+0000";
        } else if (h.type == 0x6) {
            // Both bytes of the same unit must be zero: 00 41 is a plain letter, and zeros that
            // straddle two units do not count.
            for (std::uint64_t i = 0; i < h.length; ++i) {
                if (text[2 * i] == 0 && text[2 * i + 1] == 0) return "dictionary key holds U+0000";
            }
        } else {
            return "dictionary key is not a string";
        }
        object.checkedAsKey = true;
        return std::nullopt;
    }

    Problem visit(std::uint64_t index, int depth) {
        Object& object = m_objects[index];
        if (object.state == State::Open) return "reference cycle";
        if (object.state == State::Unseen) {
            // Tested before descending, which also bounds the recursion on the call stack.
            if (depth > PropertyListCheck::maxDepth) return "nested too deeply";
            Header h;
            if (auto problem = header(index, h)) return problem;
            object.state = State::Open;
            std::uint64_t expanded = 1;
            int height = 0;
            bool dictionary = h.type == 0xd;
            // A dictionary stores all its key references first, then all its values, so indexes
            // below h.length are keys.
            std::uint64_t children = h.type == 0xa ? h.length : dictionary ? 2 * h.length : 0;
            for (std::uint64_t i = 0; i < children; ++i) {
                std::uint64_t child = 0;
                if (auto problem = reference(h.body + i * m_refSize, child)) return problem;
                if (dictionary && i < h.length) {
                    if (auto problem = checkKey(child)) return problem;
                }
                if (auto problem = visit(child, depth + 1)) return problem;
                // m_objects does not grow during the walk, so the reference stays valid.
                expanded += m_objects[child].expanded;
                // Tested after every child, so the sum stays small enough for the 32-bit field.
                // When each array holds the next one twice, the totals run 1, 3, 7 and so on, and
                // the 19th array reaches 1,048,575 and is refused.
                if (expanded > PropertyListCheck::maxObjects) return "too many objects once expanded";
                height = std::max(height, m_objects[child].height + 1);
            }
            object.expanded = static_cast<std::uint32_t>(expanded);
            object.height = static_cast<std::uint16_t>(height);
            object.state = State::Done;
        }
        // Also runs for objects already done, since a shared one may be reached again deeper down.
        // Height 10 passes at depth 5 but is refused at depth 250.
        if (depth + object.height > PropertyListCheck::maxDepth) return "nested too deeply";
        return std::nullopt;
    }

    const std::uint8_t* m_bytes;
    std::size_t m_end;  // where the trailer starts
    const std::uint8_t* m_table{ nullptr };
    unsigned m_offsetSize{ 0 };
    unsigned m_refSize{ 0 };
    std::vector<Object> m_objects;
};

// Counts elements and levels as libplist's reader would meet them. Where a construct could be read two
// ways, the scan takes the way that counts more, so nothing is hidden from it.
Problem checkXML(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return "holds U+0000";
    std::uint64_t elements = 0;
    int depth = 0;
    size_t position = 0;
    // Searches from the opening bracket itself, so "<!-->" already counts as a finished comment
    // and the markup after it is still scanned. Without a terminator, position stays put.
    auto skipPast = [&](std::string_view terminator) {
        size_t end = text.find(terminator, position);
        if (end == std::string_view::npos) return false;
        position = end + terminator.size();
        return true;
    };
    while (position < text.size()) {
        size_t next = text.find_first_of("<&", position);
        if (next == std::string_view::npos) break;
        position = next;
        std::string_view rest = text.substr(position);
        if (rest[0] == '&') {
            // A character reference to U+0000 would put a NUL into a key as surely as the byte itself.
            size_t digits = rest.starts_with("&#x") || rest.starts_with("&#X") ? 3
                            : rest.starts_with("&#")                           ? 2
                                                                               : 0;
            // Steps over the ampersand alone, so a "<" soon after it is still seen.
            ++position;
            if (digits == 0) continue;
            size_t end =
                rest.find_first_not_of(digits == 3 ? "0123456789abcdefABCDEF" : "0123456789", digits);
            std::string_view number = rest.substr(digits, end == std::string_view::npos ? end : end - digits);
            // True for zeros of any length and also for no digits at all: "&#x00;" and "&#;" are
            // refused, "&#48;" passes.
            if (number.find_first_not_of('0') == std::string_view::npos) return "holds U+0000";
            continue;
        }
        bool found = true;
        if (rest.starts_with("<?")) {
            found = skipPast("?>");
        } else if (rest.starts_with("<!--")) {
            found = skipPast("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            // Tested before the plain "<!" case, which would end the section at its first ">".
            found = skipPast("]]>");
        } else if (rest.starts_with("<!")) {
            found = skipPast(">");
        } else if (rest.starts_with("</")) {
            // Names are not compared; only the depth is tracked.
            if (--depth < 0) return "unbalanced elements";
            found = skipPast(">");
        } else {
            found = skipPast(">");
            // The extra one, here and in the depth limit, leaves room for the enclosing plist
            // element.
            if (++elements > PropertyListCheck::maxObjects + 1) return "too many elements";
            // Only a slash right before the bracket closes the element at once.
            if (found && text[position - 2] != '/' && ++depth > PropertyListCheck::maxDepth + 1)
                return "nested too deeply";
        }
        if (!found) return "unterminated markup";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> PropertyListCheck::problem(const std::uint8_t* bytes, std::size_t size) {
    static constexpr std::string_view binaryMagic = "bplist00";
    std::string_view text(reinterpret_cast<const char*>(bytes), size);
    if (!text.starts_with(binaryMagic)) return checkXML(text);
    // Anything shorter than 40 bytes cannot hold both header and trailer, and would break the
    // constructor's subtraction.
    if (size < headerSize + trailerSize) return "truncated";
    return BinaryCheck(bytes, size).run();
}

}  // namespace platform
