/*
 * Paints a synthetic picture pixel by pixel, working backwards from image positions to the page.
 * The constructor does once what depends on the whole scene: the inverse homography, the outline's
 * lines, the sine tables and the clutter blocks. draw() then takes one colour per pixel, or
 * averages a grid of them near the outline; each colour comes from the page if the point maps into
 * it and from the ground otherwise. Randomness is a hash of coordinates and seed, so equal
 * descriptions give equal pictures, and drawing changes no member.
 */
#include "platform/media/SceneRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

constexpr SceneColour kInk{ 38, 36, 40 };

// A repeatable pseudo-random number in [0, 1) for the given coordinates.
double hashUnit(std::uint32_t a, std::uint32_t b, std::uint32_t seed) {
    // a and b fill the two halves of one 64-bit word, so different pairs start out different
    // before the mixing.
    std::uint64_t z = (static_cast<std::uint64_t>(a) << 32 | b) + 0x9e3779b97f4a7c15ull * (seed + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    // Keeps the top 53 bits, as many as a double holds exactly, so the quotient cannot round up to
    // 1.
    return static_cast<double>(z >> 11) / static_cast<double>(1ull << 53);
}

SceneColour scaled(SceneColour colour, double factor) {
    return { colour.red * factor, colour.green * factor, colour.blue * factor };
}

SceneColour shifted(SceneColour colour, double amount) {
    return { colour.red + amount, colour.green + amount, colour.blue + amount };
}

std::uint8_t toByte(double channel) {
    // Noise and swell can push a channel out of range, and the cast alone would wrap: 260 would
    // become 4.
    return static_cast<std::uint8_t>(std::clamp(std::lround(channel), 0l, 255l));
}

// The homography mapping the unit square's (0,0), (1,0), (0,1), (1,1) onto tl, tr, bl, br, as the
// row-major matrix (a, b, c, d, e, f, g, h, 1).
std::array<double, 9> squareToQuad(const SceneCorners& corners) {
    // The formulas number the corners around the outline, so bottom-left is read as point 3 and
    // bottom-right as point 2.
    const auto [x0, y0] = corners[0];
    const auto [x1, y1] = corners[1];
    const auto [x3, y3] = corners[2];
    const auto [x2, y2] = corners[3];
    // Both sums are zero for a parallelogram; g and h then vanish and the mapping is affine.
    const double sx = x0 - x1 + x2 - x3;
    const double sy = y0 - y1 + y2 - y3;
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    // Twice the signed area of the triangle tr, br, bl, so these three corners must not lie on one
    // line.
    const double denominator = dx1 * dy2 - dx2 * dy1;
    const double g = (sx * dy2 - dx2 * sy) / denominator;
    const double h = (dx1 * sy - sx * dy1) / denominator;
    // At (1, 0) the first row gives x1 + g * x1 and the last 1 + g, whose quotient is x1 again.
    return { x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h, 1 };
}

std::array<double, 9> inverted(const std::array<double, 9>& m) {
    const std::array<double, 9> adjugate{
        m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
        m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
        m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3],
    };
    // The scale of a homography does not matter, so the adjugate serves as the inverse.
    return adjugate;
}

// The normal is scaled to length 1, so putting a point into the equation gives its distance from
// the line in pixels, which nearOutline() relies on. The two points must differ, or the length is
// zero.
std::array<double, 3> lineThrough(ScenePoint a, ScenePoint b) {
    const double nx = a.y - b.y;
    const double ny = b.x - a.x;
    const double length = std::hypot(nx, ny);
    return { nx / length, ny / length, -(nx * a.x + ny * a.y) / length };
}

}  // namespace

SceneRenderer::SceneRenderer(const SceneDescription& description) : m_description(description) {
    const auto& corners = m_description.corners;
    if (m_description.withPage) {
        m_inverse = inverted(squareToQuad(corners));
        // The corners are stored by rows, so a walk round the outline goes 0, 1, 3, 2; index order
        // would put diagonals in place of two sides.
        m_edges = { lineThrough(corners[0], corners[1]), lineThrough(corners[1], corners[3]),
                    lineThrough(corners[3], corners[2]), lineThrough(corners[2], corners[0]) };
    }
    if (m_description.background == SceneBackground::Textured) {
        // The half puts every entry at a pixel centre, where groundColour() looks it up instead of
        // working out the sine.
        for (int y = 0; y < m_description.height; ++y) m_rowBend.push_back(3 * std::sin(0.02 * (y + 0.5)));
        for (int x = 0; x < m_description.width; ++x)
            m_columnSwell.push_back(6 * std::sin(0.013 * (x + 0.5)));
    }
    if (m_description.background == SceneBackground::Cluttered) {
        const int w = m_description.width;
        const int h = m_description.height;
        for (std::uint32_t i = 0; i < 24; ++i) {
            // The second argument numbers the property, so place, size and colour vary separately
            // yet follow from the seed. Widths are 5 to 35% of the frame, 32 to 224 pixels of 640,
            // and a block may hang over the right or bottom border.
            const double left = hashUnit(i, 1, m_description.seed) * w;
            const double top = hashUnit(i, 2, m_description.seed) * h;
            const double right = left + (0.05 + 0.3 * hashUnit(i, 3, m_description.seed)) * w;
            const double bottom = top + (0.05 + 0.3 * hashUnit(i, 4, m_description.seed)) * h;
            const SceneColour colour{ 255 * hashUnit(i, 5, m_description.seed),
                                      255 * hashUnit(i, 6, m_description.seed),
                                      255 * hashUnit(i, 7, m_description.seed) };
            m_clutter.push_back({ left, top, right, bottom, colour });
        }
    }
}

