// The detector's first stage: the edge points found on the scan lines walking in from each side.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "imaging/CornerFinderV2.h"

namespace folivan {
namespace {

// A 'BGRA' frame of grey levels given per pixel, rows padded like a camera buffer's.
class Frame {
  public:
    template <class Level>
    Frame(int width, int height, Level level) : m_pixels((4 * width + 16) * height, 0) {
        m_record.data = m_pixels.data();
        m_record.width = width;
        m_record.height = height;
        m_record.bytesPerRow = 4 * width + 16;
        m_record.pixelFormat = KES_PIXEL_BGRA;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint8_t* pixel = m_pixels.data() + y * m_record.bytesPerRow + 4 * x;
                pixel[0] = pixel[1] = pixel[2] = static_cast<std::uint8_t>(level(x, y));
                pixel[3] = 255;
            }
        }
    }

    std::vector<EdgePoint> points(int side) {
        auto found = CornerFinderV2::newWithImage(&m_record)->findEdgePoints(side);
        EXPECT_TRUE(found.has_value());
        return found.value_or(std::vector<EdgePoint>{});
    }

    std::optional<std::vector<EdgePoint>> maybePoints(int side) {
        return CornerFinderV2::newWithImage(&m_record)->findEdgePoints(side);
    }

  private:
    std::vector<std::uint8_t> m_pixels;
    kes_image_struct m_record;
};

std::vector<int> alongPositions(const std::vector<EdgePoint>& points) {
    std::vector<int> positions;
    for (const EdgePoint& point : points) positions.push_back(point.c1);
    return positions;
}

TEST(CornerFinderV2EdgePointsTest, aSharpStepGivesOnePointPerScanLineJustPastIt) {
    // Dark above row 100, bright from it on: the first pixel beyond the step from the top is row 100.
    Frame frame(480, 240, [](int, int y) { return y < 100 ? 40 : 200; });

    std::vector<EdgePoint> top = frame.points(CornerFinderV2::kTopSide);

    std::vector<int> expected;
    for (int x = 48; x <= 432; x += 24) expected.push_back(x);
    EXPECT_EQ(alongPositions(top), expected);
    for (const EdgePoint& point : top) {
        EXPECT_EQ(point.c2, 101);
        EXPECT_EQ(point.y(), 101);
        EXPECT_EQ(point.x(), point.c1);
        EXPECT_FALSE(point.vertical);
        // The peak's score: a variance ratio at its cap of 100 gives (100 - 1) * 64 = 6336, the step
        // of 160 over 32 pixels in three channels (3 * 5120^2 >> 4) >> 6 = 76800; less the 200 it had
        // to rise above a level of 0.
        EXPECT_EQ(point.value, 6336 + 76800 - 200);
    }
    // From the bottom the step lies beyond the half of the lines nearest the side.
    EXPECT_TRUE(frame.points(CornerFinderV2::kBottomSide).empty());
}

TEST(CornerFinderV2EdgePointsTest, eachSideWalksInFromItsOwnBorder) {
    // Bright in the rectangle x 200 .. 399, y 150 .. 189 of a 480 x 240 frame.
    Frame frame(480, 240, [](int x, int y) { return x >= 200 && x < 400 && y >= 150 && y < 190 ? 220 : 30; });

    auto positions = [&frame](int side) {
        std::set<int> across;
        for (const EdgePoint& point : frame.points(side)) across.insert(point.c2);
        return across;
    };

    // From the bottom row 239 upward the first bright row is 189: the point lies one further, at 188.
    // The rectangle's far side is no edge point: the level set by the near side has not decayed yet.
    EXPECT_EQ(positions(CornerFinderV2::kBottomSide), std::set<int>{188});
    // From the right column 479 leftward the first bright column is 399; the left side lies beyond
    // the half of the right side's lines.
    EXPECT_EQ(positions(CornerFinderV2::kRightSide), std::set<int>{398});
    EXPECT_EQ(positions(CornerFinderV2::kLeftSide), std::set<int>{201});
    // The rectangle's top lies beyond the half of the top lines nearest the side.
    EXPECT_TRUE(frame.points(CornerFinderV2::kTopSide).empty());
    for (const EdgePoint& point : frame.points(CornerFinderV2::kRightSide)) {
        EXPECT_TRUE(point.vertical);
        EXPECT_EQ(point.x(), 398);
        EXPECT_EQ(point.y(), point.c1);
    }
    // Any side number other than top, bottom and left is the right side.
    EXPECT_EQ(alongPositions(frame.points(7)), alongPositions(frame.points(CornerFinderV2::kRightSide)));
}

TEST(CornerFinderV2EdgePointsTest, theSmallestFrameIsAnalysedAndASmallerOneIsNot) {
    auto step = [](int x, int) { return x < 40 ? 30 : 220; };
    Frame smallest(96, 96, step);
    Frame narrower(95, 96, step);
    Frame lower(96, 95, step);

    std::vector<int> expected{9, 14, 19, 24, 28, 33, 38, 43, 48, 52, 57, 62, 67, 72, 76, 81, 86};
    EXPECT_EQ(alongPositions(smallest.points(CornerFinderV2::kLeftSide)), expected);
    for (int side = 0; side < 4; ++side) {
        EXPECT_FALSE(narrower.maybePoints(side).has_value()) << side;
        EXPECT_FALSE(lower.maybePoints(side).has_value()) << side;
    }
}

TEST(CornerFinderV2EdgePointsTest, aUniformFrameHasNoPoints) {
    Frame frame(200, 150, [](int, int) { return 128; });

    for (int side = 0; side < 4; ++side) {
        auto points = frame.maybePoints(side);
        ASSERT_TRUE(points.has_value());
        EXPECT_TRUE(points->empty()) << side;
    }
}

TEST(CornerFinderV2EdgePointsTest, returnsEveryPointOfABusySide) {
    // Bands 150 rows high give every scan line a point now and then once the level has decayed.
    Frame frame(200, 4000, [](int, int y) { return (y / 150) % 2 ? 230 : 20; });

    EXPECT_GT(frame.points(CornerFinderV2::kTopSide).size(), 100u);
}

TEST(CornerFinderV2EdgePointsTest, pointsCompareByValueAndDescribeThemselves) {
    EdgePoint strong{.c1 = 12, .c2 = 40, .value = 900, .vertical = true};
    EdgePoint weak{.c1 = 3, .c2 = 7, .value = 20};

    EXPECT_EQ(strong.compare(weak), -1);
    EXPECT_EQ(weak.compare(strong), 1);
    EXPECT_EQ(weak.compare(weak), 0);
    EXPECT_EQ(strong.description(), "P<40,12>(900)");
    EXPECT_EQ(weak.description(), "P<3,7>(20)");
}

}  // namespace
}  // namespace folivan
