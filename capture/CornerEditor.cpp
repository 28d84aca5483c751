/*
 * Moves one corner of a four-cornered outline to a touch point and keeps the outline from folding
 * over itself. moveCorners() picks or keeps the held corner, turns down a touch too near another
 * corner, undoes a move across the diagonal and then pushes the neighbours along. The fold test is
 * built in layers, from line sides to segments to triangles, on integer coordinates.
 */
#include "capture/CornerEditor.h"

namespace folivan {

namespace {

// A held corner may not come closer than this to another corner, in model pixels.
constexpr float kMinimumCornerDistance = 90;

// Puts both points into the line's equation ax + by + c, whose sign tells the side. A point
// exactly on the line gives 0 and makes the answer false.
bool strictlyOneSide(float a, float b, float c, const Npoint& p, const Npoint& q) {
    const float r1 = a * p.x() + b * p.y() + c;
    const float r2 = a * q.x() + b * q.y() + c;
    return r1 != 0 && r2 != 0 && r1 * r2 >= 0;
}

}  // namespace

// A point that shares an x or y with a vertex counts as outside. Otherwise it must lie on
// different sides of ab and ac, and on the same side of bc as of ab. For (0,0), (100,10), (10,100)
// and the point (30,40) the products are 3700, -2600 and 3600, so it is inside.
bool CornerEditor::pointInsideTriangle(const Npoint& p, const Npoint& a, const Npoint& b, const Npoint& c) {
    if (p.x() == a.x() || p.x() == b.x() || p.x() == c.x()) return false;
    if (p.y() == a.y() || p.y() == b.y() || p.y() == c.y()) return false;
    // Widened before multiplying, so products of large coordinates don't overflow int.
    const long long ax = a.x(), ay = a.y(), bx = b.x(), by = b.y(), cx = c.x(), cy = c.y(), px = p.x(),
                    py = p.y();
    const bool s1 = (bx - ax) * (py - ay) - (by - ay) * (px - ax) > 0;
    const bool s2 = (cx - ax) * (py - ay) - (cy - ay) * (px - ax) > 0;
    if (s1 == s2) return false;
    const bool s3 = (cx - bx) * (py - by) - (cy - by) * (px - bx) > 0;
    return s3 == s1;
}

// Two segments cross when neither has both its ends strictly on one side of the other's line. Ends
// that share an x or y are turned away first, so two triangles with a common side don't count as
// overlapping because of it.
bool CornerEditor::lineInsideLine(const Npoint& a1, const Npoint& a2, const Npoint& b1, const Npoint& b2) {
    if (a1.x() == b1.x() || a2.x() == b2.x() || a1.y() == b1.y() || a2.y() == b2.y() || a2.x() == b1.x() ||
        a1.x() == b2.x() || a2.y() == b1.y() || a1.y() == b2.y()) {
        return false;
    }
    auto line = [](const Npoint& p, const Npoint& q, float& a, float& b, float& c) {
        a = static_cast<float>(q.y() - p.y());
        b = static_cast<float>(p.x() - q.x());
        c = static_cast<float>(q.x()) * p.y() - static_cast<float>(p.x()) * q.y();
    };
    float a, b, c;
    line(a1, a2, a, b, c);
    if (strictlyOneSide(a, b, c, b1, b2)) return false;
    line(b1, b2, a, b, c);
    return !strictlyOneSide(a, b, c, a1, a2);
}

bool CornerEditor::lineInsideTriangle(const Npoint& start, const Npoint& end, const Npoint& p1,
                                      const Npoint& p2, const Npoint& p3) {
    return lineInsideLine(start, end, p1, p2) || lineInsideLine(start, end, p2, p3) ||
           lineInsideLine(start, end, p3, p1);
}

// Crossing sides alone would miss a triangle lying wholly within the other, so the corners of each
// are tested against the other too.
bool CornerEditor::triangleInsideTriangle(const Npoint& a1, const Npoint& a2, const Npoint& a3,
                                          const Npoint& p1, const Npoint& p2, const Npoint& p3) {
    return lineInsideTriangle(a1, a2, p1, p2, p3) || lineInsideTriangle(a2, a3, p1, p2, p3) ||
           lineInsideTriangle(a3, a1, p1, p2, p3) || pointInsideTriangle(p1, a1, a2, a3) ||
           pointInsideTriangle(p2, a1, a2, a3) || pointInsideTriangle(p3, a1, a2, a3) ||
           pointInsideTriangle(a1, p1, p2, p3) || pointInsideTriangle(a2, p1, p2, p3) ||
           pointInsideTriangle(a3, p1, p2, p3);
}

// With held null the corner nearest to the touch is picked up, however far away; pass the returned
// pointer back to go on dragging it. Corners are matched by pointer, so held must come from this
// same Tetragon.
std::shared_ptr<Npoint> CornerEditor::moveCorners(Tetragon& corners, const Npoint& touch,
                                                  std::shared_ptr<Npoint> held) {
    const auto tl = corners.tlCorner(), tr = corners.trCorner(), bl = corners.blCorner(),
               br = corners.brCorner();
    std::shared_ptr<Npoint> nearest;
    float best = 1e37f;
    for (const auto& corner : { tl, tr, bl, br }) {
        if (corner == held) continue;
        const float distance =
            corner->distanceToX(static_cast<float>(touch.x()), static_cast<float>(touch.y()));
        if (distance < best) {
            best = distance;
            nearest = corner;
        }
    }
    if (!held) {
        held = nearest;
    } else if (best < kMinimumCornerDistance) {
        return held;
    }
    const int oldX = held->x(), oldY = held->y();
    held->setX(touch.x());
    held->setY(touch.y());
    // The triangles held-n1-n2 and far-n1-n2 share the diagonal n1-n2 and overlap once held has
    // crossed it. With tr (400,20), bl (10,300) and br (420,310), moving tl to (300,250) puts it
    // inside the far triangle, so it goes back. This must run before the pushes, because it
    // restores only the held corner.
    auto undoFold = [&](const Npoint& n1, const Npoint& n2, const Npoint& far) {
        if (triangleInsideTriangle(*held, n1, n2, far, n1, n2)) {
            held->setX(oldX);
            held->setY(oldY);
        }
    };
    // Each corner is pushed along in x by the corners on its side and in y by those above or below.
    if (held == tl) {
        undoFold(*tr, *bl, *br);
        if (tl->x() > tr->x()) tr->setX(tl->x());
        // For example, tl moved to x 210 with br at x 200 takes br to 210, and br keeps its y.
        if (tl->x() > br->x()) br->setX(tl->x());
        if (tl->y() > bl->y()) bl->setY(tl->y());
        if (tl->y() > br->y()) br->setY(tl->y());
    } else if (held == tr) {
        undoFold(*tl, *br, *bl);
        if (tr->x() < tl->x()) tl->setX(tr->x());
        if (tr->x() < bl->x()) bl->setX(tr->x());
        if (tr->y() > br->y()) br->setY(tr->y());
        if (tr->y() > bl->y()) bl->setY(tr->y());
    } else if (held == bl) {
        undoFold(*tl, *br, *tr);
        if (bl->x() > br->x()) br->setX(bl->x());
        if (bl->x() > tr->x()) tr->setX(bl->x());
        if (bl->y() < tl->y()) tl->setY(bl->y());
        if (bl->y() < tr->y()) tr->setY(bl->y());
    } else if (held == br) {
        undoFold(*tr, *bl, *tl);
        if (br->x() < bl->x()) bl->setX(br->x());
        if (br->x() < tl->x()) tl->setX(br->x());
        if (br->y() < tr->y()) tr->setY(br->y());
        if (br->y() < tl->y()) tl->setY(br->y());
    }
    return held;
}

}  // namespace folivan