SceneCorners SceneRenderer::rotatedPage(ScenePoint centre, double width, double height, double degrees) {
    const double angle = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    SceneCorners corners;
    const std::array<ScenePoint, 4> offsets{ { { -width / 2, -height / 2 },
                                               { width / 2, -height / 2 },
                                               { -width / 2, height / 2 },
                                               { width / 2, height / 2 } } };
    // With y growing downwards this turns clockwise: at 90 degrees the top-left offset (-w/2,
    // -h/2) becomes (h/2, -w/2), to the upper right.
    for (std::size_t i = 0; i < 4; ++i) {
        corners[i] = { centre.x + c * offsets[i].x - s * offsets[i].y,
                       centre.y + s * offsets[i].x + c * offsets[i].y };
    }
    return corners;
}

// A margin of 20 in a 640 x 480 frame gives corners from (20, 20) to (620, 460). The margin must
// stay below half the shorter side, or the page collapses or turns over.
SceneCorners SceneRenderer::alignedPage(int frameWidth, int frameHeight, int margin) {
    const double right = frameWidth - margin;
    const double bottom = frameHeight - margin;
    return { { { 1.0 * margin, 1.0 * margin },
               { right, 1.0 * margin },
               { 1.0 * margin, bottom },
               { right, bottom } } };
}

// The memory must hold height rows, each with at least 4 * width bytes; padding after a row is
// left as it was.
void SceneRenderer::draw(std::uint8_t* pixels, std::size_t bytesPerRow) const {
    // Any format other than BGRA is written in RGBA order.
    const bool bgra = m_description.pixelFormat == kScenePixelBGRA;
    auto store = [&](int x, int y, SceneColour colour) {
        std::uint8_t* pixel = pixels + static_cast<std::size_t>(y) * bytesPerRow + 4 * x;
        pixel[0] = toByte(bgra ? colour.blue : colour.red);
        pixel[1] = toByte(colour.green);
        pixel[2] = toByte(bgra ? colour.red : colour.blue);
        pixel[3] = 255;
    };
    const int samples = std::max(1, m_description.supersampling);
    for (int y = 0; y < m_description.height; ++y) {
        for (int x = 0; x < m_description.width; ++x) {
            const double cx = x + 0.5;
            const double cy = y + 0.5;
            // Away from the outline one sample at the centre is enough for page or ground, which
            // saves most of the work; text strokes there keep hard edges.
            if (samples == 1 || !nearOutline(cx, cy)) {
                store(x, y, sample(cx, cy));
                continue;
            }
            SceneColour sum;
            for (int j = 0; j < samples; ++j) {
                for (int i = 0; i < samples; ++i) {
                    // Samples sit in the middle of their cells: with 2 per axis at 0.25 and 0.75,
                    // evenly about the pixel's centre.
                    const SceneColour one = sample(x + (i + 0.5) / samples, y + (j + 0.5) / samples);
                    sum = { sum.red + one.red, sum.green + one.green, sum.blue + one.blue };
                }
            }
            store(x, y, scaled(sum, 1.0 / (samples * samples)));
        }
    }
}

// A pixel's corners lie about 0.71 from its centre, so a limit of 1 catches every pixel an edge
// crosses. The lines have no ends, so pixels along their extensions past the corners count as near
// too.
bool SceneRenderer::nearOutline(double x, double y) const {
    if (!m_description.withPage) return false;
    return std::any_of(m_edges.begin(), m_edges.end(), [x, y](const std::array<double, 3>& line) {
        return std::fabs(line[0] * x + line[1] * y + line[2]) < 1.0;
    });
}

SceneColour SceneRenderer::sample(double x, double y) const {
    // The ground is worked out only where the page leaves it visible: it is the costlier of the two.
    SceneColour colour;
    bool onPage = false;
    if (m_description.withPage) {
        const auto& m = m_inverse;
        // The perspective divisor; dividing by it also cancels the scale that inverted() leaves in
        // the matrix.
        const double w = m[6] * x + m[7] * y + m[8];
        const double u = (m[0] * x + m[1] * y + m[2]) / w;
        const double v = (m[3] * x + m[4] * y + m[5]) / w;
        // A zero w makes u and v infinite or not a number, which fails these tests and leaves the
        // point to the ground.
        onPage = u >= 0 && u < 1 && v >= 0 && v < 1;
        if (onPage) colour = pageColour(u, v);
    }
    if (!onPage) colour = groundColour(x, y);
    if (!m_description.lightingGradient) return colour;
    // Runs from 0 at the top-left to 1 at the bottom-right; the middle of the frame gets 0.5 and
    // so 80% of the light, page and ground alike.
    const double along = (x / m_description.width + y / m_description.height) / 2;
    return scaled(colour, 1.0 - 0.4 * along);
}

