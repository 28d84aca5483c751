/*
 * Checks the corner geometry with plain integer points, without a view or touches. The first tests
 * cover the two predicates, point in triangle and segment against segment; the rest drive
 * moveCorners on a fresh 300 x 400 rectangle. A null held corner makes the call choose the nearest
 * one, and the corner it returns is passed to the next call to continue the same drag. Moves may
 * be refused, leaving the corner in place, or may push other corners along.
 */
#include <gtest/gtest.h>

#include <array>

#include "capture/CornerEditor.h"

namespace folivan {
namespace {

Npoint at(int x, int y) { return Npoint(x, y); }

// tl (100, 100), tr (100, 500), bl (400, 100), br (400, 500): the model's x runs down the screen.
std::unique_ptr<Tetragon> square() {
    // As set here, tl and tr share y = 100, bl and br share y = 500, the left corners have x = 100
    // and the right ones x = 400.
    auto corners = std::make_unique<Tetragon>();
    corners->setTlCorner(Npoint::pointWithX(100, 100));
    corners->setTrCorner(Npoint::pointWithX(400, 100));
    corners->setBlCorner(Npoint::pointWithX(100, 500));
    corners->setBrCorner(Npoint::pointWithX(400, 500));
    return corners;
}

TEST(CornerEditorTest, ContainmentIsStrictAndASharedCoordinateIsOutside) {
    struct Case {
        Npoint p;
        bool inside;
    };
    const Npoint a = at(0, 0), b = at(100, 0), c = at(0, 100);
    // The slanted side runs where x + y = 100: (49, 49) sums to 98 and is inside, (60, 60) sums to
    // 120 and is outside.
    const std::vector<Case> cases{
        { at(10, 10), true },  { at(60, 60), false }, { at(0, 50), false },  // shares x with a and c
        { at(50, 0), false },                                                // shares y with a and b
        { at(-5, 10), false }, { at(49, 49), true },
    };
    for (const auto& [p, inside] : cases) {
        EXPECT_EQ(CornerEditor::pointInsideTriangle(p, a, b, c), inside) << p.x() << "," << p.y();
        EXPECT_EQ(CornerEditor::pointInsideTriangle(p, a, c, b), inside) << "either winding";
    }
}

TEST(CornerEditorTest, SegmentsCrossUnlessTheyShareAnEndCoordinateOrLieOnOneSide) {
    struct Case {
        Npoint a1, a2, b1, b2;
        bool cross;
    };
    // The first segment is always the diagonal x = y. The third and fourth cases do cross it
    // geometrically, yet count as not crossing because an end shares a coordinate with (0, 0).
    const std::vector<Case> cases{
        { at(0, 0), at(10, 10), at(1, 9), at(9, 1), true },
        { at(0, 0), at(10, 10), at(1, 9), at(3, 12), false },  // both ends on one side
        { at(0, 0), at(10, 10), at(0, 9), at(9, 1), false },   // a1 and b1 share x
        { at(0, 0), at(10, 10), at(1, 9), at(9, 0), false },   // a1 and b2 share y
        { at(0, 0), at(10, 10), at(2, 8), at(5, 5), true },    // touching counts
    };
    for (const auto& [a1, a2, b1, b2, cross] : cases) {
        EXPECT_EQ(CornerEditor::lineInsideLine(a1, a2, b1, b2), cross)
            << b1.x() << "," << b1.y() << " " << b2.x() << "," << b2.y();
    }
}

TEST(CornerEditorTest, TheFirstMoveGrabsTheNearestCornerWhereverTheFingerIs) {
    auto corners = square();
    auto held = CornerEditor::moveCorners(*corners, at(380, 300), nullptr);
    // The finger is equally far from tr and br, 20 across and 200 along from each, so this also
    // fixes that the tie goes to tr. The corner then jumps to the finger.
    EXPECT_EQ(held, corners->trCorner());
    EXPECT_EQ(held->x(), 380);
    EXPECT_EQ(held->y(), 300);
}

TEST(CornerEditorTest, AHeldCornerStaysOutOf90PixelsOfTheOthers) {
    auto corners = square();
    auto held = CornerEditor::moveCorners(*corners, at(120, 120), nullptr);
    ASSERT_EQ(held, corners->tlCorner());
    // tr is nearest to this point, but tl is held and isn't exchanged; the refused move leaves it
    // at its last accepted place.
    held = CornerEditor::moveCorners(*corners, at(330, 110), held);  // 70 from the top-right corner
    EXPECT_EQ(held->x(), 120);
    EXPECT_EQ(held->y(), 120);
    held = CornerEditor::moveCorners(*corners, at(200, 150), held);
    EXPECT_EQ(held->x(), 200);
}

TEST(CornerEditorTest, AMoveIntoTheFarTriangleIsUndone) {
    auto corners = square();
    auto held = CornerEditor::moveCorners(*corners, at(110, 110), nullptr);
    // Strictly inside the triangle of tr, bl and br, sharing no coordinate with them.
    held = CornerEditor::moveCorners(*corners, at(300, 400), held);
    // The point is about 141 from br, the nearest other corner, so the 90-pixel rule isn't what
    // refuses it.
    EXPECT_EQ(held->x(), 110);
    EXPECT_EQ(held->y(), 110);
}

TEST(CornerEditorTest, EachCornerPushesTheCornersItPasses) {
    struct Case {
        const char* name;
        // A getter rather than a corner, because each case builds its own square and the corner
        // exists only then.
        const std::shared_ptr<Npoint>& (Tetragon::*held)() const;
        Npoint to;
        // Expected corners afterwards: tl, tr, bl, br as (x, y).
        std::array<std::pair<int, int>, 4> expected;
    };
    const std::vector<Case> cases{
        { "top-left beyond the right corners' x",
          &Tetragon::tlCorner,
          at(450, 300),
          { { { 450, 300 }, { 450, 100 }, { 100, 500 }, { 450, 500 } } } },
        { "top-left beyond the bottom corners' y",
          &Tetragon::tlCorner,
          at(300, 560),
          { { { 300, 560 }, { 400, 100 }, { 100, 560 }, { 400, 560 } } } },
        { "bottom-right before the left corners' x",
          &Tetragon::brCorner,
          at(50, 300),
          { { { 50, 100 }, { 400, 100 }, { 50, 500 }, { 50, 300 } } } },
        { "top-right before the left corners' x",
          &Tetragon::trCorner,
          at(50, 300),
          { { { 50, 100 }, { 50, 300 }, { 50, 500 }, { 400, 500 } } } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto corners = square();
        // The corner is passed as already held; with null, (450, 300) would grab a right corner
        // instead of tl. Only the passed coordinate is pushed: tl at x = 450 takes tr and br from
        // 400 to 450, while their y and the whole of bl stay.
        auto held = CornerEditor::moveCorners(*corners, test.to, ((*corners).*test.held)());
        EXPECT_EQ(held, ((*corners).*test.held)());
        // The order tl, tr, bl, br has to match the expected array, since the loop pairs them by
        // index.
        const std::array<std::shared_ptr<Npoint>, 4> all{ corners->tlCorner(), corners->trCorner(),
                                                          corners->blCorner(), corners->brCorner() };
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(all[k]->x(), test.expected[k].first) << k;
            EXPECT_EQ(all[k]->y(), test.expected[k].second) << k;
        }
    }
}

}  // namespace
}  // namespace folivan
