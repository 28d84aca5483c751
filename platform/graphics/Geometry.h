#pragma once
// Plane geometry of drawing and views: points, sizes, rectangles and affine transforms.
// Plain values, safe on any thread.

#include <string>

namespace platform {

struct Point {
    double x{0};
    double y{0};
    bool operator==(const Point&) const = default;
};

struct Size {
    double width{0};
    double height{0};
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}
    Rect(Point o, Size s) : origin(o), size(s) {}

    // The platform's null rectangle (no place at all: origin at infinity) and the infinite one (everywhere).
    static Rect null();
    static Rect infinite();
    bool isNull() const;
    bool isInfinite() const;

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const;
    double minY() const;
    double maxX() const;
    double maxY() const;
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point centre() const { return {midX(), midY()}; }

    // Negative sizes are read as their positive counterparts.
    Rect standardized() const;
    bool isEmpty() const { return size.width == 0 || size.height == 0; }
    bool contains(Point p) const;
    bool intersects(const Rect& other) const;
    Rect intersection(const Rect& other) const;
    Rect unionWith(const Rect& other) const;
    Rect offsetBy(double dx, double dy) const {
        return {origin.x + dx, origin.y + dy, size.width, size.height};
    }
    Rect insetBy(double dx, double dy) const;

    bool operator==(const Rect&) const = default;
};

// x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
    double a{1}, b{0}, c{0}, d{1}, tx{0}, ty{0};

    static AffineTransform identity() { return {}; }
    static AffineTransform rotation(double radians);
    static AffineTransform scale(double sx, double sy);
    static AffineTransform translation(double dx, double dy);

    bool isIdentity() const { return *this == AffineTransform{}; }
    // This transform followed by other.
    AffineTransform concat(const AffineTransform& other) const;
    AffineTransform inverted() const;
    Point apply(Point p) const;
    // The bounding box of the transformed rectangle.
    Rect apply(const Rect& r) const;

    bool operator==(const AffineTransform&) const = default;
};

// The platform's textual forms, "{x, y}", "{w, h}" and "{{x, y}, {w, h}}".
std::string stringFromPoint(Point p);
std::string stringFromSize(Size s);
std::string stringFromRect(const Rect& r);

}  // namespace platform
