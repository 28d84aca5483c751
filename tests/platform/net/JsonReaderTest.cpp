#include <gtest/gtest.h>

#include <string>

#include "platform/net/JsonReader.h"

namespace platform {
namespace {

Data bytes(const std::string& text) { return Data(text.begin(), text.end()); }

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonReaderTest, ReadsJsonIntoValues) {
    auto value = JsonReader::read(
        bytes(
            R"([{"name":"A","id":7,"big":18446744073709551615,"price":0.5,"far":1e300,"ok":true,"none":null}])"),
        32);
    ASSERT_TRUE(value);
    ASSERT_TRUE(value->isArray());
    const Value& object = (*value->array())[0];
    EXPECT_EQ(*object["name"].string(), "A");
    EXPECT_TRUE(object["id"].isInteger());
    EXPECT_EQ(object["id"].integerValue(), 7);
    EXPECT_TRUE(object["big"].isReal()) << "beyond the integers it is a real";
    EXPECT_DOUBLE_EQ(object["price"].doubleValue(), 0.5);
    EXPECT_DOUBLE_EQ(object["far"].doubleValue(), 1e300);
    EXPECT_TRUE(object["ok"].boolValue());
    EXPECT_TRUE(object["none"].isNull());
}

TEST(JsonReaderTest, RefusesWhatIsNotJson) {
    for (const char* text : { "", "[1,2", "{\"a\":}", "[1] trailing", "\"\xff\xfe\"", "[NaN]", "{'a':1}" }) {
        std::string error;
        EXPECT_FALSE(JsonReader::read(bytes(text), 32, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(JsonReaderTest, RefusesNestingBeyondTheLimitWithoutBuildingIt) {
    EXPECT_TRUE(JsonReader::read(bytes(nested(32)), 32));
    std::string error;
    EXPECT_FALSE(JsonReader::read(bytes(nested(33)), 32, &error));
    EXPECT_NE(error.find("deeper"), std::string::npos) << error;
    EXPECT_FALSE(JsonReader::read(bytes(std::string(1'000'000, '[')), 32)) << "a depth bomb";
    std::string objects;
    for (int i = 0; i < 40; ++i) objects += "{\"a\":";
    objects += "1" + std::string(40, '}');
    EXPECT_FALSE(JsonReader::read(bytes(objects), 32));
}

}  // namespace
}  // namespace platform
