#include "imaging/PaperRegion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "imaging/EdgeSharpness.h"

namespace folivan {

namespace {

// The grid has about this many cells along the picture's longer side: enough for a receipt to be a few
// cells wide, few enough that a cell averages away print, grain and sensor noise. Cells are no smaller
// than eight pixels, though: a viewfinder frame's would otherwise cost four times the work for an
// outline that the edge search sets on the page's edge anyway.
constexpr int kCellsAlongLongerSide = 160;
constexpr int kLeastCellSize = 8;
// How unlike neighbouring cells may be and still belong to one sheet, as shares of their brightness;
// the region is grown with each and the one that best makes a four-cornered shape is kept.
constexpr std::array<float, 5> kLikeness{ 0.035f, 0.05f, 0.07f, 0.1f, 0.14f };
// A page's region covers nearly all of its four-cornered outline and spills little past it.
constexpr double kLeastCoverage = 0.9;
constexpr double kMostSpill = 0.08;
// A region that fits its outline this well is not grown further.
constexpr double kGoodFit = 0.93;
// A region grown on across changes of light from one whose outline was taken in doubt is the page
// where its outline is this many times as large: a sliver more is shading along a side crossed.
constexpr double kLeastGrowthAcross = 1.1;
constexpr double kLeastShareOfPicture = 0.01;
// A strip that a region leaks along to the border is narrower than twice this many cells and one.
constexpr int kLeakReach = 2;
// Strips of ground that a region fitting its outline poorly may have leaked along are narrower than
// a third of the page's width: the reach it is cut down by is the depth of its deepest cell over this.
constexpr int kStripShareOfDepth = 3;
constexpr float kSeedShare = 0.95f;
// Edge points per side, and the share of each end of a side left out, where the neighbouring side's
// edge and shadow meet it.
constexpr int kEdgeSamples = 32;
constexpr double kSideEndShare = 0.08;
constexpr float kStrongRise = 0.5f;
// Where no side is found on the rises, it is looked for on a step out of the slope of the light, as along
// a shadow's soft edge: the slope is read this many smoothing widths either side of the step, and the
// step stands out of it by at least this share of the light inside it.
constexpr int kSlopeReach = 2;
constexpr float kLeastStepShare = 0.05f;
// A lamp's soft edge is up to this many cells wide, and its light falls into the page over the spans
// either side of the border's notch by at least this share of the light there.
constexpr int kRampCells = 4;
constexpr float kRampFall = 0.02f;
// A rise that leads into something darker than paper and of another colour than what lies outside it
// (not one surface under other light, as a shadow's edge is) is the ground's own, as onto a pale
// stripe beside the page: the page's edge is then the first rise inward of it that steps from below
// paper's brightness up to it, where at least half the side's points find such a step. Paper's
// brightness is the brightest the profile shows inside the side.
constexpr float kPaperLevel = 0.92f;
constexpr float kBelowPaper = 0.9f;
// Paper under a shadow keeps its colour, all of its channels darkened alike, give or take the tint of
// the light that still reaches it; neighbouring cells are no more than this apart in light.
constexpr float kLeastLightRatio = 0.5f;
constexpr float kMostTintChange = 0.05f;
// Over the cells on either side of such a pair the light changes no more than the deepest shadow does,
// and the tint with it.
constexpr float kLeastSpanLightRatio = 0.4f;
constexpr float kMostSpanTintChange = 0.1f;
// The least share of a change of light between two cells that a penumbra carries on past them.
constexpr float kCarriedShare = 0.08f;
// A border slanting across the line between two cells is drawn wider along it; more than this, and the
// line runs nearly along the border.
constexpr float kMostSlantWidening = 2.0f;

struct Cell {
    float channels[3];
    float brightness;
};

struct Vector2 {
    double x;
    double y;
};

double cross(const Vector2& o, const Vector2& a, const Vector2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double polygonArea(const std::vector<Vector2>& polygon) {
    double twice = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Vector2& a = polygon[i];
        const Vector2& b = polygon[(i + 1) % polygon.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) / 2;
}

// The convex hull (monotone chain), its corners in order around it.
std::vector<Vector2> convexHull(std::vector<Vector2> points) {
    std::sort(points.begin(), points.end(),
              [](const Vector2& a, const Vector2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (points.size() < 3) return points;
    std::vector<Vector2> hull(2 * points.size());
    std::size_t k = 0;
    for (const Vector2& p : points) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
        hull[k++] = p;
    }
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    return hull;
}

// The hull's corners kept (as indices into it) cut down to as many as asked, each time dropping the
// corner whose removal loses the least area.
std::vector<std::size_t> fewerCorners(const std::vector<Vector2>& hull, std::vector<std::size_t> kept,
                                      std::size_t corners) {
    while (kept.size() > corners) {
        std::size_t weakest = 0;
        double least = 1e300;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const Vector2& before = hull[kept[(i + kept.size() - 1) % kept.size()]];
            const Vector2& after = hull[kept[(i + 1) % kept.size()]];
            const double lost = std::fabs(cross(before, hull[kept[i]], after));
            if (lost < least) {
                least = lost;
                weakest = i;
            }
        }
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(weakest));
    }
    return kept;
}

// The four corners each moved to the hull's corner between its neighbours that makes the outline
// largest. Dropping corners alone goes wrong where a side of the hull bends a little near a corner:
// the bend outlives the true corner, which is then cut off.
std::vector<std::size_t> widenedCorners(const std::vector<Vector2>& hull, std::vector<std::size_t> kept) {
    for (bool moved = true; moved;) {
        moved = false;
        for (std::size_t i = 0; i < 4; ++i) {
            const Vector2& before = hull[kept[(i + 3) % 4]];
            const Vector2& after = hull[kept[(i + 1) % 4]];
            // The triangle a corner makes with its neighbours is its share of the outline's area.
            double largest = std::fabs(cross(before, hull[kept[i]], after));
            for (std::size_t j = (kept[(i + 3) % 4] + 1) % hull.size(); j != kept[(i + 1) % 4];
                 j = (j + 1) % hull.size()) {
                const double share = std::fabs(cross(before, hull[j], after));
                if (share > largest) {
                    largest = share;
                    kept[i] = j;
                    moved = true;
                }
            }
        }
    }
    return kept;
}

// Where two lines meet, each through a point along a unit direction; none where they are near parallel.
std::optional<Vector2> meeting(const Vector2& onePoint, const Vector2& oneDirection,
                               const Vector2& otherPoint, const Vector2& otherDirection) {
    const double determinant = oneDirection.x * otherDirection.y - oneDirection.y * otherDirection.x;
    if (std::fabs(determinant) < 0.2) return std::nullopt;
    const double dx = otherPoint.x - onePoint.x, dy = otherPoint.y - onePoint.y;
    const double t = (dx * otherDirection.y - dy * otherDirection.x) / determinant;
    return Vector2{ onePoint.x + t * oneDirection.x, onePoint.y + t * oneDirection.y };
}

// The outline of a hull with one corner cut off, as where print near a corner keeps the region out of
// it: of the five corners the hull is cut down to, the side that adds least area when the sides
// either side of it are drawn on until they meet in its place.
std::optional<std::vector<Vector2>> restoredCorner(const std::vector<Vector2>& hull,
                                                   const std::vector<std::size_t>& fiveCorners) {
    if (fiveCorners.size() < 5) return std::nullopt;
    std::vector<Vector2> five;
    for (std::size_t index : fiveCorners) five.push_back(hull[index]);
    auto direction = [](const Vector2& from, const Vector2& to) {
        const double length = std::hypot(to.x - from.x, to.y - from.y);
        return Vector2{ (to.x - from.x) / length, (to.y - from.y) / length };
    };
    const bool counterClockwise = cross(five[0], five[1], five[2]) > 0;
    std::optional<std::vector<Vector2>> restored;
    double least = 1e300;
    for (std::size_t i = 0; i < 5; ++i) {
        const Vector2 &before = five[(i + 4) % 5], &from = five[i], &to = five[(i + 1) % 5],
                      &after = five[(i + 2) % 5];
        const std::optional<Vector2> corner =
            meeting(before, direction(before, from), after, direction(after, to));
        if (!corner) continue;
        // The triangle added turns the hull's way only where the corner lies outside the side.
        const double added = cross(from, *corner, to);
        if ((added > 0) != counterClockwise || std::fabs(added) >= least) continue;
        least = std::fabs(added);
        restored = std::vector<Vector2>{ *corner, after, five[(i + 3) % 5], before };
    }
    return restored;
}

class Picture {
public:
    explicit Picture(const kes_image_struct& image) : m_image(image) {}

