/*
 * Computes with rectangles and affine transforms in doubles and prints them as text. Rectangles
 * may have negative sizes, so the operations work from minX() to maxY() or standardized() rather
 * than from the raw origin and size. Transforms treat points as rows, x' = a*x + c*y + tx and y' =
 * b*x + d*y + ty, and concat(), inverted() and both apply() overloads depend on that one layout.
 */
#include "platform/graphics/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/foundation/Format.h"

namespace platform {

Rect Rect::null() {
    double inf = std::numeric_limits<double>::infinity();
    return { inf, inf, 0, 0 };
}

Rect Rect::infinite() {
    double big = std::numeric_limits<double>::max();
    // Starting at minus half the largest double keeps the far edge, origin plus size, finite.
    return { -big / 2, -big / 2, big, big };
}

bool Rect::isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }

bool Rect::isInfinite() const { return *this == infinite(); }

double Rect::minX() const { return std::min(origin.x, origin.x + size.width); }
double Rect::minY() const { return std::min(origin.y, origin.y + size.height); }
double Rect::maxX() const { return std::max(origin.x, origin.x + size.width); }
double Rect::maxY() const { return std::max(origin.y, origin.y + size.height); }

Rect Rect::standardized() const { return {minX(), minY(), maxX() - minX(), maxY() - minY()}; }

// The far edges are excluded, so a point on the border between two adjoining rectangles belongs to
// just one of them.
bool Rect::contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }

bool Rect::intersects(const Rect& other) const { return !intersection(other).isEmpty(); }

Rect Rect::intersection(const Rect& other) const {
    double left = std::max(minX(), other.minX());
    double top = std::max(minY(), other.minY());
    double right = std::min(maxX(), other.maxX());
    double bottom = std::min(maxY(), other.maxY());
    // Rectangles that merely touch have no overlap and give the default rectangle, not null().
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

Rect Rect::unionWith(const Rect& other) const {
    // An empty rectangle adds nothing to the union, not even its position.
    if (isEmpty()) return other.standardized();
    if (other.isEmpty()) return standardized();
    double left = std::min(minX(), other.minX());
    double top = std::min(minY(), other.minY());
    return {left, top, std::max(maxX(), other.maxX()) - left, std::max(maxY(), other.maxY()) - top};
}

Rect Rect::insetBy(double dx, double dy) const {
    Rect r = standardized();
    // The size stops at 0 but the origin still moves: 10 x 10 at (0, 0) inset by (6, 2) becomes 0
    // x 6 at (6, 2). Negative insets enlarge.
    return {r.origin.x + dx, r.origin.y + dy, std::max(0.0, r.size.width - 2 * dx),
            std::max(0.0, r.size.height - 2 * dy)};
}

AffineTransform AffineTransform::rotation(double radians) {
    double c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

AffineTransform AffineTransform::translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }

// The result applies this transform first and o second: a move by 10 followed by a scale of 2 has
// tx 20, while the other order has tx 10.
AffineTransform AffineTransform::concat(const AffineTransform& o) const {
    return {a * o.a + b * o.c, a * o.b + b * o.d,          c * o.a + d * o.c,
            c * o.b + d * o.d, tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
}

AffineTransform AffineTransform::inverted() const {
    double det = a * d - b * c;
    // A transform that flattens the plane has no inverse and comes back unchanged, so callers that
    // need a true inverse must rule it out beforehand.
    if (det == 0) return *this;
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

Point AffineTransform::apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

// Gives the upright box around the four moved corners, which for a slanted turn is larger than the
// shape itself. A quarter turn x' = -y, y' = x takes 4 x 2 at (0, 0) to 2 x 4 at (-2, 0).
Rect AffineTransform::apply(const Rect& r) const {
    Rect s = r.standardized();
    Point corners[] = {apply(s.origin), apply(Point{s.maxX(), s.minY()}), apply(Point{s.minX(), s.maxY()}),
                       apply(Point{s.maxX(), s.maxY()})};
    double left = corners[0].x, right = left, top = corners[0].y, bottom = top;
    for (const Point& p : corners) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    return {left, top, right - left, bottom - top};
}

// %g keeps six significant digits, so 1234567 prints as 1.23457e+06 and the text cannot always
// restore the value.
std::string stringFromPoint(Point p) { return format("{%g, %g}", p.x, p.y); }
std::string stringFromSize(Size s) { return format("{%g, %g}", s.width, s.height); }

std::string stringFromRect(const Rect& r) {
    return format("{{%g, %g}, {%g, %g}}", r.origin.x, r.origin.y, r.size.width, r.size.height);
}

}  // namespace platform
