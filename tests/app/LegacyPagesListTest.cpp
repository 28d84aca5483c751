/*
 * Each hostile list is written to disk as pages.plist and read in a measured child process, so a
 * crash or a runaway read shows up in the measured cost and does not take the test run down.
 */
#include <gtest/gtest.h>

#include "app/LegacyPagesList.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/FileUtilities.h"
#include "tests/support/HostilePropertyLists.h"
#include "tests/support/MeasuredChild.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {
namespace {

// An earlier version's list is read at every launch before anything else, so a hostile one must not
// stop the application from starting.
class LegacyPagesListTest : public TestSandbox, public ::testing::WithParamInterface<HostileList> {};

TEST_P(LegacyPagesListTest, HostileListReadsAsNothingQuicklyInLittleMemory) {
    std::string folder = m_root + "/doc1";
    ASSERT_TRUE(platform::makeDirectories(folder));
    std::string path = folder + "/pages.plist";
    const platform::Data bytes = GetParam().make();
    ASSERT_TRUE(platform::writeFileAtomically(path, bytes));
    auto cost = runInChild([&] {
        // Capture starts ahead of the read so the line naming the path can be found. The result
        // tells the failures apart: 1 if a list came back, 2 if nothing logged the path.
        platform::ConsoleCapture::start();
        if (LegacyPagesList::read(folder)) return 1;
        return platform::ConsoleCapture::hasLineContaining(path) ? 0 : 2;
    });
    ASSERT_TRUE(cost.finished) << "the reader crashed or ran out of its limits";
    EXPECT_EQ(cost.result, 0);
    EXPECT_LT(cost.cpuSeconds, 1.0);
    EXPECT_LT(cost.peakGrowthMB, 50.0);
    // Refusing the list must leave the file as it was, byte for byte.
    EXPECT_EQ(platform::readFile(path), bytes);
}

INSTANTIATE_TEST_SUITE_P(Lists, LegacyPagesListTest, ::testing::ValuesIn(hostileLists()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace folivan::testing
