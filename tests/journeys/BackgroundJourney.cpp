// The window taken off the screen and put back, as a desktop minimises and restores it: hidden, the program
// is in the background, its camera takes no frame and it barely uses the processor; shown again, its
// viewfinder runs. A confirmed iCloud resynchronisation ends the program when its window goes, and the next
// start rebuilds the copy of the iCloud library.
#include <sys/wait.h>

#include <chrono>
#include <iostream>
#include <thread>
#include <utility>

#include "tests/journeys/Journey.h"

namespace folivan::testing {
namespace {

using BackgroundJourney = Journey;

TEST_F(BackgroundJourney, HiddenTheCameraStopsAndShownAgainItsViewfinderRuns) {
    ASSERT_NO_FATAL_FAILURE(launch());
    auto viewfinders = views().ofType("GLView");
    ASSERT_FALSE(viewfinders.empty()) << "no viewfinder; shown:" << views().reachableNames();
    const platform::Rect viewfinder = viewfinders.front().frame;
    // The generated camera's page trembles in a hand with a noisy sensor: a running viewfinder never
    // shows the same picture twice.
    auto viewfinderRuns = [&] {
        platform::Bitmap before = partOf(desktop().picture(), viewfinder);
        return waitUntil([&] { return picturesDiffer(before, partOf(desktop().picture(), viewfinder)); }, 10);
    };
    ASSERT_TRUE(viewfinderRuns()) << "the viewfinder stands still before the window is hidden";

    desktop().hide();
    ASSERT_TRUE(waitUntil([&] { return log().find("Capture session interrupted") != std::string::npos; }, 10))
        << "the program's camera did not stop with its window hidden";
    // In the background the camera screen drops any frame that still reached it, saying so each time: a
    // frame taken as the session stopped may still be on its way, so the count is read once it stands.
    int skippedBefore = logLinesWith("Skipping viewfinder frame");
    ASSERT_TRUE(waitUntil([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const int skipped = logLinesWith("Skipping viewfinder frame");
        return std::exchange(skippedBefore, skipped) == skipped;
    })) << "frames kept reaching the camera screen with its window hidden";
    const double cpuBefore = cpuSeconds();
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    const double share = (cpuSeconds() - cpuBefore) / seconds;
    std::cerr << "Hidden, the program used " << 100 * share << " % of a processor\n";
    EXPECT_LT(share, 0.05) << "hidden, the program used " << 100 * share << " % of a processor";
    EXPECT_EQ(logLinesWith("Skipping viewfinder frame"), skippedBefore)
        << "the camera went on taking frames while the window was hidden";
    EXPECT_TRUE(running());

    desktop().show();
    EXPECT_TRUE(waitUntil([&] {
        return log().find("Capture session interruption ended") != std::string::npos;
    })) << "the camera did not start again with the window shown";
    EXPECT_TRUE(viewfinderRuns()) << "the viewfinder stands still after the window came back";
    EXPECT_TRUE(answers("Documents")) << "the camera screen takes clicks again";
    keepPicture();
}

TEST_F(BackgroundJourney,
       AConfirmedResynchronisationEndsTheProgramWithItsWindowAndTheNextStartRebuildsTheCopy) {
    configuration()["icloud_container"] = folder() + "/icloud";
    ASSERT_NO_FATAL_FAILURE(launch());
    // With iCloud there, a new document goes to the iCloud library.
    ASSERT_TRUE(shootPage());
    ASSERT_TRUE(tap("New document"));
    const std::string documents = "SELECT COUNT(*) FROM \"Document\"";
    ASSERT_TRUE(waitUntil([&] { return storeNumber(documents, "clouddb2.sqlite") == 1; }, 30))
        << "the shot page's document is not in the iCloud library";

    ASSERT_TRUE(tap("Documents"));
    ASSERT_TRUE(tap("Settings"));
    ASSERT_TRUE(tap("Force iCloud resynchronization"));
    // The screen's title and its one row read alike: the row is the lower one.
    std::optional<ShownView> row;
    ASSERT_TRUE(waitUntil(
        [&] {
            row.reset();
            for (const auto& view : views().named("Resynchronize iCloud"))
                if (view.reachable && (!row || view.frame.origin.y > row->frame.origin.y)) row = view;
            return row && row->frame.origin.y > 100 && standing("Resynchronize iCloud");
        },
        10))
        << "no row to tap; shown:" << views().reachableNames();
    desktop().click(row->centre());
    ASSERT_TRUE(tap("Yes"));
    ASSERT_TRUE(waitFor("Please restart the application.")) << "shown:" << views().reachableNames();
    keepPicture("restart");
    EXPECT_TRUE(setting("force_cloud_resync").boolValue());
    ASSERT_TRUE(running());

    desktop().hide();
    ASSERT_TRUE(waitUntil([&] { return !running(); }, 30)) << "the program went on with its window hidden";
    EXPECT_TRUE(WIFEXITED(endStatus()) && WEXITSTATUS(endStatus()) == 0)
        << "the program ended with status " << endStatus();

    const size_t firstRun = log().size();
    ASSERT_NO_FATAL_FAILURE(relaunch());
    EXPECT_TRUE(waitUntil([&] {
        return log().find("Forced iCloud resynchronization in progress", firstRun) != std::string::npos;
    })) << "the new start did not rebuild the iCloud library's copy";
    EXPECT_TRUE(waitUntil([&] { return !setting("force_cloud_resync").boolValue(); }))
        << "the request stays for the start after";
    // The copy is rebuilt from what the iCloud container holds: the document is back.
    EXPECT_TRUE(waitUntil([&] { return storeNumber(documents, "clouddb2.sqlite") == 1; }, 30))
        << storeNumber(documents, "clouddb2.sqlite") << " documents in the rebuilt copy";
    ASSERT_TRUE(tap("Documents"));
    EXPECT_TRUE(waitUntil([&] { return tiles().size() == 1; }, 20))
        << tiles().size() << " tiles in the library";
    keepPicture();
}

}  // namespace
}  // namespace folivan::testing
