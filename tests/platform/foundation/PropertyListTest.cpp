#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestSandbox.h"

using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::PropertyList;
using platform::Value;

namespace {

// Whole seconds: the XML form keeps dates to the second.
Value sample() {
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

class PropertyListForms : public ::testing::TestWithParam<PropertyList::Format> {};

TEST_P(PropertyListForms, EveryTypeRoundTrips) {
    Data bytes = PropertyList::toData(sample(), GetParam());
    auto read = PropertyList::fromData(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, sample());
}

INSTANTIATE_TEST_SUITE_P(Forms, PropertyListForms,
                         ::testing::Values(PropertyList::Format::Binary, PropertyList::Format::XML));

TEST(PropertyListTest, GarbageAndTruncationReadAsNothing) {
    EXPECT_FALSE(PropertyList::fromData({}));
    EXPECT_FALSE(PropertyList::fromData(Data { 'h', 'e', 'l', 'l', 'o' }));
    Data bytes = PropertyList::toData(sample());
    bytes.resize(bytes.size() / 2);
    EXPECT_FALSE(PropertyList::fromData(bytes));
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        Data noise(64 + i);
        for (auto& b : noise) b = static_cast<uint8_t>(random());
        PropertyList::fromData(noise);  // must not crash
    }
}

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
    static std::shared_ptr<Archived> initWithCoder(const platform::KeyedUnarchiver& coder) {
        auto a = std::make_shared<Archived>();
        a->name = coder.decodeString("name").value_or("");
        a->number = coder.decodeInt32("number");
        a->items = coder.decodeStringArray("items").value_or(std::vector<std::string>());
        return a;
    }
};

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

    auto list = platform::KeyedUnarchiver::unarchiveArray<Archived>(
        platform::KeyedArchiver::archivedData(std::vector<std::shared_ptr<Archived>> { object, object }));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 2u);

    EXPECT_FALSE(platform::KeyedUnarchiver::unarchive<Archived>(
        platform::KeyedArchiver::archivedData(std::shared_ptr<Archived>())));
}

TEST(KeyedArchiveTest, WrongClassWrongTypesAndMalformedDataReadAsAbsent) {
    auto other = platform::KeyedArchiver::archivedData(std::make_shared<Other>());
    EXPECT_FALSE(platform::KeyedUnarchiver::unarchive<Archived>(other));
    EXPECT_FALSE(platform::KeyedUnarchiver::unarchive<Archived>(Data { 1, 2, 3 }));
    EXPECT_FALSE(platform::KeyedUnarchiver::unarchive<Archived>(PropertyList::toData(Value("plain string"))));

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

TEST_F(UserDefaultsTest, UpdateIsAtomicAcrossThreads) {
    auto& defaults = platform::UserDefaults::standard();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) defaults.update("count", [](Value& v) { v = Value(v.integerValue() + 1); });
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(defaults.integerForKey("count"), 4000);
}

}  // namespace
