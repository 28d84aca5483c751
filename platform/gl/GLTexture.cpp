/*
 * Creates and changes one texture through GL calls that act on whatever is bound, so the
 * constructor, replace() and setWraps() each bind m_name first. A name of 0 marks a texture that
 * could not be made, and the destructor then has nothing to delete.
 */
#include "platform/gl/GLTexture.h"

#include <GLES3/gl3.h>

#include "platform/gl/GLErrors.h"

namespace platform {

GLTexture::GLTexture(int width, int height, const void* pixels) {
    glGenTextures(1, &m_name);
    glBindTexture(GL_TEXTURE_2D, m_name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (!glSucceeded("making a texture")) {
        glDeleteTextures(1, &m_name);
        m_name = 0;
    }
}

bool GLTexture::replace(int x, int y, int width, int height, const void* pixels, int rowPixels) {
    glBindTexture(GL_TEXTURE_2D, m_name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // GL steps this many pixels from row to row: for a piece 100 wide out of a picture 1000 wide,
    // 1000 makes it skip the other 900.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowPixels);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // The setting belongs to the context, so leaving it would skew later uploads of packed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return glSucceeded("replacing texture pixels");
}

void GLTexture::setWraps(bool wraps) {
    glBindTexture(GL_TEXTURE_2D, m_name);
    // Checked after the bind, so the texture is left bound even when the mode stays.
    if (wraps == m_wraps) return;
    const GLint mode = wraps ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode);
    m_wraps = wraps;
}

GLTexture::~GLTexture() {
    if (m_name) glDeleteTextures(1, &m_name);
}

}  // namespace platform