    int width() const { return m_image.width; }
    int height() const { return m_image.height; }
    std::ptrdiff_t bytesPerRow() const { return m_image.bytesPerRow; }
    const std::uint8_t* pixel(int x, int y) const {
        return m_image.data + static_cast<std::ptrdiff_t>(y) * m_image.bytesPerRow +
               4 * static_cast<std::ptrdiff_t>(x);
    }

private:
    const kes_image_struct& m_image;
};

// The picture's cells, each read when first asked for: a region grown from the middle, or one that
// soon runs into the border, never pays for the cells it does not reach.
//
// Two or three samples a side of the cells of viewfinder frames and smaller photos, as their time
// allows, and four to six a side of the large cells of full-size photos, whose grain and print are finer
// than a cell. A cell is what its brighter samples show, those above its mean: on a page that is the
// paper between the print, which would otherwise make cells of text unlike those of the margin.
class Grid {
public:
    explicit Grid(const Picture& picture)
        : m_picture(picture),
          size(std::max(kLeastCellSize,
                        (std::max(picture.width(), picture.height()) + kCellsAlongLongerSide - 1) /
                            kCellsAlongLongerSide)),
          columns(picture.width() / size),
          rows(picture.height() / size),
          m_count(static_cast<std::size_t>(columns) * rows),
          // Left unset until read: setting them all would cost a viewfinder frame more than its walks.
          m_cells(new Cell[m_count]),
          m_read(m_count, 0) {
        const int stride = std::max(1, size / (size < 16 ? 2 : 4));
        for (int y = 0; y < size; y += stride)
            for (int x = 0; x < size; x += stride)
                m_samples[m_sampleCount++] = picture.pixel(x, y) - picture.pixel(0, 0);
        m_reader = readerFor(m_sampleCount);
    }

    std::size_t count() const { return m_count; }
    const Cell& cell(int index) const {
        if (!m_read[index]) readRun(index);
        return m_cells[index];
    }
    const Cell& at(int column, int row) const { return cell(row * columns + column); }

private:
    // Cells are read four at a time along their row, side by side in the lanes of one of the compiler's
    // vectors: a run costs little more than one cell read alone, and the sampled rows of large cells lie
    // pages of memory apart, which cells read one by one as the region grows would look up again and
    // again.
    static constexpr int kRun = 4;
    using Lanes = std::int32_t __attribute__((vector_size(4 * kRun)));
    using FloatLanes = float __attribute__((vector_size(4 * kRun)));
    // Reads the run's cells (count of them, at most kRun) whose first pixels lie cellStep bytes apart
    // from origin on.
    using Reader = void (*)(const std::uint8_t* origin, std::ptrdiff_t cellStep, int count,
                            const std::ptrdiff_t* samples, int sampleCount, Cell* cells);

    // The run along the row that holds the cell at index. Kept out of line, so that the look-up of a
    // cell already read is inlined where it is asked for.
    [[gnu::noinline]] void readRun(int index) const {
        const int row = index / columns, first = index % columns / kRun * kRun;
        const int count = std::min(kRun, columns - first);
        const std::size_t at = static_cast<std::size_t>(row) * columns + first;
        m_reader(m_picture.pixel(first * size, row * size), 4 * static_cast<std::ptrdiff_t>(size), count,
                 m_samples.data(), m_sampleCount, &m_cells[at]);
        std::fill_n(m_read.begin() + static_cast<std::ptrdiff_t>(at), count, 1);
    }

    // The sample counts that the cell sizes give (two or three a side, four or five on large cells) have
    // loops of a known length, which the compiler lays out flat; any other count is read as given.
    static Reader readerFor(int sampleCount) {
        switch (sampleCount) {
            case 4:
                return read<4>;
            case 9:
                return read<9>;
            case 16:
                return read<16>;
            case 25:
                return read<25>;
            default:
                return read<0>;
        }
    }

    template <int kSamples>
    static void read(const std::uint8_t* origin, std::ptrdiff_t cellStep, int count,
                     const std::ptrdiff_t* samples, int sampleCount, Cell* cells) {
        const int n = kSamples > 0 ? kSamples : sampleCount;
        // The lanes of a short run past its end read its last cell again.
        std::array<const std::uint8_t*, kRun> firsts;
        for (int lane = 0; lane < kRun; ++lane) firsts[lane] = origin + std::min(lane, count - 1) * cellStep;
        std::array<Lanes, kMostSamples> red, green, blue, sums;
        Lanes total{};
        for (int i = 0; i < n; ++i) {
            auto word = [&](int lane) {
                std::int32_t value;
                std::memcpy(&value, firsts[lane] + samples[i], sizeof value);
                return value;
            };
            static_assert(kRun == 4);
            const Lanes words{ word(0), word(1), word(2), word(3) };
            red[i] = words & 0xff;
            green[i] = words >> 8 & 0xff;
            blue[i] = words >> 16 & 0xff;
            sums[i] = red[i] + green[i] + blue[i];
            total += sums[i];
        }
        Lanes channels[3]{}, brighter{};
        for (int i = 0; i < n; ++i) {
            const Lanes taken = sums[i] * n >= total;  // all ones in the lanes where it is
            channels[0] += red[i] & taken;
            channels[1] += green[i] & taken;
            channels[2] += blue[i] & taken;
            brighter -= taken;
        }
        // Lane by lane the arithmetic of a single cell: the vector's operations round as single ones.
        const FloatLanes share = 1.0f / __builtin_convertvector(brighter, FloatLanes);
        FloatLanes values[3];
        for (int c = 0; c < 3; ++c) values[c] = __builtin_convertvector(channels[c], FloatLanes) * share;
        const FloatLanes brightness = (values[0] + values[1] + values[2]) * (1.0f / 3);
        for (int lane = 0; lane < count; ++lane)
            cells[lane] = { { values[0][lane], values[1][lane], values[2][lane] }, brightness[lane] };
    }

    static constexpr int kMostSamples = 36;  // six a side
    const Picture& m_picture;

public:
    const int size;  // pixels a cell spans
    const int columns;
    const int rows;

private:
    std::array<std::ptrdiff_t, kMostSamples> m_samples;  // from a cell's first pixel, in bytes
    int m_sampleCount{ 0 };
    Reader m_reader{ nullptr };
    const std::size_t m_count;
    const std::unique_ptr<Cell[]> m_cells;
    mutable std::vector<std::uint8_t> m_read;
};

inline bool alike(const Cell& a, const Cell& b, float likeness) {
    // The cells' channels side by side in the lanes of one of the compiler's vectors, their differences
    // made positive by clearing the sign bit: the largest of three is exact however it is found.
    using Lanes = float __attribute__((vector_size(sizeof(Cell))));
    using Bits = std::uint32_t __attribute__((vector_size(sizeof(Cell))));
    static_assert(sizeof(Cell) == 4 * sizeof(float));
    Lanes one, other;
    std::memcpy(&one, &a, sizeof one);
    std::memcpy(&other, &b, sizeof other);
    const Lanes difference = reinterpret_cast<Lanes>(reinterpret_cast<Bits>(one - other) & 0x7fffffffu);
    const float largest = std::max(std::max(difference[0], difference[1]), difference[2]);
    return largest < likeness * (std::max(a.brightness, b.brightness) + 20.0f);
}

// Whether the region grown with likeness from the seeds would reach the grid's border, told by walking
// straight from each seed along a row or column for as long as the growing would go: each walked cell
// is alike the one it is reached from and the one before that, so the region holds it. A frame without
// a page, or a sheet filling it, is told this way without growing over it.
bool walkReachesBorder(const Grid& grid, const std::vector<int>& seeds, float likeness) {
    const int columns = grid.columns, rows = grid.rows;
    const std::array<int, 4> steps{ -1, 1, -columns, columns };
    // The cells each way's walks stood on. A walk that comes to a cell another walk the same way stood
    // on goes on as that one did, which stopped short of the border; seeds in a row share their walks.
    std::vector<std::uint8_t> walked(grid.count(), 0);
    for (int seed : seeds) {
        const int column = seed % columns, row = seed / columns;
        const std::array<int, 4> lengths{ column, columns - 1 - column, row, rows - 1 - row };
        for (std::size_t way = 0; way < 4; ++way) {
            const std::uint8_t bit = static_cast<std::uint8_t>(1 << way);
            int index = seed;
            int taken = 0;
            for (; taken < lengths[way] && !(walked[index] & bit); ++taken) {
                walked[index] |= bit;
                const int neighbour = index + steps[way], behind = index - steps[way];
                // Before the first step the cell behind the seed may already have joined the region.
                const bool behindKnown =
                    taken > 0 || (behind >= 0 && behind < static_cast<int>(grid.count()));
                const Cell& next = grid.cell(neighbour);
                if (!alike(grid.cell(index), next, likeness) ||
                    (behindKnown && !alike(grid.cell(behind), next, likeness)))
                    break;
                index = neighbour;
            }
            if (taken == lengths[way]) return true;
        }
    }
    return false;
}

// Whether neighbouring cells that are not alike show one surface under different light, as across a
// shadow's penumbra or a lamp's fall-off: their colours differ by a factor of light alone, and the
// picture changes between them over a ramp rather than in the sharp step of a page's border. Each pair
// of cells is looked at once, however many regions ask.
class LightChanges {
public:
    LightChanges(const Picture& picture, const Grid& grid)
        : m_picture(picture),
          m_grid(grid),
          m_span(EdgeSharpness::stepSpan(picture.width(), picture.height())),
          m_profile(3 * static_cast<std::size_t>(grid.size) +
                    static_cast<std::size_t>(std::ceil(2 * kMostSlantWidening * static_cast<float>(m_span))) +
                    2),
          m_raw(m_profile.size() + 2) {}

