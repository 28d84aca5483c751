#pragma once
// The crop editor's corner moves over a page quadrilateral in model pixels: the nearest corner follows
// the finger, a held corner is kept 90 pixels from the others, a move that would fold the outline is
// undone, and the corners it passes are pushed along. The containment and crossing tests count points
// that share an x or a y with a vertex as outside, so the corners two triangles share never overlap.
// Plain functions and one quadrilateral; main thread.

#include <memory>

#include "imaging/Tetragon.h"

namespace folivan {

class CornerEditor {
public:
    // Moves the held corner (or, with none, the corner nearest to the touch) to the touch; answers the
    // corner the drag now holds. corners must not be null.
    static std::shared_ptr<Npoint> moveCorners(Tetragon& corners, const Npoint& touch,
                                               std::shared_ptr<Npoint> held);

    static bool pointInsideTriangle(const Npoint& p, const Npoint& a, const Npoint& b, const Npoint& c);
    static bool lineInsideLine(const Npoint& a1, const Npoint& a2, const Npoint& b1, const Npoint& b2);
    static bool lineInsideTriangle(const Npoint& start, const Npoint& end, const Npoint& p1, const Npoint& p2,
                                   const Npoint& p3);
    static bool triangleInsideTriangle(const Npoint& a1, const Npoint& a2, const Npoint& a3, const Npoint& p1,
                                       const Npoint& p2, const Npoint& p3);
};

}  // namespace folivan
