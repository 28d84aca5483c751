/*
 * Plays whole drags on a grid in edit mode by sending touches to the window, then checks what the
 * grid reports to its delegate and where the tile ends up. A drag goes through drag(), often
 * rest(), and lift(), in that order; drag() and lift() wait for layout passes, so the state can be
 * read straight after them. While it is held, the tile is a child of the grid instead of the
 * scroll view. The outcome depends on where the finger stops and for how long.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "tests/library/GridFixture.h"

namespace folivan::testing {
namespace {

using platform::Point;

class ThumbnailDragTest : public GridFixture {
protected:
    // A grid of count tiles in one section, in edit mode, laid out.
    std::vector<std::shared_ptr<ThumbnailButton>> editingGrid(int count, bool pages) {
        makeGrid();
        m_grid->setManualSort(pages);
        m_grid->setIsPagesView(pages);
        std::vector<std::shared_ptr<ThumbnailButton>> tiles;
        offMain([&] {
            auto section = m_grid->sectionForKey(pages ? "pagesection" : "localdocuments", true);
            for (int i = 0; i < count; ++i)
                tiles.push_back(section->buttonForKey("t" + std::to_string(i), true));
        });
        // Edit mode comes after the tiles exist, so the pass awaited here places them. drag()
        // needs that, since it converts coordinates through the tile's superview.
        m_grid->setEditing(true, true);
        waitForPasses(*m_grid);
        settle();
        return tiles;
    }

    // A finger that goes down on the tile and moves to point (window coordinates) without lifting.
    void drag(const ThumbnailButton& tile, Point to) {
        Point from = tile.superview()->convertPoint(tile.centre(), m_window.get());
        m_window->touchesDown({ from }, 1, platform::Clock::now());
        const int steps = 8;
        // Goes in eight equal steps so that the grid sees a moving finger, not a jump. The last
        // step, 8 / 8, lands exactly on the target.
        for (int i = 1; i <= steps; ++i) {
            Point at{ from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps };
            m_window->touchesMove({ at }, platform::Clock::now());
        }
        waitForPasses(*m_grid);
    }

    // Runs the main run loop, where the hover delay and the scroll ticks get their time; a plain
    // sleep would hold them up.
    void rest(double seconds) { platform::RunLoop::main().runFor(seconds); }

    void lift() {
        m_window->touchesUp(platform::Clock::now());
        waitForPasses(*m_grid);
        settle();
    }

    static Point centreInWindow(const ThumbnailButton& tile, const platform::View& window) {
        return tile.superview()->convertPoint(tile.centre(), &window);
    }
};

TEST_F(ThumbnailDragTest, RestingOnATileDropsOnIt) {
    auto tiles = editingGrid(2, false);
    drag(*tiles[0], centreInWindow(*tiles[1], *m_window));
    EXPECT_EQ(m_grid->draggedButton(), tiles[0]);
    EXPECT_EQ(tiles[0]->superview(), m_grid.get());
    EXPECT_EQ(m_grid->hoverOnTopOfUUID(), std::optional<std::string>("t1"));
    // One second is enough for the hover delay, while the half second in the next test is not.
    // Once it has passed, the tile shrinks to 0.75 and a release counts as a drop.
    rest(1.0);
    EXPECT_TRUE(m_grid->hoverDelayElapsed());
    EXPECT_EQ(tiles[0]->scale(), 0.75f);
    lift();
    ASSERT_EQ(m_delegate->dropped.size(), 1u);
    EXPECT_EQ(m_delegate->dropped[0].first, "t0");
    EXPECT_EQ(m_delegate->dropped[0].second, "t1");
    EXPECT_TRUE(m_delegate->reordered.empty());
    EXPECT_EQ(m_grid->draggedButton(), nullptr);
    EXPECT_EQ(m_grid->holeLocation(), -1);
    EXPECT_EQ(tiles[0]->superview(), m_grid->scroll().get());
    EXPECT_EQ(tiles[0]->scale(), 1.0f);
}

TEST_F(ThumbnailDragTest, EarlyReleaseCancelsTheDrop) {
    auto tiles = editingGrid(2, false);
    drag(*tiles[0], centreInWindow(*tiles[1], *m_window));
    rest(0.5);
    lift();
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("Cancelled drop on top"));
    EXPECT_TRUE(m_delegate->dropped.empty());
    EXPECT_TRUE(m_delegate->reordered.empty());
}

TEST_F(ThumbnailDragTest, ReleaseOverEmptySpaceReordersInPlace) {
    auto tiles = editingGrid(2, false);
    // No tile lies at this point, so the hole stays at the tile's own place. The release is still
    // reported, as a move from 1 to 1.
    drag(*tiles[1], { 160, 400 });
    EXPECT_EQ(m_grid->holeLocation(), 1);
    lift();
    ASSERT_EQ(m_delegate->reordered.size(), 1u);
    const auto& moved = m_delegate->reordered[0];
    EXPECT_EQ(moved.uuid, "t1");
    EXPECT_EQ(moved.from, m_grid->sectionForKey("localdocuments", false));
    EXPECT_EQ(moved.to, moved.from);
    EXPECT_EQ(moved.fromPos, 1);
    EXPECT_EQ(moved.toPos, 1);
}

TEST_F(ThumbnailDragTest, PageGridOpensTheSlotUnderTheTile) {
    auto tiles = editingGrid(3, true);
    double offset = m_grid->sectionForKey("pagesection", false)->sectionOffset();
    // Tiles are 125 points apart across and 163 down, starting at x 40. This point is in the
    // second column of the second row, so the slot is 1 * 2 + 1 = 3. The move is reported to 2,
    // the last index among three tiles.
    drag(*tiles[0], { 200, offset + 170 });
    EXPECT_EQ(m_grid->holeSection(), 0);
    EXPECT_EQ(m_grid->holeLocation(), 3);
    // The tile has left the layout: the other two close up.
    EXPECT_EQ(tiles[1]->frame().x(), 40);
    lift();
    ASSERT_EQ(m_delegate->reordered.size(), 1u);
    EXPECT_EQ(m_delegate->reordered[0].fromPos, 0);
    EXPECT_EQ(m_delegate->reordered[0].toPos, 2);
}

TEST_F(ThumbnailDragTest, OnePageNeverDropsOnTheParent) {
    auto tiles = editingGrid(1, true);
    // The same point above the view makes a drop on the parent when there are two pages. A single
    // page keeps its full scale and stays in its section.
    drag(*tiles[0], { 100, -40 });
    EXPECT_EQ(tiles[0]->scale(), 1.0f);
    lift();
    EXPECT_TRUE(m_delegate->droppedOnParent.empty());
    // Above the first section: no section to go to, nothing reported.
    EXPECT_TRUE(m_delegate->reordered.empty());
    EXPECT_NE(m_grid->sectionForKey("pagesection", false)->buttonForKey("t0", false), nullptr);
}

TEST_F(ThumbnailDragTest, PageReleasedAboveTheViewDropsOnTheParent) {
    auto tiles = editingGrid(2, true);
    drag(*tiles[1], { 100, -40 });
    EXPECT_EQ(tiles[1]->scale(), 0.75f);
    lift();
    EXPECT_EQ(m_delegate->droppedOnParent, std::vector<std::string>{ "t1" });
    // Passing false only looks the tile up. After a drop on the parent the tile has left both its
    // section and the view tree.
    EXPECT_EQ(m_grid->sectionForKey("pagesection", false)->buttonForKey("t1", false), nullptr);
    EXPECT_EQ(tiles[1]->superview(), nullptr);
}

TEST_F(ThumbnailDragTest, NearTheTopTheContentScrollsUp) {
    auto tiles = editingGrid(12, true);
    // An offset that is no multiple of 5 shows how scrolling ends: 23, 18, 13, 8, 3. The next step
    // would pass the top, so it is not taken and the remaining ticks stay at 3.
    m_grid->scroll()->setContentOffset({ 0, 23 });
    drag(*tiles[4], { 100, 100 });
    m_window->touchesMove({ { 100, 10 } }, platform::Clock::now());
    EXPECT_EQ(m_grid->scrollSpeed(), -5);
    Point floating = tiles[4]->centre();
    std::vector<double> offsets;
    for (int tick = 0; tick < 8; ++tick) {
        rest(0.01);
        offsets.push_back(m_grid->scroll()->contentOffset().y);
    }
    EXPECT_EQ(offsets[0], 18);
    EXPECT_EQ(offsets[1], 13);
    EXPECT_EQ(offsets.back(), 3);
    // The tile's centre is in the grid's coordinates, so the content moves beneath it and the tile
    // stays put.
    EXPECT_EQ(tiles[4]->centre(), floating);
    lift();
    EXPECT_EQ(m_grid->scrollSpeed(), 0);
}

// The library's grid lays nothing out as a drag begins: a scroll meanwhile shows the rows it had placed,
// and the dragged tile among them stays under the finger.
TEST_F(ThumbnailDragTest, AScrollDuringADragLeavesTheTileUnderTheFinger) {
    auto tiles = editingGrid(12, false);
    drag(*tiles[0], { 160, 300 });
    ASSERT_EQ(m_grid->draggedButton(), tiles[0]);
    const Point floating = centreInWindow(*tiles[0], *m_window);
    m_grid->scroll()->setContentOffset({ 0, 40 });
    EXPECT_EQ(tiles[0]->superview(), m_grid.get()) << "the dragged tile went back into the grid";
    EXPECT_EQ(centreInWindow(*tiles[0], *m_window), floating);
    lift();
    EXPECT_EQ(tiles[0]->superview(), m_grid->scroll().get());
}

TEST_F(ThumbnailDragTest, AnotherTileRestartsTheWait) {
    auto tiles = editingGrid(3, false);
    drag(*tiles[0], centreInWindow(*tiles[1], *m_window));
    rest(0.6);
    Point third = centreInWindow(*tiles[2], *m_window);
    m_window->touchesMove({ third }, platform::Clock::now());
    EXPECT_EQ(m_grid->hoverOnTopOfUUID(), std::optional<std::string>("t2"));
    // By now 1.2 seconds have passed since the drag reached the first tile, but only 0.6 over this
    // one. The delay has to count from the change of tile, and the next half second completes it.
    rest(0.6);
    EXPECT_FALSE(m_grid->hoverDelayElapsed());
    rest(0.5);
    EXPECT_TRUE(m_grid->hoverDelayElapsed());
    lift();
    ASSERT_EQ(m_delegate->dropped.size(), 1u);
    EXPECT_EQ(m_delegate->dropped[0].second, "t2");
}

}  // namespace
}  // namespace folivan::testing