    bool across(int from, int to) const {
        const int step = to - from;
        const bool vertical = std::abs(step) != 1;
        // Most frames in plain light have their outline taken before any pair is asked about.
        if (m_known.empty()) m_known.assign(2 * m_grid.count(), 0);
        std::uint8_t& known = m_known[2 * static_cast<std::size_t>(std::min(from, to)) + vertical];
        if (!known) known = lightChange(from, to, step, vertical) ? 1 : 2;
        return known == 1;
    }

private:
    bool lightChange(int from, int to, int step, bool vertical) const {
        return underOtherLight(m_grid.cell(from), m_grid.cell(to), kLeastLightRatio, kMostTintChange) &&
               carriedOn(from, to, step, vertical) && ramp(std::min(from, to), vertical);
    }

    // Whether two cells could show one surface, the dimmer one under less light.
    static bool underOtherLight(const Cell& a, const Cell& b, float leastRatio, float mostTintChange) {
        const float dimmer = std::min(a.brightness, b.brightness),
                    brighter = std::max(a.brightness, b.brightness);
        if (dimmer < leastRatio * brighter || dimmer <= 0) return false;
        for (int c = 0; c < 3; ++c)
            if (std::fabs(a.channels[c] / a.brightness - b.channels[c] / b.brightness) > mostTintChange)
                return false;
        return true;
    }

    // Whether the light keeps changing the same way, or stays, from the cell before from to the one
    // past to, and goes on changing on at least one side: print between two stretches of paper makes a
    // cell darker than both of its neighbours, and a border, which a cell's brighter samples put wholly
    // on one side of it or the other, changes the light between two cells only. A penumbra is wider
    // than one cell and carries on beyond the pair. Looked at before the pixels, which cost far more to
    // read.
    bool carriedOn(int from, int to, int step, bool vertical) const {
        const int columns = m_grid.columns;
        const int before = from - step, after = to + step;
        auto inside = [&](int index, int neighbour) {
            if (index < 0 || index >= static_cast<int>(m_grid.count())) return false;
            return vertical || index / columns == neighbour / columns;
        };
        if (!inside(before, from) || !inside(after, to)) return true;
        const float change = m_grid.cell(to).brightness - m_grid.cell(from).brightness;
        const float sense = change < 0 ? -1.0f : 1.0f;
        auto onward = [&](int one, int other) {
            return (m_grid.cell(other).brightness - m_grid.cell(one).brightness) * sense;
        };
        auto against = [&](int one, int other) {
            const float tolerance =
                kLikeness.front() *
                (std::max(m_grid.cell(one).brightness, m_grid.cell(other).brightness) + 20.0f);
            return onward(one, other) < -tolerance;
        };
        if (against(before, from) || against(to, after)) return false;
        // A border drawn across a cell leaves it between paper and ground, and the light seems to carry
        // on to the next; the ground there, though, is no shadowed paper.
        if (!underOtherLight(m_grid.cell(before), m_grid.cell(after), kLeastSpanLightRatio,
                             kMostSpanTintChange))
            return false;
        return std::max(onward(before, from), onward(to, after)) >= kCarriedShare * std::fabs(change);
    }

    // Along the line through the cell first and the one right of or below it, from half a cell before
    // the first to half a cell past the second and a border's width further either way, the brightness
    // of the paper between any print: the brightest of three pixels across each point, smoothed over
    // three points. A line slanting across an edge draws it wider than it is, by the change of light
    // across the pair (as the cells beside them show it) against the change along it: the border's
    // width is widened to match.
    bool ramp(int first, bool vertical) const {
        const int size = m_grid.size, columns = m_grid.columns;
        const int second = first + (vertical ? columns : 1);
        const int column = first % columns, row = first / columns;
        const float alongChange = m_grid.cell(second).brightness - m_grid.cell(first).brightness;
        const int acrossStep = vertical ? 1 : columns;
        const bool besideInGrid =
            vertical ? column > 0 && column < columns - 1
                     : first - acrossStep >= 0 && second + acrossStep < static_cast<int>(m_grid.count());
        float acrossChange = 0;
        if (besideInGrid)
            acrossChange =
                (m_grid.cell(first + acrossStep).brightness + m_grid.cell(second + acrossStep).brightness -
                 m_grid.cell(first - acrossStep).brightness - m_grid.cell(second - acrossStep).brightness) /
                4;
        if (alongChange == 0) return false;
        const float widening =
            std::min(kMostSlantWidening, std::hypot(alongChange, acrossChange) / std::fabs(alongChange));
        // The profile's points lie a third of the least border's width apart: as close as it is drawn.
        const int step = std::max(1, m_span / 3);
        const int span = std::max(1, static_cast<int>(std::lround(m_span * widening / step)));
        const int start = (vertical ? row : column) * size - size / 2 - span * step;
        const int acrossStart = (vertical ? column : row) * size;
        const int lastAlong = (vertical ? m_picture.height() : m_picture.width()) - 1;
        const int length = 3 * size / step + 2 * span;
        std::array<const std::uint8_t*, 3> lanes;
        for (int q = 1; q <= 3; ++q) {
            const int across = acrossStart + q * size / 4;
            lanes[q - 1] = vertical ? m_picture.pixel(across, 0) : m_picture.pixel(0, across);
        }
        const std::ptrdiff_t alongStride = vertical ? m_picture.bytesPerRow() : 4;
        auto sum = [](const std::uint8_t* p) { return p[0] + p[1] + p[2]; };
        // Whole sums, and one more at either end repeating the end's, so that each point's smoothing
        // reads three without a test; the sums stay exact as floating point.
        std::vector<int>& raw = m_raw;
        for (int i = 0; i < length; ++i) {
            const std::ptrdiff_t offset = std::clamp(start + i * step, 0, lastAlong) * alongStride;
            raw[i + 1] = std::max({ sum(lanes[0] + offset), sum(lanes[1] + offset), sum(lanes[2] + offset) });
        }
        raw[0] = raw[1];
        raw[length + 1] = raw[length];
        for (int i = 0; i < length; ++i)
            m_profile[i] = static_cast<float>(raw[i] + raw[i + 1] + raw[i + 2]) / 9.0f;
        // The profile must show the change that the cells do, and show it as a ramp.
        const std::span<const float> profile(m_profile.data(), static_cast<std::size_t>(length));
        const float ends = profile[length - 1 - span] - profile[span];
        if (ends * alongChange <= 0 || std::fabs(ends) < 0.5f * std::fabs(alongChange)) return false;
        return EdgeSharpness::isRamp(profile, span, EdgeSharpness::Carried::BothWays);
    }

    const Picture& m_picture;
    const Grid& m_grid;
    const int m_span;
    // Per pair of a cell and the one right of it or below it: 0 not yet looked at, 1 a change of light,
    // 2 not; empty until a pair is first asked about.
    mutable std::vector<std::uint8_t> m_known;
    mutable std::vector<float> m_profile;
    mutable std::vector<int> m_raw;  // the profile's points before smoothing, with one more at each end
};

struct Region {
    std::vector<std::uint8_t> cells;  // 1 for the region's cells, over the whole grid
    // The bounds of the region, inclusive, one cell short of the grid's border at most.
    int left, top, right, bottom;

