// How well the page-edge detector finds pages as a user photographs them: generated documents,
// receipts and business cards, slightly turned and keystoned, some under a lighting gradient, on six
// kinds of ground, in viewfinder frames (640 x 480 'BGRA', rows padded like a camera buffer's) and in
// photos as the page processor reads them (1600 x 1200 'RGBA'). Each found outline is scored by its
// Jaccard index against the true page, both taken into the true page's own frame (the unit square),
// so that the score does not depend on how large or how slanted the page appears.
// Prints, for each size and kind of ground, the mean and median index and the count below 0.9;
// with --each, also one line per scene. Flatbed pictures (the sheet fills the picture) are scored by
// the least share of their text that the outline keeps: a crop must not cut into the text.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "imaging/CornerFinderV2.h"
#include "tests/support/SyntheticScene.h"

namespace {

using folivan::CornerFinderV2;
using namespace folivan::testing;

struct Point {
    double x;
    double y;
};

struct Ground {
    const char* name;
    SceneBackground background;
};

constexpr std::array<Ground, 6> kGrounds{ { { "plain", SceneBackground::Uniform },
                                            { "noisy", SceneBackground::Noisy },
                                            { "grainy", SceneBackground::Grainy },
                                            { "textured", SceneBackground::Textured },
                                            { "striped", SceneBackground::Striped },
                                            { "cluttered", SceneBackground::Cluttered } } };

enum class Kind { Document, Receipt, Card };
constexpr std::array<Kind, 3> kKinds{ Kind::Document, Kind::Receipt, Kind::Card };
constexpr int kVariants = 4;

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::Document:
            return "document";
        case Kind::Receipt:
            return "receipt";
        case Kind::Card:
            return "card";
    }
    return "";
}

// A page of width x height centred on centre, its top side narrowed by topNarrowing (a fraction of
// the width; negative narrows the bottom), then turned clockwise by degrees.
SceneCorners keystonedPage(ScenePoint centre, double width, double height, double topNarrowing,
                           double degrees) {
    const double top = width * (1 - std::max(0.0, topNarrowing)) / 2;
    const double bottom = width * (1 + std::min(0.0, topNarrowing)) / 2;
    const std::array<Point, 4> local{
        { { -top, -height / 2 }, { top, -height / 2 }, { -bottom, height / 2 }, { bottom, height / 2 } }
    };
    const double angle = degrees * std::numbers::pi / 180;
    SceneCorners corners;
    for (std::size_t i = 0; i < 4; ++i) {
        corners[i] = { centre.x + std::cos(angle) * local[i].x - std::sin(angle) * local[i].y,
                       centre.y + std::sin(angle) * local[i].x + std::cos(angle) * local[i].y };
    }
    return corners;
}

SceneDescription sceneFor(int width, int height, const Ground& ground, Kind kind, int variant) {
    constexpr double kAngles[kVariants] = { -6, 3, 8, -2 };
    constexpr double kNarrowing[kVariants] = { 0, 0.08, -0.06, 0.04 };
    constexpr Point kShift[kVariants] = { { 0, 0 }, { 0.04, -0.03 }, { -0.05, 0.02 }, { 0.02, 0.03 } };
    const ScenePoint centre{ width * (0.5 + kShift[variant].x), height * (0.5 + kShift[variant].y) };
    double pageWidth = 0.66 * width;
    double pageHeight = pageWidth / 1.414;
    double angle = kAngles[variant];
    if (kind == Kind::Receipt) {
        pageWidth = 0.78 * width;
        pageHeight = pageWidth / 3.1;
        // Every other receipt lies across the frame: a narrow page between wide stretches of ground.
        if (variant % 2 == 1) {
            pageWidth = 0.80 * height / 3.1;
            pageHeight = 0.80 * height;
        }
    } else if (kind == Kind::Card) {
        pageWidth = 0.55 * width;
        pageHeight = pageWidth / 1.585;
    }
    SceneDescription scene;
    scene.width = width;
    scene.height = height;
    scene.corners = keystonedPage(centre, pageWidth, pageHeight, kNarrowing[variant], angle);
    scene.content = kind == Kind::Card && variant % 2 == 0 ? PageContent::Plain : PageContent::Text;
    scene.background = ground.background;
    scene.lightingGradient = variant == 1 || variant == 2;
    scene.seed = static_cast<std::uint32_t>(1 + variant + 4 * static_cast<int>(kind));
    // Viewfinder frames come from the camera as padded 'BGRA' rows, photos are read into 'RGBA'.
    const bool viewfinder = width <= 640;
    scene.pixelFormat = viewfinder ? KES_PIXEL_BGRA : KES_PIXEL_RGBA;
    scene.rowPadding = viewfinder ? 64 : 0;
    return scene;
}

