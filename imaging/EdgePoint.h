#pragma once
// One edge candidate found on a scan line of the page-edge detector: where the colour along the line
// changes like the border of a sheet, and how strongly. A plain value, copied freely, used on the
// detector's thread.

#include <string>

namespace folivan {

class EdgePoint {
  public:
    // Position along the side: the scan line's x for the top and bottom sides, its y for the others.
    int c1{0};
    // Position across the side: y for the top and bottom sides, x for the left and right sides.
    int c2{0};
    int value{0};
    // Set for points of the left and right sides, whose edge runs up and down.
    bool vertical{false};

    int x() const { return vertical ? c2 : c1; }
    int y() const { return vertical ? c1 : c2; }

    // Orders by value, larger first: -1 when this point's value is greater than other's, 1 when smaller.
    int compare(const EdgePoint& other) const;
    std::string description() const;
};

}  // namespace folivan
