#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Configuration.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "tests/support/TestSandbox.h"

namespace platform {
namespace {

class ConfigurationTest : public folivan::testing::TestSandbox {
protected:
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
    EXPECT_EQ(Configuration::string("icloud_container"), "");
    Sandbox::setRoot(m_root);
    EXPECT_EQ(Configuration::string("icloud_container"), "/mine");
}

}  // namespace
}  // namespace platform
