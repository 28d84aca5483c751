// A document of several pages in its curtain: which taps open a page (fresh, after edit mode, after a
// reorder), a photo imported into it, its pages' pictures once processed, and the library's thumbnail
// after a page is turned.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "tests/journeys/Journey.h"

namespace folivan::testing {
namespace {

// The share of a tile's pixels that show the generated scene's blue-grey ground rather than a page
// (processed pages are grey on white).
double groundShare(const platform::Bitmap& picture, const platform::Rect& tile) {
    int ground = 0, all = 0;
    for (int y = std::max(0, static_cast<int>(tile.origin.y));
         y < std::min(picture.height(), static_cast<int>(tile.origin.y + tile.size.height)); ++y)
        for (int x = std::max(0, static_cast<int>(tile.origin.x));
             x < std::min(picture.width(), static_cast<int>(tile.origin.x + tile.size.width)); ++x) {
            const std::uint8_t* p = picture.row(y) + 4 * x;
            ++all;
            ground += p[2] > p[0] + 15 && p[2] > 40 && p[2] < 170;
        }
    return all ? static_cast<double>(ground) / all : 0;
}

class CurtainJourney : public Journey {
protected:
    // Processed pictures the program has saved for its pages.
    int processedPictures() {
        int count = 0;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(home(), error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            count += it->path().filename().string().ends_with("_processed.jpg");
        return count;
    }

    // The thumbnails the program has saved for its pages, by file name, each as its bytes.
    std::map<std::string, std::string> thumbnailFiles() {
        std::map<std::string, std::string> files;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(home(), error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            std::string name = it->path().filename().string();
            if (!name.ends_with("_thumbnail.jpg")) continue;
            std::ifstream file(it->path(), std::ios::binary);
            files[name] = std::string(std::istreambuf_iterator<char>(file), {});
        }
        return files;
    }

    // From the camera: pages shot into one document, opened as the curtain over them.
    void openCurtainOfShots(int pages) {
        ASSERT_NO_FATAL_FAILURE(launch());
        for (int page = 1; page <= pages; ++page) {
            ASSERT_TRUE(shootPage());
            if (page < pages) {
                ASSERT_TRUE(tap("Add Page"));
            }
            if (page < pages) {
                ASSERT_TRUE(waitGone("Add Page"));
            }
        }
        ASSERT_TRUE(tap("View document"));
        ASSERT_TRUE(waitUntil([&] { return static_cast<int>(tiles().size()) == pages; }, 10))
            << "the curtain's tiles; shown:" << views().reachableNames();
    }

    // A click on a tile opens its page in the viewer within the time-out; back to the curtain afterwards.
    bool tileOpens(size_t index, const std::string& state, double timeout = 10) {
        auto shown = tiles();
        if (index >= shown.size()) return false;
        desktop().click(shown[index].centre());
        bool opened = waitUntil([&] { return views().reachable("Page").has_value(); }, timeout);
        if (!opened) {
            keepPicture("lost-tap-" + state);
            return false;
        }
        if (auto back = views().reachable("Back")) desktop().click(back->centre());
        waitUntil([&] { return !views().reachable("Page") && !tiles().empty(); }, 10);
        return true;
    }
};

TEST_F(CurtainJourney, TapsOnTheCurtainsPagesOpenThemInEveryState) {
    ASSERT_NO_FATAL_FAILURE(openCurtainOfShots(2));
    keepPicture("curtain");
    EXPECT_TRUE(tileOpens(0, "fresh")) << "a fresh curtain's first page did not open";
    // Edit mode: a tap on a page opens nothing then, so the button must say that edit mode is on.
    ASSERT_TRUE(tap("Edit"));
    bool saysDone = waitFor("Done", 10).has_value();
    keepPicture("edit-mode");
    // A page that opens does so within two seconds, as every control answers.
    bool opened = tileOpens(0, "edit-mode", saysDone ? 2 : 10);
    EXPECT_TRUE(saysDone) << "in edit mode the curtain's button still reads \"Edit\"";
    EXPECT_EQ(opened, !saysDone) << (saysDone ? "a tap opened a page in edit mode"
                                              : "a tap on a page was lost under an \"Edit\" label");
    ASSERT_TRUE(tap(saysDone ? "Done" : "Edit"));
    ASSERT_TRUE(waitFor("Edit", 10));
    EXPECT_TRUE(tileOpens(0, "after-edit-mode")) << "after edit mode a tap on the first page was lost";
    // A reorder in edit mode: the second page dragged before the first, which rebuilds the tiles.
    ASSERT_TRUE(tap("Edit"));
    auto shown = tiles();
    ASSERT_EQ(shown.size(), 2u);
    desktop().drag(shown[1].centre(), shown[0].centre(), 16, true);
    waitUntil([] { return false; }, 0.5);
    keepPicture("reordered");
    ASSERT_TRUE(tap(views().reachable("Done") ? "Done" : "Edit"));
    EXPECT_TRUE(tileOpens(0, "after-reorder")) << "after a reorder a tap on the first page was lost";
    EXPECT_TRUE(tileOpens(1, "rebuilt-second")) << "after a reorder a tap on the second page was lost";
    EXPECT_TRUE(answers("Edit"));
    keepPicture();
}

TEST_F(CurtainJourney, PicturesFollowTheProcessedAndTheTurnedPage) {
    ASSERT_NO_FATAL_FAILURE(openCurtainOfShots(2));
    // Once both pages are processed, the curtain shows them processed: no ground of the scene left.
    ASSERT_TRUE(waitUntil([&] { return processedPictures() >= 2; }, 30)) << "the pages were not processed";
    auto stale = [&] {
        auto picture = desktop().picture();
        for (const auto& tile : tiles())
            if (groundShare(picture, tile.frame) > 0.2) return true;
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return !stale(); }, 10)) << "a tile still shows the unprocessed shot";
    keepPicture("processed");
    // The library's thumbnail of the document, then its first page turned a quarter in the viewer.
    ASSERT_TRUE(tap("Close"));
    ASSERT_TRUE(waitFor("ATOZ"));
    ASSERT_TRUE(waitUntil([&] { return !tiles().empty(); }, 10));
    ShownView stack = tiles().front();
    // The stack shows its pictures once they are read.
    platform::Bitmap before;
    waitUntil(
        [&] {
            platform::Bitmap now = partOf(desktop().picture(), stack.frame);
            bool steady = !before.isNull() && !picturesDiffer(before, now);
            before = now;
            return steady;
        },
        5);
    desktop().click(stack.centre());
    ASSERT_TRUE(waitUntil([&] { return tiles().size() == 2 || views().reachable("Page"); }, 10));
    if (!views().reachable("Page")) {
        // The first page is the tile in the top left corner.
        auto shown = tiles();
        auto first = std::min_element(shown.begin(), shown.end(), [](const ShownView& a, const ShownView& b) {
            return std::pair(a.frame.origin.y, a.frame.origin.x) <
                   std::pair(b.frame.origin.y, b.frame.origin.x);
        });
        desktop().click(first->centre());
    }
    ASSERT_TRUE(waitFor("1 of 2")) << "the first page in the viewer; shown:" << views().reachableNames();
    auto page = waitFor("Page");
    ASSERT_TRUE(page);
    platform::Bitmap unturned = desktop().picture();
    auto thumbnails = thumbnailFiles();
    turnQuarterClockwise();
    ASSERT_TRUE(waitUntil([&] { return picturesDiffer(unturned, desktop().picture()); }, 10));
    keepPicture("turned");
    // The turn is kept: the page's thumbnail file is written anew.
    ASSERT_TRUE(waitUntil(
        [&] {
            auto now = thumbnailFiles();
            return now.size() == thumbnails.size() && now != thumbnails;
        },
        10))
        << "no thumbnail was rewritten after the turn";
    // Back to the library (its sort control tells it from the curtain, which has an Import button too).
    ASSERT_TRUE(tap("Back"));
    ASSERT_TRUE(waitUntil([&] {
        auto shown = views();
        return shown.reachable("ATOZ") || shown.reachable("Close");
    })) << "neither the library nor the curtain after Back; shown:"
        << views().reachableNames();
    if (!views().reachable("ATOZ")) {
        ASSERT_TRUE(tap("Close"));
    }
    ASSERT_TRUE(waitFor("ATOZ"));
    ASSERT_TRUE(
        waitUntil([&] { return picturesDiffer(before, partOf(desktop().picture(), stack.frame)); }, 10))
        << "the library keeps the thumbnail of the page before its turn";
    EXPECT_TRUE(answers("ATOZ"));
    keepPicture();
}

}  // namespace
}  // namespace folivan::testing
