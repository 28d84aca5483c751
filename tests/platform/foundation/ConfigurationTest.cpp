/*
 * Checks how settings are looked up in the property list at the sandbox's configuration path and
 * converted to text, a real number or an integer. The tests write the file and ask for a key
 * straight afterwards, with no reload step between. Both sides take the path from Sandbox, so
 * changing the root moves them together. A lookup that finds nothing usable gives an empty string,
 * a null value or no number, according to the method asked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/foundation/Configuration.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "tests/support/TestSandbox.h"

namespace platform {
namespace {

class ConfigurationTest : public folivan::testing::TestSandbox {
protected:
    // Replaces the whole file with a dictionary of this one key. A failed assertion returns from
    // this helper only, and the calling test runs on.
    static void write(const std::string& container) {
        ASSERT_TRUE(PropertyList::write(Value(Dictionary{ { "icloud_container", Value(container) } }),
                                        Sandbox::configurationPath()));
    }
};

// Read on every call, so edits, removal, damage and another installation's folder all show at once.
TEST_F(ConfigurationTest, EveryCallSeesTheFileAsItIsNow) {
    EXPECT_EQ(Configuration::string("icloud_container"), "");
    write("/first");
    EXPECT_EQ(Configuration::string("icloud_container"), "/first");
    write("/second");
    EXPECT_EQ(Configuration::string("icloud_container"), "/second");

    // The temporary stream closes at the end of the statement, so the damaged text is on disk
    // before the next lookup.
    std::ofstream(Sandbox::configurationPath(), std::ios::trunc) << "not a property list";
    EXPECT_EQ(Configuration::string("icloud_container"), "");
    write("/third");
    EXPECT_EQ(Configuration::string("icloud_container"), "/third");
    std::filesystem::remove(Sandbox::configurationPath());
    EXPECT_TRUE(Configuration::value("icloud_container").isNull());

    write("/mine");
    std::string other = m_root + "/other";
    std::filesystem::create_directories(other);
    Sandbox::setRoot(other);
    // The new folder has no configuration file, so nothing of the first root's setting may show
    // through.
    EXPECT_EQ(Configuration::string("icloud_container"), "");
    Sandbox::setRoot(m_root);
    EXPECT_EQ(Configuration::string("icloud_container"), "/mine");
}

// A number is read whichever way the person wrote it; what is no number reads as nothing, never as 0.
TEST_F(ConfigurationTest, NumbersReadFromIntegersRealsAndText) {
    // An empty optional means the value must not be read as that kind; an empty text stands for
    // values that have no text form here, such as reals and lists.
    struct Case {
        const char* name;
        Value written;
        std::optional<double> number;
        std::optional<std::int64_t> integer;
        std::string text;
    };
    // Text must be a number as a whole: "80abc" gives nothing rather than 80, while the spaces
    // around " 12 " are ignored for the number and kept in the text. A real is an integer only
    // when whole, so 8080.0 gives 8080 and 2.5 gives none. 1LL << 40 needs more than 32 bits.
    const std::vector<Case> cases = {
        { "integer", Value(53682), 53682.0, 53682, "53682" },
        { "negative integer", Value(-7), -7.0, -7, "-7" },
        { "large integer", Value(1LL << 40), 1099511627776.0, 1LL << 40, "1099511627776" },
        { "real", Value(2.5), 2.5, std::nullopt, "" },
        { "whole real", Value(8080.0), 8080.0, 8080, "" },
        { "text", Value("53682"), 53682.0, 53682, "53682" },
        { "text with spaces", Value(" 12 "), 12.0, 12, " 12 " },
        { "text of a real", Value("0.75"), 0.75, std::nullopt, "0.75" },
        { "word", Value("port"), std::nullopt, std::nullopt, "port" },
        { "digits then a word", Value("80abc"), std::nullopt, std::nullopt, "80abc" },
        { "empty text", Value(""), std::nullopt, std::nullopt, "" },
        { "infinite text", Value("inf"), std::nullopt, std::nullopt, "inf" },
        { "boolean", Value(true), std::nullopt, std::nullopt, "" },
        { "list", Value(Array{ 1 }), std::nullopt, std::nullopt, "" },
    };
    // The expected results are the same for both formats, so a value's type has to survive each of
    // them: 8080.0 must come back as a real, with no text.
    for (auto format : { PropertyList::Format::Binary, PropertyList::Format::XML }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(PropertyList::write(Value(Dictionary{ { "setting", c.written } }),
                                            Sandbox::configurationPath(), format));
            EXPECT_EQ(Configuration::number("setting"), c.number);
            EXPECT_EQ(Configuration::integer("setting"), c.integer);
            EXPECT_EQ(Configuration::string("setting"), c.text);
            EXPECT_EQ(Configuration::number("missing"), std::nullopt);
        }
    }
}

}  // namespace
}  // namespace platform
