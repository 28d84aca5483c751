// Editing a document's pages in its curtain and documents in the library, as a person does it in edit
// mode: a page dragged to another place, a page deleted with its badge, a page dragged out of the curtain
// into a document of its own, one document's stack dropped on another's (merged), and a document
// deleted. The store, read beside the program, and the tiles shown judge each step.
#include <algorithm>
#include <cmath>
#include <utility>

#include "tests/journeys/Journey.h"

namespace folivan::testing {
namespace {

class CurtainEditJourney : public Journey {
protected:
    size_t tileCount() { return tiles().size(); }

    long long pages() { return storeNumber("SELECT COUNT(*) FROM \"Page\""); }
    long long documents() { return storeNumber("SELECT COUNT(*) FROM \"Document\""); }
    // The store's key of the page at that place (from 0) of the one document, by page number.
    long long pageAt(int place) {
        return storeNumber("SELECT \"_pk\" FROM \"Page\" ORDER BY \"pageNumber\" LIMIT 1 OFFSET " +
                           std::to_string(place));
    }

    // From the camera: pages shot into one document, opened as the curtain over them.
    void openCurtainOfShots(int count) {
        ASSERT_NO_FATAL_FAILURE(launch());
        for (int page = 1; page <= count; ++page) {
            ASSERT_TRUE(shootPage());
            if (page == count) break;
            ASSERT_TRUE(tap("Add Page"));
            ASSERT_TRUE(waitGone("Add Page"));
        }
        ASSERT_TRUE(tap("View document"));
        ASSERT_TRUE(waitUntil([&] { return static_cast<int>(tileCount()) == count; }, 10))
            << "the curtain's tiles; shown:" << views().reachableNames();
        ASSERT_TRUE(waitUntil([&] { return pages() == count; }, 10)) << pages() << " pages stored";
    }

    // In edit mode (the button then reads "Done").
    void startEditing() {
        ASSERT_TRUE(tap("Edit"));
        ASSERT_TRUE(waitFor("Done")) << "edit mode did not start";
    }

    // A finger on the tile moved in steps to a point and held there until the program shows that the
    // drop will land as meant (a slot opened, the tile shrunk), then lifted. False when it never did.
    bool dragTile(const ShownView& tile, platform::Point to, const std::function<bool()>& landsAsMeant) {
        platform::Point from = tile.centre();
        desktop().press(from);
        for (int i = 1; i <= 16; ++i) {
            double t = i / 16.0;
            desktop().moveTo({ from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t });
        }
        bool ready = waitUntil(landsAsMeant, 10);
        desktop().release(to);
        return ready;
    }

    // The dragged tile, the one of that size nearest to the point, drawn smaller than the others.
    std::function<bool()> shrunkNear(platform::Point point, double width) {
        return [this, point, width] {
            for (const auto& view : views().ofType("ThumbnailButton")) {
                platform::Point c = view.centre();
                if (std::abs(c.x - point.x) < width && std::abs(c.y - point.y) < width &&
                    view.frame.size.width < 0.85 * width)
                    return true;
            }
            return false;
        };
    }