// The homography from the true page's frame, the unit square with its corners (0,0), (1,0), (0,1),
// (1,1) at the scene's tl, tr, bl, br, into the picture, inverted: picture points into the page's frame.
class PageFrame {
public:
    explicit PageFrame(const SceneCorners& c) {
        const double sx = c[0].x - c[1].x + c[3].x - c[2].x;
        const double sy = c[0].y - c[1].y + c[3].y - c[2].y;
        const double dx1 = c[1].x - c[3].x, dx2 = c[2].x - c[3].x;
        const double dy1 = c[1].y - c[3].y, dy2 = c[2].y - c[3].y;
        const double det = dx1 * dy2 - dx2 * dy1;
        const double g = (sx * dy2 - dx2 * sy) / det;
        const double h = (dx1 * sy - sx * dy1) / det;
        const double m[9] = { c[1].x - c[0].x + g * c[1].x,
                              c[2].x - c[0].x + h * c[2].x,
                              c[0].x,
                              c[1].y - c[0].y + g * c[1].y,
                              c[2].y - c[0].y + h * c[2].y,
                              c[0].y,
                              g,
                              h,
                              1 };
        m_inverse = { m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                      m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                      m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3] };
        // The adjugate is the inverse up to scale; make the page's own side of the horizon positive.
        const double w = m_inverse[6] * c[0].x + m_inverse[7] * c[0].y + m_inverse[8];
        if (w < 0) {
            for (double& entry : m_inverse) entry = -entry;
        }
    }

    // False for a point on or beyond the horizon of the page's plane.
    bool map(Point picture, Point& page) const {
        const auto& m = m_inverse;
        const double w = m[6] * picture.x + m[7] * picture.y + m[8];
        if (!(w > 1e-12)) return false;
        page = { (m[0] * picture.x + m[1] * picture.y + m[2]) / w,
                 (m[3] * picture.x + m[4] * picture.y + m[5]) / w };
        return true;
    }

private:
    std::array<double, 9> m_inverse{};
};

double area(const std::vector<Point>& polygon) {
    double twice = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point& a = polygon[i];
        const Point& b = polygon[(i + 1) % polygon.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) / 2;
}

// The part of polygon inside the unit square (Sutherland-Hodgman, one square side at a time).
std::vector<Point> clipToUnitSquare(std::vector<Point> polygon) {
    struct Side {
        bool vertical;
        double at;
        bool keepAbove;
    };
    for (const Side side :
         { Side{ true, 0, true }, Side{ true, 1, false }, Side{ false, 0, true }, Side{ false, 1, false } }) {
        auto coordinate = [&side](const Point& p) { return side.vertical ? p.x : p.y; };
        auto inside = [&](const Point& p) {
            return side.keepAbove ? coordinate(p) >= side.at : coordinate(p) <= side.at;
        };
        std::vector<Point> kept;
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const Point& a = polygon[i];
            const Point& b = polygon[(i + 1) % polygon.size()];
            if (inside(a)) kept.push_back(a);
            if (inside(a) != inside(b)) {
                const double t = (side.at - coordinate(a)) / (coordinate(b) - coordinate(a));
                kept.push_back({ a.x + t * (b.x - a.x), a.y + t * (b.y - a.y) });
            }
        }
        polygon = std::move(kept);
        if (polygon.empty()) break;
    }
    return polygon;
}

// Found corners are pixels, whose centres lie half a pixel past their coordinates.
double jaccard(const folivan::Tetragon& found, const SceneCorners& truth) {
    const PageFrame frame(truth);
    std::vector<Point> polygon;
    for (const auto& corner : { found.tlCorner(), found.trCorner(), found.brCorner(), found.blCorner() }) {
        Point page;
        if (!frame.map({ corner->x() + 0.5, corner->y() + 0.5 }, page)) return 0;
        polygon.push_back(page);
    }
    const double intersection = area(clipToUnitSquare(polygon));
    const double united = area(polygon) + 1.0 - intersection;
    return united > 0 ? intersection / united : 0;
}

struct Tally {
    std::vector<double> scores;

    void add(double score) { scores.push_back(score); }
    void print(const char* size, const char* group) const {
        std::vector<double> sorted = scores;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        double sum = 0;
        for (double score : sorted) sum += score;
        const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        const auto below =
            std::count_if(sorted.begin(), sorted.end(), [](double score) { return score < 0.9; });
        std::printf("%-9s  %-10s  %3zu  mean %.3f  median %.3f  below 0.9: %ld\n", size, group, n, sum / n,
                    median, static_cast<long>(below));
    }
};

