#pragma once
// A generated camera picture of a page, with the page's true corners: a document, a receipt or a
// business card, turned and in perspective, on a plain, wood-grain, striped, wavy or noisy ground, with a
// soft shadow, perhaps under a band of shadow cast across page and ground alike, then what a camera does
// to it: uneven light, lens blur, sensor noise and JPEG. Every choice comes from the seed, so a frame is
// the same on every run. Made on the caller's thread; owns its record.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "imaging/kes_image.h"
#include "imaging/kes_image_convert.h"
#include "platform/graphics/JpegCodec.h"

namespace folivan::testing {

struct FramePoint {
    double x;
    double y;
};

// Top-left, top-right, bottom-left, bottom-right, in pixels ((i + 0.5, j + 0.5) is pixel i, j's centre).
using FrameCorners = std::array<FramePoint, 4>;

// The homography between a page's own frame, the unit square with its corners (0,0), (1,0), (0,1),
// (1,1) at tl, tr, bl, br, and the picture: picture points into the page's frame.
class PageFrame {
public:
    explicit PageFrame(const FrameCorners& c) {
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
    bool map(FramePoint picture, FramePoint& page) const {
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

enum class FramePage { Document, Receipt, Card };
// Pale: a light table top, darker than paper in plain light and lighter than paper in the shade.
enum class FrameGround { Plain, WoodGrain, Stripes, Noise, Waves, Pale };

struct CameraFrameSpec {
    int width{ 640 };
    int height{ 480 };
    FramePage page{ FramePage::Document };
    FrameGround ground{ FrameGround::Plain };
    std::uint32_t seed{ 1 };
    // Viewfinder frames come as padded 'BGRA' rows; photos are decoded into 'RGBA' records.
    bool viewfinder{ false };
    // False: the ground alone, with no page on it.
    bool withPage{ true };
    // A soft shadow across the picture, as a hand or the phone casts it, or the edge of a lamp's light.
    bool shadowBand{ false };
    // With shadowBand: the lamp's light ends along one of the page's sides, its soft edge crossing the
    // side at a slant, so that on a pale ground the side steps down into the page at one end and up at
    // the other.
    bool shadowAlongSide{ false };
};

class CameraFrame {
public:
    explicit CameraFrame(const CameraFrameSpec& spec) : m_spec(spec), m_random(spec.seed * 7919u + 17u) {
        placePage();
        std::vector<float> rgb(3 * static_cast<std::size_t>(spec.width) * spec.height);
        draw(rgb);
        if (spec.shadowBand) castShadowBand(rgb);
        blur(rgb, static_cast<float>(uniform(0.6, 1.2) * std::sqrt(spec.width / 640.0)));
        finish(rgb);
    }
    ~CameraFrame() {
        if (m_decoded) kes_image_release(m_decoded);
    }
    CameraFrame(const CameraFrame&) = delete;
    CameraFrame& operator=(const CameraFrame&) = delete;

    kes_image_struct* record() { return m_viewfinder.data ? &m_viewfinder : m_decoded; }
    // The camera's file, which the record was decoded from.
    const platform::Data& jpeg() const { return m_jpeg; }
    // As the page reads (a page lying across the picture has its top-left corner at one of the
    // picture's right-hand corners).
    const FrameCorners& corners() const { return m_corners; }

private:
    struct Colour {
        float r, g, b;
    };

    double uniform(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(m_random);
    }
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }

    // A repeatable value in [0, 1) for integer coordinates.
    static float hash(std::int64_t a, std::int64_t b, std::uint32_t seed) {
        std::uint64_t z = (static_cast<std::uint64_t>(a) * 0x9e3779b97f4a7c15ull) ^
                          (static_cast<std::uint64_t>(b) * 0xc2b2ae3d27d4eb4full) ^
                          (seed * 0x165667b19e3779f9ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        return static_cast<float>(z >> 40) / static_cast<float>(1u << 24);
    }

    // The page's size in millimetres and in the picture, turned and seen at a slant.
    void placePage() {
        const double w = m_spec.width, h = m_spec.height;
        double across = 0, down = 0;
        switch (m_spec.page) {
            case FramePage::Document:
                m_millimetres = { 210, 297 };
                down = h * uniform(0.72, 0.9);
                across = down / 1.414;
                break;
            case FramePage::Receipt:
                m_millimetres = { 80, 80 * uniform(2.6, 4.0) };
                down = h * uniform(0.7, 0.9);
                across = down * m_millimetres[0] / m_millimetres[1];
                break;
            case FramePage::Card:
                m_millimetres = { 85.6, 54 };
                across = w * uniform(0.38, 0.62);
                down = across / 1.585;
                break;
        }
        // Every other receipt and document lies across the picture.
        const bool lying = m_spec.page != FramePage::Card && m_spec.seed % 2 == 1;
        const double angle = uniform(-14, 14) * std::numbers::pi / 180 + (lying ? std::numbers::pi / 2 : 0);
        if (lying) {
            const double scale = std::min(1.0, 0.9 * w / down);
            across *= scale;
            down *= scale;
        }
        // Perspective: the far side shorter, in either direction.
        const double narrowing = uniform(-0.12, 0.12), leaning = uniform(-0.08, 0.08);
        const std::array<FramePoint, 4> local{ { { -(1 - narrowing), -(1 - leaning) },
                                                 { 1 - narrowing, -(1 + leaning) },
                                                 { -(1 + narrowing), 1 - leaning },
                                                 { 1 + narrowing, 1 + leaning } } };
        for (double shrink = 1.0;; shrink *= 0.95) {
            const FramePoint centre{ w * uniform(0.42, 0.58), h * uniform(0.42, 0.58) };
            bool inside = true;
            for (std::size_t i = 0; i < 4; ++i) {
                const double x = local[i].x * across / 2 * shrink, y = local[i].y * down / 2 * shrink;
                m_corners[i] = { centre.x + std::cos(angle) * x - std::sin(angle) * y,
                                 centre.y + std::sin(angle) * x + std::cos(angle) * y };
                inside = inside && m_corners[i].x > 0.03 * w && m_corners[i].x < 0.97 * w &&
                         m_corners[i].y > 0.03 * h && m_corners[i].y < 0.97 * h;
            }
            if (inside) break;
        }
        m_shadow = { uniform(-0.012, 0.012) * w, uniform(0.002, 0.014) * w };
    }

    // An outline's side: a corner on it and its normal pointing inside, with the normal's length.
    struct Side {
        FramePoint from;
        double nx, ny, length;
    };
    using Sides = std::array<Side, 4>;
    static Sides sidesOf(const FrameCorners& c) {
        const std::array<std::array<int, 2>, 4> ends{ { { 0, 1 }, { 1, 3 }, { 3, 2 }, { 2, 0 } } };
        Sides sides;
        for (std::size_t i = 0; i < ends.size(); ++i) {
            const auto [a, b] = ends[i];
            const double nx = c[a].y - c[b].y, ny = c[b].x - c[a].x;
            sides[i] = { c[a], nx, ny, std::hypot(nx, ny) };
        }
        return sides;
    }

    // Distances (pixels, positive inside) to the outline's four sides; the least of them.
    static double insideDistance(const Sides& sides, double x, double y) {
        double least = 1e9;
        for (const Side& side : sides)
            least =
                std::min(least, (side.nx * (x - side.from.x) + side.ny * (y - side.from.y)) / side.length);
        return least;
    }

    void draw(std::vector<float>& rgb) {
        const int w = m_spec.width, h = m_spec.height;
        const double unit = w / 640.0;
        const PageFrame frame(m_corners);
        FrameCorners shadowCorners = m_corners;
        for (FramePoint& corner : shadowCorners) corner = { corner.x + m_shadow.x, corner.y + m_shadow.y };
        const Sides pageSides = sidesOf(m_corners), shadowSides = sidesOf(shadowCorners);
        const double shadowSoftness = 0.012 * w;
        const double shadowDepth = uniform(0.1, 0.35);
        setUpGround();
        setUpPaper();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const double inside = insideDistance(pageSides, px, py);
                Colour colour{ 0, 0, 0 };
                if (!m_spec.withPage || inside < 0.5) {
                    colour = groundAt(px, py, unit);
                    const double shadow = m_spec.withPage ? insideDistance(shadowSides, px, py) : -1e9;
                    const double dark = shadowDepth * std::clamp(0.5 + shadow / shadowSoftness, 0.0, 1.0);
                    colour = { colour.r * float(1 - dark), colour.g * float(1 - dark),
                               colour.b * float(1 - dark) };
                }
                if (m_spec.withPage && inside > -0.5) {
                    FramePoint page{ 0.5, 0.5 };
                    frame.map({ px, py }, page);
                    const Colour paper = paperAt(page.x, page.y);
                    const float cover = static_cast<float>(std::clamp(inside + 0.5, 0.0, 1.0));
                    colour = { colour.r + cover * (paper.r - colour.r),
                               colour.g + cover * (paper.g - colour.g),
                               colour.b + cover * (paper.b - colour.b) };
                }
                float* out = &rgb[3 * (static_cast<std::size_t>(y) * w + x)];
                out[0] = colour.r;
                out[1] = colour.g;
                out[2] = colour.b;
            }
        }
    }

    void setUpGround() {
        static constexpr std::array<Colour, 5> kPlain{
            { { 70, 72, 78 }, { 128, 126, 122 }, { 62, 82, 120 }, { 168, 160, 148 }, { 52, 84, 64 } }
        };
        static constexpr std::array<Colour, 4> kWood{
            { { 150, 100, 60 }, { 118, 78, 48 }, { 186, 142, 98 }, { 96, 62, 40 } }
        };
        static constexpr std::array<std::array<Colour, 2>, 4> kStripes{
            { { { { 176, 44, 44 }, { 214, 200, 172 } } },
              { { { 40, 60, 120 }, { 188, 190, 198 } } },
              { { { 58, 58, 60 }, { 160, 160, 150 } } },
              { { { 90, 130, 80 }, { 200, 196, 160 } } } }
        };
        const double w = m_spec.width, h = m_spec.height;
        switch (m_spec.ground) {
            case FrameGround::Plain:
                m_groundColours[0] = kPlain[pick(5)];
                break;
            case FrameGround::WoodGrain:
                m_groundColours[0] = kWood[pick(4)];
                m_period = std::min(w, h) * uniform(0.12, 0.22);  // plank width
                m_fine = std::min(w, h) * uniform(0.008, 0.016);  // grain period
                break;
            case FrameGround::Stripes:
                m_groundColours = kStripes[pick(4)];
                m_period = std::min(w, h) * uniform(0.04, 0.1);
                break;
            case FrameGround::Noise: {
                const float level = static_cast<float>(uniform(90, 150));
                m_groundColours[0] = { level, level * 0.97f, level * 0.93f };
                break;
            }
            case FrameGround::Waves:
                m_groundColours[0] = kPlain[pick(5)];
                m_period = std::min(w, h) * uniform(0.03, 0.08);  // between crests
                m_fine = std::min(w, h) * uniform(0.1, 0.3);      // along which crests wander
                break;
            case FrameGround::Pale: {
                const float level = static_cast<float>(uniform(185, 205));
                m_groundColours[0] = { level, level * 0.97f, level * 0.91f };
                break;
            }
        }
        // Planks and stripes run along or across the picture, never quite straight to it.
        const double direction = (pick(2) ? 0.0 : std::numbers::pi / 2) + uniform(-0.18, 0.18);
        m_directionCos = std::cos(direction);
        m_directionSin = std::sin(direction);
        m_phase = uniform(0, 1000);
    }

    Colour groundAt(double x, double y, double unit) const {
        const Colour base = m_groundColours[0];
        const double along = x * m_directionCos + y * m_directionSin;
        const double across = -x * m_directionSin + y * m_directionCos;
        switch (m_spec.ground) {
            case FrameGround::Plain:
            case FrameGround::Pale: {
                const float swell = static_cast<float>(1 + 0.03 * std::sin(x / (90 * unit) + m_phase) *
                                                               std::cos(y / (70 * unit)));
                return { base.r * swell, base.g * swell, base.b * swell };
            }
            case FrameGround::WoodGrain: {
                const double plank = std::floor(across / m_period);
                const double inPlank = across - plank * m_period;
                const double seam = 1.6 * unit;
                float factor = 0.88f + 0.24f * hash(static_cast<std::int64_t>(plank), 3, m_spec.seed);
                if (inPlank < seam) factor *= 0.55f;
                // Rings wander slowly along the plank; fibres are fine streaks along it.
                const double ring = std::sin(2 * std::numbers::pi *
                                             (across + 0.6 * m_fine * std::sin(along / (37 * unit) + plank) +
                                              2.5 * m_fine * std::sin(along / (160 * unit) + 2 * plank)) /
                                             m_fine);
                factor *= static_cast<float>(1 + 0.13 * ring * ring * ring);
                const std::int64_t fibre = static_cast<std::int64_t>(std::floor(across / (1.2 * unit)));
                factor *=
                    0.93f + 0.14f * hash(fibre, static_cast<std::int64_t>(along / (25 * unit)), m_spec.seed);
                return { base.r * factor, base.g * factor, base.b * factor };
            }
            case FrameGround::Stripes: {
                const double phase = across / m_period + m_phase;
                const Colour& one = m_groundColours[(static_cast<std::int64_t>(std::floor(phase)) & 1)];
                const float weave = 0.94f + 0.12f * hash(static_cast<std::int64_t>(along / (3 * unit)),
                                                         static_cast<std::int64_t>(across / (3 * unit)), 5);
                return { one.r * weave, one.g * weave, one.b * weave };
            }
            case FrameGround::Noise: {
                // Speckles a few pixels across, as of granite or carpet, over a fine grain.
                const float speck = hash(static_cast<std::int64_t>(x / (2.5 * unit)),
                                         static_cast<std::int64_t>(y / (2.5 * unit)), m_spec.seed) -
                                    0.5f;
                const float grain =
                    hash(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y), 77) - 0.5f;
                const float shift = 110 * speck + 50 * grain;
                return { base.r + shift, base.g + shift, base.b + shift };
            }
            case FrameGround::Waves: {
                // Ripples of a cloth or a patterned table top: bright crests wandering across the picture.
                const double crest = std::sin(
                    2 * std::numbers::pi * (across / m_period + 0.8 * std::sin(along / m_fine)) + m_phase);
                const float factor = static_cast<float>(1 + 0.22 * crest);
                return { base.r * factor, base.g * factor, base.b * factor };
            }
        }
        return base;
    }

