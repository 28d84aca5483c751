/*
 * Writes property lists, reads them back and compares the result, then does the same for the keyed
 * archives and user defaults that store their data as property lists. Value-parameterized suites
 * run one body over the binary and the XML form; the reader is never told which form it gets and
 * must find out from the bytes. Later tests hand the reader damaged, colliding or oversized input
 * and expect an empty result. The defaults tests share one process-wide object, so they run in a
 * sandbox fixture and call relaunch() to make that object start again from its file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <random>
#include <thread>

#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListCheck.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/HostilePropertyLists.h"
#include "tests/support/MeasuredChild.h"
#include "tests/support/TestSandbox.h"

using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::PropertyList;
using platform::Value;

namespace {

// Whole seconds: the XML form keeps dates to the second.
Value sample() {
    // 1LL << 40 is 1,099,511,627,776, too large for 32 bits, so a narrowing reader or writer would
    // show. 0.25 is exact in binary floating point, so comparing with == is fair even after a trip
    // through decimal text. The empty array inside "list" and the byte 0 in "data" are there
    // because empty containers and zero bytes are easily dropped.
    return Value(Dictionary {
        { "bool", true },
        { "negative", -42 },
        { "big", 1LL << 40 },
        { "real", 0.25 },
        { "text", "Grüße \"quoted\"" },
        { "data", Data { 0, 1, 254, 255 } },
        { "date", platform::DateValue { 1700000000 } },
        { "list", Array { 1, "two", Array {} } },
        { "nested", Dictionary { { "inner", false } } },
    });
}

// The parameter is the form to write. Tests pass GetParam() to toData() or write() only, as
// fromData() takes no format.
class PropertyListForms : public ::testing::TestWithParam<PropertyList::Format> {};

TEST_P(PropertyListForms, EveryTypeRoundTrips) {
    Data bytes = PropertyList::toData(sample(), GetParam());
    auto read = PropertyList::fromData(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, sample());
}

INSTANTIATE_TEST_SUITE_P(Forms, PropertyListForms,
                         ::testing::Values(PropertyList::Format::Binary, PropertyList::Format::XML));

// Dates in seconds since 1970 of midnight UTC on the first of January of the year, counted day by day.
double newYear(int year) {
    // Full years are added going forward from 1970 and subtracted going back, so 1970 itself gives
    // 0. For 1900 the second loop takes off 70 years with 17 leap days, 25,567 days, which gives
    // -2,208,988,800 seconds. The century rule matters here: 1900, 2100 and 2200 are not leap
    // years, 2000 is.
    long long days = 0;
    auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    for (int y = 1970; y < year; ++y) days += leap(y) ? 366 : 365;
    for (int y = year; y < 1970; ++y) days -= leap(y) ? 366 : 365;
    return static_cast<double>(days) * 86400;
}

TEST_P(PropertyListForms, KeysAndValuesOfEveryKindReadBackAsWritten) {
    struct Case {
        const char* name;
        Value value;
    };
    // The keys cover text that fits one byte per letter, text that needs 16 bits and an emoji that
    // needs a surrogate pair in UTF-16. The dates lie on both sides of 1970 and of 2001, the year
    // from which the binary form counts, so stored values are negative, zero and positive. "date
    // 1969" is -1, the last second of that year. The port appears as a number and as text, and
    // each must keep its own type.
    const std::vector<Case> cases = {
        { "accented key", Dictionary{ { "caf\u00e9", "latte" } } },
        { "key of one byte above 0x7f in UTF-8", Dictionary{ { "\u00ff", 1 } } },
        { "keys in other scripts", Dictionary{ { "\u65e5\u672c\u8a9e", "Japanese" },
                                               { "\u0420\u0443\u0441", "Russian" },
                                               { "\U0001F600 smile", "emoji, beyond 16 bits" } } },
        { "key and value alike", Dictionary{ { "\u00e9t\u00e9", "\u00e9t\u00e9" } } },
        { "long key",
          Dictionary{ { std::string(5000, 'k'), "long" }, { std::string(300, 'a') + "\u00fc", 2 } } },
        { "long text", Dictionary{ { "text", std::string(100000, 'x') + "\u00df" } } },
        { "date 1900", Dictionary{ { "date", platform::DateValue{ newYear(1900) } } } },
        { "date 1969", Dictionary{ { "date", platform::DateValue{ newYear(1970) - 1 } } } },
        { "date 2001", Dictionary{ { "date", platform::DateValue{ newYear(2001) } } } },
        { "date 2069", Dictionary{ { "date", platform::DateValue{ newYear(2069) } } } },
        { "date 2100", Dictionary{ { "date", platform::DateValue{ newYear(2100) } } } },
        { "date 2200", Dictionary{ { "date", platform::DateValue{ newYear(2200) + 86399 } } } },
        { "integers where text was",
          Dictionary{ { "port", 53682 }, { "port text", "53682" }, { "id", 1LL << 40 } } },
        { "integer extremes", Array{ Value(std::numeric_limits<std::int64_t>::max()),
                                     Value(std::numeric_limits<std::int64_t>::min()), Value(0) } },
        { "nested containers",
          Dictionary{
              { "\u00e4u\u00dfer",
                Array{ Dictionary{ { "\u00ee", Array{ Array{}, Dictionary{}, Dictionary{ { "k", 1 } } } } },
                       Dictionary{ { "date", platform::DateValue{ newYear(2150) } } } } } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Data bytes = PropertyList::toData(c.value, GetParam());
        // toData() reports a value it refuses by returning no bytes, so this tells a refused write
        // from a failed read.
        ASSERT_FALSE(bytes.empty());
        auto read = PropertyList::fromData(bytes);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, c.value);
        // Written again, it reads the same.
        EXPECT_EQ(PropertyList::fromData(PropertyList::toData(*read, GetParam())), c.value);
    }
}

// Another writer's Latin-1 text (an "ASCII" string with bytes above 0x7f in the binary form, raw bytes in
// the XML form) reads as the letters it meant, and so writes back and reads again the same.
TEST(PropertyListTest, Latin1TextFromAnotherWriterReadsAsItsLettersAndReadsBack) {
    const Value expected = Dictionary{ { "caf\u00e9", "cr\u00e8me" } };
    // The first object is a dictionary of one pair: marker 0xd1, then the index of the key (1) and
    // of the value (2). 0x54 and 0x55 mark ASCII strings of 4 and 5 bytes. The bytes 0xe9 and 0xe8
    // are outside ASCII and are not valid UTF-8 where they stand, so the reader has to take them
    // as Latin-1.
    Data binary = folivan::testing::binaryPropertyList(
        { { 0xd1, 1, 2 }, { 0x54, 'c', 'a', 'f', 0xe9 }, { 0x55, 'c', 'r', 0xe8, 'm', 'e' } }, 1);
    // No encoding is declared, which in XML means UTF-8, yet 0xe9 is followed by '<' and so cannot
    // begin a UTF-8 letter.
    std::string text =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>caf\xe9</key>"
        "<string>cr\xe8me</string></dict></plist>";
    for (const Data& bytes : { binary, Data(text.begin(), text.end()) }) {
        auto read = PropertyList::fromData(bytes);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, expected);
        for (auto format : { PropertyList::Format::Binary, PropertyList::Format::XML })
            EXPECT_EQ(PropertyList::fromData(PropertyList::toData(*read, format)), expected);
    }
}

// Another writer's Latin-1 key beside a UTF-8 key of the same letters: keeping one would lose the other at
// the next write, so the list is refused with a reason, in either form.
TEST(PropertyListTest, KeysThatReadAsTheSameLettersAreRefused) {
    // Capture has to be running before the reads, because the message they log is checked at the
    // end.
    platform::ConsoleCapture::start();
    // 0xd2 is a dictionary of two pairs, listing both key indexes (1, 2) before both value indexes
    // (3, 4). The first key is a byte string, the second (0x64) has four UTF-16 units, so the two
    // differ in bytes and agree only once decoded. A check for equal raw bytes would miss them.
    Data binary = folivan::testing::binaryPropertyList({ { 0xd2, 1, 2, 3, 4 },
                                                         { 0x54, 'c', 'a', 'f', 0xe9 },
                                                         { 0x64, 0, 'c', 0, 'a', 0, 'f', 0, 0xe9 },
                                                         { 0x10, 1 },
                                                         { 0x10, 2 } },
                                                       1);
    // One key is raw Latin-1 and the other UTF-8 within the same text, so each key must be decoded
    // by itself. Reading the whole text as Latin-1 would spoil the second key and hide the
    // collision.
    std::string text =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>caf\xe9</key><integer>1</integer>"
        "<key>caf\u00e9</key><integer>2</integer></dict></plist>";
    for (const Data& bytes : { binary, Data(text.begin(), text.end()) }) {
        // The second argument is the name that the log message gives to the list.
        EXPECT_FALSE(PropertyList::fromData(bytes, "colliding.plist"));
    }
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining(
        "Property list colliding.plist cannot be read: two of its keys read as \"caf\u00e9\""));
}

// A value whose bytes the list cannot hold (text that is not UTF-8, a key cut short by U+0000) is
// refused when written, rather than read back as something else or not at all.
TEST_P(PropertyListForms, WhatWouldNotReadBackIsNotWritten) {
    platform::ConsoleCapture::start();
    // The strings with U+0000 are given their length of 3, since a plain literal would end at the
    // zero and become a harmless "a". The writer is stricter than the reader here: a value holding
    // U+0000 is refused on writing, though the reader accepts one from elsewhere. A date must be a
    // number and fall within a range that a calendar can express; 1e300 seconds is finite but does
    // not.
    const std::vector<Value> refused = {
        Dictionary{ { "text", "caf\xe9" } },
        Dictionary{ { std::string("a\xff"), 1 } },
        Dictionary{ { std::string("a\0b", 3), 1 } },
        Array{ std::string("a\0b", 3) },
        Dictionary{ { "date", platform::DateValue{ std::numeric_limits<double>::quiet_NaN() } } },
        Array{ platform::DateValue{ 1e300 } },
    };
    std::string path = ::testing::TempDir() + "/refused.plist";
    // A good list is put in place first, so that each refused write can be shown to leave the
    // earlier file as it was.
    ASSERT_TRUE(PropertyList::write(Value(Dictionary{ { "kept", 1 } }), path, GetParam()));
    for (const auto& value : refused) {
        SCOPED_TRACE(value.description());
        EXPECT_TRUE(PropertyList::toData(value, GetParam()).empty());
        EXPECT_FALSE(PropertyList::write(value, path, GetParam()));
        EXPECT_EQ(PropertyList::read(path), Value(Dictionary{ { "kept", 1 } }));
    }
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("Property list cannot be written"));
}

TEST(PropertyListTest, GarbageAndTruncationReadAsNothing) {
    EXPECT_FALSE(PropertyList::fromData({}));
    EXPECT_FALSE(PropertyList::fromData(Data { 'h', 'e', 'l', 'l', 'o' }));
    Data bytes = PropertyList::toData(sample());
    // Cutting the list in half removes its end: the trailer in the binary form, the closing tags
    // in the XML form.
    bytes.resize(bytes.size() / 2);
    EXPECT_FALSE(PropertyList::fromData(bytes));
}

// Each step shifts what has been read up by eight bits and adds the next byte: 0x01, 0x02 with
// width 2 gives 0x0102, or 258. The caller must keep at + width within the bytes and width at 8 or
// less, beyond which the leading bytes are shifted out.
uint64_t bigEndian(const Data& bytes, size_t at, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value = value << 8 | bytes[at + i];
    return value;
}

// One kind of damage to a real list: for the binary form also to its offset table and trailer (the last
// 32 bytes: offset and reference sizes, object count, root and table offset).
Data mutated(const Data& original, bool binary, std::mt19937& random) {
    // Damage goes into a copy, so it does not pile up from call to call, and the offset-table case
    // can rely on the trailer it reads being intact. The generator comes by reference and moves
    // on, which makes successive calls differ.
    Data bytes = original;
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    // XML has no offset table or trailer, so it draws from the first three cases only.
    switch (pick(binary ? 5 : 3)) {
        case 0:  // a few flipped bits anywhere
            // One to eight flips. The same bit can be drawn twice and so end up unchanged.
            for (size_t flips = 1 + pick(8); flips-- > 0;) bytes[pick(bytes.size())] ^= 1 << pick(8);
            break;
        case 1:  // cut short
            bytes.resize(pick(bytes.size()));
            break;
        case 2:  // a run of one byte value, as a damaged sector leaves
            // Start and length are both below half the size, so the run stays inside: with 100
            // bytes it begins at 49 at the latest and covers at most 49 bytes.
            std::fill_n(bytes.begin() + pick(bytes.size() / 2), pick(bytes.size() / 2),
                        static_cast<uint8_t>(random()));
            break;
        case 3: {  // an offset-table entry pointed elsewhere
            // In the trailer, byte 6 is the width of one table entry, bytes 8 to 15 are the object
            // count and bytes 24 to 31 the position of the table. Entry n therefore starts at
            // table + n * width, and all of its bytes are replaced.
            size_t trailer = bytes.size() - 32;
            size_t width = bytes[trailer + 6];
            size_t count = bigEndian(bytes, trailer + 8, 8);
            size_t table = bigEndian(bytes, trailer + 24, 8);
            size_t entry = table + pick(count) * width;
            for (size_t i = 0; i < width; ++i) bytes[entry + i] = static_cast<uint8_t>(random());
            break;
        }
        default:  // a trailer field changed
            // pick(26) reaches back from the last byte to byte 6 of the trailer, which covers both
            // sizes, the count, the root and the table position. The six bytes before those are
            // left alone.
            bytes[bytes.size() - 1 - pick(26)] = static_cast<uint8_t>(random());
            break;
    }
    return bytes;
}

class PropertyListNoise : public ::testing::TestWithParam<PropertyList::Format> {};

// What each damaged list reads as does not matter; a crash would end the test run. The undamaged
// list is read first, so that later failures come from the damage.
TEST_P(PropertyListNoise, DamagedListsNeverCrashTheReader) {
    bool binary = GetParam() == PropertyList::Format::Binary;
    Value shared = Array{ "shared", 1.5, Dictionary{ { "k", Data{ 1, 2 } } } };
    Value original =
        Dictionary{ { "sample", sample() }, { "again", shared }, { "more", Array{ shared, shared } } };
    Data bytes = PropertyList::toData(original, GetParam());
    ASSERT_EQ(PropertyList::fromData(bytes), original);
    // mutated() finds the trailer by its distance from the end, which only makes sense for the
    // binary form. The first byte confirms that the writer produced the form asked for.
    ASSERT_EQ(bytes[0], binary ? 'b' : '<');
    // A fixed seed gives the generator the same sequence on each run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    int read = 0;
    for (int i = 0; i < 3000; ++i) {
        if (PropertyList::fromData(mutated(bytes, binary, random))) ++read;
    }
    // Some damage leaves a readable list (a flipped bit in a string); most does not.
    EXPECT_LT(read, 3000);
}

INSTANTIATE_TEST_SUITE_P(Forms, PropertyListNoise,
                         ::testing::Values(PropertyList::Format::Binary, PropertyList::Format::XML));

TEST(PropertyListCheckTest, SharingAndNestingUpToTheLimitsStillRead) {
    using folivan::testing::deepBinaryNesting;
    using folivan::testing::deepXMLNesting;
    // The limit is taken from the checker itself, and both sides of it are tried: maxDepth levels
    // read, one more does not. The two forms have to agree on where it lies.
    int deepest = platform::PropertyListCheck::maxDepth;
    EXPECT_TRUE(PropertyList::fromData(deepBinaryNesting(deepest)));
    EXPECT_TRUE(PropertyList::fromData(deepXMLNesting(deepest)));
    EXPECT_FALSE(PropertyList::fromData(deepBinaryNesting(deepest + 1)));
    EXPECT_FALSE(PropertyList::fromData(deepXMLNesting(deepest + 1)));

    // Shared references are fine while their expansion stays reasonable: 300 x 300 is 90,301 objects.
    auto grid = PropertyList::fromData(folivan::testing::sharedReferences(300, 300));
    ASSERT_TRUE(grid);
    // The count is of objects after expansion: 1 root, 300 rows and 300 x 300 values make 90,301.
    ASSERT_EQ(grid->array()->size(), 300u);
    EXPECT_EQ(grid->array()->back(), Value(Array(300, Value(true))));
    // A big list written by libplist itself (three-byte offsets) reads back.
    Value big = Array(20000, Value(Array{ "text", 1, 2.5 }));
    // Expanded the same way, this is 1 + 20,000 + 60,000 = 80,001 objects, fewer than the grid
    // above.
    EXPECT_EQ(PropertyList::fromData(PropertyList::toData(big)), big);
}

TEST(PropertyListCheckTest, KeysHoldingNulAreRefusedInEveryForm) {
    EXPECT_FALSE(PropertyList::fromData(folivan::testing::keyHoldingNul()));
    // The same file with its key rewritten as the ASCII string "A" U+0000.
    Data ascii = folivan::testing::keyHoldingNul();
    // Offset 11 follows the 8-byte header and the 3-byte dictionary, so it is where the key
    // begins. 0x52 marks an ASCII string of two bytes. Three bytes are overwritten in place, so no
    // later object moves and the offset table still fits.
    ascii[11] = 0x52;
    ascii[12] = 'A';
    ascii[13] = 0;
    EXPECT_FALSE(PropertyList::fromData(ascii));

    // The key goes in unescaped, so a character reference reaches the parser as written. Data is
    // built from the string's iterators, which carry a zero byte along like any other.
    auto xml = [](const std::string& key) {
        std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>" + key +
                           "</key><true/></dict></plist>";
        return Data(text.begin(), text.end());
    };
    // The reference here is 'A', which shows that references in keys are accepted as such and that
    // the refusals below are due to the zero.
    EXPECT_TRUE(PropertyList::fromData(xml("a&#65;")));
    EXPECT_FALSE(PropertyList::fromData(xml("a&#0;")));
    EXPECT_FALSE(PropertyList::fromData(xml("a&#x00;")));
    // The length is given because a plain literal would stop at the zero and leave the valid key
    // "a".
    EXPECT_FALSE(PropertyList::fromData(xml(std::string("a\0", 2))));

    // A value may hold U+0000; only keys may not.
    Data valueWithNul =
        folivan::testing::binaryPropertyList({ { 0xd1, 1, 2 }, { 0x51, 'k' }, { 0x53, 'a', 0, 'b' } }, 1);
    EXPECT_TRUE(PropertyList::fromData(valueWithNul));
}

// The sandbox is already a test fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second fixture base.
class HostilePropertyLists : public folivan::testing::TestSandbox,
                             public ::testing::WithParamInterface<folivan::testing::HostileList> {};

TEST_P(HostilePropertyLists, ReadAsNothingQuicklyInLittleMemoryNamingTheFile) {
    std::string path = m_root + "/" + GetParam().name + ".plist";
    // The list is built and written before the measured call, so the cost of making it is not
    // charged to the reader.
    ASSERT_TRUE(platform::writeFileAtomically(path, GetParam().make()));
    // The result tells the outcomes apart: 0 is refused with the path in the log, 1 is wrongly
    // read, 2 is refused without naming the file.
    auto cost = folivan::testing::runInChild([&] {
        platform::ConsoleCapture::start();
        if (PropertyList::read(path)) return 1;
        return platform::ConsoleCapture::hasLineContaining(path) ? 0 : 2;
    });
    // Asserted first, since the result and the costs mean something only if the child came to its
    // end.
    ASSERT_TRUE(cost.finished) << "the reader crashed or ran out of its limits";
    EXPECT_EQ(cost.result, 0);
    EXPECT_LT(cost.cpuSeconds, 1.0);
    EXPECT_LT(cost.peakGrowthMB, 50.0);
}

// GoogleTest appends this name to the test's name, so every list needs a unique one made of
// letters, digits and underscores. It is also the file name in the test above.
INSTANTIATE_TEST_SUITE_P(Lists, HostilePropertyLists, ::testing::ValuesIn(folivan::testing::hostileLists()),
                         [](const auto& info) { return info.param.name; });

// Shows what the archiver needs from a type: a class name, encodeWithCoder() and a static
// initWithCoder() that returns a shared pointer. It must stay an aggregate with its members in
// this order, because a test below fills it from a braced list.
struct Archived {
    static constexpr const char* archiveClassName = "Archived";
    std::string name;
    std::int32_t number { 0 };
    std::vector<std::string> items;
    void encodeWithCoder(platform::KeyedArchiver& coder) const {
        coder.encodeValue("name", Value(name));
        coder.encodeInt32("number", number);
        coder.encodeValue("items", Value(Array(items.begin(), items.end())));
    }
    // The keys must match those of encodeWithCoder(). A missing or mistyped entry does not fail
    // the object; it becomes "", 0 or an empty list. decodeInt32() returns a plain number, so a
    // stored 0 and an absent one look alike.
    static std::shared_ptr<Archived> initWithCoder(const platform::KeyedUnarchiver& coder) {
        auto a = std::make_shared<Archived>();
        a->name = coder.decodeString("name").value_or("");
        a->number = coder.decodeInt32("number");
        a->items = coder.decodeStringArray("items").value_or(std::vector<std::string>());
        return a;
    }
};

// Differs from Archived in its class name and stores nothing.
struct Other {
    static constexpr const char* archiveClassName = "Other";
    void encodeWithCoder(platform::KeyedArchiver&) const {}
    static std::shared_ptr<Other> initWithCoder(const platform::KeyedUnarchiver&) { return std::make_shared<Other>(); }
};

TEST(KeyedArchiveTest, ObjectsAndListsRoundTripAndNilStaysNil) {
    auto object = std::make_shared<Archived>(Archived { "x", -7, { "a", "b" } });
    auto back = platform::KeyedUnarchiver::unarchive<Archived>(platform::KeyedArchiver::archivedData(object));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "x");
    EXPECT_EQ(back->number, -7);
    EXPECT_EQ(back->items, (std::vector<std::string> { "a", "b" }));

    // The same object is listed twice and must come back as two entries.
    auto list = platform::KeyedUnarchiver::unarchiveArray<Archived>(
        platform::KeyedArchiver::archivedData(std::vector<std::shared_ptr<Archived>> { object, object }));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 2u);

    // A null pointer can be archived too, and reads back as null.
    EXPECT_FALSE(platform::KeyedUnarchiver::unarchive<Archived>(
        platform::KeyedArchiver::archivedData(std::shared_ptr<Archived>())));
}

TEST(KeyedArchiveTest, WrongClassWrongTypesAndMalformedDataReadAsAbsent) {
    auto other = platform::KeyedArchiver::archivedData(std::make_shared<Other>());
    // Archived would accept the missing keys and fill in defaults, so it is the class name that
    // has to stop this one.
    EXPECT_FALSE(platform::KeyedUnarchiver::unarchive<Archived>(other));
    EXPECT_FALSE(platform::KeyedUnarchiver::unarchive<Archived>(Data { 1, 2, 3 }));
    // A well-formed list whose root is text, where an archive is expected.
    EXPECT_FALSE(platform::KeyedUnarchiver::unarchive<Archived>(PropertyList::toData(Value("plain string"))));

    // This decoder sits directly on a dictionary, so each getter is tried by itself. None of them
    // converts: 5 does not become "5", "12" does not become 12, and one number among the items
    // rejects the whole array.
    platform::KeyedUnarchiver coder(Dictionary {
        { "name", 5 }, { "number", "12" }, { "items", Array { "a", 3 } }, { "huge", 1LL << 40 } });
    EXPECT_FALSE(coder.decodeString("name"));
    EXPECT_EQ(coder.decodeInt32("number"), 0);
    EXPECT_FALSE(coder.decodeStringArray("items"));
    EXPECT_EQ(coder.decodeInt32("huge"), 0);
    EXPECT_EQ(coder.decodeInt64("huge"), 1LL << 40);
}

class UserDefaultsTest : public folivan::testing::TestSandbox {};

TEST_F(UserDefaultsTest, ValuesSurviveARelaunchOnlyOnceWritten) {
    // The reference is taken before relaunch() and used after it, so relaunch() has to reset this
    // object rather than replace it. No synchronize() is called here; "kept" must outlive the
    // relaunch without one.
    auto& defaults = platform::UserDefaults::standard();
    defaults.set("kept", "value");
    defaults.set("gone", 1);
    defaults.remove("gone");
    relaunch();
    EXPECT_EQ(defaults.stringForKey("kept"), "value");
    EXPECT_TRUE(defaults.object("gone").isNull());
    EXPECT_FALSE(defaults.stringForKey("missing"));
    EXPECT_FALSE(defaults.integerForKey("missing"));
}

// Settings that cannot be read are kept aside whole, not replaced by the next write.
TEST_F(UserDefaultsTest, SettingsThatCannotBeReadAreKeptAsideNotOverwritten) {
    auto& defaults = platform::UserDefaults::standard();
    std::string file = defaults.path();
    // Well-formed XML, refused only because its two keys read as the same letters. The file must
    // be in place before relaunch(), so that the defaults meet it when they next load.
    std::string text =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>caf\xe9</key><integer>1</integer>"
        "<key>caf\u00e9</key><integer>2</integer></dict></plist>";
    ASSERT_TRUE(platform::writeFileAtomically(file, Data(text.begin(), text.end())));
    relaunch();
    defaults.set("new", 1);
    ASSERT_TRUE(defaults.synchronize());
    std::vector<std::string> kept;
    // Only the beginning of the set-aside file's name is fixed, so the folder is searched by
    // prefix.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path())) {
        if (entry.path().filename().string().starts_with("folivan.plist.damaged-"))
            kept.push_back(entry.path().string());
    }
    ASSERT_EQ(kept.size(), 1u);
    // Compared byte for byte, as the point is to lose nothing. The new file then holds just the
    // new setting, with neither colliding key carried over.
    EXPECT_EQ(platform::readFile(kept[0]), Data(text.begin(), text.end()));
    EXPECT_EQ(PropertyList::read(file), Value(Dictionary{ { "new", 1 } }));
}

// A write in the background puts the values of the moment it was asked in the file, and never overtakes a
// later write.
TEST_F(UserDefaultsTest, ABackgroundWriteKeepsItsMomentAndGivesWayToLaterWrites) {
    auto& defaults = platform::UserDefaults::standard();
    const std::string file = defaults.path();
    // Polls the file for up to ten seconds, since a background write gives no signal here. The
    // whole dictionary is compared, so an extra or missing key counts as not yet written.
    auto fileHolds = [&](const Dictionary& values) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (PropertyList::read(file) != Value(values)) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    };
    defaults.set("mode", 1);
    defaults.synchronizeInBackground();
    // Changed after the write was asked for, so the file must show 1 while memory already holds 2.
    defaults.set("mode", 2);
    EXPECT_TRUE(fileHolds({ { "mode", 1 } }));
    EXPECT_EQ(defaults.integerForKey("mode"), 2);

    // The block holding mode 3 may still be queued when synchronize() writes 4, and repeating this
    // varies how the two meet. The round number makes each expected file different, so one left by
    // the round before cannot end the wait early.
    for (int round = 0; round < 20; ++round) {
        defaults.set("mode", 3);
        defaults.synchronizeInBackground();
        defaults.set("mode", 4);
        ASSERT_TRUE(defaults.synchronize());
        // The queue's blocks run in order: once this one is written, the earlier one has run too.
        defaults.set("round", round);
        defaults.synchronizeInBackground();
        ASSERT_TRUE(fileHolds({ { "mode", 4 }, { "round", round } })) << "round " << round;
    }
    defaults.set("mode", 5);
    defaults.synchronizeInBackground();
    // Relaunching straight after the request, without waiting for the file, must still keep the
    // value.
    relaunch();
    EXPECT_EQ(defaults.integerForKey("mode"), 5);
}

TEST_F(UserDefaultsTest, UpdateIsAtomicAcrossThreads) {
    auto& defaults = platform::UserDefaults::standard();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            // Reading, adding and storing have to be one step inside update(); a thread slipping
            // in between would lose a count. The first call finds no value, which must count as 0
            // for 8 x 500 to come to 4000.
            for (int i = 0; i < 500; ++i) defaults.update("count", [](Value& v) { v = Value(v.integerValue() + 1); });
        });
    }
    // The threads must be joined before the total is read, and also before the vector goes, since
    // destroying a joinable thread ends the program.
    for (auto& t : threads) t.join();
    EXPECT_EQ(defaults.integerForKey("count"), 4000);
}

}  // namespace
