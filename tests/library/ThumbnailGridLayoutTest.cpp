/*
 * Checks where layout passes put tiles, month labels and section headers, and which tiles have
 * views at a given scroll position. Tiles and their dates are set up on a worker, pass() then runs
 * a layout, and the frames are read afterwards. Setters such as the one for edit mode start passes
 * of their own, which waitForPasses() lets finish. The expected numbers share one geometry: 40
 * points at each side, 10 between columns and 48 between rows.
 */
#include <gtest/gtest.h>

#include "library/ThumbnailScrollSectionLabel.h"
#include "platform/ui/Label.h"
#include "tests/library/GridFixture.h"

namespace folivan::testing {
namespace {

using platform::Rect;

// 2025-01-15 and 2025-02-15, 12:00 UTC.
constexpr std::uint64_t january = 1736942400;
// Noon in the middle of a month falls in the same month in any time zone, so the label texts do
// not depend on where the test runs.
constexpr std::uint64_t february = 1739620800;

class ThumbnailGridLayoutTest : public GridFixture {
protected:
    // A section of tiles with the given dates, made on a worker as the screens make them.
    std::vector<std::shared_ptr<ThumbnailButton>> fill(const std::string& key,
                                                       const std::vector<std::uint64_t>& dates) {
        std::vector<std::shared_ptr<ThumbnailButton>> tiles;
        offMain([&] {
            auto section = m_grid->sectionForKey(key, true);
            for (size_t i = 0; i < dates.size(); ++i) {
                auto tile = section->buttonForKey(key + "-" + std::to_string(i), true);
                tile->setLastModified(dates[i]);
                tiles.push_back(tile);
            }
        });
        return tiles;
    }
};

TEST(ThumbnailGridGeometryTest, TileSideFollowsWidthAndColumns) {
    struct Case {
        double width;
        int columns;
        int side;
    };
    // The side is what remains after two margins of 40 and gaps of 10, divided by the columns and
    // cut to a whole number: (320 - 80 - 10) / 2 = 115, and (768 - 80 - 20) / 3 = 222.67 gives
    // 222.
    for (Case c : { Case{ 320, 2, 115 }, Case{ 768, 3, 222 }, Case{ 1024, 3, 308 }, Case{ 320, 3, 73 } })
        EXPECT_EQ(ThumbnailScroll::thumbSize(c.width, c.columns), c.side) << c.width << " " << c.columns;
}

TEST_F(ThumbnailGridLayoutTest, RowsAndColumnsWithoutLabels) {
    makeGrid();
    m_grid->setMarginTop(62);
    m_grid->setManualSort(true);
    auto tiles = fill("pagesection", { 0, 0, 0 });
    pass(*m_grid);
    EXPECT_EQ(m_grid->thumbWidth(), 115);
    // The first row lies 10 points below the top margin, 62 + 10 = 72. The second column starts at
    // 40 + 115 + 10 = 165 and the second row at 72 + 115 + 48 = 235.
    EXPECT_EQ(tiles[0]->frame(), Rect(40, 72, 115, 115));
    EXPECT_EQ(tiles[1]->frame(), Rect(165, 72, 115, 115));
    EXPECT_EQ(tiles[2]->frame(), Rect(40, 235, 115, 115));
    EXPECT_TRUE(m_grid->monthLabels().empty());
    EXPECT_EQ(tiles[0]->superview(), m_grid->scroll().get());
}

TEST_F(ThumbnailGridLayoutTest, MonthLabelsStartNewRows) {
    makeGrid();
    auto header = std::make_shared<platform::Label>(Rect(0, 0, 320, 30));
    offMain([&] { m_grid->sectionForKey("localdocuments", true)->setHeader(header); });
    m_grid->addSubviewInsideScroll(header);
    auto tiles = fill("localdocuments", { february, february, february, january });
    pass(*m_grid);
    auto section = m_grid->sectionForKey("localdocuments", false);
    double offset = section->sectionOffset();
    EXPECT_EQ(offset, 10);
    // The header lies above the section's offset and does not push it down: it runs from -20 to
    // 10, where the first month label begins.
    EXPECT_EQ(header->frame(), Rect(0, offset - 30, 320, 30));
    auto labels = m_grid->monthLabels();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0]->frame(), Rect(0, offset, 320, 40));
    EXPECT_EQ(labels[0]->text(), "February 2025");
    EXPECT_EQ(labels[1]->text(), "January 2025");
    EXPECT_EQ(tiles[0]->frame().y(), offset + 50);
    EXPECT_EQ(tiles[2]->frame().y(), offset + 50 + 163);
    // January starts a new row although the row of the third tile has a free column. The 98 points
    // are the usual gap of 48 plus 50 for the label, which is 40 high with 10 below it.
    EXPECT_EQ(tiles[3]->frame().y(), tiles[2]->frame().y() + 115 + 98);
    EXPECT_EQ(labels[1]->frame().y(), tiles[3]->frame().y() - 50);
    EXPECT_EQ(tiles[3]->frame().x(), 40);

