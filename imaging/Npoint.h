#pragma once
// An integer pixel position (x right, y down from the image's top-left corner): a corner of a page
// outline. Shared between outlines by std::shared_ptr, so moving a shared point moves it in each;
// read and changed by one thread at a time.

#include <memory>

namespace folivan {

class Npoint {
  public:
    static std::shared_ptr<Npoint> pointWithX(int x, int y);

    Npoint() = default;
    Npoint(int x, int y) : m_x(x), m_y(y) {}

    int x() const { return m_x; }
    void setX(int x) { m_x = x; }
    int y() const { return m_y; }
    void setY(int y) { m_y = y; }

    // Euclidean distance to a float position, in single precision.
    float distanceToX(float x, float y) const;
    // (p.y - y) / (p.x - x): infinite or not-a-number for a vertical pair.
    float computeSlopeToPoint(const Npoint& p) const;
    // y - slope * x: where the line of that slope through the point meets x = 0.
    float computeYInterceptForSlope(float slope) const;

  private:
    int m_x{0};
    int m_y{0};
};

}  // namespace folivan
