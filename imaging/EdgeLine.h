#pragma once
// One candidate line of a page side, with its score. A line of the top or bottom side is
// y = slope * (x - W / 2) + coef, one of the left or right side x = slope * (y - H / 2) + coef.
// A plain value, used on the detector's thread.

#include <string>

namespace folivan {

class EdgeLine {
  public:
    // The line of a side where no line was found: straight across the middle of the side's coef range,
    // with score 1.
    static EdgeLine defaultLine(int lowLim, int highLim);

    float slope{0};
    float coef{0};
    float value{0};

    // Orders by value, larger first: -1 when this line's value is greater than other's, 1 when smaller.
    int compare(const EdgeLine& other) const;
    std::string description() const;
};

}  // namespace folivan