    // A second pass replaces the labels: one set stands in the scroll view.
    pass(*m_grid);
    EXPECT_EQ(m_grid->scroll()->descendantsOfType<ThumbnailScrollSectionLabel>().size(), 2u);
}

// Turned and back while no pass runs (or while one ran on the width before the turn), the scroll view and
// its month labels follow the grid's width, never standing past the window's side.
TEST_F(ThumbnailGridLayoutTest, BetweenPassesTheScrollAndItsLabelsFollowTheGridsWidth) {
    makeGrid();
    fill("localdocuments", { february, january });
    pass(*m_grid);
    Rect frame = m_grid->frame();
    m_grid->setFrame({ frame.x(), frame.y(), 568, frame.height() });
    pass(*m_grid);
    // No pass() follows this change, so the labels laid out for a width of 568 have to be narrowed
    // by setting the frame itself.
    m_grid->setFrame(frame);
    EXPECT_EQ(m_grid->scroll()->frame().width(), frame.width());
    auto labels = m_grid->monthLabels();
    ASSERT_EQ(labels.size(), 2u);
    for (const auto& label : labels) EXPECT_EQ(label->frame().width(), frame.width()) << label->text();
}

TEST_F(ThumbnailGridLayoutTest, NoMonthLabelsWhenHiddenSortedOrPages) {
    for (int flag = 0; flag < 3; ++flag) {
        makeGrid();
        if (flag == 0) m_grid->setHideSectionLabels(true);
        if (flag == 1) m_grid->setManualSort(true);
        if (flag == 2) m_grid->setIsPagesView(true);
        auto tiles = fill("localdocuments", { february, february, january });
        pass(*m_grid);
        EXPECT_TRUE(m_grid->monthLabels().empty()) << flag;
        // With labels, the January tile would lie 50 points lower, at 213. Plain rows give 163, so
        // no room was kept for a label that is not there.
        EXPECT_EQ(tiles[2]->frame().y() - tiles[0]->frame().y(), 163) << flag;
        // Lets passes started by the setters finish before the next round makes a new grid.
        waitForPasses(*m_grid);
        settle();
    }
}

TEST_F(ThumbnailGridLayoutTest, EmptySectionHidesOutsideEditMode) {
    makeGrid();
    auto header = std::make_shared<platform::Label>(Rect(0, 0, 320, 30));
    auto tiles = fill("localdocuments", { january });
    offMain([&] { m_grid->sectionForKey("localdocuments", false)->setHeader(header); });
    m_grid->addSubviewInsideScroll(header);
    pass(*m_grid);
    offMain([&] {
        m_grid->sectionForKey("localdocuments", false)->removeButtonForUUID("localdocuments-0", false);
    });
    EXPECT_EQ(tiles[0]->superview(), nullptr);
    EXPECT_TRUE(tiles[0]->isHidden());

    m_grid->setEditing(true, true);
    waitForPasses(*m_grid);
    // The header is put into the scroll view again by hand, so the check shows that a pass in edit
    // mode leaves it there. Leaving edit mode then takes it out, as the section is still empty.
    m_grid->addSubviewInsideScroll(header);
    pass(*m_grid);
    EXPECT_EQ(header->superview(), m_grid->scroll().get());

    m_grid->setEditing(false, true);
    waitForPasses(*m_grid);
    EXPECT_EQ(header->superview(), nullptr);
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("hiding section 0"));
}

TEST_F(ThumbnailGridLayoutTest, SkippedTileLeavesAndGrowsBack) {
    makeGrid();
    auto tiles = fill("localdocuments", { january, january });
    pass(*m_grid, true);
    settle();
    tiles[0]->setSkip(true);
    pass(*m_grid, true);
    EXPECT_EQ(tiles[0]->superview(), nullptr);
    EXPECT_TRUE(tiles[0]->isHidden());
    // The second tile moves up to the first column, so a skipped tile takes no slot.
    EXPECT_EQ(tiles[1]->frame().x(), 40);

    tiles[0]->setSkip(false);
    pass(*m_grid, true);
    EXPECT_EQ(tiles[0]->superview(), m_grid->scroll().get());
    EXPECT_FALSE(tiles[0]->isHidden());
    EXPECT_EQ(platform::Animation::lastDuration(), 0.25);
    // An identity transform with full bounds means the tile has grown back completely, without a
    // leftover scale.
    EXPECT_TRUE(tiles[0]->transform().isIdentity());
    EXPECT_EQ(tiles[0]->bounds().size, platform::Size(115, 115));
}

