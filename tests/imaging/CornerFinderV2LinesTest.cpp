// The detector's second and third stages: the best line through a side's points, and where the lines
// of neighbouring sides meet.

#include <gtest/gtest.h>

#include <vector>

#include "imaging/CornerFinderV2.h"
#include "tests/support/SyntheticScene.h"

namespace folivan {
namespace {

EdgePoint point(int c1, int c2, int value = 0) { return EdgePoint{.c1 = c1, .c2 = c2, .value = value}; }

class CornerFinderV2LinesTest : public ::testing::Test {
  protected:
    // The top side's range of a 640 x 480 frame: coef in [0, 240), middle 320.
    EdgeLine bestLine(std::vector<EdgePoint> points, int middle = 0, int lowLim = 0, int highLim = 240) {
        std::optional<EdgeLine> line = m_finder->computeBestLines(points, middle, lowLim, highLim);
        EXPECT_TRUE(line.has_value());
        return line.value_or(EdgeLine{});
    }

    testing::SyntheticScene m_scene{{.withPage = false}};
    std::shared_ptr<CornerFinderV2> m_finder{CornerFinderV2::newWithImage(m_scene.record())};
};

TEST_F(CornerFinderV2LinesTest, pointsInARowGiveTheirLineAndItsScore) {
    std::vector<EdgePoint> row;
    for (int i = 0; i < 17; ++i) row.push_back(point(48 + 24 * i, 100, 5000));
    // Each point on the line adds 320 and a fiftieth of its value, capped at 10000.
    EdgeLine line = bestLine(row, 320);
    EXPECT_EQ(line.slope, 0.0f);
    EXPECT_EQ(line.coef, 100.0f);
    EXPECT_EQ(line.value, 7140.0f);

    EdgeLine strong = bestLine({point(10, 50, 20000), point(200, 50, 20000), point(400, 50, 20000)});
    EXPECT_EQ(strong.value, 1560.0f);
    EXPECT_EQ(strong.coef, 50.0f);
}

TEST_F(CornerFinderV2LinesTest, measuresPointsFromTheSideMiddleAndCapsTheirValue) {
    std::vector<EdgePoint> points{point(100, 30, 12000), point(300, 31, 800), point(500, 32, 10000)};

    m_finder->computeBestLines(points, 320, 0, 240);

    EXPECT_EQ(points[0].c1, -220);
    EXPECT_EQ(points[1].c1, -20);
    EXPECT_EQ(points[2].c1, 180);
    EXPECT_EQ(points[0].value, 10000);
    EXPECT_EQ(points[1].value, 800);
}

TEST_F(CornerFinderV2LinesTest, aPointExactlySixteenAwayIsNotTakenIn) {
    // The pair's line is c2 = 100; a third point within 16 turns it into a line, one at 16 does not.
    EdgeLine within = bestLine({point(-100, 100), point(100, 100), point(0, 115)});
    EdgeLine at = bestLine({point(-100, 100), point(100, 100), point(0, 116)});

    EXPECT_NE(within.value, 1.0f);
    EXPECT_EQ(at.value, 1.0f);
}

TEST_F(CornerFinderV2LinesTest, aMemberExactlySixteenAwayIsKept) {
    // The pair (-100, 100), (100, 100) takes in all three others; their refit is c2 = 99, which
    // leaves (0, 115) exactly 16 away. Dropping it would give c2 = 95.
    EdgeLine line =
        bestLine({point(-100, 100), point(100, 100), point(0, 115), point(-50, 90), point(50, 90)});

    EXPECT_EQ(line.slope, 0.0f);
    EXPECT_EQ(line.coef, 99.0f);
}

TEST_F(CornerFinderV2LinesTest, inadmissiblePointSetsGiveTheDefaultLine) {
    struct Case {
        const char* name;
        std::vector<EdgePoint> points;
    };
    const Case cases[] = {
        {"none", {}},
        {"one point", {point(0, 100)}},
        {"all on one scan line", {point(40, 100), point(40, 101), point(40, 102), point(40, 103)}},
        {"one scan line twice over", {point(40, 100), point(40, 100), point(40, 100)}},
        {"steeper than 45 degrees", {point(0, 10), point(10, 30), point(20, 50), point(30, 70)}},
        {"exactly 45 degrees", {point(0, 10), point(50, 60), point(100, 110)}},
        {"beyond the range", {point(0, 240), point(50, 240), point(100, 240)}},
        {"before the range", {point(0, -1), point(50, -1), point(100, -1)}},
        {"two on a line", {point(0, 100), point(300, 100)}},
    };
    for (const Case& test : cases) {
        EdgeLine line = bestLine(test.points);
        EXPECT_EQ(line.slope, 0.0f) << test.name;
        EXPECT_EQ(line.coef, 120.0f) << test.name;
        EXPECT_EQ(line.value, 1.0f) << test.name;
    }
}

TEST_F(CornerFinderV2LinesTest, aLineBesideOneFoundEarlierIsNoCandidate) {
    // Two rows 60 apart, the later one stronger. Over a coef range of 8000 each grid cell spans about
    // 63 of coef, so the later row lands beside the earlier one; over 240 the cells are 2 apart.
    const std::vector<EdgePoint> rows{point(-300, 100, 100),  point(0, 100, 100),   point(300, 100, 100),
                                      point(-250, 160, 9000), point(50, 160, 9000), point(350, 160, 9000)};

    EXPECT_NEAR(bestLine(rows, 0, 0, 8000).coef, 100.0f, 0.01);
    EXPECT_NEAR(bestLine(rows, 0, 0, 240).coef, 160.0f, 0.01);
}

TEST_F(CornerFinderV2LinesTest, usesTheSeventyFiveStrongestOfMorePoints) {
    // Three weak points in a row below strong points on a steep staircase, so far above them that
    // every line from a step to one of them is steeper than 45 degrees.
    std::vector<EdgePoint> points{point(-100, 100, 1), point(0, 100, 1), point(100, 100, 1)};
    for (int i = 0; points.size() < 76; ++i) points.push_back(point(-150 + 4 * i, 400 + 12 * i, 5000));
    std::vector<EdgePoint> seventyFive(points.begin(), points.end() - 1);

    EXPECT_NEAR(bestLine(seventyFive).coef, 100.0f, 0.01);
    // With 76 the weakest, the last of the row, is left out: two points make no line.
    EXPECT_EQ(bestLine(points).value, 1.0f);
}

TEST_F(CornerFinderV2LinesTest, linesCompareByValueAndDescribeThemselves) {
    EdgeLine best{.slope = 0.125f, .coef = 99.6f, .value = 812.4f};
    EdgeLine other{.slope = -0.5f, .coef = 12, .value = 30};

    EXPECT_EQ(best.compare(other), -1);
    EXPECT_EQ(other.compare(best), 1);
    EXPECT_EQ(best.compare(best), 0);
    EXPECT_EQ(best.description(), "Line 0.125*v + 100 (812)");
    EXPECT_EQ(other.description(), "Line -0.500*v + 12 (30)");
}

TEST_F(CornerFinderV2LinesTest, intersectsLinesInsideTheirQuadrant) {
    const platform::Rect topLeft{{0, 0}, {320, 240}};
    EdgeLine top{.slope = 0.1f, .coef = 60};
    EdgeLine left{.slope = -0.05f, .coef = 80};

    platform::Point corner = m_finder->computeIntersectionHLine(top, left, 640, 480, topLeft);

    // y = 0.1 (x - 320) + 60 and x = -0.05 (y - 240) + 80 meet near (90.1, 37.0).
    EXPECT_NEAR(corner.x, 90.149, 0.01);
    EXPECT_NEAR(corner.y, 37.015, 0.01);
    EXPECT_FALSE(m_finder->overLimits());
}

TEST_F(CornerFinderV2LinesTest, nearlyParallelLinesMeetInTheQuadrantsCentre) {
    EdgeLine steep{.slope = 0.9f, .coef = 60};
    const platform::Rect bottomRight{{320, 240}, {320, 240}};

    platform::Point corner = m_finder->computeIntersectionHLine(steep, steep, 640, 480, bottomRight);

    EXPECT_EQ(corner.x, 480.0);
    EXPECT_EQ(corner.y, 360.0);
    EXPECT_FALSE(m_finder->overLimits());
}

TEST_F(CornerFinderV2LinesTest, pullsAMeetingPointOutsideItsQuadrantOntoTheBorder) {
    const platform::Rect topRight{{320, 0}, {320, 240}};
    // The top line at y = -30 meets the right one above the frame and left of the quadrant.
    EdgeLine top{.slope = 0, .coef = -30};
    EdgeLine right{.slope = 0, .coef = 250};

    platform::Point corner = m_finder->computeIntersectionHLine(top, right, 640, 480, topRight);
    EXPECT_EQ(corner.x, 320.0);
    EXPECT_EQ(corner.y, 0.0);
    EXPECT_TRUE(m_finder->overLimits());

    // The flag stays for lines that meet inside.
    EdgeLine inside{.slope = 0, .coef = 100};
    corner = m_finder->computeIntersectionHLine(inside, EdgeLine{.coef = 500}, 640, 480, topRight);
    EXPECT_EQ(corner.x, 500.0);
    EXPECT_EQ(corner.y, 100.0);
    EXPECT_TRUE(m_finder->overLimits());
}

}  // namespace
}  // namespace folivan