SceneColour SceneRenderer::pageColour(double u, double v) const {
    if (m_description.content == PageContent::Plain) return m_description.paper;
    // Lines of words between 12% margins: strokes 1.2% of the page high every 4%.
    const double margin = 0.12;
    if (u < margin || u > 1 - margin || v < margin || v > 1 - margin) return m_description.paper;
    const double row = (v - margin) / 0.04;
    if (row - std::floor(row) > 0.3) return m_description.paper;
    // Words of 2 to 8% of the page wide with gaps of 1.5%, different on every line.
    const auto line = static_cast<std::uint32_t>(row);
    double position = margin;
    // The words are laid out afresh from the left margin for each sample, and the hash gives them
    // the same widths every time. Each turn advances by at least 0.035, so the loop ends; a u that
    // falls in a gap ends it without ink.
    for (std::uint32_t word = 0; position < u; ++word) {
        const double end = position + 0.02 + 0.06 * hashUnit(line, word, m_description.seed);
        if (u < end) return kInk;
        position = end + 0.015;
    }
    return m_description.paper;
}

SceneColour SceneRenderer::groundColour(double x, double y) const {
    const SceneColour ground = m_description.ground;
    // Truncation finds the pixel a sample falls in, so all samples of one pixel share its noise.
    // Coordinates must not be negative.
    const auto px = static_cast<std::uint32_t>(x);
    const auto py = static_cast<std::uint32_t>(y);
    switch (m_description.background) {
        case SceneBackground::Uniform:
            return ground;
        case SceneBackground::Noisy: {
            // Sensor-like noise, independent in each channel.
            auto noise = [&](std::uint32_t channel) {
                // Each row owns three hash keys, one per channel: row 2 uses 6, 7 and 8. The
                // result stays within 12 of the ground.
                return 24 *
                       (hashUnit(px, py * 3 + channel, m_description.seed + 7919 * m_description.noiseFrame) -
                        0.5);
            };
            return { ground.red + noise(0), ground.green + noise(1), ground.blue + noise(2) };
        }
        case SceneBackground::Grainy: {
            // Halving the coordinates lets 2 x 2 pixels share a speck: columns 4 and 5 both become
            // 2.
            const double speck =
                hashUnit(px / 2, py / 2, m_description.seed + 7919 * m_description.noiseFrame);
            return shifted(ground, 56 * (speck - 0.5));
        }
        case SceneBackground::Textured: {
            // Wood-like grain: fine slanted stripes under a slow swell. The swells along each axis are
            // looked up at pixel centres, where nearly every sample falls.
            auto atCentre = [](double v, const std::vector<double>& table) {
                return v - std::floor(v) == 0.5 && v >= 0 && v < static_cast<double>(table.size());
            };
            // Supersampled points such as 10.25 are off centre and have the sine worked out in
            // place by the table's own formula.
            const double bend = atCentre(y, m_rowBend) ? m_rowBend[py] : 3 * std::sin(0.02 * y);
            const double swell = atCentre(x, m_columnSwell) ? m_columnSwell[px] : 6 * std::sin(0.013 * x);
            const double grain = std::sin(0.9 * x + 0.35 * y + bend);
            return shifted(ground, 12 * grain + swell);
        }
        case SceneBackground::Striped: {
            // Bands a ninth of the frame wide, tilted by 2 degrees, each of its own brightness, with
            // a dark seam between them and a faint grain along them.
            const bool alongWidth = m_description.seed % 2 == 0;
            const double along = alongWidth ? x : y;
            // The slant of 0.035 is the tangent of 2 degrees: over 640 pixels a band moves
            // sideways by 22.4.
            const double across = (alongWidth ? y : x) + 0.035 * along;
            const double band = std::max(m_description.width, m_description.height) / 9.0;
            const double position = across / band;
            const auto index = static_cast<std::uint32_t>(std::floor(position) + 1000);
            const double within = position - std::floor(position);
            // In a 640 pixel frame a band is about 71 pixels wide and its seam about 4.
            const double seam = within < 0.06 ? -22 : 0;
            const double grain = 4 * std::sin(across * 1.7 + 0.01 * along);
            return shifted(ground, 50 * (hashUnit(index, 11, m_description.seed) - 0.5) + seam + grain);
        }
        case SceneBackground::Cluttered:
            // Later blocks lie on top, so the search runs backwards and the first hit is the
            // visible one.
            for (auto block = m_clutter.rbegin(); block != m_clutter.rend(); ++block) {
                if (x >= block->left && x < block->right && y >= block->top && y < block->bottom) {
                    return block->colour;
                }
            }
            return ground;
    }
    // Reached only by a value outside the enum, as each case above returns.
    return ground;
}

}  // namespace platform
