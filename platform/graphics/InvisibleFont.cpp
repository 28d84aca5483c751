/*
 * Assembles a complete TrueType font in memory, once, from fixed table contents. Each table
 * function serialises its fields big-endian through Writer; build() then lays the tables out
 * behind a directory of checksums and offsets, and patches the whole-file checksum into head last.
 * The tables must agree with one another on glyph count and metrics, which is why they share the
 * same constants.
 */
#include "platform/graphics/InvisibleFont.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace platform {
namespace {

class Writer {
public:
    Writer& u16(int value) {
        m_bytes.push_back(char((value >> 8) & 0xFF));
        m_bytes.push_back(char(value & 0xFF));
        return *this;
    }
    Writer& u32(std::uint32_t value) {
        u16(int(value >> 16));
        return u16(int(value & 0xFFFF));
    }
    Writer& zeros(int count) {
        m_bytes.append(size_t(count), '\0');
        return *this;
    }
    std::string take() { return std::move(m_bytes); }

private:
    std::string m_bytes;
};

// Sums big-endian 32-bit words modulo 2^32. Missing bytes at the end count as zero, so 01 02 adds
// 0x01020000, and a table gives the same sum with or without its padding.
std::uint32_t checksum(const std::string& bytes) {
    std::uint32_t sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t word = 0;
        for (size_t j = 0; j < 4; ++j) {
            word = (word << 8) | (i + j < bytes.size() ? std::uint8_t(bytes[i + j]) : 0u);
        }
        sum += word;
    }
    return sum;
}

constexpr int kGlyphCount = 2;
constexpr size_t kCheckSumAdjustmentOffset = 8;

std::string head() {
    return Writer()
        .u32(0x00010000)  // version
        .u32(0x00010000)  // font revision
        .u32(0)           // checksum adjustment, filled in last
        .u32(0x5F0F3CF5)
        .u16(0x000B)  // baseline and left side bearing at 0, integer scaling
        .u16(InvisibleFont::kUnitsPerEm)
        .zeros(16)  // created, modified
        .u16(0)
        .u16(InvisibleFont::kDescent & 0xFFFF)
        .u16(InvisibleFont::kAdvanceWidth)
        .u16(InvisibleFont::kAscent)
        .u16(0)  // style
        .u16(8)  // smallest readable size
        .u16(2)
        .u16(0)  // short glyph offsets
        .u16(0)
        .take();
}

std::string hhea() {
    return Writer()
        .u32(0x00010000)
        .u16(InvisibleFont::kAscent)
        .u16(InvisibleFont::kDescent & 0xFFFF)
        .u16(0)  // line gap
        .u16(InvisibleFont::kAdvanceWidth)
        .zeros(6)  // side bearings, extent
        .u16(1)    // upright caret
        .zeros(14)
        .u16(kGlyphCount)
        .take();
}

std::string maxp() { return Writer().u32(0x00010000).u16(kGlyphCount).zeros(8).u16(2).zeros(16).take(); }

std::string hmtx() {
    Writer writer;
    for (int glyph = 0; glyph < kGlyphCount; ++glyph) writer.u16(InvisibleFont::kAdvanceWidth).u16(0);
    return writer.take();
}

// Every glyph is empty: all offsets 0 into an empty glyph table.
std::string loca() { return Writer().zeros(2 * (kGlyphCount + 1)).take(); }

// One Windows Unicode subtable that maps nothing (only the closing 0xFFFF segment).
std::string cmap() {
    // The segment starts and ends at 0xFFFF with delta 1, and 0xFFFF + 1 wraps to 0, the .notdef
    // glyph. The 12 is the subtable's offset: 4 header bytes plus one 8-byte record.
    return Writer()
        .u16(0)
        .u16(1)
        .u16(3)
        .u16(1)
        .u32(12)
        .u16(4)   // format
        .u16(24)  // length
        .u16(0)
        .u16(2)  // one segment
        .u16(2)
        .u16(0)
        .u16(0)
        .u16(0xFFFF)
        .u16(0)
        .u16(0xFFFF)
        .u16(1)
        .u16(0)
        .take();
}

std::string name() { return Writer().u16(0).u16(0).u16(6).take(); }

std::string post() { return Writer().u32(0x00030000).zeros(8).u32(1).zeros(16).take(); }

std::string build() {
    // Sorted by tag, as the table directory must be.
    const std::vector<std::pair<std::string, std::string>> tables = {
        { "cmap", cmap() }, { "glyf", "" },     { "head", head() }, { "hhea", hhea() }, { "hmtx", hmtx() },
        { "loca", loca() }, { "maxp", maxp() }, { "name", name() }, { "post", post() },
    };
    const int count = int(tables.size());
    int power = 1, selector = 0;
    // Finds the largest power of two not above count. Nine tables give power 8 and selector 3, so
    // the directory header holds 128, 3 and 144 - 128 = 16.
    while (power * 2 <= count) {
        power *= 2;
        ++selector;
    }
    Writer directory;
    directory.u32(0x00010000).u16(count).u16(power * 16).u16(selector).u16(count * 16 - power * 16);
    std::string body;
    // The directory takes 12 bytes plus 16 per table, 156 for nine: a multiple of 4, so padding
    // body alone aligns every table.
    const size_t bodyOffset = 12 + 16 * size_t(count);
    size_t headOffset = 0;
    for (const auto& [tag, data] : tables) {
        const size_t offset = bodyOffset + body.size();
        if (tag == "head") headOffset = offset;
        directory
            .u32(std::uint32_t(std::uint8_t(tag[0])) << 24 | std::uint32_t(std::uint8_t(tag[1])) << 16 |
                 std::uint32_t(std::uint8_t(tag[2])) << 8 | std::uint8_t(tag[3]))
            .u32(checksum(data))
            .u32(std::uint32_t(offset))
            .u32(std::uint32_t(data.size()));
        body += data;
        // Pads to the next multiple of 4: head's 54 bytes gain two. The directory keeps the
        // unpadded length.
        body.append((4 - body.size() % 4) % 4, '\0');
    }
    std::string font = directory.take() + body;
    // Computed while the field still holds zero, since writing it earlier would change the sum it
    // is derived from. The subtraction may wrap, which unsigned arithmetic defines.
    const std::uint32_t adjustment = 0xB1B0AFBA - checksum(font);
    for (int i = 0; i < 4; ++i) {
        font[headOffset + kCheckSumAdjustmentOffset + size_t(i)] = char((adjustment >> (24 - 8 * i)) & 0xFF);
    }
    return font;
}

}  // namespace

const std::string& InvisibleFont::trueTypeData() {
    // Built on the first call; C++ makes this initialisation thread-safe, and later calls return
    // the same string.
    static const std::string data = build();
    return data;
}

}  // namespace platform
