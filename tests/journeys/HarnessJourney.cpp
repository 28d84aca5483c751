// The journeys' own waits: a program that never shows its window fails the launch, however long a loaded
// machine lets a program take to show one; a screen stopped in the middle of a turn has not settled,
// however long it stays as it is.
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

TEST_F(HarnessJourney, AScreenStoppedInTheMiddleOfATurnHasNotSettled) {
    ASSERT_NO_FATAL_FAILURE(launch());
    auto places = [](const ShownViews& shown) {
        std::string state;
        for (const auto& view : shown.all())
            state += platform::stringFromRect(view.frame) + view.label + "\t" + view.text + "\n";
        return state;
    };
    // The turn's animations end a fraction of a second after its first frame: the program is stopped
    // while its report still counts them, as a loaded machine may stall it there.
    bool caught = false;
    for (int turn = 0; turn < 6 && !caught; ++turn) {
        ASSERT_TRUE(settles(places)) << "before turn " << turn;
        desktop().key(turn % 2 == 0 ? "Right" : "Left", true);
        waitUntil([&] { return views().animating() > 0; }, 5);
        whileTheProgramStands([&] {
            if (views().animating() <= 0) return;
            caught = true;
            EXPECT_FALSE(settles(places, 1)) << "a stopped turn taken for a settled screen";
        });
    }
    ASSERT_TRUE(caught) << "no report counted a turn's animations";
    EXPECT_TRUE(settles(places)) << "the program went on and ended the turn";
}

}  // namespace
}  // namespace folivan::testing
