// A network scanner from the library's import menu: the scanner (a fake one on 127.0.0.1, listed to the
// program's discovery) shows its row, its screen reads the scanner's model, "Acquire" scans a page, and
// "Done" makes it a document in the store, also after a look into the crop editor left by its back button.
// A scanner that fails to answer, silent or trickling, leaves the window answering and is said not to
// answer.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "FakeScanner.h"
#include "tests/journeys/Journey.h"
#include "tests/journeys/ScannedSheet.h"

namespace folivan::testing {
namespace {

class ScannerJourney : public Journey {
protected:
    bool shows(const std::string& part) {
        ShownViews now = views();
        for (const auto& view : now.all())
            if (view.reachable && (view.text + view.label).find(part) != std::string::npos) return true;
        return false;
    }

    // A press on the named control shows on the screen (the control lights up); moving off before letting
    // go takes the press back, so nothing else happens. How soon it shows is the machine's: the program's
    // part, a main loop that never stands, is judged by its watchdog.
    ::testing::AssertionResult pressShows(const std::string& name) {
        auto view = standing(name, 10);
        if (!view)
            return ::testing::AssertionFailure()
                   << "no \"" << name << "\"; shown:" << views().reachableNames();
        platform::Bitmap before = desktop().picture();
        desktop().press(view->centre());
        const bool shown = waitUntil([&] { return picturesDiffer(before, desktop().picture()); }, 10);
        const platform::Point away{ view->centre().x, views().windowSize().height - 20 };
        desktop().moveTo(away);
        desktop().release(away);
        if (!shown) return ::testing::AssertionFailure() << "a press on \"" << name << "\" showed nothing";
        return ::testing::AssertionSuccess();
    }

    // Presses the named control every second or so until the condition holds; every press must show.
    bool answeringUntil(const std::function<bool()>& condition, const std::string& name, double timeout) {
        const double end = elapsed() + timeout;
        while (!condition()) {
            if (elapsed() > end) return false;
            EXPECT_TRUE(pressShows(name)) << "at " << elapsed() << " s";
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        }
        return true;
    }

    // The banner's text as drawn, when one shows it; whether it was drawn whole goes to cut.
    std::optional<std::string> bannerText(bool* cut) const {
        const ShownViews now = views();
        for (const auto& view : now.all()) {
            if (view.type != "BannerAlertLabel" || view.text.empty()) continue;
            *cut = !view.cutTexts.empty();
            return view.text;
        }
        return std::nullopt;
    }

