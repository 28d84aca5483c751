#pragma once
// The page-edge detector: finds the four corners of a sheet of paper in an 'RGBA' or 'BGRA' record,
// on every analysed viewfinder frame and on full photos that carry no saved corners. It walks scan
// lines in from each side for edge points, fits one line per side and intersects neighbouring lines.
// Runs on its caller's thread, one detection at a time; the caller owns the detector but not the
// image, which must stay alive and unchanged while the detector works on it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "imaging/CornerFinder.h"
#include "imaging/EdgeLine.h"
#include "imaging/EdgePoint.h"
#include "imaging/Npoint.h"
#include "imaging/Tetragon.h"
#include "imaging/kes_image.h"
#include "platform/graphics/Geometry.h"

namespace folivan {

class CornerFinderV2 : public CornerFinder {
public:
    // Sides of findEdgePoints; any other value is taken as the right side.
    static constexpr int kTopSide = 0;
    static constexpr int kRightSide = 1;
    static constexpr int kBottomSide = 2;
    static constexpr int kLeftSide = 3;

    // A detector over image, or null with "Wrong pixel format\n" on standard error when the record is
    // missing or neither 'RGBA' nor 'BGRA'.
    static std::shared_ptr<CornerFinderV2> newWithImage(kes_image_struct* image);

    CornerFinderV2(const CornerFinderV2&) = delete;
    CornerFinderV2& operator=(const CornerFinderV2&) = delete;

    // The page outline, one corner in each quadrant of the image. Sets the four side values (line
    // scores) and overLimits, and clears debugPoints. Without a line on a side, that side runs straight
    // through the middle of its half of the image. Where a side's runner-up line has clearly more
    // contrast than its best-scoring one between the corners, the runner-up is taken. An outline is
    // answered only where the picture shows a page's edge along each side (paper inside, brighter than
    // what lies outside, or stepping up on the side's line out of the slope of a shadow's edge along it),
    // trying the runners-up of a side that shows none; otherwise the whole picture.
    std::shared_ptr<Tetragon> computeCorners() override;

    // The edge points of one side, scan line by scan line from 10% to 90% across the image, each line
    // from the border inward; nullopt when the image is under 96 pixels wide or high, or when working
    // memory ran out ("Memory allocation failed." on the console).
    std::optional<std::vector<EdgePoint>> findEdgePoints(int side) const;

    // The best-scoring line through points, whose coef must lie in [lowLim, highLim); the side's
    // default line when no line with 3 or more points is found; nullopt when working memory ran out
    // ("Memory allocation failed" on the console). Changes the points it examines (at most the 75
    // strongest): c1 becomes c1 - middle and value is capped at 10000.
    std::optional<EdgeLine> computeBestLines(std::vector<EdgePoint>& points, int middle, int lowLim,
                                             int highLim) const;

    // Where the line of the top or bottom side (hLine) meets that of the left or right side (vLine),
    // pulled into area; sets overLimits when it had to pull the point, and never clears it. Nearly
    // parallel lines give the centre of area.
    platform::Point computeIntersectionHLine(const EdgeLine& hLine, const EdgeLine& vLine, int width,
                                             int height, const platform::Rect& area);

    // The colour contrast across the segment from a to b (10000 for a clean step of 100 in every
    // channel, 0 for none). The walk keeps to the image, so ends outside it read nothing outside.
    float evaluateEdgeFrom(const Npoint& a, const Npoint& b) const;

    // Sets the four side values to the contrast along the outline's sides; leaves overLimits alone.
    // A side with a missing corner scores 0.
    void evaluteEdges(const Tetragon& outline);

