/*
 * Puts made-up device profiles in place of the real one and checks what the device queries answer.
 * The answers about the model come from the last detection, so a changed profile has to be
 * followed by detectDevice() before they move, while the machine name and the display height
 * follow the current profile at once. The profile and the detected state are shared by the whole
 * process, so both are put back after each test.
 */
#include <gtest/gtest.h>

#include "core/Device.h"
#include "platform/foundation/DeviceProfile.h"
#include "tests/support/TestSandbox.h"

using folivan::Device;

namespace {

class DeviceTest : public folivan::testing::TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        saved = platform::DeviceProfile::current();
    }
    void TearDown() override {
        // The profile goes back first, because the detection that follows reads it; the other way
        // round, the last test's model would stay in force for later tests.
        platform::DeviceProfile::setCurrent(saved);
        Device::detectDevice();
        TestSandbox::TearDown();
    }
    // Each call starts from the saved profile and not from the current one, so nothing set for an
    // earlier row carries over into the next.
    void use(const std::string& model, const std::string& version = "6.1.3") {
        platform::DeviceProfile profile = saved;
        profile.model = model;
        profile.systemVersion = version;
        platform::DeviceProfile::setCurrent(profile);
        Device::detectDevice();
    }
    platform::DeviceProfile saved;
};

// The phone queries are not confined to phones: "iPad4,1" passes the first three of them, whereas
// "iPod5,1" passes none. "x86_64" answers just as "iPhone5,2" does, and a name that is not
// recognised, or an empty one, is false throughout.
TEST_F(DeviceTest, ModelTests) {
    struct Case {
        const char* model;
        bool iPad, iPad3OrBetter, iPhone3GS, iPhone4, iPhone4S, iPhone5, iPod4;
    } cases[] = {
        { "iPhone5,2", false, false, true, true, true, true, false },
        { "iPhone2,1", false, false, true, false, false, false, false },
        { "iPad3,1", true, false, true, true, false, false, false },
        { "iPad2,2", true, true, true, false, false, false, false },
        { "iPad4,1", true, false, true, true, true, false, false },
        { "iPad4,2", true, true, true, true, true, false, false },
        { "iPad2,1", true, false, true, false, false, false, false },
        { "iPod5,1", false, false, false, false, false, false, true },
        { "iPod3,1", false, false, false, false, false, false, false },
        { "x86_64", false, false, true, true, true, true, false },
        { "Simulator", false, false, false, false, false, false, false },
        { "", false, false, false, false, false, false, false },
    };
    for (const auto& c : cases) {
        use(c.model);
        EXPECT_EQ(Device::isIPad(), c.iPad) << c.model;
        EXPECT_EQ(Device::isIPad3OrBetter(), c.iPad3OrBetter) << c.model;
        EXPECT_EQ(Device::isIPhone3GSorBetter(), c.iPhone3GS) << c.model;
        EXPECT_EQ(Device::isIPhone4orBetter(), c.iPhone4) << c.model;
        EXPECT_EQ(Device::isIPhone4SorBetter(), c.iPhone4S) << c.model;
        EXPECT_EQ(Device::isIPhone5orBetter(), c.iPhone5) << c.model;
        EXPECT_EQ(Device::isIPod4orBetter(), c.iPod4) << c.model;
    }
}

TEST_F(DeviceTest, ModelIsReadOnceUntilDetectedAgain) {
    use("iPad2,2");
    platform::DeviceProfile profile = platform::DeviceProfile::current();
    profile.model = "iPod5,1";
    platform::DeviceProfile::setCurrent(profile);
    // Still the answer for "iPad2,2", since nothing has been detected since the profile changed;
    // machine() on the next line already gives the new name.
    EXPECT_TRUE(Device::isIPad());
    EXPECT_EQ(Device::machine(), "iPod5,1");
}

TEST_F(DeviceTest, VersionTests) {
    // A part missing from the version counts as 0, so "4.1" is 4, 1, 0. Video in photo mode is
    // refused at 4.1 and granted at 4.2.1, so the minor part matters there too. The empty version
    // is neither old nor new: all four answers are false, although its major part is 0.
    struct Case {
        const char* version;
        int major, minor, miminor;
        bool photoModeVideo, ios3OrOlder, ios4OrNewer, ios5OrNewer;
    } cases[] = {
        { "4.2.1", 4, 2, 1, true, false, true, false }, { "4.1", 4, 1, 0, false, false, true, false },
        { "5.0", 5, 0, 0, true, false, true, true },    { "4.0", 4, 0, 0, false, false, true, false },
        { "3.2", 3, 2, 0, false, true, false, false },  { "6.1.0", 6, 1, 0, true, false, true, true },
        { "", 0, 0, 0, false, false, false, false },
    };
    for (const auto& c : cases) {
        use("iPhone5,2", c.version);
        // No version has a part of -1, so a value still at -1 afterwards shows that the call did
        // not write it. For the empty version the table's minor and miminor are therefore not
        // compared.
        int major = -1, minor = -1, miminor = -1;
        Device::getIosVersionMajor(&major, &minor, &miminor);
        if (*c.version) {
            EXPECT_EQ(major, c.major) << c.version;
            EXPECT_EQ(minor, c.minor) << c.version;
            EXPECT_EQ(miminor, c.miminor) << c.version;
        } else {
            EXPECT_EQ(major, 0);
            EXPECT_EQ(minor, -1) << "an empty version writes only the major part";
        }
        EXPECT_EQ(Device::supportsPhotoModeVideo(), c.photoModeVideo) << c.version;
        EXPECT_EQ(Device::isIos3orOlder(), c.ios3OrOlder) << c.version;
        EXPECT_EQ(Device::isIos4orNewer(), c.ios4OrNewer) << c.version;
        EXPECT_EQ(Device::isIos5orNewer(), c.ios5OrNewer) << c.version;
    }
    // Any of the parts may be left out by passing null; here all three are, and the call only has
    // to return.
    Device::getIosVersionMajor(nullptr, nullptr, nullptr);
}

TEST_F(DeviceTest, FourInchDisplayIsExactly568PointsHigh) {
    platform::DeviceProfile profile = saved;
    profile.screenSize = std::pair{ 320.0, 568.0 };
    platform::DeviceProfile::setCurrent(profile);
    EXPECT_TRUE(Device::is4InchDisplay());
    profile.screenSize = std::pair{ 320.0, 480.0 };
    platform::DeviceProfile::setCurrent(profile);
    EXPECT_FALSE(Device::is4InchDisplay());
    // A profile may have no screen size at all, which counts as not being a four inch display. No
    // detection is needed between these checks.
    profile.screenSize.reset();
    platform::DeviceProfile::setCurrent(profile);
    EXPECT_FALSE(Device::is4InchDisplay());
}

}  // namespace
