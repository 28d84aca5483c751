#include "imaging/EdgeLineSearch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

namespace folivan {

namespace {

constexpr int kGridSize = 128;
constexpr double kGridScale = 125.999;
// A point belongs to a line while it lies within this many pixels across the side.
constexpr float kMemberDistance = 16.0f;

}  // namespace

// The weighted least-squares sums of a line's members, in single precision so that adding or dropping
// a point costs five multiply-adds.
class EdgeLineSearch::Fit {
public:
    Fit(float slope, float coef) : slope(slope), coef(coef) {}

    void add(float weight, float c1, float c2) { accumulate(weight, c1, c2, 1.0f); }
    void remove(float weight, float c1, float c2) { accumulate(weight, c1, c2, -1.0f); }

    void refit() {
        slope = (m_sumXY * m_sumWeight - m_sumY * m_sumX) / (m_sumXX * m_sumWeight - m_sumX * m_sumX);
        coef = (m_sumY - m_sumX * slope) / m_sumWeight;
    }

    float slope{ 0 };
    float coef{ 0 };
    int members{ 0 };

private:
    // sign is 1 or -1, so each sum changes by exactly its term.
    void accumulate(float weight, float c1, float c2, float sign) {
        float weighted = weight * c1;
        m_sumWeight += sign * weight;
        m_sumX += sign * weighted;
        m_sumY += sign * (weight * c2);
        m_sumXX += sign * (weighted * c1);
        m_sumXY += sign * (weighted * c2);
        members += static_cast<int>(sign);
    }

