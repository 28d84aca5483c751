// The library as a person sees it: its grid on the ground picture of the device and the orientation, on a
// phone and on a tablet, upright and turned; and the list around a search, which shows its hits however
// far down the list was and leaves the tabs where they stood once it is cancelled.
#include "platform/foundation/Bundle.h"
#include "platform/graphics/PngCodec.h"
#include "tests/journeys/Journey.h"
#include "tests/journeys/PhotoImportJourney.h"

namespace folivan::testing {
namespace {

class LibraryLookJourney : public PhotoImportJourney {
protected:
    void launchTablet() {
        configuration()["device_model"] = "iPad3,4";
        configuration()["device_idiom"] = "tablet";
        configuration()["screen_width"] = 768.0;
        configuration()["screen_height"] = 1024.0;
        launch();
    }

    bool turned() {
        platform::Size size = views().windowSize();
        return size.width > size.height;
    }

    // The window's picture down the grid's left margin, clear of the tiles, is the ground picture stretched
    // over the grid: sampled from below its top quarter (the phone's tabs) to its foot.
    ::testing::AssertionResult standsOn(const std::string& ground) {
        auto picture =
            platform::PngCodec::decodeFile(platform::Bundle::resourcePath() + "/images/" + ground + ".png");
        if (!picture) return ::testing::AssertionFailure() << "no picture " << ground;
        const platform::Bitmap& drawn = picture->bitmap();
        std::string faults;
        auto matches = [&] {
            faults.clear();
            auto grids = views().ofType("ThumbnailScroll");
            platform::Bitmap window = desktop().picture();
            if (grids.empty() || window.isNull()) return false;
            const platform::Rect area = grids.front().frame;
            const double x = area.origin.x + 0.02 * area.size.width;
            for (int i = 0; i < 12; ++i) {
                const double y = area.origin.y + area.size.height * (0.25 + 0.7 * i / 11);
                const std::uint8_t* seen = window.row(static_cast<int>(y)) + 4 * static_cast<int>(x);
                const std::uint8_t* want =
                    drawn.row(static_cast<int>((y - area.origin.y) / area.size.height * drawn.height())) +
                    4 * static_cast<int>((x - area.origin.x) / area.size.width * drawn.width());
                for (int c = 0; c < 3; ++c)
                    if (std::abs(seen[c] - want[c]) > 8) {
                        faults += " (" + std::to_string(static_cast<int>(x)) + ", " +
                                  std::to_string(static_cast<int>(y)) + "): " + std::to_string(seen[0]) +
                                  " " + std::to_string(seen[1]) + " " + std::to_string(seen[2]) + " for " +
                                  std::to_string(want[0]) + " " + std::to_string(want[1]) + " " +
                                  std::to_string(want[2]) + ";";
                        break;
                    }
            }
            return faults.empty();
        };
        if (waitUntil(matches, 5)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the grid's margin is not the picture " << ground << ":" << faults;
    }

    // The ground upright, turned a quarter clockwise and back; the pictures are kept.
    void expectTheGround(const std::string& upright, const std::string& sideways) {
        ASSERT_TRUE(waitUntil([&] { return tiles().size() == 3; })) << "shown:" << views().reachableNames();
        EXPECT_TRUE(standsOn(upright)) << "upright";
        keepPicture("upright");
        desktop().key("Right", true);
        ASSERT_TRUE(waitUntil([&] { return turned(); }, 5)) << "the library did not turn";
        EXPECT_TRUE(standsOn(sideways)) << "turned";
        keepPicture("turned");
        desktop().key("Left", true);
        ASSERT_TRUE(waitUntil([&] { return !turned(); }, 5)) << "the library did not turn back";
        EXPECT_TRUE(standsOn(upright)) << "turned back";
        keepPicture();
    }

    // The category tab so named as a person sees it: reached by a touch, not under another view.
    std::optional<ShownView> tab(const std::string& name) {
        for (const auto& view : views().named(name))
            if (view.type == "Segment" && view.reachable) return view;
        return std::nullopt;
    }
};

TEST_F(LibraryLookJourney, OnAPhoneTheLibraryStandsOnItsGroundPictureUprightAndTurned) {
    ASSERT_TRUE(fillLibrary(3));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(expectTheGround("background-iphone5", "background-iphone5"));
}

TEST_F(LibraryLookJourney, OnATabletTheLibraryStandsOnTheGroundPictureOfItsOrientation) {
    ASSERT_TRUE(fillLibrary(3));
    ASSERT_NO_FATAL_FAILURE(launchTablet());
    ASSERT_TRUE(waitFor("Import"));
    ASSERT_NO_FATAL_FAILURE(expectTheGround("ipad-bg-portrait@2x", "ipad-bg-landscape@2x"));
}

TEST_F(LibraryLookJourney, ACancelledSearchLeavesTheTabsWhereTheyStoodAndASearchFromFarDownShowsItsHits) {
    const std::vector<std::string> names{
        "Invoice", "Contract", "Letter",   "Notes",   "Minutes",  "Budget",
        "Receipt", "Agenda",   "Passport", "Leaflet", "Warranty", "Schedule"
    };
    ASSERT_TRUE(fillLibrary(static_cast<int>(names.size()), names));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_TRUE(standing("Import"));
    ASSERT_TRUE(waitUntil([&] { return tab("Documents").has_value() && tiles().size() >= 4; }));
    const double tabsAt = tab("Documents")->frame.origin.y;
    const platform::Size size = views().windowSize();
    auto search = [&](const std::string& words) {
        ASSERT_TRUE(tap("Search"));
        ASSERT_TRUE(waitUntil([&] { return !views().ofType("TextField").empty(); }));
        type(words);
        ASSERT_TRUE(waitUntil([&] { return views().ofType("TextField").back().text == words; }));
    };
    // The search bar's own "Cancel", above the one over the keys.
    auto cancel = [&] {
        std::optional<ShownView> bar;
        for (const auto& view : views().named("Cancel"))
            if (view.type == "Button" && view.reachable &&
                (!bar || view.frame.origin.y < bar->frame.origin.y))
                bar = view;
        ASSERT_TRUE(bar) << "shown:" << views().reachableNames();
        desktop().click(bar->centre());
        ASSERT_TRUE(waitGone("Cancel"));
    };
    auto tabsBack = [&](const std::string& after) {
        EXPECT_TRUE(waitUntil(
            [&] {
                auto now = tab("Documents");
                return now && std::abs(now->frame.origin.y - tabsAt) < 1 && tiles().size() >= 4;
            },
            5))
            << "after " << after << " the tabs stand at "
            << (tab("Documents") ? tab("Documents")->frame.origin.y : -1) << ", not " << tabsAt
            << " under the bar";
    };

    // Searching for a letter most titles hold, a person looks above the tabs, and cancels.
    ASSERT_NO_FATAL_FAILURE(search("e"));
    ASSERT_TRUE(waitUntil([&] { return tiles().size() >= 4; })) << "shown:" << views().reachableNames();
    desktop().wheel({ size.width / 2, size.height / 3 }, 4);
    keepPicture("looked-above");
    ASSERT_NO_FATAL_FAILURE(cancel());
    tabsBack("a search");
    keepPicture("cancelled");

    // Far down the list, past the tabs and the newest documents, a search for the newest.
    for (int notch = 0; notch < 30 && !views().reachable("Schedule"); ++notch) {
        desktop().wheel({ size.width / 2, size.height / 2 }, -1);
        waitUntil([&] { return views().reachable("Schedule").has_value(); }, 0.3);
    }
    ASSERT_TRUE(views().reachable("Schedule")) << "the list does not reach its end";
    ASSERT_FALSE(tab("Documents")) << "the tabs are still in sight";
    keepPicture("far-down");
    ASSERT_NO_FATAL_FAILURE(search("Invoice"));
    EXPECT_TRUE(waitUntil(
        [&] {
            auto titles = tileTitles();
            return std::find(titles.begin(), titles.end(), "Invoice") != titles.end();
        },
        10))
        << "the hit is not in sight; shown:" << views().reachableNames();
    keepPicture("found");
    ASSERT_NO_FATAL_FAILURE(cancel());
    tabsBack("a search from far down");
    keepPicture();
}

}  // namespace
}  // namespace folivan::testing
