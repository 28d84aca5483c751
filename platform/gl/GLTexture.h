#pragma once
// One 2-D RGBA texture of unsigned bytes with linear filtering, clamped at its edges, deleted with the
// object. Made, used and destroyed on the thread where its context is current.

#include <GLES2/gl2.h>

namespace platform {

class GLTexture {
public:
    // Uploads width x height pixels in rows of 4 x width bytes (none: the pixels are left unset) and
    // leaves the texture bound to the active unit; isValid() tells whether GL took them.
    GLTexture(int width, int height, const void* pixels);
    ~GLTexture();
    GLTexture(const GLTexture&) = delete;
    GLTexture& operator=(const GLTexture&) = delete;

    bool isValid() const { return m_name != 0; }
    // Replaces the width x height pixels at (x, y) by pixels in rows of 4 x rowPixels bytes (0: 4 x width),
    // so that part of a larger picture goes up without being copied out first; false when GL refuses them.
    // The texture is left bound.
    bool replace(int x, int y, int width, int height, const void* pixels, int rowPixels = 0);
    // Whether a sample beyond an edge wraps round to the far edge rather than taking the edge's own
    // texels (the default); the renderer filters a wrapping texture for less. Leaves the texture bound.
    void setWraps(bool wraps);
    GLuint name() const { return m_name; }

private:
    GLuint m_name{ 0 };
    bool m_wraps{ false };
};

}  // namespace platform
