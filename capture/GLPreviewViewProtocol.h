#pragma once
// What the crop editor tells its owner: how far a two-finger rotation turned, in degrees with the sign
// of the fingers' turn, and the view's transform from before it, so the owner can turn the image by
// quarter turns. Called on the main thread when the fingers lift.

#include "platform/graphics/Geometry.h"

namespace folivan {

class GLPreviewViewProtocol {
public:
    virtual ~GLPreviewViewProtocol() = default;
    virtual void glRotation(float degrees, const platform::AffineTransform& ref) = 0;
};

}  // namespace folivan