    kes_image_struct* image() const override { return m_image; }
    void setImage(kes_image_struct* image) override { m_image = image; }
    std::shared_ptr<std::vector<EdgePoint>> debugPoints() const override { return m_debugPoints; }
    void setDebugPoints(std::shared_ptr<std::vector<EdgePoint>> points) override {
        m_debugPoints = std::move(points);
    }
    float topValue() const { return m_topValue; }
    void setTopValue(float value) { m_topValue = value; }
    float leftValue() const { return m_leftValue; }
    void setLeftValue(float value) { m_leftValue = value; }
    float rightValue() const { return m_rightValue; }
    void setRightValue(float value) { m_rightValue = value; }
    float bottomValue() const { return m_bottomValue; }
    void setBottomValue(float value) { m_bottomValue = value; }
    bool overLimits() const { return m_overLimits; }
    void setOverLimits(bool overLimits) { m_overLimits = overLimits; }

    // The page outline of a JPEG file's picture, upright, in its pixels; null when the bytes do not
    // decode. With finder, that gets the detector, for its side values and overLimits; its image is gone.
    static std::shared_ptr<Tetragon> cornersOfJpeg(const std::uint8_t* bytes, std::size_t size,
                                                   std::shared_ptr<CornerFinderV2>* finder = nullptr);

private:
    explicit CornerFinderV2(kes_image_struct* image) : m_image(image) {}

    // The candidate lines of the four sides, the one to use first in each.
    struct SideLines {
        std::vector<EdgeLine> top, bottom, left, right;
    };

    // The areas in which the corners must lie, as (x, y, width, height) from the image's halves.
    struct Quadrants {
        platform::Rect topLeft, topRight, bottomLeft, bottomRight;
    };

    Quadrants quadrants() const;
    // The outline of the page grown as a region from the picture's middle, where the picture shows its
    // edge along each side; sets the side values and overLimits. Null otherwise.
    std::shared_ptr<Tetragon> regionOutline();
    // The outline of the sides' first lines; sets the side values and overLimits.
    std::shared_ptr<Tetragon> outlineOf(const SideLines& sides);
    // The outline of the whole picture: what a page gets whose edges the picture does not show.
    std::shared_ptr<Tetragon> wholePicture() const;
    // Whether the picture shows a page's edge along each of the outline's sides; where it does, and
    // doubt is given, whether a side's darkening runs some way on past its corners as a band of
    // shadow's edge would, if too little to refuse the outline.
    bool hasEdgeAlongEachSide(const Tetragon& outline, bool* doubt = nullptr) const;
    std::vector<EdgeLine> sideLines(std::optional<std::vector<EdgePoint>>& points, int middle, int lowLim,
                                    int highLim) const;
    // The side's best lines, best first; the default line alone when there is none; nullopt when
    // working memory ran out.
    std::optional<std::vector<EdgeLine>> rankedLines(std::vector<EdgePoint>& points, int middle, int lowLim,
                                                     int highLim) const;
    // Moves to the front of each side the runner-up whose contrast along the side, between the
    // corners it makes with the neighbouring sides, clearly beats that of the best-scoring line.
    void preferEdgesAlongTheirSides(SideLines& sides) const;
    static void preferEdgeAlongSide(std::vector<EdgeLine>& lines,
                                    const std::function<float(const EdgeLine&)>& contrast);
    Npoint cornerPoint(const EdgeLine& hLine, const EdgeLine& vLine, const platform::Rect& area) const;
    void setCorner(Npoint& corner, const EdgeLine& hLine, const EdgeLine& vLine, const platform::Rect& area);
    static platform::Point meetingPoint(const EdgeLine& hLine, const EdgeLine& vLine, int width, int height,
                                        const platform::Rect& area, bool& pulled);
    static float pullInto(float value, float start, float extent, bool& pulled);
    const std::uint8_t* pixel(int x, int y) const;

    kes_image_struct* m_image{ nullptr };
    std::shared_ptr<std::vector<EdgePoint>> m_debugPoints;
    float m_topValue{ 0 };
    float m_leftValue{ 0 };
    float m_rightValue{ 0 };
    float m_bottomValue{ 0 };
    bool m_overLimits{ false };
};

}  // namespace folivan
