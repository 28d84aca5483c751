#pragma once
// The line search of one page side: every pair of edge points proposes a line, which grows by the
// points near it and shrinks by those that stray, and the best-scoring survivor wins. A visited grid
// over (slope, coef) stops pairs whose line lands beside one already found. Besides the winner it
// can answer the runners-up that take another course, for the detector to weigh against the picture.
// Made and used for one side on the detector's thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "imaging/EdgeLine.h"
#include "imaging/EdgePoint.h"

namespace folivan {

class EdgeLineSearch {
public:
    // points: the side's chosen points, c1 measured from the side's middle and value capped.
    // Lines are admissible with |slope| < 1 and lowLim <= coef < highLim.
    EdgeLineSearch(std::span<const EdgePoint> points, int lowLim, int highLim);

    // The best lines with 3 or more members, best first, at most count of them and no two along the
    // same course; empty when there is none. valid() must be true.
    std::vector<EdgeLine> bestLines(std::size_t count);

    // False when the visited grid could not be allocated.
    bool valid() const { return m_grid != nullptr; }

private:
    class Fit;

    std::optional<EdgeLine> searchPair(int i, int j);
    bool grow(Fit& fit);
    bool shrink(Fit& fit);
    // Sets bit k % 64 of m_near[k / 64] for each point k that lies near enough to the line to be taken in.
    void markNearPoints(float slope, float coef);
    // True when no point outside the fit lies near enough to its line to have been taken in.
    bool holdsAllNearPoints(const Fit& fit) const;
    float score(const Fit& fit) const;
    bool admissible(float slope, float coef) const;
    // The grid cell's row and column, less one (the cell is at row + 1, column + 1).
    int gridRow(float slope) const;
    int gridColumn(float coef) const;
    void markVisited(float slope, float coef);
    // The across-side coordinate of line at c1.
    static float crossing(const EdgeLine& line, float c1);
    float residual(int point, float slope, float coef) const;

    int m_count{ 0 };
    std::vector<float> m_c1;
    std::vector<float> m_c2;
    std::vector<float> m_weight;
    std::vector<int> m_value;
    std::vector<std::uint8_t> m_member;
    std::vector<std::uint64_t> m_near;
    float m_lowLim{ 0 };
    float m_highLim{ 0 };
    int m_range{ 0 };
    std::unique_ptr<std::uint8_t[]> m_grid;
};

}  // namespace folivan
