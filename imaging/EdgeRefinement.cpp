#include "imaging/EdgeRefinement.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "imaging/kes_image.h"
#include "imaging/kes_image_convert.h"

namespace folivan {
namespace {

using platform::Point;

// Samples along the side but for its ends, where the neighbouring sides' edges lie.
constexpr int kSamples = 64;
constexpr double kFirstSample = 0.03, kLastSample = 0.97;
// Each end of a side is tried in steps of half a pixel.
constexpr double kStep = 0.5;
// The pixels compared lie one pixel either side of the tried line: the step of a sharp edge is found
// within two pixels, and the line is then moved this far inward, past the edge's soft pixels.
constexpr double kReach = 1.0;
constexpr double kInward = 2.0;
// Less brightening than this across the best line is no page edge (levels of 255).
constexpr double kLeastStep = 16.0;

// The picture's part around one side as an 'RGBA' record, with its offset in the picture.
class Strip {
public:
    Strip(const platform::Image& image, Point a, Point b, double margin) {
        const platform::Size size = image.size();
        const double scale = image.scale() > 0 ? image.scale() : 1.0;
        const double width = size.width * scale, height = size.height * scale;
        m_left = std::clamp(std::floor(std::min(a.x, b.x) - margin), 0.0, width);
        m_top = std::clamp(std::floor(std::min(a.y, b.y) - margin), 0.0, height);
        const double right = std::clamp(std::ceil(std::max(a.x, b.x) + margin), 0.0, width);
        const double bottom = std::clamp(std::ceil(std::max(a.y, b.y) + margin), 0.0, height);
        if (right - m_left < 1 || bottom - m_top < 1) return;
        m_record = kes_image_from_uiimage_rect(
            image,
            platform::Rect(m_left / scale, m_top / scale, (right - m_left) / scale, (bottom - m_top) / scale),
            0);
    }
    ~Strip() {
        if (m_record) kes_image_release(m_record);
    }
    Strip(const Strip&) = delete;
    Strip& operator=(const Strip&) = delete;

    bool valid() const { return m_record && m_record->width > 0 && m_record->height > 0; }

    // The brightness of the picture's pixel at p, the nearest pixel of the strip where p lies outside it.
    double brightness(Point p) const {
        const int x = std::clamp(static_cast<int>(std::floor(p.x - m_left)), 0, m_record->width - 1);
        const int y = std::clamp(static_cast<int>(std::floor(p.y - m_top)), 0, m_record->height - 1);
        const std::uint8_t* pixel =
            m_record->data + static_cast<std::ptrdiff_t>(y) * m_record->bytesPerRow + 4 * x;
        return (pixel[0] + pixel[1] + pixel[2]) / 3.0;
    }

private:
    double m_left{ 0 };
    double m_top{ 0 };
    kes_image_struct* m_record{ nullptr };
};

struct Line {
    Point a;
    Point b;
};

// The side a-b moved onto the strongest step to brighter paper inside within radius, or nothing.
std::optional<Line> refinedSide(const platform::Image& image, Point a, Point b, Point centre, double radius) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    if (length < 1) return std::nullopt;
    // The unit normal into the outline.
    double nx = -dy / length, ny = dx / length;
    if (nx * (centre.x - (a.x + b.x) / 2) + ny * (centre.y - (a.y + b.y) / 2) < 0) {
        nx = -nx;
        ny = -ny;
    }
    Strip strip(image, a, b, radius + kReach + kInward + 2);
    if (!strip.valid()) return std::nullopt;
    const int steps = static_cast<int>(std::ceil(radius / kStep));
    double best = kLeastStep;
    std::optional<std::pair<int, int>> chosen;
    // Each end moves on its own, so a side turned by a pixel or two is found as well as a shifted one.
    for (int start = -steps; start <= steps; ++start) {
        for (int end = -steps; end <= steps; ++end) {
            double sum = 0;
            for (int sample = 0; sample < kSamples; ++sample) {
                const double t = kFirstSample + (kLastSample - kFirstSample) * (sample + 0.5) / kSamples;
                const double offset = kStep * ((1 - t) * start + t * end);
                const Point p{ a.x + t * dx + offset * nx, a.y + t * dy + offset * ny };
                sum += strip.brightness({ p.x + kReach * nx, p.y + kReach * ny }) -
                       strip.brightness({ p.x - kReach * nx, p.y - kReach * ny });
            }
            if (sum / kSamples >= best) {
                best = sum / kSamples;
                chosen = std::pair{ start, end };
            }
        }
    }
    if (!chosen) return std::nullopt;
    const double startOffset = kStep * chosen->first + kInward, endOffset = kStep * chosen->second + kInward;
    return Line{ { a.x + startOffset * nx, a.y + startOffset * ny },
                 { b.x + endOffset * nx, b.y + endOffset * ny } };
}

std::optional<Point> meeting(const Line& one, const Line& other) {
    const double d1x = one.b.x - one.a.x, d1y = one.b.y - one.a.y;
    const double d2x = other.b.x - other.a.x, d2y = other.b.y - other.a.y;
    const double cross = d1x * d2y - d1y * d2x;
    if (std::fabs(cross) < 1e-9) return std::nullopt;
    const double t = ((other.a.x - one.a.x) * d2y - (other.a.y - one.a.y) * d2x) / cross;
    return Point{ one.a.x + t * d1x, one.a.y + t * d1y };
}

}  // namespace

EdgeRefinement::Corners EdgeRefinement::refinedCorners(const platform::Image& image, const Corners& corners,
                                                       double radius) {
    const auto& [tl, tr, bl, br] = corners;
    const Point centre{ (tl.x + tr.x + bl.x + br.x) / 4, (tl.y + tr.y + bl.y + br.y) / 4 };
    auto side = [&](Point a, Point b) {
        return refinedSide(image, a, b, centre, radius).value_or(Line{ a, b });
    };
    const Line top = side(tl, tr), right = side(tr, br), bottom = side(bl, br), left = side(tl, bl);
    return { meeting(top, left).value_or(tl), meeting(top, right).value_or(tr),
             meeting(bottom, left).value_or(bl), meeting(bottom, right).value_or(br) };
}

}  // namespace folivan