// A flatbed scanner's picture: the sheet fills it, text to 5 mm of its edges (the scene's text keeps
// 12% margins, so the sheet reaches past the picture until they are 2.4% of it), no ground in sight.
SceneDescription flatbedFor(int width, int height, int variant) {
    constexpr double kScale = 0.476 / 0.38;
    SceneDescription scene;
    scene.width = width;
    scene.height = height;
    scene.corners =
        keystonedPage({ width / 2.0, height / 2.0 }, width * kScale, height * kScale, 0, variant * 0.5);
    scene.content = PageContent::Text;
    scene.lightingGradient = variant % 2 == 1;
    scene.seed = static_cast<std::uint32_t>(40 + variant);
    scene.pixelFormat = width <= 640 ? KES_PIXEL_BGRA : KES_PIXEL_RGBA;
    scene.rowPadding = width <= 640 ? 64 : 0;
    return scene;
}

// The share of the picture's ink (dark pixels) that lies inside the outline.
double inkKept(SyntheticScene& scene, const folivan::Tetragon& found) {
    const kes_image_struct* record = scene.record();
    const std::array<Point, 4> quad{ { { double(found.tlCorner()->x()), double(found.tlCorner()->y()) },
                                       { double(found.trCorner()->x()), double(found.trCorner()->y()) },
                                       { double(found.brCorner()->x()), double(found.brCorner()->y()) },
                                       { double(found.blCorner()->x()), double(found.blCorner()->y()) } } };
    auto inside = [&quad](double x, double y) {
        for (std::size_t i = 0; i < 4; ++i) {
            const Point& a = quad[i];
            const Point& b = quad[(i + 1) % 4];
            if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) < -1e-9) return false;
        }
        return true;
    };
    long ink = 0, kept = 0;
    for (int y = 0; y < record->height; ++y) {
        const std::uint8_t* row = record->data + static_cast<std::ptrdiff_t>(y) * record->bytesPerRow;
        for (int x = 0; x < record->width; ++x) {
            if (row[4 * x + 1] > 100) continue;
            ++ink;
            if (inside(x, y)) ++kept;
        }
    }
    return ink ? double(kept) / double(ink) : 1.0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool each = argc > 1 && std::strcmp(argv[1], "--each") == 0;
    const std::array<std::array<int, 2>, 2> sizes{ { { 640, 480 }, { 1600, 1200 } } };
    for (const auto& [width, height] : sizes) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        Tally all;
        std::vector<Tally> byGround(kGrounds.size());
        for (std::size_t g = 0; g < kGrounds.size(); ++g) {
            for (Kind kind : kKinds) {
                for (int variant = 0; variant < kVariants; ++variant) {
                    SyntheticScene scene(sceneFor(width, height, kGrounds[g], kind, variant));
                    auto finder = CornerFinderV2::newWithImage(scene.record());
                    auto outline = finder->computeCorners();
                    const double score = jaccard(*outline, scene.corners());
                    all.add(score);
                    byGround[g].add(score);
                    if (!each) continue;
                    std::printf("%s %s %s %d  %.3f  tl %d,%d tr %d,%d bl %d,%d br %d,%d%s\n", size.c_str(),
                                kGrounds[g].name, kindName(kind), variant, score, outline->tlCorner()->x(),
                                outline->tlCorner()->y(), outline->trCorner()->x(), outline->trCorner()->y(),
                                outline->blCorner()->x(), outline->blCorner()->y(), outline->brCorner()->x(),
                                outline->brCorner()->y(), finder->overLimits() ? " over" : "");
                }
            }
        }
        for (std::size_t g = 0; g < kGrounds.size(); ++g) byGround[g].print(size.c_str(), kGrounds[g].name);
        all.print(size.c_str(), "all");
        double leastKept = 1;
        for (int variant = 0; variant < kVariants; ++variant) {
            SyntheticScene scene(flatbedFor(width, height, variant));
            auto outline = CornerFinderV2::newWithImage(scene.record())->computeCorners();
            const double kept = inkKept(scene, *outline);
            leastKept = std::min(leastKept, kept);
            if (each)
                std::printf("%s flatbed %d  ink kept %.3f  tl %d,%d tr %d,%d bl %d,%d br %d,%d\n",
                            size.c_str(), variant, kept, outline->tlCorner()->x(), outline->tlCorner()->y(),
                            outline->trCorner()->x(), outline->trCorner()->y(), outline->blCorner()->x(),
                            outline->blCorner()->y(), outline->brCorner()->x(), outline->brCorner()->y());
        }
        std::printf("%-9s  flatbed      %d  least ink kept %.3f\n", size.c_str(), kVariants, leastKept);
    }
    return 0;
}