    void setUpPaper() {
        switch (m_spec.page) {
            case FramePage::Document:
                m_paper = { 238, 236, 230 };
                break;
            case FramePage::Receipt:
                m_paper = { 234, 233, 228 };
                break;
            case FramePage::Card: {
                static constexpr std::array<Colour, 3> kCards{
                    { { 245, 244, 240 }, { 222, 230, 240 }, { 240, 232, 214 } }
                };
                m_paper = kCards[pick(3)];
                break;
            }
        }
    }

    // The paper at (u, v) of the page's own frame: print in lines, as each kind of page carries it.
    Colour paperAt(double u, double v) const {
        const double mmX = u * m_millimetres[0], mmY = v * m_millimetres[1];
        double margin = 0, pitch = 0, letter = 0;
        switch (m_spec.page) {
            case FramePage::Document:
                margin = 20, pitch = 5.5, letter = 2.4;
                break;
            case FramePage::Receipt:
                margin = 5, pitch = 4.2, letter = 2.2;
                break;
            case FramePage::Card:
                margin = 7, pitch = 5.0, letter = 2.0;
                // A printed logo in the top-left corner, within the margins.
                if (mmX > 6 && mmX < 20 && mmY > 6 && mmY < 18) return { 40, 90, 150 };
                break;
        }
        const double width = m_millimetres[0], height = m_millimetres[1];
        if (mmX < margin || mmX > width - margin || mmY < margin || mmY > height - margin) return m_paper;
        const double line = std::floor((mmY - margin) / pitch);
        if ((mmY - margin) - line * pitch > letter) return m_paper;
        const std::int64_t row = static_cast<std::int64_t>(line);
        // Lines end short of the margin; words are runs of letters, letters strokes.
        const double lineEnd = width - margin - (width - 2 * margin) * 0.5 * hash(row, 1, m_spec.seed);
        if (mmX > lineEnd || hash(row, 2, m_spec.seed) < 0.15) return m_paper;
        const double letterWidth = 1.6;
        const std::int64_t index = static_cast<std::int64_t>(mmX / letterWidth);
        if (hash(row, index / 5, m_spec.seed + 9) < 0.25 || std::fmod(mmX, letterWidth) > 1.0) return m_paper;
        const Colour ink = m_spec.page == FramePage::Receipt ? Colour{ 80, 80, 86 } : Colour{ 36, 34, 40 };
        return ink;
    }