    float m_sumWeight{ 0 };
    float m_sumX{ 0 };
    float m_sumY{ 0 };
    float m_sumXX{ 0 };
    float m_sumXY{ 0 };
};

EdgeLineSearch::EdgeLineSearch(std::span<const EdgePoint> points, int lowLim, int highLim)
    : m_count(static_cast<int>(points.size())),
      m_member(points.size(), 0),
      m_near((points.size() + 63) / 64, 0),
      m_lowLim(static_cast<float>(lowLim)),
      m_highLim(static_cast<float>(highLim)),
      m_range(highLim - lowLim),
      m_grid(new (std::nothrow) std::uint8_t[kGridSize * kGridSize]()) {
    for (const EdgePoint& point : points) {
        m_c1.push_back(static_cast<float>(point.c1));
        m_c2.push_back(static_cast<float>(point.c2));
        m_weight.push_back(static_cast<float>(3.0 + 0.001 * point.value));
        m_value.push_back(point.value);
    }
}

std::vector<EdgeLine> EdgeLineSearch::bestLines(std::size_t count) {
    std::vector<EdgeLine> candidates;
    for (int i = 0; i + 1 < m_count; ++i) {
        for (int j = m_count - 1; j > i; --j) {
            if (std::optional<EdgeLine> candidate = searchPair(i, j)) candidates.push_back(*candidate);
        }
    }
    // Among equal scores the line found first stays ahead.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const EdgeLine& a, const EdgeLine& b) { return a.compare(b) < 0; });
    const auto [lowest, highest] = std::minmax_element(m_c1.begin(), m_c1.end());
    std::vector<EdgeLine> best;
    for (const EdgeLine& candidate : candidates) {
        if (best.size() == count) break;
        // Fits of one line from different pairs are the same line, not an alternative to it.
        auto sameLine = [&](const EdgeLine& kept) {
            return std::fabs(crossing(candidate, *lowest) - crossing(kept, *lowest)) < kMemberDistance &&
                   std::fabs(crossing(candidate, *highest) - crossing(kept, *highest)) < kMemberDistance;
        };
        if (std::none_of(best.begin(), best.end(), sameLine)) best.push_back(candidate);
    }
    return best;
}

float EdgeLineSearch::crossing(const EdgeLine& line, float c1) { return line.coef + line.slope * c1; }

std::optional<EdgeLine> EdgeLineSearch::searchPair(int i, int j) {
    // Two points of one scan line say nothing about the line's direction.
    if (m_c1[i] == m_c1[j]) return std::nullopt;
    float slope = (m_c2[i] - m_c2[j]) / (m_c1[i] - m_c1[j]);
    Fit fit(slope, m_c2[i] - m_c1[i] * slope);
    if (!admissible(fit.slope, fit.coef)) return std::nullopt;
    std::fill(m_member.begin(), m_member.end(), 0);
    for (int point : { i, j }) {
        m_member[point] = 1;
        fit.add(m_weight[point], m_c1[point], m_c2[point]);
    }
    if (!grow(fit) || fit.members <= 2) return std::nullopt;
    if (!shrink(fit) || fit.members < 3) return std::nullopt;
    // The grid stands for lines already found with all the points near them. Shrinking can leave a
    // line beside points it never took in; such a partial fit must not bar the pairs that would find
    // the whole line, or whichever pair happened to come first decides the side.
    if (holdsAllNearPoints(fit)) markVisited(fit.slope, fit.coef);
    return EdgeLine{ .slope = fit.slope, .coef = fit.coef, .value = score(fit) };
}

bool EdgeLineSearch::grow(Fit& fit) {
    for (;;) {
        bool added = false;
        markNearPoints(fit.slope, fit.coef);
        // From the last point to the first, as the fit's sums are added up.
        for (int word = static_cast<int>(m_near.size()) - 1; word >= 0; --word) {
            for (std::uint64_t bits = m_near[word]; bits != 0;) {
                const int bit = std::bit_width(bits) - 1;
                bits &= ~(std::uint64_t{ 1 } << bit);
                const int k = 64 * word + bit;
                if (m_member[k]) continue;
                m_member[k] = 1;
                fit.add(m_weight[k], m_c1[k], m_c2[k]);
                added = true;
            }
        }
        if (!added) return true;
        fit.refit();
        if (!admissible(fit.slope, fit.coef)) return false;
    }
}

bool EdgeLineSearch::shrink(Fit& fit) {
    for (;;) {
        bool dropped = false;
        for (int k = m_count - 1; k >= 0; --k) {
            if (!m_member[k] || !(std::fabs(residual(k, fit.slope, fit.coef)) > kMemberDistance)) continue;
            m_member[k] = 0;
            fit.remove(m_weight[k], m_c1[k], m_c2[k]);
            dropped = true;
        }
        if (!dropped || fit.members < 2) return true;
        fit.refit();
        if (!admissible(fit.slope, fit.coef)) return false;
    }
}

void EdgeLineSearch::markNearPoints(float slope, float coef) {
    // Four points at a time in the lanes of one of the compiler's vectors, whose arithmetic rounds lane
    // by lane as residual's does; |r| < d is told as -d < r < d, which holds for the same r.
    using Lanes = float __attribute__((vector_size(16)));
    using Mask = std::int32_t __attribute__((vector_size(16)));
    std::fill(m_near.begin(), m_near.end(), 0);
    int k = 0;
    for (; k + 4 <= m_count; k += 4) {
        Lanes c1, c2;
        std::memcpy(&c1, m_c1.data() + k, sizeof c1);
        std::memcpy(&c2, m_c2.data() + k, sizeof c2);
        const Lanes r = c2 - (coef + slope * c1);
        // Each lane's bit, summed across the lanes.
        Mask bits = (r < kMemberDistance) & (r > -kMemberDistance) & Mask{ 1, 2, 4, 8 };
        bits += __builtin_shufflevector(bits, bits, 2, 3, 0, 1);
        bits += __builtin_shufflevector(bits, bits, 1, 0, 3, 2);
        m_near[k / 64] |= static_cast<std::uint64_t>(bits[0]) << (k % 64);
    }
    for (; k < m_count; ++k)
        if (std::fabs(residual(k, slope, coef)) < kMemberDistance)
            m_near[k / 64] |= std::uint64_t{ 1 } << (k % 64);
}

bool EdgeLineSearch::holdsAllNearPoints(const Fit& fit) const {
    for (int k = 0; k < m_count; ++k) {
        if (!m_member[k] && std::fabs(residual(k, fit.slope, fit.coef)) < kMemberDistance) return false;
    }
    return true;
}

float EdgeLineSearch::score(const Fit& fit) const {
    float total = 0;
    for (int k = m_count - 1; k >= 0; --k) {
        if (!m_member[k]) continue;
        float r = residual(k, fit.slope, fit.coef);
        float squared = r * r;
        // A member on the line adds 320, plus up to 200 for its strength.
        total = static_cast<float>(total + (8000.0 / (squared + 25.0) + 0.02 * m_value[k]));
    }
    return total;
}

bool EdgeLineSearch::admissible(float slope, float coef) const {
    // The range tests come first: a NaN or out-of-range line has no grid cell.
    if (!(std::fabs(slope) < 1.0f) || !(m_lowLim <= coef && coef < m_highLim)) return false;
    return m_grid[(gridRow(slope) + 1) * kGridSize + gridColumn(coef) + 1] == 0;
}

int EdgeLineSearch::gridRow(float slope) const {
    return static_cast<int>((static_cast<double>(slope) + 1.0) * 0.5 * kGridScale);
}

int EdgeLineSearch::gridColumn(float coef) const {
    float position = (coef - m_lowLim) / static_cast<float>(m_range);
    return static_cast<int>(static_cast<double>(position) * kGridScale);
}

void EdgeLineSearch::markVisited(float slope, float coef) {
    int row = gridRow(slope);
    int column = gridColumn(coef);
    for (int a = row; a < row + 3; ++a) {
        for (int b = column; b < column + 3; ++b) m_grid[a * kGridSize + b] = 1;
    }
}

float EdgeLineSearch::residual(int point, float slope, float coef) const {
    return m_c2[point] - (coef + slope * m_c1[point]);
}

}  // namespace folivan
