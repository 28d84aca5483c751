// A second start of the program on a data folder that a copy of it is using: its window says so, and it
// ends at "OK" without touching the folder, while the first copy goes on.
#include <sys/wait.h>

#include "platform/foundation/FileUtilities.h"
#include "tests/journeys/Journey.h"
#include "tests/journeys/ProgramEnvironment.h"
#include "tests/support/BackgroundProcess.h"

namespace folivan::testing {
namespace {

using SecondCopyJourney = Journey;

TEST_F(SecondCopyJourney, ASecondCopyOnAFolderInUseSaysSoAndEndsLeavingTheFirstRunning) {
    // The first copy, without a window, on the same data folder.
    BackgroundProcess first;
    auto environment = programEnvironment("", home(), folder() + "/first-views.txt", folder(), JOURNEY_SHADER_CACHE);
    environment["FOLIVAN_HEADLESS"] = "1";
    ASSERT_TRUE(first.start({ FOLIVAN_PROGRAM }, environment, folder() + "/first.log"));
    ASSERT_TRUE(waitUntil(
        [&] {
            auto bytes = platform::readFile(folder() + "/first.log").value_or(platform::Data());
            return std::string(bytes.begin(), bytes.end()).find("Checking old Folivan documents") !=
                   std::string::npos;
        },
        30))
        << "the first copy did not open its library";

    const std::string told = "The data folder " + home() + " is in use by another copy of Folivan.";
    ASSERT_NO_FATAL_FAILURE(launch({}, told));
    EXPECT_TRUE(views().reachable("Folivan is already open"));
    keepPicture("told");
    ASSERT_TRUE(tap("OK"));
    ASSERT_TRUE(waitUntil([&] { return !running(); }, 10)) << "the second copy went on after \"OK\"";
    EXPECT_TRUE(WIFEXITED(endStatus()) && WEXITSTATUS(endStatus()) == 1) << endStatus();
    EXPECT_EQ(logLinesWith(told), 1);
    EXPECT_EQ(logLinesWith("Checking old Folivan documents"), 0) << "the second copy opened the library";
    EXPECT_TRUE(first.running()) << "the first copy ended";
}

}  // namespace
}  // namespace folivan::testing