    // A file of the program's process under /proc ("comm": the name ps and top show); the process is the
    // one whose sandbox this journey made.
    std::string programsProcFile(const std::string& file) const {
        const std::string marker = "FOLIVAN_HOME=" + home() + '\0';
        auto read = [](const std::filesystem::path& path) {
            std::ifstream in(path, std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        };
        for (const auto& entry : std::filesystem::directory_iterator("/proc"))
            if (read(entry.path() / "environ").find(marker) != std::string::npos)
                return read(entry.path() / file);
        return "";
    }

    FakeScanner m_scanner;
};

TEST_F(ScannerJourney, APageScannedFromTheImportMenuBecomesADocument) {
    m_scanner.setImages({ FakeScanner::dimeImage(scannedSheet()) });
    configuration()["scanner_port"] = m_scanner.port();
    ASSERT_NO_FATAL_FAILURE(launch({ { "FOLIVAN_SERVICES", "_scanner._tcp Journey Scanner@127.0.0.1" } }));
    ASSERT_TRUE(tap("Documents"));
    ASSERT_TRUE(tap("Import"));
    ASSERT_TRUE(waitFor("Network Scanners"));
    keepPicture("import-menu");
    ASSERT_TRUE(tap("Journey Scanner")) << "the listed scanner has no row";
    // The screen asks the scanner what it offers before it scans.
    ASSERT_TRUE(waitUntil([&] { return shows("Fake 9000"); }, 10))
        << "the scanner's model is not shown; shown:" << views().reachableNames();
    keepPicture("scanner-screen");
    ASSERT_TRUE(tap("Acquire"));
    ASSERT_TRUE(waitFor("1 of 1", 20)) << "no scanned page; shown:" << views().reachableNames();
    // Until "Done" comes, a spinner where it will stand says that the scan may still bring pages.
    EXPECT_TRUE(views().reachable("Scanning") || views().reachable("Done"))
        << "nothing says whether more pages come; shown:" << views().reachableNames();
    ASSERT_TRUE(standing("Done"));
    keepPicture("scanned");
    // The viewer's title stands in the middle of its bar.
    auto title = views().reachable("1 of 1");
    ASSERT_TRUE(title);
    EXPECT_NEAR(title->centre().x, views().windowSize().width / 2, 2) << "the title stands off the middle";
    ASSERT_TRUE(tap("Done"));
    ASSERT_TRUE(waitUntil([&] { return storeNumber("SELECT COUNT(*) FROM \"Page\"") == 1; }, 10))
        << storeNumber("SELECT COUNT(*) FROM \"Page\"") << " pages stored";
    EXPECT_EQ(storeNumber("SELECT COUNT(*) FROM \"Document\""), 1);
    // The page is the scanned sheet, at its size.
    EXPECT_TRUE(
        waitUntil([&] { return storeNumber("SELECT \"originalPixelWidth\" FROM \"Page\"") == 510; }, 10))
        << storeNumber("SELECT \"originalPixelWidth\" FROM \"Page\"") << " pixels wide";
    EXPECT_EQ(storeNumber("SELECT \"originalPixelHeight\" FROM \"Page\""), 660);
    ASSERT_TRUE(waitFor("Acquire")) << "the scanner screen did not come back after \"Done\"";
    EXPECT_TRUE(answers("Acquire"));
    keepPicture();
}

// "Crop" on a flatbed page opens the crop editor; going back from it without a save leaves "Done" working,
// and the page becomes a document.
TEST_F(ScannerJourney, BackFromTheCropEditorTheScannedPageIsStillImportedWithDone) {
    FakeScannerElements flatbedOnly;
    flatbedOnly.hasFeeder = false;
    flatbedOnly.paperInFeeder = "false";
    m_scanner.setElements(flatbedOnly);
    m_scanner.setImages({ FakeScanner::dimeImage(scannedSheet()) });
    configuration()["scanner_port"] = m_scanner.port();
    ASSERT_NO_FATAL_FAILURE(launch({ { "FOLIVAN_SERVICES", "_scanner._tcp Journey Scanner@127.0.0.1" } }));
    ASSERT_TRUE(tap("Documents"));
    ASSERT_TRUE(tap("Import"));
    ASSERT_TRUE(tap("Journey Scanner")) << "the listed scanner has no row";
    ASSERT_TRUE(waitUntil([&] { return shows("Fake 9000"); }, 10));
    ASSERT_TRUE(tap("Acquire"));
    ASSERT_TRUE(waitFor("1 of 1", 20)) << "no scanned page; shown:" << views().reachableNames();
    ASSERT_TRUE(tap("Crop")) << "shown:" << views().reachableNames();
    ASSERT_TRUE(waitFor("Manual Crop")) << "no crop editor; shown:" << views().reachableNames();
    keepPicture("crop-editor");
    // The back button bears the viewer's title, or "Back" where that leaves the title too little room.
    const std::string back = views().reachable("1 of 1") ? "1 of 1" : "Back";
    ASSERT_TRUE(tap(back)) << "shown:" << views().reachableNames();
    ASSERT_TRUE(waitGone("Manual Crop"));
    ASSERT_TRUE(tap("Done")) << "shown:" << views().reachableNames();
    ASSERT_TRUE(waitFor("Acquire")) << "\"Done\" did not go back to the scanner screen; shown:"
                                    << views().reachableNames();
    ASSERT_TRUE(waitUntil([&] { return storeNumber("SELECT COUNT(*) FROM \"Page\"") == 1; }, 10))
        << storeNumber("SELECT COUNT(*) FROM \"Page\"") << " pages stored";
    EXPECT_EQ(storeNumber("SELECT COUNT(*) FROM \"Document\""), 1);
    keepPicture();
}

// A scanner that takes the connection and never answers, then one whose replies cannot be read: the window
// answers every press all along, its main loop never standing; the screen says the scanner does not answer
// and offers to try again; the banner of an unreadable reply reads whole and leaves once the scanner answers
// properly.
TEST_F(ScannerJourney, AScannerThatNeverAnswersOrAnswersGarbageLeavesTheWindowAnswering) {
    FakeFraming silent;
    silent.silence = true;
    m_scanner.setFraming(silent);
    configuration()["scanner_port"] = m_scanner.port();
    // Started as a person starts it: it starts itself again, with its recognition limit set.
    ASSERT_NO_FATAL_FAILURE(launch(
        { { "FOLIVAN_SERVICES", "_scanner._tcp Journey Scanner@127.0.0.1" }, { "OMP_THREAD_LIMIT", "" } }));
    EXPECT_EQ(programsProcFile("comm"), "folivan\n") << "the name ps shows";
    EXPECT_NE(programsProcFile("environ").find(std::string("OMP_THREAD_LIMIT=1") + '\0'), std::string::npos)
        << "it did not start itself again";
    // A loaded machine may hold the start itself (the GL display opens then); the scanner's turn is after.
    auto stalls = [&] { return logLinesWith("Main loop stuck"); };
    const int stallsAtLaunch = stalls();
    ASSERT_TRUE(tap("Documents"));
    ASSERT_TRUE(tap("Import"));
    ASSERT_TRUE(tap("Journey Scanner"));
    ASSERT_TRUE(waitUntil([&] { return shows("State: Connecting"); }, 10));
    keepPicture("silent-scanner");
    // Three questions of ten silent seconds each, five seconds apart.
    ASSERT_TRUE(answeringUntil([&] { return shows("State: Not Answering"); }, "Import", 120))
        << "shown:" << views().reachableNames();
    ASSERT_TRUE(waitFor("Try Again"));
    bool cut = false;
    EXPECT_EQ(bannerText(&cut), "The scanner does not answer.");
    EXPECT_FALSE(cut);
    keepPicture("not-answering");

    const std::string unreadable = "The scanner sent a reply that could not be read.";
    m_scanner.setFraming({});
    m_scanner.setHandler([](const FakeRequest&) {
        const std::string text = "<wscn:ScanElements>\x01\x02 not a reply";
        return FakeReply{ 200, "application/soap+xml; charset=utf-8",
                          std::vector<std::uint8_t>(text.begin(), text.end()) };
    });
    ASSERT_TRUE(answers("Try Again"));
    ASSERT_TRUE(answeringUntil([&] { return bannerText(&cut) == unreadable; }, "Import", 30))
        << "no banner; shown:" << views().reachableNames();
    EXPECT_FALSE(cut) << "the banner's text is cut";
    keepPicture("unreadable-reply");
    ASSERT_TRUE(answeringUntil([&] { return shows("State: Not Answering"); }, "Import", 60))
        << "shown:" << views().reachableNames();

    // Answering properly again, after one more unreadable reply: the banner goes, the model shows.
    ASSERT_TRUE(answers("Try Again"));
    ASSERT_TRUE(answeringUntil([&] { return bannerText(&cut) == unreadable; }, "Import", 30));
    m_scanner.setHandler({});
    ASSERT_TRUE(answeringUntil([&] { return shows("Fake 9000"); }, "Import", 30))
        << "shown:" << views().reachableNames();
    ASSERT_TRUE(waitUntil([&] { return !bannerText(&cut); }, 5)) << "the banner stays: " << *bannerText(&cut);
    keepPicture();
    EXPECT_EQ(stalls(), stallsAtLaunch) << stuckMainLoopReports();
}

// A scanner that answers each question one byte every five seconds, never silent for long: within two
// minutes of opening its screen, the screen says that it does not answer and offers to try again.
TEST_F(ScannerJourney, AScannerThatTricklesItsAnswerIsSaidNotToAnswerWithinTwoMinutes) {
    m_scanner.setHandler([](const FakeRequest&) {
        FakeReply reply = FakeScanner::soap(FakeScanner::elementsBody({}));
        reply.trickleSeconds = 5;
        return reply;
    });
    configuration()["scanner_port"] = m_scanner.port();
    ASSERT_NO_FATAL_FAILURE(launch({ { "FOLIVAN_SERVICES", "_scanner._tcp Journey Scanner@127.0.0.1" } }));
    ASSERT_TRUE(tap("Documents"));
    ASSERT_TRUE(tap("Import"));
    ASSERT_TRUE(tap("Journey Scanner"));
    const double opened = elapsed();
    ASSERT_TRUE(waitUntil([&] { return shows("State: Connecting"); }, 10));
    ASSERT_TRUE(waitUntil([&] { return shows("State: Not Answering"); }, 120 - (elapsed() - opened)))
        << "still " << (shows("State: Connecting") ? "connecting" : "?") << " after " << elapsed() - opened
        << " s; shown:" << views().reachableNames();
    std::printf("[ journey ] a trickling scanner was said not to answer %.0f s after its screen opened\n",
                elapsed() - opened);
    EXPECT_TRUE(shows("Model: Pending"));
    ASSERT_TRUE(waitFor("Try Again"));
    bool cut = false;
    EXPECT_EQ(bannerText(&cut), "The scanner does not answer.");
    EXPECT_FALSE(cut);
    keepPicture();
    // Three questions in a row without an answer.
    EXPECT_GE(m_scanner.requests().size(), 3u);
}

}  // namespace
}  // namespace folivan::testing
