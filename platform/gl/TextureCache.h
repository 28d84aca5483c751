#pragma once
// Camera frames to GL textures: a BGRA PixelBuffer becomes a 2-D texture of its width x height through
// GL_BGRA_EXT, reading rows bytesPerRow apart (padded rows are not stretched). A cache texture is deleted
// once, when its last owner lets go. Made and used on the thread where its context is current. The
// process counts every upload, so callers can see what was uploaded twice.

#include <GLES2/gl2.h>

#include <memory>

#include "platform/graphics/PixelBuffer.h"

namespace platform {

class CacheTexture {
public:
    explicit CacheTexture(GLuint name) : m_name(name) {}
    ~CacheTexture();
    CacheTexture(const CacheTexture&) = delete;
    CacheTexture& operator=(const CacheTexture&) = delete;
    GLuint name() const { return m_name; }
    GLenum target() const { return GL_TEXTURE_2D; }

private:
    GLuint m_name{ 0 };
};

class TextureCache {
public:
    // A cache for the current context, or null with the error code (a test may make creation fail).
    static std::unique_ptr<TextureCache> create(int* error);
    static void setCreationFailureForTesting(int error);

    // The frame's pixels in a texture, or null with an error code. REQUIRES: the buffer's base address
    // locked, a BGRA buffer.
    std::shared_ptr<CacheTexture> createTextureFromImage(PixelBuffer& buffer, int* error);
    // Lets GL finish with textures already released.
    void flush() { glFlush(); }

    // Uploads width x height BGRA pixels, rows bytesPerRow apart, into the texture bound to the active
    // unit; counted.
    static bool uploadBGRA(int width, int height, std::size_t bytesPerRow, const void* pixels);
    // The same for packed RGBA pixels (pictures drawn by the caller); counted too.
    static bool uploadRGBA(int width, int height, const void* pixels);
    static int uploadCount();
    // Whether the current context takes BGRA uploads and row lengths.
    static bool supportsBGRA();
};

}  // namespace platform