    // The delete badge at the tile's corner, then the sheet's destructive button.
    ::testing::AssertionResult deleteWithBadge(const ShownView& tile, const std::string& confirmation) {
        std::optional<ShownView> badge;
        waitUntil(
            [&] {
                for (const auto& view : views().named("Delete"))
                    if (view.reachable && view.centre().x < tile.frame.origin.x + tile.frame.size.width / 2 &&
                        view.centre().y < tile.frame.origin.y + tile.frame.size.height / 2 &&
                        view.centre().x > tile.frame.origin.x - view.frame.size.width &&
                        view.centre().y > tile.frame.origin.y - view.frame.size.height)
                        badge = view;
                return badge.has_value();
            },
            10);
        if (!badge)
            return ::testing::AssertionFailure()
                   << "no delete badge by the tile; shown:" << views().reachableNames();
        desktop().click(badge->centre());
        return tap(confirmation);
    }
};

TEST_F(CurtainEditJourney, APageMovesToAnotherPlaceAndAnotherIsDeletedWithItsBadge) {
    ASSERT_NO_FATAL_FAILURE(openCurtainOfShots(2));
    long long first = pageAt(0), second = pageAt(1);
    ASSERT_NE(first, second);
    keepPicture("curtain");
    ASSERT_NO_FATAL_FAILURE(startEditing());
    // The second page dragged onto the first one's place: the slot there opens (the first page moves
    // to the second place), and the drop makes it the first page.
    auto shown = tiles();
    ASSERT_EQ(shown.size(), 2u);
    auto slotOpened = [&] {
        auto now = tiles();
        for (const auto& place : shown) {
            bool taken = std::any_of(now.begin(), now.end(), [&](const ShownView& view) {
                return std::abs(view.centre().x - place.centre().x) < 2 &&
                       std::abs(view.centre().y - place.centre().y) < 2;
            });
            if (!taken) return false;
        }
        return true;
    };
    EXPECT_TRUE(dragTile(shown[1], shown[0].centre(), slotOpened))
        << "no slot opened at the first page's place";
    ASSERT_TRUE(waitUntil([&] { return pageAt(0) == second; }, 10)) << "the dragged page is not the first";
    EXPECT_EQ(pageAt(1), first) << "the first page did not move to the second place";
    EXPECT_EQ(pages(), 2);
    keepPicture("moved");
    // The page now first, deleted with the badge at its corner.
    ASSERT_TRUE(waitUntil([&] { return tileCount() == 2; }, 10));
    ASSERT_TRUE(deleteWithBadge(tiles().front(), "Delete Page"));
    ASSERT_TRUE(waitUntil([&] { return pages() == 1; }, 10)) << pages() << " pages stored";
    EXPECT_EQ(pageAt(0), first) << "another page than the one whose badge was tapped was deleted";
    ASSERT_TRUE(waitUntil([&] { return tileCount() == 1; }, 10)) << "the deleted page's tile stays";
    keepPicture("deleted");
    ASSERT_TRUE(tap("Done"));
    EXPECT_TRUE(answers("Edit"));
    keepPicture();
}

// Of two pages, the one dragged out leaves a single page, and the curtain closes on the library.
TEST_F(CurtainEditJourney, APageDraggedOutBecomesADocumentThatMergesBackAndADocumentIsDeleted) {
    ASSERT_NO_FATAL_FAILURE(openCurtainOfShots(2));
    long long out = pageAt(1);
    ASSERT_NE(out, -1);
    ASSERT_NO_FATAL_FAILURE(startEditing());
    // The second page dragged up out of the curtain's pages, over its bar: it shrinks to say it leaves.
    auto shown = tiles();
    ASSERT_EQ(shown.size(), 2u);
    platform::Point above{ shown[1].centre().x, 20 };
    EXPECT_TRUE(dragTile(shown[1], above, shrunkNear(above, shown[1].frame.size.width)))
        << "the page did not shrink outside the curtain";
    ASSERT_TRUE(waitUntil([&] { return documents() == 2; }, 10)) << documents() << " documents stored";
    EXPECT_EQ(storeNumber("SELECT COUNT(*) FROM \"Page\" WHERE \"document\" = (SELECT \"document\" FROM "
                          "\"Page\" WHERE \"_pk\" = " +
                          std::to_string(out) + ")"),
              1)
        << "the dragged page is not alone in a document";
    EXPECT_EQ(storeNumber("SELECT \"pageNumber\" FROM \"Page\" WHERE \"_pk\" != " + std::to_string(out)), 0)
        << "the page left is not numbered afresh";
    ASSERT_TRUE(waitFor("ATOZ")) << "the curtain of a single page did not close";
    ASSERT_TRUE(waitUntil([&] { return tileCount() == 2; }, 10)) << "the library does not show two stacks";
    keepPicture("library");
    // One stack held on the other until it shrinks (the drop will merge), then let go.
    ASSERT_NO_FATAL_FAILURE(startEditing());
    shown = tiles();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(
        dragTile(shown[1], shown[0].centre(), shrunkNear(shown[0].centre(), shown[1].frame.size.width)))
        << "the stack held on another did not shrink";
    ASSERT_TRUE(waitUntil([&] { return documents() == 1; }, 10))
        << documents() << " documents after the merge";
    EXPECT_EQ(pages(), 2);
    EXPECT_EQ(storeNumber("SELECT COUNT(DISTINCT \"pageNumber\") FROM \"Page\""), 2)
        << "the merged pages share a number";
    ASSERT_TRUE(waitUntil([&] { return tileCount() == 1; }, 10)) << "the merged stack's tile stays";
    // The one stack left counts both pages on its picture.
    auto countsTwo = [&] {
        auto stacks = tiles();
        if (stacks.size() != 1) return false;
        for (const auto& view : views().named("2"))
            if (stacks[0].frame.contains(view.centre())) return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(countsTwo, 10)) << "the merged stack does not count two pages";
    keepPicture("merged");
    // The document deleted with its badge: nothing left in the store or on the screen.
    ASSERT_TRUE(deleteWithBadge(tiles().front(), "Delete Document"));
    ASSERT_TRUE(waitUntil([&] { return documents() == 0 && pages() == 0; }, 10))
        << documents() << " documents and " << pages() << " pages stored";
    ASSERT_TRUE(waitUntil([&] { return tileCount() == 0; }, 10)) << "the deleted document's stack stays";
    keepPicture("deleted");
    // With nothing left to edit the empty library leaves edit mode by itself.
    ASSERT_TRUE(waitFor("Edit")) << "the empty library stays in edit mode";
    EXPECT_TRUE(answers("Edit"));
    keepPicture();
}

}  // namespace
}  // namespace folivan::testing
