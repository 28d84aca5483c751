// Points, outlines and the 3-D page rectangle, with the reconstruction's reference numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "imaging/Rectangle3D.h"

namespace folivan {
namespace {

// Takes the corners row by row (top-left, top-right, bottom-left, bottom-right), not round the
// outline; swapping the last two would cross the sides. The list needs four entries, as a shorter
// one would be read past its end.
void setCorners(Tetragon& outline, std::initializer_list<std::pair<int, int>> corners) {
    auto it = corners.begin();
    outline.setTlCorner(Npoint::pointWithX(it->first, it->second)), ++it;
    outline.setTrCorner(Npoint::pointWithX(it->first, it->second)), ++it;
    outline.setBlCorner(Npoint::pointWithX(it->first, it->second)), ++it;
    outline.setBrCorner(Npoint::pointWithX(it->first, it->second));
}

TEST(Npoint, DistanceSlopeAndIntercept) {
    EXPECT_FLOAT_EQ(Npoint(3, 4).distanceToX(0, 0), 5);
    EXPECT_FLOAT_EQ(Npoint(0, 0).computeSlopeToPoint(Npoint(4, 2)), 0.5f);
    EXPECT_FLOAT_EQ(Npoint(4, 3).computeYInterceptForSlope(0.5f), 1);
    // A vertical line gives an infinite slope and two equal points give NaN (0 / 0), so callers
    // have to test for both before using the result.
    EXPECT_TRUE(std::isinf(Npoint(1, 0).computeSlopeToPoint(Npoint(1, 5))));
    EXPECT_TRUE(std::isnan(Npoint(1, 1).computeSlopeToPoint(Npoint(1, 1))));
}

TEST(Tetragon, NewOutlineHasFourDistinctCornersAtTheOrigin) {
    Tetragon outline;
    // A set of addresses drops duplicates, so a corner object used twice would leave fewer than
    // four. Sharing one would make two corners move together.
    std::set<Npoint*> distinct{outline.tlCorner().get(), outline.trCorner().get(), outline.blCorner().get(),
                               outline.brCorner().get()};
    EXPECT_EQ(distinct.size(), 4u);
    EXPECT_EQ(outline.brCorner()->x(), 0);
    EXPECT_EQ(outline.brCorner()->y(), 0);
}

TEST(Tetragon, TextureCoordinatesAndMidpoints) {
    Tetragon outline;
    setCorners(outline, {{0, 0}, {100, 0}, {0, 50}, {100, 50}});
    EXPECT_EQ(outline.getTextureCoordForX(0.5f, 0.5f), (platform::Point{50, 25}));
    EXPECT_EQ(outline.getTextureCoordForX(1, 1), (platform::Point{100, 50}));
    setCorners(outline, {{10, 4}, {90, 0}, {2, 60}, {120, 70}});
    // The plain outline interpolates bilinearly, so its centre is the mean of the corners: (10 +
    // 90 + 2 + 120) / 4 = 55.5 and (4 + 0 + 60 + 70) / 4 = 33.5.
    EXPECT_EQ(outline.getTextureCoordForX(0.5f, 0.5f), (platform::Point{55.5, 33.5}));
    setCorners(outline, {{1, 0}, {2, 0}, {1, 3}, {2, 6}});
    EXPECT_EQ(outline.topMidPoint(), (platform::Point{1.5, 0}));
    EXPECT_EQ(outline.leftMidPoint(), (platform::Point{1, 1.5}));
    EXPECT_EQ(outline.rightMidPoint(), (platform::Point{2, 3}));
    EXPECT_EQ(outline.bottomMidPoint(), (platform::Point{1.5, 4.5}));
}

TEST(Tetragon, SharedCornerMovesInBothOutlinesAndArchivesCarryNoCorners) {
    Tetragon a, b;
    // The setter keeps the pointer it is given, so both outlines hold one point object and a
    // change through either is seen in both.
    b.setTlCorner(a.tlCorner());
    a.tlCorner()->setX(7);
    EXPECT_EQ(b.tlCorner()->x(), 7);

    auto data = platform::KeyedArchiver::archivedData(std::make_shared<Tetragon>(a));
    auto decoded = platform::KeyedUnarchiver::unarchive<Tetragon>(data);
    ASSERT_NE(decoded, nullptr);
    // A decoded outline has null corners, unlike a new one with its four points at the origin, so
    // corners must be set before they are used.
    EXPECT_EQ(decoded->tlCorner(), nullptr);
    EXPECT_EQ(decoded->brCorner(), nullptr);
}

TEST(Rectangle3D, CameraFromImageSize) {
    struct Case {
        float width, height;
        int halfWidth, halfHeight;
        float angle;
    };
    // The halves round down (1001 gives 500), and the x angle narrows to 41.25 only for a photo
    // taller than wide; a square one counts as landscape.
    const Case cases[] = {
        {1296, 968, 648, 484, 53.5f}, {968, 1296, 484, 648, 41.25f}, {1001, 1001, 500, 500, 53.5f}};
    for (const Case& c : cases) {
        Rectangle3D page;
        page.setCameraPropertiesFromSize({c.width, c.height});
        EXPECT_EQ(page.cam_half_width(), c.halfWidth);
        EXPECT_EQ(page.cam_half_height(), c.halfHeight);
        EXPECT_FLOAT_EQ(page.cam_x_angle(), c.angle);
        EXPECT_FLOAT_EQ(page.cam_y_angle(), 53.5f);
    }
}

TEST(Rectangle3D, FrontalPage) {
    Rectangle3D page;
    // No camera size is set here, so the reference numbers rest on the camera a new Rectangle3D
    // starts with. The aspect is height over width, 1400 / 1000.
    setCorners(page, {{100, 100}, {1100, 100}, {100, 1500}, {1100, 1500}});
    ASSERT_TRUE(page.compute3D());
    EXPECT_NEAR(page.z_plane(), 1594.16, 1e-2);
    EXPECT_NEAR(page.edge_angle(), 90, 1e-3);
    EXPECT_NEAR(page.tilt_angle(), 0, 1e-3);
    EXPECT_NEAR(page.tilt_vector().z, 1, 1e-6);
    EXPECT_NEAR(page.aspect_ratio(), 1.4, 1e-3);
    for (Vector3D corner : {page.tlPoint(), page.trPoint(), page.blPoint(), page.brPoint()})
        EXPECT_NEAR(corner.z, 1, 1e-5);
    // The vector points against the page's normal and is 9.8 long, yet the tilt is 0 and not 180,
    // so neither its sign nor its length counts.
    EXPECT_NEAR(page.computeTiltRelativeTo({0, 0, -9.8f}), 0, 1e-3);
    EXPECT_NEAR(page.computeTiltRelativeTo({0, 1, 0}), 90, 1e-3);
}

TEST(Rectangle3D, TiltedPage) {
    Rectangle3D page;
    setCorners(page, {{100, 150}, {1100, 120}, {80, 1500}, {1150, 1480}});
    ASSERT_TRUE(page.compute3D());
    // The edge angle is measured, not forced to 90: whole-pixel corners rarely fit a perfect
    // rectangle, and the reconstruction accepts the small difference.
    EXPECT_NEAR(page.edge_angle(), 90.73, 1e-2);
    EXPECT_NEAR(page.tilt_angle(), 4.62, 1e-2);
    EXPECT_NEAR(page.aspect_ratio(), 1.314, 1e-3);
    EXPECT_NEAR(page.tilt_vector().x, 0.0152, 1e-3);
    EXPECT_NEAR(page.tilt_vector().y, 0.0791, 1e-3);
    EXPECT_NEAR(page.tilt_vector().z, 0.9968, 1e-3);
    EXPECT_NEAR(page.trPoint().x, 0.311, 1e-3);
    EXPECT_NEAR(page.trPoint().y, -0.423, 1e-3);
    EXPECT_NEAR(page.trPoint().z, 0.9917, 1e-3);

    const std::pair<platform::Point, std::pair<float, float>> corners[] = {
        {{100, 150}, {0, 0}}, {{1100, 120}, {1, 0}}, {{80, 1500}, {0, 1}}, {{1150, 1480}, {1, 1}}};
    for (const auto& [corner, uv] : corners) {
        platform::Point p = page.getTextureCoordForX(uv.first, uv.second);
        EXPECT_NEAR(p.x, corner.x, 0.05);
        EXPECT_NEAR(p.y, corner.y, 0.05);
    }
    platform::Point centre = page.getTextureCoordForX(0.5f, 0.5f);
    // The qualified call picks the base class's bilinear version, whose centre is the corner mean
    // (607.5, 812.5). Perspective puts the centre where the diagonals cross, near (605, 790), so a
    // result close to the mean would show that the 3-D map was not used.
    platform::Point bilinear = page.Tetragon::getTextureCoordForX(0.5f, 0.5f);
    EXPECT_GT(std::hypot(centre.x - bilinear.x, centre.y - bilinear.y), 1);
}

TEST(Rectangle3D, DegenerateCornersAreReportedNotComputed) {
    // A new outline has its four corners at the origin, so it cannot be reconstructed until they
    // are set. Callers need to check the result of compute3D.
    Rectangle3D coinciding;
    EXPECT_FALSE(coinciding.compute3D());
    EXPECT_FALSE(coinciding.isValid());
    Rectangle3D collinear;
    setCorners(collinear, {{0, 0}, {100, 0}, {200, 0}, {300, 0}});
    EXPECT_FALSE(collinear.compute3D());
}

TEST(Rectangle3D, QuarterTurnsRenameTheCorners) {
    Rectangle3D page;
    auto tl = page.tlCorner(), tr = page.trCorner(), bl = page.blCorner(), br = page.brCorner();
    // Turning passes the same point objects to other corner names and leaves their coordinates
    // alone, which is why the test compares pointers. After a clockwise turn the old bottom-left
    // is the top-left.
    page.rotateClockwise();
    EXPECT_EQ(page.tlCorner(), bl);
    EXPECT_EQ(page.trCorner(), tl);
    EXPECT_EQ(page.brCorner(), tr);
    EXPECT_EQ(page.blCorner(), br);
    page.rotate(-1);
    EXPECT_EQ(page.tlCorner(), tl);
    // Whole turns in either direction must change nothing, including a negative count, where the
    // remainder in C++ can be negative too.
    for (int turns : {4, -4, 8}) {
        page.rotate(turns);
        EXPECT_EQ(page.tlCorner(), tl);
        EXPECT_EQ(page.brCorner(), br);
    }
    page.rotate(-1);
    EXPECT_EQ(page.tlCorner(), tr);
    page.rotate(1);
    EXPECT_EQ(page.tlCorner(), tl);
}

}  // namespace
}  // namespace folivan
