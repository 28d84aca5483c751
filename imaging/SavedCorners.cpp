#include "imaging/SavedCorners.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace folivan {
namespace {

void skipSpaces(const std::string& text, size_t& position) {
    while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position]))) ++position;
}

bool expect(const std::string& text, size_t& position, char c) {
    skipSpaces(text, position);
    if (position >= text.size() || text[position] != c) return false;
    ++position;
    return true;
}

// A finite decimal number at position (strtod's forms, which include hexadecimal and infinities, are
// narrowed to finite values).
std::optional<double> number(const std::string& text, size_t& position) {
    skipSpaces(text, position);
    const char* start = text.c_str() + position;
    char* end = nullptr;
    double value = std::strtod(start, &end);
    if (end == start || !std::isfinite(value)) return std::nullopt;
    position += static_cast<size_t>(end - start);
    return value;
}

// The cross product of (b - a) and (c - a): zero when the three points lie on one line.
std::int64_t cross(const Npoint& a, const Npoint& b, const Npoint& c) {
    return std::int64_t(b.x() - a.x()) * (c.y() - a.y()) - std::int64_t(b.y() - a.y()) * (c.x() - a.x());
}

}  // namespace

std::optional<SavedCorners::Points> SavedCorners::parse(const std::string& text) {
    Points points;
    size_t start = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        size_t bar = text.find('|', start);
        bool last = i + 1 == points.size();
        if (last != (bar == std::string::npos)) return std::nullopt;
        auto point = parsePoint(text.substr(start, last ? std::string::npos : bar - start));
        if (!point) return std::nullopt;
        points[i] = *point;
        start = bar + 1;
    }
    return points;
}

std::optional<platform::Point> SavedCorners::parsePoint(const std::string& text) {
    size_t position = 0;
    if (!expect(text, position, '{')) return std::nullopt;
    auto x = number(text, position);
    if (!x || !expect(text, position, ',')) return std::nullopt;
    auto y = number(text, position);
    if (!y || !expect(text, position, '}')) return std::nullopt;
    skipSpaces(text, position);
    if (position != text.size()) return std::nullopt;
    return platform::Point{ *x, *y };
}

std::shared_ptr<Rectangle3D> SavedCorners::outline(const Points& points, int width, int height) {
    if (width < 1 || height < 1) return nullptr;
    // Each corner is rounded to whole pixels towards the page's middle: the page may lose part of a pixel
    // at its edges, but none of the ground around it comes in. (Truncating would move the left and top
    // edges out onto the ground and the right and bottom ones in.)
    double middleX = 0, middleY = 0;
    for (const platform::Point& point : points) {
        middleX += point.x / 4;
        middleY += point.y / 4;
    }
    std::array<std::shared_ptr<Npoint>, 4> corners;
    for (size_t i = 0; i < points.size(); ++i) {
        const double x = points[i].x < middleX ? std::ceil(points[i].x) : std::floor(points[i].x);
        const double y = points[i].y < middleY ? std::ceil(points[i].y) : std::floor(points[i].y);
        corners[i] = Npoint::pointWithX(static_cast<int>(std::clamp(x, 0.0, width - 1.0)),
                                        static_cast<int>(std::clamp(y, 0.0, height - 1.0)));
    }
    if (isDegenerate(corners)) return nullptr;
    auto outline = std::make_shared<Rectangle3D>();
    outline->setCameraPropertiesFromSize({ double(width), double(height) });
    outline->setTlCorner(corners[0]);
    outline->setTrCorner(corners[1]);
    outline->setBlCorner(corners[2]);
    outline->setBrCorner(corners[3]);
    return outline->compute3D() ? outline : nullptr;
}

bool SavedCorners::isDegenerate(const std::array<std::shared_ptr<Npoint>, 4>& corners) {
    // Every choice of three corners; two coinciding corners make each triple that holds both collinear.
    for (size_t left = 0; left < corners.size(); ++left) {
        const Npoint &a = *corners[(left + 1) % 4], &b = *corners[(left + 2) % 4],
                     &c = *corners[(left + 3) % 4];
        if (cross(a, b, c) == 0) return true;
    }
    return false;
}

}  // namespace folivan
