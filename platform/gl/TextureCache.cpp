/*
 * Turns BGRA pixel buffers into textures and offers the raw upload steps to callers that bind a
 * texture of their own. createTextureFromImage() checks the buffer, makes and binds a name, and
 * passes the pixels to uploadBGRA(). The upload count and the forced creation error are atomics
 * shared by the whole process, not kept per cache.
 */
#include "platform/gl/TextureCache.h"

#include <GLES2/gl2ext.h>

#include <atomic>
#include <cstring>

#include "platform/gl/GLErrors.h"

namespace platform {

namespace {
std::atomic<int> g_creationFailure{ 0 };
std::atomic<int> g_uploads{ 0 };
constexpr int kInvalidPixelFormat = -6680;
constexpr int kTextureFailed = -6661;
}  // namespace

CacheTexture::~CacheTexture() {
    if (m_name) glDeleteTextures(1, &m_name);
}

std::unique_ptr<TextureCache> TextureCache::create(int* error) {
    const int failure = g_creationFailure;
    if (error) *error = failure;
    if (failure != 0) return nullptr;
    return std::make_unique<TextureCache>();
}

void TextureCache::setCreationFailureForTesting(int error) { g_creationFailure = error; }

bool TextureCache::supportsBGRA() {
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // Both are needed: the first brings the BGRA format, the second the row length that
    // uploadBGRA() sets.
    return extensions && std::strstr(extensions, "GL_EXT_texture_format_BGRA8888") &&
           std::strstr(extensions, "GL_EXT_unpack_subimage");
}

bool TextureCache::uploadBGRA(int width, int height, std::size_t bytesPerRow, const void* pixels) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // GL counts row length in pixels: 2624 bytes give 656, so a frame 640 wide skips 16 padding
    // pixels per row.
    glPixelStorei(GL_UNPACK_ROW_LENGTH_EXT, static_cast<GLint>(bytesPerRow / 4));
    glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH_EXT, 0);
    // Counted before the result is known, so a refused upload counts too.
    ++g_uploads;
    return glSucceeded("uploading a BGRA texture");
}

bool TextureCache::uploadRGBA(int width, int height, const void* pixels) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    ++g_uploads;
    return glSucceeded("uploading an RGBA texture");
}

int TextureCache::uploadCount() { return g_uploads; }

std::shared_ptr<CacheTexture> TextureCache::createTextureFromImage(PixelBuffer& buffer, int* error) {
    if (error) *error = 0;
    // A stride that is not a multiple of 4, such as 2562, cannot be stated as a whole number of
    // pixels and is refused.
    if (buffer.pixelFormatType() != PixelBuffer::kFormatBGRA || !buffer.baseAddress() ||
        buffer.bytesPerRow() % 4) {
        if (error) *error = kInvalidPixelFormat;
        return nullptr;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    // Owning the name from here on lets the failure return below delete it.
    auto texture = std::make_shared<CacheTexture>(name);
    glBindTexture(GL_TEXTURE_2D, name);
    if (!name || !uploadBGRA(buffer.width(), buffer.height(), buffer.bytesPerRow(), buffer.baseAddress())) {
        if (error) *error = kTextureFailed;
        return nullptr;
    }
    return texture;
}

}  // namespace platform