    void include(int column, int row) {
        left = std::min(left, column);
        top = std::min(top, row);
        right = std::max(right, column);
        bottom = std::max(bottom, row);
    }
};

// A region cut down to the largest connected part of the cells lying reach deep inside it, the core,
// and its cells within reach of the core: what is left without the strips narrower than the core that
// it leaked along, with the corners of the page it had rounded off.
struct Stripped {
    Region core;
    Region cut;
    int reach;
};

// The cells with every cell (or any cell, not every) within reach of them along both axes set.
std::vector<std::uint8_t> spread(const Grid& grid, const std::vector<std::uint8_t>& cells, int reach,
                                 bool every) {
    const int columns = grid.columns, rows = grid.rows, window = 2 * reach + 1;
    auto pass = [&](const std::vector<std::uint8_t>& from, int lines, int length, int lineStep, int step) {
        std::vector<std::uint8_t> out(from.size(), 0);
        for (int line = 0; line < lines; ++line) {
            const std::uint8_t* in = from.data() + line * lineStep;
            // The count of set cells in the window about each cell, beyond the grid counting as unset.
            int count = 0;
            for (int i = 0; i < reach && i < length; ++i) count += in[i * step];
            for (int i = 0; i < length; ++i) {
                if (i + reach < length) count += in[(i + reach) * step];
                if (i - reach - 1 >= 0) count -= in[(i - reach - 1) * step];
                out[line * lineStep + i * step] = every ? count == window : count > 0;
            }
        }
        return out;
    };
    return pass(pass(cells, rows, columns, columns, 1), columns, rows, 1, columns);
}

// The region without the strips it leaked along, as along a stripe of ground as pale as paper in a
// band's shade: the largest connected part of the cells lying reach deep inside it,
// and the region's cells within reach of that part. None where that still reaches the border.
std::optional<Stripped> withoutStrips(const Grid& grid, const Region& region, int reach) {
    const int columns = grid.columns, rows = grid.rows;
    std::vector<std::uint8_t> deep = spread(grid, region.cells, reach, true);
    std::vector<int> part(deep.size(), 0), stack;
    int largest = 0, largestSize = 0, parts = 0;
    for (std::size_t start = 0; start < deep.size(); ++start) {
        if (!deep[start] || part[start]) continue;
        part[start] = ++parts;
        stack.assign(1, static_cast<int>(start));
        int size = 0;
        while (!stack.empty()) {
            const int index = stack.back();
            stack.pop_back();
            ++size;
            // The deep cells keep off the grid's border: a step never leaves the grid or wraps.
            for (const int step : { -1, 1, -columns, columns })
                if (deep[index + step] && !part[index + step]) {
                    part[index + step] = parts;
                    stack.push_back(index + step);
                }
        }
        if (size > largestSize) {
            largestSize = size;
            largest = parts;
        }
    }
    if (!largest) return std::nullopt;
    Stripped stripped{ Region{ std::vector<std::uint8_t>(deep.size(), 0), columns, rows, -1, -1 },
                       Region{ std::vector<std::uint8_t>(deep.size(), 0), columns, rows, -1, -1 }, reach };
    for (std::size_t i = 0; i < deep.size(); ++i) stripped.core.cells[i] = part[i] == largest;
    const std::vector<std::uint8_t> near = spread(grid, stripped.core.cells, reach, false);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const int index = row * columns + column;
            if (!near[index] || !region.cells[index]) continue;
            if (column == 0 || row == 0 || column == columns - 1 || row == rows - 1) return std::nullopt;
            stripped.cut.cells[index] = 1;
            stripped.cut.include(column, row);
            if (stripped.core.cells[index]) stripped.core.include(column, row);
        }
    }
    return stripped;
}

// The most cells deep inside the region, along both axes, that any of its cells lies: the largest
// reach by which every cell within reach of one is the region's. The distance of each cell of the
// region's bounds to the nearest cell outside it along both axes, over the bounds two ways: once
// from the top-left, once from the bottom-right.
int deepest(const Grid& grid, const Region& region) {
    const int width = region.right - region.left + 1, height = region.bottom - region.top + 1;
    if (width <= 0 || height <= 0) return 0;
    // With a ring of cells outside the region around the bounds.
    const int stride = width + 2;
    std::vector<int> distance(static_cast<std::size_t>(stride) * (height + 2), 0);
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* line =
            region.cells.data() + static_cast<std::size_t>(region.top + row) * grid.columns + region.left;
        for (int column = 0; column < width; ++column)
            if (line[column]) distance[(row + 1) * stride + column + 1] = width + height;
    }
    for (int index = stride + 1; index < stride * (height + 1) - 1; ++index)
        if (distance[index])
            distance[index] =
                std::min({ distance[index], distance[index - 1] + 1, distance[index - stride - 1] + 1,
                           distance[index - stride] + 1, distance[index - stride + 1] + 1 });
    int most = 0;
    for (int index = stride * (height + 1) - 2; index > stride; --index) {
        if (!distance[index]) continue;
        distance[index] =
            std::min({ distance[index], distance[index + 1] + 1, distance[index + stride + 1] + 1,
                       distance[index + stride] + 1, distance[index + stride - 1] + 1 });
        most = std::max(most, distance[index]);
    }
    // A cell next to the outside lies 1 away from it and 0 deep.
    return std::max(0, most - 1);
}

// What the crossings into changes of light that had to be undone reached, over the regions of every
// likeness: a region grown with less likeness from a cell one of them reached goes out as far.
struct UndoneCrossings {
    std::vector<std::uint8_t> reached;  // 1 for the cells reached, over the whole grid; empty until one
    std::size_t count{ 0 };             // the cells they set in all
};

// The region grown from the seeds over alike neighbours, with the holes that print leaves in it filled,
// and on request grown on across changes of light: a shadow over the page is paper. Only the pairs on
// the outside of the region grown so far are looked at for one, the holes filled first: the print
// inside a page would otherwise have every line of text looked at.
class GrownRegion {
public:
    GrownRegion(const Grid& grid, const std::vector<int>& seeds, float likeness)
        : m_grid(grid),
          m_likeness(likeness),
          m_region{ std::vector<std::uint8_t>(grid.count(), 0), grid.columns, grid.rows, -1, -1 },
          m_queue(seeds) {
        for (int seed : seeds) m_region.cells[seed] = 1;
        m_reachedBorder = !grow();
    }

    // The region grown on from smaller, which it holds, with less likeness: as grown from the seeds it
    // would hold it too, and only the cells along its outside have neighbours left to look at.
    GrownRegion(const Grid& grid, Region smaller, float likeness)
        : m_grid(grid), m_likeness(likeness), m_region(std::move(smaller)) {
        const int columns = m_grid.columns;
        const std::vector<std::uint8_t>& cells = m_region.cells;
        for (int row = m_region.top; row <= m_region.bottom; ++row) {
            for (int column = m_region.left; column <= m_region.right; ++column) {
                const int index = row * columns + column;
                if (cells[index] && (!cells[index - 1] || !cells[index + 1] || !cells[index - columns] ||
                                     !cells[index + columns]))
                    m_queue.push_back(index);
            }
        }
        m_reachedBorder = !grow();
    }

    // Whether the region reached the grid's border, where a page's region never does.
    bool reachedBorder() const { return m_reachedBorder; }
    const Region& region() const { return m_region; }

    // The region, its holes filled.
    const Region& filled() {
        fillHoles();
        return m_region;
    }

    // Grows the region on from the cells of the outside that a change of light leads into, as often as
    // one does; false when none did. A crossing from which the region would reach the grid's border is
    // undone: that was ground under other light (a pale stripe beside the page), and a page's region
    // never reaches the border. The crossings are tried together first and one by one only when that
    // reaches it.
    bool growAcross(const LightChanges& light, UndoneCrossings& undone) {
        m_undone = &undone;
        if (m_reachedBorder) return false;
        bool crossed = false;
        refusedAtOutside();
        m_recording = true;
        for (;;) {
            std::vector<std::pair<int, int>> pairs;
            pairs.swap(m_refused);
            std::vector<int> crossings;
            for (const auto& [from, to] : pairs)
                if (!m_region.cells[to] && light.across(from, to)) crossings.push_back(to);
            if (crossings.empty()) break;
            if (tryCrossing(crossings)) {
                crossed = true;
                continue;
            }
            bool any = false;
            for (int to : crossings)
                if (!m_region.cells[to] && tryCrossing({ to })) any = true;
            if (!any) break;
            crossed = true;
        }
        return crossed;
    }

private:
    // Grows over alike neighbours from the cells queued, then fills the holes; false when the region
    // reached the grid's border.
    bool grow() {
        const int columns = m_grid.columns, rows = m_grid.rows;
        const std::array<int, 4> steps{ -1, 1, -columns, columns };
        // Once the undone crossings have set a third of the grid, the cells they reached.
        const std::uint8_t* undoneReached =
            m_undone && 3 * m_undone->count > m_grid.count() ? m_undone->reached.data() : nullptr;
        // The bounds are kept in locals while the region grows: the queue's memory could otherwise be
        // theirs as far as the compiler knows, and each cell would store and load them again.
        int left = m_region.left, right = m_region.right, top = m_region.top, bottom = m_region.bottom;
        auto keepBounds = [&] {
            m_region.left = left;
            m_region.right = right;
            m_region.top = top;
            m_region.bottom = bottom;
        };
        for (; m_next < m_queue.size(); ++m_next) {
            const int index = m_queue[m_next];
            const int column = index % columns, row = index / columns;
            if (column == 0 || row == 0 || column == columns - 1 || row == rows - 1 ||
                (undoneReached && undoneReached[index])) {
                keepBounds();
                return false;
            }
            left = std::min(left, column);
            right = std::max(right, column);
            top = std::min(top, row);
            bottom = std::max(bottom, row);
            const Cell& here = m_grid.cell(index);
            // In this order: a neighbour taken first is the cell behind the one opposite it.
            for (const int step : steps) growTo(index, here, step);
        }
        keepBounds();
        fillHoles();
        return true;
    }

