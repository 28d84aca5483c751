/*
 * Works out positions on an outline in the image plane alone, by blending its corner points, which
 * must be set because they are dereferenced unchecked.
 */
#include "imaging/Tetragon.h"

namespace folivan {

namespace {

platform::Point midPoint(const Npoint& a, const Npoint& b) {
    // The float divisor keeps half pixels: 3 and 4 give 3.5.
    return {(a.x() + b.x()) / 2.0f, (a.y() + b.y()) / 2.0f};
}

}  // namespace

Tetragon::Tetragon()
    : m_tlCorner(std::make_shared<Npoint>()),
      m_trCorner(std::make_shared<Npoint>()),
      m_blCorner(std::make_shared<Npoint>()),
      m_brCorner(std::make_shared<Npoint>()) {}

platform::Point Tetragon::getTextureCoordForX(float u, float v) const {
    // The weights sum to 1; at (0.5, 0.5) each is 0.25, so x values 0, 100, 20 and 80 give 50.
    float wtl = (1 - u) * (1 - v), wtr = u * (1 - v), wbl = (1 - u) * v, wbr = u * v;
    auto blend = [&](int tl, int tr, int bl, int br) { return wtl * tl + wtr * tr + wbl * bl + wbr * br; };
    return {blend(m_tlCorner->x(), m_trCorner->x(), m_blCorner->x(), m_brCorner->x()),
            blend(m_tlCorner->y(), m_trCorner->y(), m_blCorner->y(), m_brCorner->y())};
}

platform::Point Tetragon::topMidPoint() const { return midPoint(*m_tlCorner, *m_trCorner); }
platform::Point Tetragon::leftMidPoint() const { return midPoint(*m_tlCorner, *m_blCorner); }
platform::Point Tetragon::rightMidPoint() const { return midPoint(*m_trCorner, *m_brCorner); }
platform::Point Tetragon::bottomMidPoint() const { return midPoint(*m_blCorner, *m_brCorner); }

// Corners stay null here, so set all four before asking for positions. Plain new is used because
// make_shared cannot reach the protected constructor.
std::shared_ptr<Tetragon> Tetragon::initWithCoder(const platform::KeyedUnarchiver&) {
    return std::shared_ptr<Tetragon>(new Tetragon(NoCorners{}));
}

}  // namespace folivan
