// The journeys' own start: a program that never shows its window fails the launch, however long a loaded
// machine lets a program take to show one.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

#include "tests/journeys/Journey.h"

namespace folivan::testing {
namespace {

using HarnessJourney = Journey;

TEST_F(HarnessJourney, AProgramThatNeverShowsItsWindowFailsTheLaunch) {
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter intercepted(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // Headless and without a camera, the program waits on without a window, but for the look for
        // scanners now and then.
        configuration()["camera_source"] = "none";
        launch({ { "FOLIVAN_HEADLESS", "1" } });
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.GetTestPartResult(0).fatally_failed());
    EXPECT_THAT(failures.GetTestPartResult(0).message(), ::testing::HasSubstr("the program stood still"));
    EXPECT_THAT(failures.GetTestPartResult(0).message(),
                ::testing::HasSubstr("the program's window did not show"));
    EXPECT_TRUE(running()) << "the program ended; its log:\n" << log();
}

}  // namespace
}  // namespace folivan::testing