    // Takes the neighbour a step from the cell at index where it is alike the cell and the one before
    // that: a slanting edge between paper and ground crosses the cells along it a little at a time, in
    // steps each too small to tell.
    void growTo(int index, const Cell& here, int step) {
        const std::vector<std::uint8_t>& cells = m_region.cells;
        const int neighbour = index + step, behind = index - step;
        if (cells[neighbour]) return;
        const Cell& there = m_grid.cell(neighbour);
        if (!alike(here, there, m_likeness) ||
            (cells[behind] && !alike(m_grid.cell(behind), there, m_likeness))) {
            if (m_recording) m_refused.emplace_back(index, neighbour);
            return;
        }
        set(neighbour);
        m_queue.push_back(neighbour);
    }

    // Grows the region on from the cells crossed into; undoes it all and answers false where that
    // reached the grid's border. Once the undone crossings have set a third as many cells as the grid
    // holds, as on ground whose ramps of light each lead out over it, reaching a cell that one of them
    // reached counts as reaching the border: each crossing would otherwise flood the ground again.
    bool tryCrossing(const std::vector<int>& cells) {
        const int left = m_region.left, top = m_region.top, right = m_region.right, bottom = m_region.bottom;
        const std::size_t queued = m_queue.size(), refused = m_refused.size();
        m_set.clear();
        for (int cell : cells) {
            if (m_region.cells[cell]) continue;
            set(cell);
            m_queue.push_back(cell);
        }
        if (grow()) return true;
        if (m_undone->reached.empty()) m_undone->reached.assign(m_grid.count(), 0);
        m_undone->count += m_set.size();
        for (int cell : m_set) {
            m_region.cells[cell] = 0;
            m_undone->reached[cell] = 1;
        }
        m_region.left = left;
        m_region.top = top;
        m_region.right = right;
        m_region.bottom = bottom;
        m_queue.resize(queued);
        m_next = queued;
        m_refused.resize(refused);
        return false;
    }

    void set(int cell) {
        m_region.cells[cell] = 1;
        if (m_recording) m_set.push_back(cell);
    }

    // The pairs of a cell of the region and a neighbour outside it.
    void refusedAtOutside() {
        const int columns = m_grid.columns;
        const std::vector<std::uint8_t>& cells = m_region.cells;
        for (int row = m_region.top; row <= m_region.bottom; ++row) {
            for (int column = m_region.left; column <= m_region.right; ++column) {
                const int index = row * columns + column;
                if (!cells[index]) continue;
                for (const int step : { -1, 1, -columns, columns })
                    if (!cells[index + step]) m_refused.emplace_back(index, index + step);
            }
        }
    }

    // A cell that the region encloses both along its row and along its column is a hole in it, as the
    // print on a page leaves: the page is convex, and the notches of a region that spills past it are
    // open along one of the two.
    void fillHoles() {
        const int columns = m_grid.columns;
        std::vector<std::uint8_t>& cells = m_region.cells;
        const int left = m_region.left, right = m_region.right, top = m_region.top, bottom = m_region.bottom;
        const int width = right - left + 1;
        m_firstRow.assign(static_cast<std::size_t>(width), bottom + 1);
        m_lastRow.assign(static_cast<std::size_t>(width), top - 1);
        for (int column = left; column <= right; ++column) {
            const std::uint8_t* cell = cells.data() + column;
            int first = top;
            while (first <= bottom && !cell[first * columns]) ++first;
            if (first > bottom) continue;
            int last = bottom;
            while (!cell[last * columns]) --last;
            m_firstRow[column - left] = first;
            m_lastRow[column - left] = last;
        }
        for (int row = top; row <= bottom; ++row) {
            std::uint8_t* line = cells.data() + row * columns;
            int first = left;
            while (first <= right && !line[first]) ++first;
            int last = right;
            while (last > first && !line[last]) --last;
            // Most of a row between its ends is region already: the gaps are looked for a word at a time.
            for (std::uint8_t *gap = line + first + 1, *end = line + last; gap < end; ++gap) {
                gap = static_cast<std::uint8_t*>(std::memchr(gap, 0, static_cast<std::size_t>(end - gap)));
                if (!gap) break;
                const int column = static_cast<int>(gap - line);
                if (row > m_firstRow[column - left] && row < m_lastRow[column - left])
                    set(row * columns + column);
            }
        }
    }

    const Grid& m_grid;
    const float m_likeness;
    Region m_region;
    std::vector<int> m_queue;
    std::size_t m_next{ 0 };
    // The pairs of a cell of the region and a neighbour it did not take, for the change of light: those
    // on its outside once it is first grown, and from then on those it refuses as it grows.
    std::vector<std::pair<int, int>> m_refused;
    bool m_recording{ false };
    // The cells set since a crossing was tried, to undo it: the region grows only by crossings once it
    // records what it refuses.
    std::vector<int> m_set;
    UndoneCrossings* m_undone{ nullptr };
    std::vector<int> m_firstRow, m_lastRow;  // per column of the region's bounds
    bool m_reachedBorder{ false };
};

struct Shape {
    std::vector<Vector2> corners;  // in cells
    double fit{ -1 };
};

// The region's first and last cell along each of its rows and columns (first past last where it has
// none), and its count of cells.
struct Spans {
    std::vector<int> rowFirst, rowLast, columnFirst, columnLast;
    long count{ 0 };
};

Spans spansOf(const Grid& grid, const Region& region) {
    Spans spans{ std::vector<int>(static_cast<std::size_t>(region.bottom - region.top + 1), region.right + 1),
                 std::vector<int>(static_cast<std::size_t>(region.bottom - region.top + 1), region.left - 1),
                 std::vector<int>(static_cast<std::size_t>(region.right - region.left + 1),
                                  region.bottom + 1),
                 std::vector<int>(static_cast<std::size_t>(region.right - region.left + 1), region.top - 1) };
    for (int row = region.top; row <= region.bottom; ++row) {
        const std::uint8_t* line = region.cells.data() + static_cast<std::size_t>(row) * grid.columns;
        int first = -1, last = -1;
        for (int column = region.left; column <= region.right; ++column) {
            if (!line[column]) continue;
            if (first < 0) first = column;
            last = column;
            ++spans.count;
            int& top = spans.columnFirst[column - region.left];
            top = std::min(top, row);
            spans.columnLast[column - region.left] = row;
        }
        if (first < 0) continue;
        spans.rowFirst[row - region.top] = first;
        spans.rowLast[row - region.top] = last;
    }
    return spans;
}

// The corners of the outer sides of the first and last cells (first[i] and last[i]) of each row from
// top on that has any.
std::vector<Vector2> rowEnds(const std::vector<int>& first, const std::vector<int>& last, int top) {
    std::vector<Vector2> ends;
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (first[i] > last[i]) continue;
        const double row = top + static_cast<double>(i);
        ends.push_back({ double(first[i]), row });
        ends.push_back({ double(first[i]), row + 1 });
        ends.push_back({ double(last[i] + 1), row });
        ends.push_back({ double(last[i] + 1), row + 1 });
    }
    return ends;
}

// The outline with each side moved out by reach cells' worth along its normal: the cells lying reach
// deep inside a convex page are the page moved in so, as far as the squares of cells around them
// reach along the normal. None where two sides meet too slantingly to tell where.
std::optional<std::vector<Vector2>> drawnOut(const std::vector<Vector2>& corners, int reach) {
    const bool counterClockwise = cross(corners[0], corners[1], corners[2]) > 0;
    std::array<Vector2, 4> points, directions;
    for (std::size_t i = 0; i < 4; ++i) {
        const Vector2 &a = corners[i], &b = corners[(i + 1) % 4];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (length == 0) return std::nullopt;
        directions[i] = { (b.x - a.x) / length, (b.y - a.y) / length };
        // Outward is to the right of the way round for a counterclockwise outline.
        const Vector2 outward = counterClockwise ? Vector2{ directions[i].y, -directions[i].x }
                                                 : Vector2{ -directions[i].y, directions[i].x };
        const double distance = reach * (std::fabs(outward.x) + std::fabs(outward.y));
        points[i] = { a.x + distance * outward.x, a.y + distance * outward.y };
    }
    std::vector<Vector2> out;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::optional<Vector2> corner =
            meeting(points[(i + 3) % 4], directions[(i + 3) % 4], points[i], directions[i]);
        if (!corner) return std::nullopt;
        out.push_back(*corner);
    }
    return out;
}

