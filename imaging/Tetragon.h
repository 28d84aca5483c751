#pragma once
// A page outline: four corner points (top-left, top-right, bottom-left, bottom-right, in the image's
// own orientation) in the pixels of the image where it was found. Corners are shared objects: setting
// one keeps the given point, which another outline may hold too. One thread at a time.

#include <memory>

#include "imaging/Npoint.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/graphics/Geometry.h"

namespace folivan {

class Tetragon {
  public:
    // Four distinct points at (0, 0).
    Tetragon();
    virtual ~Tetragon() = default;

    const std::shared_ptr<Npoint>& tlCorner() const { return m_tlCorner; }
    void setTlCorner(std::shared_ptr<Npoint> corner) { m_tlCorner = std::move(corner); }
    const std::shared_ptr<Npoint>& trCorner() const { return m_trCorner; }
    void setTrCorner(std::shared_ptr<Npoint> corner) { m_trCorner = std::move(corner); }
    const std::shared_ptr<Npoint>& blCorner() const { return m_blCorner; }
    void setBlCorner(std::shared_ptr<Npoint> corner) { m_blCorner = std::move(corner); }
    const std::shared_ptr<Npoint>& brCorner() const { return m_brCorner; }
    void setBrCorner(std::shared_ptr<Npoint> corner) { m_brCorner = std::move(corner); }

    // The image position of the outline's point (u, v), u across from the left, v down from the top,
    // both 0 .. 1. Here the bilinear blend of the corners. REQUIRES: all four corners set.
    virtual platform::Point getTextureCoordForX(float u, float v) const;

    // REQUIRES: the two corners of that side set.
    platform::Point topMidPoint() const;
    platform::Point leftMidPoint() const;
    platform::Point rightMidPoint() const;
    platform::Point bottomMidPoint() const;

    // Outlines are never kept in archives: the encoded form carries nothing and decodes to an outline
    // without corners.
    static constexpr const char* archiveClassName = "Tetragon";
    void encodeWithCoder(platform::KeyedArchiver&) const {}
    static std::shared_ptr<Tetragon> initWithCoder(const platform::KeyedUnarchiver&);

  protected:
    struct NoCorners {};
    explicit Tetragon(NoCorners) {}

  private:
    std::shared_ptr<Npoint> m_tlCorner;
    std::shared_ptr<Npoint> m_trCorner;
    std::shared_ptr<Npoint> m_blCorner;
    std::shared_ptr<Npoint> m_brCorner;
};

}  // namespace folivan