    // The shadow of something held above the desk (a hand, the phone) or of the edge of a lamp's light:
    // the light falls off over a penumbra as wide as the occluder is far from the desk, and the shade
    // takes a share of the light from page and ground alike, a little less of the sky's blue. Its own
    // random stream keeps the frame otherwise the same as without it.
    void castShadowBand(std::vector<float>& rgb) const {
        std::mt19937 random(m_spec.seed * 104729u + 3u);
        auto uniform = [&random](double low, double high) {
            return std::uniform_real_distribution<double>(low, high)(random);
        };
        const int w = m_spec.width, h = m_spec.height;
        const double side = std::min(w, h);
        // Through a point on the page, at any angle.
        const double s = uniform(0.2, 0.8), t = uniform(0.2, 0.8);
        const FramePoint top{ m_corners[0].x + s * (m_corners[1].x - m_corners[0].x),
                              m_corners[0].y + s * (m_corners[1].y - m_corners[0].y) };
        const FramePoint bottom{ m_corners[2].x + s * (m_corners[3].x - m_corners[2].x),
                                 m_corners[2].y + s * (m_corners[3].y - m_corners[2].y) };
        FramePoint through{ top.x + t * (bottom.x - top.x), top.y + t * (bottom.y - top.y) };
        double angle = uniform(0, std::numbers::pi);
        // A band of shade (an arm, a phone) or one edge only (a lamp's light), the penumbra's full width.
        bool edgeOnly = uniform(0, 1) < 0.3;
        const double width = side * uniform(0.08, 0.4);
        double penumbra = side * uniform(0.03, 0.12);
        double depth = uniform(0.25, 0.6);
        double offset = uniform(-0.5, 0.5) * width;
        if (m_spec.shadowAlongSide) {
            // The lamp's edge crosses a side a third to two thirds of the way along, a few degrees off
            // it, deep enough that the paper in the shade is darker than the pale ground in the light.
            constexpr std::array<std::array<std::size_t, 2>, 4> kSides{
                { { 0, 1 }, { 1, 3 }, { 3, 2 }, { 2, 0 } }
            };
            const auto& [from, to] = kSides[static_cast<std::size_t>(uniform(0, 4)) % 4];
            const FramePoint &a = m_corners[from], &b = m_corners[to];
            const double along = uniform(0.35, 0.65);
            through = { a.x + along * (b.x - a.x), a.y + along * (b.y - a.y) };
            const double slant = uniform(0.04, 0.08) * (uniform(0, 1) < 0.5 ? -1 : 1);
            angle = std::atan2(b.y - a.y, b.x - a.x) + std::numbers::pi / 2 + slant;
            edgeOnly = true;
            penumbra = side * uniform(0.02, 0.05);
            depth = uniform(0.45, 0.55);
            offset = 0;
        }
        const double nx = std::cos(angle), ny = std::sin(angle);
        auto ramp = [penumbra](double d) {
            const double u = std::clamp(0.5 + d / penumbra, 0.0, 1.0);
            return u * u * (3 - 2 * u);
        };
        const std::array<double, 3> tint{ 1.0, 0.97, 0.9 };
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const double d = (x + 0.5 - through.x) * nx + (y + 0.5 - through.y) * ny + offset;
                const double shade = edgeOnly ? ramp(d) : ramp(d + width / 2) * ramp(width / 2 - d);
                float* out = &rgb[3 * (static_cast<std::size_t>(y) * w + x)];
                for (int c = 0; c < 3; ++c) out[c] *= static_cast<float>(1 - depth * tint[c] * shade);
            }
        }
    }

    // Lens blur: three box passes, near a Gaussian of the given deviation. Each pass runs a sum along
    // the rows, then down the columns; the columns are walked a row at a time, all of them side by side,
    // as a walk down each one in turn would miss the cache at every pixel of a photo.
    void blur(std::vector<float>& rgb, float sigma) const {
        const int w = m_spec.width, h = m_spec.height;
        const int radius = std::max(1, static_cast<int>(std::lround(std::sqrt(sigma * sigma + 1) - 0.5)));
        const int width = 2 * radius + 1;
        const std::size_t columns = 3 * static_cast<std::size_t>(w);
        std::vector<float> line(static_cast<std::size_t>(w)), sharp, sums(columns);
        for (int pass = 0; pass < 3; ++pass) {
            for (int y = 0; y < h; ++y) {
                for (int channel = 0; channel < 3; ++channel) {
                    float* start = &rgb[static_cast<std::size_t>(y) * columns + channel];
                    for (int x = 0; x < w; ++x) line[x] = start[3 * x];
                    auto at = [&](int x) { return line[std::clamp(x, 0, w - 1)]; };
                    float sum = 0;
                    for (int x = -radius; x <= radius; ++x) sum += at(x);
                    for (int x = 0; x < w; ++x) {
                        start[3 * x] = sum / width;
                        sum += at(x + radius + 1) - at(x - radius);
                    }
                }
            }
            sharp = rgb;
            auto row = [&](int y) {
                return &sharp[static_cast<std::size_t>(std::clamp(y, 0, h - 1)) * columns];
            };
            std::fill(sums.begin(), sums.end(), 0.0f);
            for (int y = -radius; y <= radius; ++y) {
                const float* in = row(y);
                for (std::size_t c = 0; c < columns; ++c) sums[c] += in[c];
            }
            for (int y = 0; y < h; ++y) {
                float* out = &rgb[static_cast<std::size_t>(y) * columns];
                const float *entering = row(y + radius + 1), *leaving = row(y - radius);
                for (std::size_t c = 0; c < columns; ++c) {
                    out[c] = sums[c] / width;
                    sums[c] += entering[c] - leaving[c];
                }
            }
        }
    }

    // Uneven light, sensor noise and the camera's JPEG, decoded as the program reads photos.
    void finish(std::vector<float>& rgb) {
        const int w = m_spec.width, h = m_spec.height;
        const double falloff = uniform(0.1, 0.4), vignette = uniform(0.05, 0.2);
        const double angle = uniform(0, 2 * std::numbers::pi);
        const double angleCos = std::cos(angle), angleSin = std::sin(angle);
        const double noise = uniform(1.5, 4.0);
        const double quality = uniform(0.7, 0.92);
        kes_image_struct* sharp = kes_image_create_rgba(w, h);
        const double diagonal = std::hypot(w, h);
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = sharp->data + static_cast<std::size_t>(y) * sharp->bytesPerRow;
            for (int x = 0; x < w; ++x) {
                const double dx = x - w / 2.0, dy = y - h / 2.0;
                const double along = (dx * angleCos + dy * angleSin) / diagonal + 0.5;
                const double light =
                    (1 - falloff * along) * (1 - vignette * (dx * dx + dy * dy) / (diagonal * diagonal / 4));
                const float* in = &rgb[3 * (static_cast<std::size_t>(y) * w + x)];
                for (int channel = 0; channel < 3; ++channel) {
                    const double grain = (hash(x, y, 1000 + channel + m_spec.seed) +
                                          hash(y, x, 2000 + channel + m_spec.seed) - 1.0) *
                                         2.45 * noise;
                    row[4 * x + channel] = static_cast<std::uint8_t>(
                        std::clamp(std::lround(in[channel] * light + grain), 0l, 255l));
                }
                row[4 * x + 3] = 255;
            }
        }
        m_jpeg = *platform::JpegCodec::encode(*kes_image_to_uiimage(sharp), quality);
        kes_image_release(sharp);
        m_decoded = kes_image_from_jpeg(m_jpeg.data(), m_jpeg.size(), 1, nullptr);
        if (!m_spec.viewfinder) return;
        // Camera buffers: blue first, rows padded.
        const std::size_t bytesPerRow = 4 * static_cast<std::size_t>(w) + 64;
        m_frameBytes.assign(bytesPerRow * h, 0);
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* in = m_decoded->data + static_cast<std::size_t>(y) * m_decoded->bytesPerRow;
            std::uint8_t* out = &m_frameBytes[y * bytesPerRow];
            for (int x = 0; x < w; ++x) {
                out[4 * x] = in[4 * x + 2];
                out[4 * x + 1] = in[4 * x + 1];
                out[4 * x + 2] = in[4 * x];
                out[4 * x + 3] = 255;
            }
        }
        m_viewfinder.data = m_frameBytes.data();
        m_viewfinder.retainCount = 1;
        m_viewfinder.width = w;
        m_viewfinder.height = h;
        m_viewfinder.bytesPerRow = static_cast<std::uint32_t>(bytesPerRow);
        m_viewfinder.dataSize = static_cast<std::uint32_t>(m_frameBytes.size());
        m_viewfinder.pixelFormat = KES_PIXEL_BGRA;
    }

    CameraFrameSpec m_spec;
    std::mt19937 m_random;
    FrameCorners m_corners{};
    std::array<double, 2> m_millimetres{};
    FramePoint m_shadow{ 0, 0 };
    std::array<Colour, 2> m_groundColours{};
    Colour m_paper{ 238, 236, 230 };
    double m_period{ 1 };
    double m_fine{ 1 };
    // The ground's direction, as its cosine and sine.
    double m_directionCos{ 1 };
    double m_directionSin{ 0 };
    double m_phase{ 0 };
    platform::Data m_jpeg;
    kes_image_struct* m_decoded{ nullptr };
    std::vector<std::uint8_t> m_frameBytes;
    kes_image_struct m_viewfinder{};
};

}  // namespace folivan::testing