// The region's four-cornered outline and how well the region fills it. Where the region is what was
// left of a larger one without its strips, its core's outline is offered too, drawn out again by the
// reach it was cut by.
Shape shapeOf(const Grid& grid, const Region& region, const Stripped* stripped = nullptr) {
    const Spans spans = spansOf(grid, region);
    const std::vector<int>&rowFirst = spans.rowFirst, &rowLast = spans.rowLast,
          &columnFirst = spans.columnFirst, &columnLast = spans.columnLast;
    const long count = spans.count;
    Shape shape;
    // The first and last of the region's columns whose centre (column + 0.5) lies at or past from, or
    // at or before to: the row's span of the outline is counted without testing every column.
    auto firstCentreFrom = [&region](double from) {
        int column = static_cast<int>(
            std::clamp(std::ceil(from - 0.5), double(region.left), double(region.right + 1)));
        while (column > region.left && column - 0.5 >= from) --column;
        while (column <= region.right && column + 0.5 < from) ++column;
        return column;
    };
    auto lastCentreTo = [&region](double to) {
        int column =
            static_cast<int>(std::clamp(std::floor(to - 0.5), double(region.left - 1), double(region.right)));
        while (column < region.right && column + 1.5 <= to) ++column;
        while (column >= region.left && column + 0.5 > to) --column;
        return column;
    };
    // How well the region fills the outline: -1 unless it covers nearly all of it and spills little.
    // Print that reaches a page's edge bites notches into the region, which leave the outline that
    // spans them as right as one without: the outline itself is chosen by how well the region fills
    // it with its notches, the cells it encloses along their row or column. A region taking only part
    // of a page has notches too, so the outlines of regions are weighed against each other by the
    // cells alone.
    struct Fit {
        double notched{ -1 };
        double cells{ -1 };
    };
    auto fitOf = [&](const std::vector<Vector2>& corners) -> Fit {
        const double area = polygonArea(corners);
        if (area < kLeastShareOfPicture * grid.columns * grid.rows) return {};
        long inside = 0, notched = 0;
        for (int row = region.top; row <= region.bottom; ++row) {
            // The span of the outline across the row's cell centres.
            const double y = row + 0.5;
            double from = -1e300, to = 1e300;
            bool crossed = false;
            for (std::size_t i = 0; i < 4; ++i) {
                const Vector2& a = corners[i];
                const Vector2& b = corners[(i + 1) % 4];
                if ((a.y <= y) == (b.y <= y)) continue;
                const double x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
                if (!crossed) {
                    from = to = x;
                    crossed = true;
                } else {
                    from = std::min(from, x);
                    to = std::max(to, x);
                }
            }
            if (!crossed) continue;
            const std::uint8_t* line = region.cells.data() + static_cast<std::size_t>(row) * grid.columns;
            const int last = lastCentreTo(to);
            const int first = firstCentreFrom(from);
            for (int column = first; column <= last; ++column) inside += line[column] != 0;
            // Between the row's first and last cells every cell is the region's or a notch in it; past
            // them only a column can enclose one.
            const bool emptyRow = rowFirst[row - region.top] > rowLast[row - region.top];
            const int rowStart = emptyRow ? last + 1 : std::max(first, rowFirst[row - region.top]),
                      rowEnd = emptyRow ? last : std::min(last, rowLast[row - region.top]);
            notched += std::max(0, rowEnd - rowStart + 1);
            auto enclosedInColumn = [&](int column) {
                return row > columnFirst[column - region.left] && row < columnLast[column - region.left];
            };
            for (int column = first; column <= std::min(last, rowStart - 1); ++column)
                notched += enclosedInColumn(column);
            for (int column = std::max(first, rowEnd + 1); column <= last; ++column)
                notched += enclosedInColumn(column);
        }
        const double spill = double(count - inside) / double(count);
        if (notched / area < kLeastCoverage || spill > kMostSpill) return {};
        return { notched / area - spill, inside / area - spill };
    };
    // Of the cuts of a hull drawn out by reach: the widened outline, or the one with a corner
    // restored, only where the region fills it better (spill past the page widens it too).
    Fit best;
    auto offer = [&](const std::vector<Vector2>& ends, int reach) {
        const std::vector<Vector2> hull = convexHull(ends);
        if (hull.size() < 4) return;
        auto keepIfBetter = [&](std::vector<Vector2> corners) {
            if (reach > 0) {
                std::optional<std::vector<Vector2>> out = drawnOut(corners, reach);
                if (!out) return;
                corners = std::move(*out);
            }
            if (const Fit fit = fitOf(corners); shape.corners.empty() || fit.notched > best.notched) {
                shape.corners = std::move(corners);
                best = fit;
            }
        };
        auto cornersAt = [&hull](const std::vector<std::size_t>& indices) {
            std::vector<Vector2> corners;
            for (std::size_t index : indices) corners.push_back(hull[index]);
            return corners;
        };
        std::vector<std::size_t> all(hull.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
        const std::vector<std::size_t> five = fewerCorners(hull, std::move(all), 5);
        const std::vector<std::size_t> dropped = fewerCorners(hull, five, 4);
        keepIfBetter(cornersAt(dropped));
        keepIfBetter(cornersAt(widenedCorners(hull, dropped)));
        if (std::optional<std::vector<Vector2>> restored = restoredCorner(hull, five))
            keepIfBetter(std::move(*restored));
    };
    offer(rowEnds(rowFirst, rowLast, region.top), 0);
    if (stripped) {
        // The cut rounds off the page's corners, which the core's outline drawn out again keeps; where
        // the core still holds the foot of a strip, drawing out widens that.
        const Spans core = spansOf(grid, stripped->core);
        offer(rowEnds(core.rowFirst, core.rowLast, stripped->core.top), stripped->reach);
    }
    shape.fit = best.cells;
    return shape;
}

// The page's edge near a side (a to b, inside to the left of it as the normal says): the line through
// the strongest rise in brightness into the page at points along it, as a point and a unit direction.
struct SideFit {
    Vector2 point;
    Vector2 direction;
    // As a line of the scan-line search scores: up to 320 for each edge point on it.
    float value;
};

// Which of the strong rises outward of the strongest is the page's edge: the outermost, as where print
// comes near the edge, or the nearest to the region's side, as where the ground outside rises in ramps
// of its own (waves, a stripe's shading) nearly as steeply as the edge. Or, where a lamp's soft edge runs
// along the side, the outermost notch in the light's ramp: the region stops at the ramp's foot, where the
// light begins to change faster than neighbouring cells may differ, and the border lies up the ramp,
// where the paper outshines the ground beside it under the same light; the rise there may be no rise at
// all, only a stretch where the light falls into the page less steeply than on either side of it.
enum class EdgeRise { Outermost, NearestTheRegion, OnLightsRamp };

// A straight line through the points, fitted again without those far from it; none where too few of the
// side's samples are left.
std::optional<SideFit> lineThrough(const std::vector<Vector2>& found, const Vector2& along) {
    if (found.size() < kEdgeSamples / 3) return std::nullopt;
    SideFit line{ { 0, 0 }, along, 0 };
    std::vector<Vector2> kept = found, next;
    std::vector<double> distances, sorted;
    next.reserve(found.size());
    distances.reserve(found.size());
    for (int round = 0; round < 4; ++round) {
        Vector2 mean{ 0, 0 };
        for (const Vector2& p : kept) mean = { mean.x + p.x, mean.y + p.y };
        mean = { mean.x / kept.size(), mean.y / kept.size() };
        double sxx = 0, sxy = 0, syy = 0;
        for (const Vector2& p : kept) {
            sxx += (p.x - mean.x) * (p.x - mean.x);
            sxy += (p.x - mean.x) * (p.y - mean.y);
            syy += (p.y - mean.y) * (p.y - mean.y);
        }
        const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
        line = { mean, { std::cos(angle), std::sin(angle) }, 0 };
        distances.clear();
        for (const Vector2& p : found)
            distances.push_back(
                std::fabs((p.x - mean.x) * line.direction.y - (p.y - mean.y) * line.direction.x));
        sorted = distances;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double limit = std::max(0.75, 2.5 * sorted[sorted.size() / 2]);
        next.clear();
        for (std::size_t i = 0; i < found.size(); ++i)
            if (distances[i] <= limit) next.push_back(found[i]);
        if (next.size() < kEdgeSamples / 3) return std::nullopt;
        kept.swap(next);
    }
    for (const Vector2& p : kept) {
        const double r = (p.x - line.point.x) * line.direction.y - (p.y - line.point.y) * line.direction.x;
        line.value += static_cast<float>(8000 / (r * r + 25));
    }
    return line;
}

std::optional<SideFit> edgeNear(const Picture& picture, const Vector2& a, const Vector2& b,
                                const Vector2& inward, double reach, double outwardReach, int smoothing,
                                EdgeRise choice) {
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (length < 4) return std::nullopt;
    const Vector2 along{ (b.x - a.x) / length, (b.y - a.y) / length };
    // Each profile runs along the pixel column or row nearest the side's normal and is spread over
    // pixels beside it, so that it reads whole pixels: a side turned less than 45 degrees from that
    // axis blurs the spread's step by at most its width.
    const bool down = std::fabs(inward.y) >= std::fabs(inward.x);
    const double cosine = down ? std::fabs(inward.y) : std::fabs(inward.x);
    const int direction = (down ? inward.y : inward.x) < 0 ? -1 : 1;
    // The profile's points from its outer end to the side's line.
    const int half = static_cast<int>(std::ceil(outwardReach / cosine)) + smoothing;
    const int last = down ? picture.height() - 1 : picture.width() - 1;
    const std::ptrdiff_t profileStep = down ? picture.bytesPerRow() : 4,
                         besideStep = down ? 4 : picture.bytesPerRow();
    const int lastBeside = down ? picture.width() - 1 : picture.height() - 1;
    // The running totals of the profile's brightness, each point's nine times its spread's mean.
    const int points = half + static_cast<int>(std::ceil(reach / cosine)) + smoothing + 1;
    auto brightness = [](const std::uint8_t* p) { return p[0] + p[1] + p[2]; };
    std::vector<int> totals(static_cast<std::size_t>(points) + 1, 0);
    std::vector<float> rises(static_cast<std::size_t>(points), 0);
    // The edge points, the same moved onto the steps into paper where there are, the steps out of the
    // slope of the light, and the notches in a lamp's ramp.
    std::vector<Vector2> found, stepped, onSlope, notches;
    std::size_t stepCount = 0;
    found.reserve(kEdgeSamples);
    stepped.reserve(kEdgeSamples);
    for (int sample = 0; sample < kEdgeSamples; ++sample) {
        const double t = kSideEndShare + (1 - 2 * kSideEndShare) * (sample + 0.5) / kEdgeSamples;
        const Vector2 base{ a.x + t * (b.x - a.x), a.y + t * (b.y - a.y) };
        const int centre = static_cast<int>(std::floor(down ? base.y : base.x));
        const int beside = static_cast<int>(std::floor(down ? base.x : base.y));
        std::array<const std::uint8_t*, 3> spread;
        for (int i = 0; i < 3; ++i)
            spread[i] =
                picture.pixel(0, 0) + std::clamp(beside + (i - 1) * smoothing, 0, lastBeside) * besideStep;
        for (int k = 0; k < points; ++k) {
            const std::ptrdiff_t offset = std::clamp(centre + direction * (k - half), 0, last) * profileStep;
            totals[k + 1] = totals[k] + brightness(spread[0] + offset) + brightness(spread[1] + offset) +
                            brightness(spread[2] + offset);
        }
        // The rise between the windows on either side of each boundary between two samples.
        int best = -1;
        const float scale = 1.0f / (9.0f * static_cast<float>(smoothing));
        for (int k = smoothing; k + smoothing < points; ++k) {
            rises[k] =
                static_cast<float>(totals[k + smoothing] - 2 * totals[k] + totals[k - smoothing]) * scale;
            if (best < 0 || rises[k] > rises[best]) best = k;
        }
        // The boundary between samples k - 1 and k, moved by the parabola through the rises.
        auto edgeAt = [&](int k) -> std::optional<Vector2> {
            if (k <= smoothing || k + smoothing >= points - 1) return std::nullopt;
            const float before = rises[k - 1], peak = rises[k], after = rises[k + 1];
            const double curvature = before - 2 * peak + after;
            const double shift = curvature < 0 ? 0.5 * (before - after) / curvature : 0;
            const double edge = centre + 0.5 + direction * (k - 0.5 + shift - half);
            return down ? Vector2{ beside + 0.5, edge } : Vector2{ edge, beside + 0.5 };
        };
        // The mean light of the window of points from k on.
        auto lightInside = [&](int k) {
            return static_cast<float>(totals[k + smoothing] - totals[k]) /
                   (9.0f * static_cast<float>(smoothing));
        };
        const int beyond = kSlopeReach * smoothing;
        if (choice == EdgeRise::OnLightsRamp) {
            // The outermost notch: the light falls into the page over the spans either side of it, as it
            // does not on both sides of the ramp's foot, and the notch stands out of that fall.
            for (int k = smoothing + beyond; k + smoothing + beyond < points; ++k) {
                const float light = lightInside(k), before = rises[k - beyond], after = rises[k + beyond];
                if (before > -kRampFall * light || after > -kRampFall * light ||
                    rises[k] - 0.5f * (before + after) < kLeastStepShare * light || rises[k] < rises[k - 1] ||
                    rises[k] < rises[k + 1])
                    continue;
                if (const std::optional<Vector2> edge = edgeAt(k)) notches.push_back(*edge);
                break;
            }
            continue;
        }
        // Where a shadow's soft edge runs along the side, its slope adds to the border's step and may cancel
        // it or outrun it: the step still stands out of the slope either side of it, by a share of the
        // light there.
        int stepAt = -1;
        float stepExcess = 0;
        for (int k = smoothing + beyond; k + smoothing + beyond < points; ++k) {
            const float excess = rises[k] - 0.5f * (rises[k - beyond] + rises[k + beyond]);
            if (stepAt < 0 || excess > stepExcess) {
                stepAt = k;
                stepExcess = excess;
            }
        }
        if (stepAt >= 0) {
            if (stepExcess >= kLeastStepShare * lightInside(stepAt))
                if (const std::optional<Vector2> edge = edgeAt(stepAt)) onSlope.push_back(*edge);
        }
        if (best < 0 || rises[best] < 12) continue;
        // Print near the edge rises more steeply into the paper than the edge itself: the page's edge is
        // a strong rise outward of the strongest.
        const int strongest = best;
        for (int k = strongest - 1; k > smoothing; --k) {
            if (rises[k] < kStrongRise * rises[strongest] || rises[k] < rises[k - 1] ||
                rises[k] < rises[k + 1])
                continue;
            if (choice == EdgeRise::NearestTheRegion && std::abs(k - half) >= std::abs(best - half)) continue;
            best = k;
        }
        // The brightness of the window of points from from on, and its colour as shares of it.
        auto level = [&](int from) {
            return totals[std::min(from + smoothing, points)] - totals[std::max(from, 0)];
        };
        auto tint = [&](int from) {
            std::array<float, 3> sum{ 0, 0, 0 };
            for (int k = std::max(from, 0); k < std::min(from + smoothing, points); ++k) {
                const std::ptrdiff_t offset =
                    std::clamp(centre + direction * (k - half), 0, last) * profileStep;
                for (const std::uint8_t* p : spread)
                    for (int c = 0; c < 3; ++c) sum[c] += p[offset + c];
            }
            const float total = sum[0] + sum[1] + sum[2] + 1e-3f;
            return std::array<float, 3>{ sum[0] / total, sum[1] / total, sum[2] / total };
        };
        // The rise inward of k that steps up to paper, where k's rise leads onto the ground's own pale
        // part instead; -1 where it does not or no rise does.
        auto stepIntoPaper = [&](int k) {
            int paper = 0;
            for (int i = half; i + smoothing <= points; ++i) paper = std::max(paper, level(i));
            auto intoPaper = [&](int i) { return level(i + smoothing) >= kPaperLevel * paper; };
            if (intoPaper(k)) return -1;
            const std::array<float, 3> outside = tint(k - 2 * smoothing), inside = tint(k + smoothing);
            bool sameSurface = true;
            // Shares of the sum: a third of the shares of the mean that cells are compared by.
            for (int c = 0; c < 3; ++c)
                sameSurface = sameSurface && std::fabs(outside[c] - inside[c]) <= kMostTintChange / 3;
            if (sameSurface) return -1;
            for (int i = k + 1; i + smoothing < points - 1; ++i) {
                if (rises[i] < 12 || rises[i] < rises[i - 1] || rises[i] < rises[i + 1]) continue;
                if (intoPaper(i) && level(i - 2 * smoothing) <= kBelowPaper * paper) return i;
            }
            return -1;
        };
        const std::optional<Vector2> edge = edgeAt(best);
        if (!edge) continue;
        found.push_back(*edge);
        const int step = stepIntoPaper(best);
        stepped.push_back(step >= 0 ? *edgeAt(step) : *edge);
        stepCount += step >= 0;
    }
    if (choice == EdgeRise::OnLightsRamp)
        return 2 * notches.size() >= kEdgeSamples ? lineThrough(notches, along) : std::nullopt;
    // A pale stripe runs along the side, where a few steps alone are the ground's texture or print.
    if (2 * stepCount >= found.size()) found.swap(stepped);
    if (std::optional<SideFit> line = lineThrough(found, along)) return line;
    // Along a shadow's soft edge most of the side's samples show the step out of the slope; a few are the
    // foot of some ramp of the ground or of a band of shade.
    if (2 * onSlope.size() < kEdgeSamples) return std::nullopt;
    return lineThrough(onSlope, along);
}

// The edges already looked for, by the side of the region's outline they were looked for near: the
// regions grown with neighbouring likenesses often share sides.
class SideEdges {
public:
    std::optional<SideFit> near(const Picture& picture, const Vector2& a, const Vector2& b,
                                const Vector2& inward, double reach, double outwardReach, int smoothing,
                                EdgeRise choice) {
        for (const Known& known : m_known)
            if (known.a.x == a.x && known.a.y == a.y && known.b.x == b.x && known.b.y == b.y &&
                known.inward.x == inward.x && known.inward.y == inward.y && known.choice == choice)
                return known.edge;
        m_known.push_back({ a, b, inward, choice,
                            edgeNear(picture, a, b, inward, reach, outwardReach, smoothing, choice) });
        return m_known.back().edge;
    }

private:
    struct Known {
        Vector2 a, b, inward;
        EdgeRise choice;
        std::optional<SideFit> edge;
    };
    std::vector<Known> m_known;
};

// The outline with each side set on the page's edge near the region's, in the picture's pixels.
std::optional<PaperRegion::Found> onEdges(const Picture& picture, int cellSize, std::vector<Vector2> corners,
                                          SideEdges& edges, EdgeRise choice) {
    for (Vector2& corner : corners) corner = { corner.x * cellSize, corner.y * cellSize };
    // Clockwise as the picture shows it, from the top-left corner: the sides are then the top, right,
    // bottom and left ones.
    if (cross(corners[0], corners[1], corners[2]) < 0) std::reverse(corners.begin(), corners.end());
    const auto topLeft =
        std::min_element(corners.begin(), corners.end(),
                         [](const Vector2& a, const Vector2& b) { return a.x + a.y < b.x + b.y; });
    std::rotate(corners.begin(), topLeft, corners.end());
    Vector2 centre{ 0, 0 };
    for (const Vector2& corner : corners) centre = { centre.x + corner.x / 4, centre.y + corner.y / 4 };
    const double reach = cellSize + 4;
    const int smoothing =
        std::max(2, static_cast<int>(std::lround(std::min(picture.width(), picture.height()) / 320.0)));
    std::array<SideFit, 4> lines;
    for (std::size_t i = 0; i < 4; ++i) {
        const Vector2& a = corners[i];
        const Vector2& b = corners[(i + 1) % 4];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        Vector2 inward{ -(b.y - a.y) / length, (b.x - a.x) / length };
        if (inward.x * (centre.x - a.x) + inward.y * (centre.y - a.y) < 0) inward = { -inward.x, -inward.y };
        std::optional<SideFit> line =
            choice == EdgeRise::OnLightsRamp
                ? edges.near(picture, a, b, inward, reach, kRampCells * cellSize + 4, smoothing, choice)
                : std::nullopt;
        // A side with no ramp along it is set as where none is looked for.
        if (!line)
            line = edges.near(picture, a, b, inward, reach, reach, smoothing,
                              choice == EdgeRise::OnLightsRamp ? EdgeRise::Outermost : choice);
        if (!line) return std::nullopt;
        lines[i] = *line;
    }
    PaperRegion::Found result;
    // Clockwise order tl, tr, br, bl into tl, tr, bl, br.
    constexpr std::array<std::size_t, 4> kPlace{ 0, 1, 3, 2 };
    for (std::size_t i = 0; i < 4; ++i) {
        const SideFit &before = lines[(i + 3) % 4], &after = lines[i];
        std::optional<Vector2> corner = meeting(before.point, before.direction, after.point, after.direction);
        if (!corner) return std::nullopt;
        // A refined corner stays near the region's.
        if (std::hypot(corner->x - corners[i].x, corner->y - corners[i].y) > 4 * reach) return std::nullopt;
        if (corner->x < 0 || corner->y < 0 || corner->x > picture.width() || corner->y > picture.height())
            return std::nullopt;
        result.corners[kPlace[i]] = { corner->x, corner->y };
    }
    result.values = { lines[0].value, lines[3].value, lines[1].value, lines[2].value };
    return result;
}

}  // namespace

