/*
 * Assembles property lists from raw bytes. The binary ones are given as encoded objects that refer
 * to each other by index, and binaryPropertyList() adds the header, offset table and trailer
 * around them; the XML one is plain text.
 */
#include "tests/support/HostilePropertyLists.h"

#include <cstdint>
#include <string_view>

namespace folivan::testing {
namespace {

using platform::Data;

void putBigEndian(Data& out, std::uint64_t value, unsigned width) {
    for (unsigned i = width; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// An array marker with its count, long form for counts of 15 and more.
Data arrayOf(std::uint64_t count, std::uint64_t reference, unsigned refSize) {
    Data out;
    if (count < 15) {
        out.push_back(static_cast<std::uint8_t>(0xa0 | count));
    } else {
        // 0x11 announces a two-byte integer, so a count may be at most 65,535. 20,000 is written
        // as af 11 4e 20.
        out = { 0xaf, 0x11 };
        putBigEndian(out, count, 2);
    }
    for (std::uint64_t i = 0; i < count; ++i) putBigEndian(out, reference, refSize);
    return out;
}

}  // namespace

// Header, the objects in order, their offset table and the trailer.
Data binaryPropertyList(const std::vector<Data>& objects, unsigned refSize) {
    Data out{ 'b', 'p', 'l', 'i', 's', 't', '0', '0' };
    std::vector<std::uint64_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(out.size());
        out.insert(out.end(), object.begin(), object.end());
    }
    std::uint64_t table = out.size();
    // Every offset lies below table, so a width that holds table holds them all.
    unsigned offsetSize = table < 0x100 ? 1 : table < 0x10000 ? 2 : 4;
    for (auto offset : offsets) putBigEndian(out, offset, offsetSize);
    // The trailer is 32 bytes: six zeros, the two widths, then the object count, the root's index
    // 0 and the table's offset.
    out.insert(out.end(), 6, 0);
    out.push_back(static_cast<std::uint8_t>(offsetSize));
    out.push_back(static_cast<std::uint8_t>(refSize));
    putBigEndian(out, objects.size(), 8);
    putBigEndian(out, 0, 8);
    putBigEndian(out, table, 8);
    return out;
}

Data keyHoldingNul() {
    // One entry, with its key in object 1 and its value in object 2. The key's marker 0x62 means
    // two UTF-16 units, hence four bytes.
    Data dictionary{ 0xd1, 1, 2 };
    Data key{ 0x62, 0x00, 'A', 0x00, 0x00 };
    Data value{ 0x09 };
    return binaryPropertyList({ dictionary, key, value }, 1);
}

Data sharedReferences(int outer, int inner) {
    return binaryPropertyList({ arrayOf(outer, 1, 2), arrayOf(inner, 2, 2), Data{ 0x09 } }, 2);
}

Data deepBinaryNesting(int levels) {
    std::vector<Data> objects;
    // Array i holds only object i + 1, so the last array holds the boolean; zero levels leave the
    // boolean as root.
    for (int i = 0; i < levels; ++i) objects.push_back(arrayOf(1, i + 1, 4));
    objects.push_back(Data{ 0x09 });
    return binaryPropertyList(objects, 4);
}

Data deepXMLNesting(int levels) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    for (int i = 0; i < levels; ++i) text += "<array>";
    text += "<true/>";
    for (int i = 0; i < levels; ++i) text += "</array>";
    text += "</plist>\n";
    return Data(text.begin(), text.end());
}

std::vector<HostileList> hostileLists() {
    return {
        { "KeyHoldingNul", keyHoldingNul },
        { "SharedReferences", [] { return sharedReferences(); } },
        { "DeepBinaryNesting", [] { return deepBinaryNesting(60000); } },
        { "DeepXMLNesting", [] { return deepXMLNesting(60000); } },
    };
}

}  // namespace folivan::testing
