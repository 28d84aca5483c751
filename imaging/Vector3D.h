#pragma once
// A direction or position in camera space: x to the image's right, y down the image, z forward along the
// viewing axis. A plain value.

namespace folivan {

struct Vector3D {
    float x{0};
    float y{0};
    float z{0};
};

}  // namespace folivan