std::optional<PaperRegion::Found> PaperRegion::find(const std::function<Verdict(const Found&)>& check) const {
    auto accept = [&check](const Found& found) { return check(found) != Verdict::Refused; };
    const Picture picture(m_image);
    const Grid grid(picture);
    if (grid.columns < 8 || grid.rows < 8) return std::nullopt;
    // The seeds are the brightest cells about the middle: paper rather than the print on it, and on a
    // page full of print the paper between its lines, wherever it shows.
    const int reachX = std::max(1, grid.columns / 20), reachY = std::max(1, grid.rows / 20);
    std::vector<int> seeds;
    float brightest = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int row = grid.rows / 2 - reachY; row <= grid.rows / 2 + reachY; ++row) {
            for (int column = grid.columns / 2 - reachX; column <= grid.columns / 2 + reachX; ++column) {
                const float brightness = grid.at(column, row).brightness;
                if (pass == 0)
                    brightest = std::max(brightest, brightness);
                else if (brightness >= kSeedShare * brightest)
                    seeds.push_back(row * grid.columns + column);
            }
        }
    }
    // Regions grown with more likeness first, each on from the one before; one that fits its outline
    // well is tried at once, the others best fitting first once all are grown. Each is grown on across
    // changes of light where the outline it gives is not taken, as where a band of shadow stopped it
    // short of the page's border. The first to reach the border is tried without the strips it leaked
    // along.
    if (walkReachesBorder(grid, seeds, kLikeness.front())) return std::nullopt;
    SideEdges edges;
    const LightChanges light(picture, grid);
    UndoneCrossings undone;
    // The shapes tried at once and not taken, then the others.
    std::vector<Shape> good, shapes;
    // A good shape's outline where the check takes it; where it does so in doubt, that of the region
    // grown on across changes of light instead, where there is one to grow, it fits as well and it is
    // a good share larger.
    auto tried = [&](Shape shape, GrownRegion* grown) -> std::optional<Found> {
        if (shape.fit < 0) return std::nullopt;
        if (shape.fit < kGoodFit) {
            shapes.push_back(std::move(shape));
            return std::nullopt;
        }
        std::optional<Found> found = onEdges(picture, grid.size, shape.corners, edges, EdgeRise::Outermost);
        const Verdict verdict = found ? check(*found) : Verdict::Refused;
        if (verdict == Verdict::TakenInDoubt && grown && grown->growAcross(light, undone)) {
            const Shape wider = shapeOf(grid, grown->region());
            if (wider.fit >= kGoodFit &&
                polygonArea(wider.corners) >= kLeastGrowthAcross * polygonArea(shape.corners))
                if (std::optional<Found> widerFound =
                        onEdges(picture, grid.size, wider.corners, edges, EdgeRise::Outermost);
                    widerFound && accept(*widerFound))
                    return widerFound;
        }
        if (verdict != Verdict::Refused) return found;
        good.push_back(std::move(shape));
        return std::nullopt;
    };
    // The grown regions that fit their outlines poorly, for a last try without strips of ground.
    std::vector<Region> poor;
    auto triedAsGrown = [&](GrownRegion& grown, bool mayGrowOn) -> std::optional<Found> {
        Shape shape = shapeOf(grid, grown.region());
        if (shape.fit < kGoodFit) poor.push_back(grown.region());
        return tried(std::move(shape), mayGrowOn ? &grown : nullptr);
    };
    // The region each likeness grows on from: the one before it as grown without crossing light.
    std::optional<Region> previous;
    for (float likeness : kLikeness) {
        GrownRegion grown =
            previous ? GrownRegion(grid, std::move(*previous), likeness) : GrownRegion(grid, seeds, likeness);
        if (grown.reachedBorder()) {
            if (std::optional<Stripped> stripped = withoutStrips(grid, grown.filled(), kLeakReach))
                if (std::optional<Found> found = tried(shapeOf(grid, stripped->cut), nullptr)) return found;
            break;
        }
        previous = grown.region();
        if (std::optional<Found> found = triedAsGrown(grown, true)) return found;
        if (!grown.growAcross(light, undone)) continue;
        if (std::optional<Found> found = triedAsGrown(grown, false)) return found;
    }
    std::stable_sort(shapes.begin(), shapes.end(),
                     [](const Shape& a, const Shape& b) { return a.fit > b.fit; });
    auto firstTaken = [&](const std::vector<Shape>& candidates, EdgeRise choice) -> std::optional<Found> {
        for (const Shape& shape : candidates)
            if (std::optional<Found> found = onEdges(picture, grid.size, shape.corners, edges, choice);
                found && accept(*found))
                return found;
        return std::nullopt;
    };
    if (std::optional<Found> found = firstTaken(shapes, EdgeRise::Outermost)) return found;
    // Where no outline was taken, the ground's own ramps may have drawn a side outward of the page's
    // edge: each shape again, its sides on the rises nearest its own.
    shapes.insert(shapes.begin(), good.begin(), good.end());
    if (std::optional<Found> found = firstTaken(shapes, EdgeRise::NearestTheRegion)) return found;
    // Last, each region that fitted its outline poorly without the strips of ground it may have leaked
    // along, as along pale stripes either side of a band's shade, that fit well, best fitting first.
    std::vector<Shape> cut;
    for (const Region& region : poor) {
        const int reach = deepest(grid, region) / kStripShareOfDepth;
        if (reach == 0) continue;
        if (std::optional<Stripped> stripped = withoutStrips(grid, region, reach))
            if (Shape shape = shapeOf(grid, stripped->cut, &*stripped); shape.fit >= kGoodFit)
                cut.push_back(std::move(shape));
    }
    std::stable_sort(cut.begin(), cut.end(), [](const Shape& a, const Shape& b) { return a.fit > b.fit; });
    if (std::optional<Found> found = firstTaken(cut, EdgeRise::Outermost)) return found;
    // A lamp's soft edge along a side may have stopped the region at the foot of its ramp.
    return firstTaken(shapes, EdgeRise::OnLightsRamp);
}

}  // namespace folivan