// Rows 163 points apart from y 10 on a 568-point screen: the window of rows reaches a screenful above
// and below the screen.
TEST_F(ThumbnailGridLayoutTest, OnlyTilesNearTheScreenHaveViewsAndPicturesAndTheyFollowTheScroll) {
    makeGrid();
    m_grid->setManualSort(true);
    auto picture = makeJpeg("page", 30, 40, 180, 180, 170);
    std::vector<std::shared_ptr<ThumbnailButton>> tiles;
    offMain([&] {
        auto section = m_grid->sectionForKey("localdocuments", true);
        for (int i = 0; i < 100; ++i) {
            auto tile = section->buttonForKey("doc" + std::to_string(i), true);
            tile->setCloudImages({ cloudFile(picture, "page" + std::to_string(i)) });
            tiles.push_back(tile);
        }
    });
    pass(*m_grid);
    auto showsPicture = [](const std::shared_ptr<ThumbnailButton>& tile) {
        auto pictures = tile->images();
        return !pictures.empty() && pictures[0]->image() != nullptr;
    };
    // Checks all hundred tiles, so a view or picture left behind outside the range fails as surely
    // as one missing inside it.
    auto shownAlone = [&](size_t first, size_t last) {
        for (size_t i = 0; i < tiles.size(); ++i) {
            bool inWindow = i >= first && i <= last;
            EXPECT_EQ(tiles[i]->isShown(), inWindow) << i;
            EXPECT_EQ(tiles[i]->superview() == m_grid->scroll().get(), inWindow) << i;
            EXPECT_EQ(tiles[i]->images().size(), inWindow ? 1u : 0u) << i;
        }
    };
    // Rows 0 to 6 reach 1,136 points (the screen and one below it).
    shownAlone(0, 13);
    EXPECT_TRUE(tiles[50]->subviews().empty()) << "a tile never shown made views";
    EXPECT_EQ(m_grid->windowTiles().size(), 14u);
    ASSERT_TRUE(pump([&] { return showsPicture(tiles[13]); }));

    // Twenty rows down, rows 16 to 26 are within a screenful of the screen.
    m_grid->scroll()->setContentOffset({ 0, 163 * 20 });
    shownAlone(32, 53);
    EXPECT_FALSE(tiles[0]->subviews().empty()) << "a tile that left keeps its views";
    ASSERT_TRUE(pump([&] { return showsPicture(tiles[53]); }));
    EXPECT_EQ(tiles[53]->frame(), Rect(165, 10 + 26 * 163, 115, 115));
    EXPECT_FALSE(tiles[53]->isHidden());

    // Back at the top, the first tiles show their pictures again.
    m_grid->scroll()->setContentOffset({ 0, 0 });
    shownAlone(0, 13);
    ASSERT_TRUE(pump([&] { return showsPicture(tiles[0]); }));
}

TEST_F(ThumbnailGridLayoutTest, ShortContentRestsAtStartTop) {
    makeGrid();
    fill("localdocuments", { january });
    m_grid->setStartTop(62);
    pass(*m_grid);
    // The content is made 62 points taller than the screen, which is just enough to scroll to 62.
    // That is why the start is set again after the pass: the offset is reached once the content
    // has grown.
    EXPECT_EQ(m_grid->scroll()->contentSize(), platform::Size(2 * 125 + 40, 568 + 62));
    m_grid->setStartTop(62);
    EXPECT_EQ(m_grid->scroll()->contentOffset().y, 62);
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("Growing contentsize."));
}

TEST_F(ThumbnailGridLayoutTest, PassesOnTheMainThreadAreRefused) {
    makeGrid();
    auto tiles = fill("localdocuments", { january });
    pass(*m_grid);
    Rect before = tiles[0]->frame();
    // The new margin would lower the tile if a layout ran, so an unchanged frame shows that the
    // direct calls from the main thread did nothing. The refused setPosition answers 0.
    m_grid->setMarginTop(200);
    m_grid->updateLocations(false);
    EXPECT_EQ(m_grid->setPosition({ 1, 1 }, tiles[0], false, 0), 0);
    EXPECT_EQ(tiles[0]->frame(), before);
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining(
        "CALLED FROM MAIN THREAD [thumbnailScroll updateLocations]"));
    EXPECT_TRUE(
        platform::ConsoleCapture::hasLineContaining("CALLED FROM MAIN THREAD [thumbnailScroll setPosition]"));
}

TEST_F(ThumbnailGridLayoutTest, SameColumnCountStartsNoPass) {
    makeGrid();
    // The grid already has two columns, so this must return without queueing a pass. Three columns
    // do start one, and the side shrinks to (320 - 80 - 20) / 3, cut to 73.
    m_grid->setNumberOfColumns(2);
    EXPECT_EQ(m_grid->pendingPasses(), 0);
    m_grid->setNumberOfColumns(3);
    EXPECT_EQ(m_grid->numberOfColumns(), 3);
    waitForPasses(*m_grid);
    EXPECT_EQ(m_grid->thumbWidth(), 73);
}

}  // namespace
}  // namespace folivan::testing
