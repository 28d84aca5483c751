// A document of several pages in its curtain: which taps open a page (fresh, after edit mode, after a
// reorder), a photo imported into it, and the library's thumbnail after a page is turned.
#include <cmath>
#include <numbers>

#include "tests/journeys/Journey.h"

namespace folivan::testing {
namespace {

class CurtainJourney : public Journey {
protected:
    std::vector<ShownView> tiles() {
        std::vector<ShownView> reachable;
        for (const auto& view : views().ofType("ThumbnailButton"))
            if (view.reachable) reachable.push_back(view);
        return reachable;
    }

    // From the camera: pages shot into one document, opened as the curtain over them.
    void openCurtainOfShots(int pages) {
        ASSERT_NO_FATAL_FAILURE(launch());
        for (int page = 1; page <= pages; ++page) {
            ASSERT_TRUE(shootPage());
            if (page < pages) ASSERT_TRUE(tap("Add Page"));
            if (page < pages) ASSERT_TRUE(waitGone("Add Page"));
        }
        ASSERT_TRUE(tap("View document"));
        ASSERT_TRUE(waitUntil([&] { return static_cast<int>(tiles().size()) == pages; }, 10))
            << "the curtain's tiles; shown:" << views().reachableNames();
    }

    // A click on a tile opens its page in the viewer; back to the curtain afterwards.
    bool tileOpens(size_t index, const std::string& state) {
        auto shown = tiles();
        if (index >= shown.size()) return false;
        desktop().click(shown[index].centre());
        bool opened = waitUntil([&] { return views().reachable("Page").has_value(); }, 3);
        if (!opened) {
            keepPicture("lost-tap-" + state);
            return false;
        }
        if (auto back = views().reachable("Back")) desktop().click(back->centre());
        waitUntil([&] { return !views().reachable("Page") && !tiles().empty(); }, 5);
        return true;
    }
};

TEST_F(CurtainJourney, TapsOnTheCurtainsPagesOpenThemInEveryState) {
    ASSERT_NO_FATAL_FAILURE(openCurtainOfShots(2));
    keepPicture("curtain");
    EXPECT_TRUE(tileOpens(0, "fresh")) << "a fresh curtain's first page did not open";
    // Edit mode: a tap on a page opens nothing then, so the button must say that edit mode is on.
    ASSERT_TRUE(tap("Edit"));
    bool saysDone = waitFor("Done", 3).has_value();
    keepPicture("edit-mode");
    bool opened = tileOpens(0, "edit-mode");
    EXPECT_TRUE(saysDone) << "in edit mode the curtain's button still reads \"Edit\"";
    EXPECT_EQ(opened, !saysDone) << (saysDone ? "a tap opened a page in edit mode"
                                              : "a tap on a page was lost under an \"Edit\" label");
    ASSERT_TRUE(tap(saysDone ? "Done" : "Edit"));
    EXPECT_TRUE(waitFor("Edit", 3));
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

}  // namespace
}  // namespace folivan::testing
