/*
 * Wraps a framebuffer object that draws into a renderbuffer and copies the result to memory.
 * attach() leaves the framebuffer bound, and both read methods rely on that binding because
 * readBack() does not bind it again.
 */
#include "platform/gl/GLFramebuffer.h"

#include <GLES3/gl3.h>

#include "platform/foundation/Console.h"
#include "platform/foundation/Format.h"
#include "platform/gl/GLErrors.h"

namespace platform {

GLFramebuffer::GLFramebuffer() {
    glGenFramebuffers(1, &m_name);
    if (!glSucceeded("making a framebuffer")) m_name = 0;
}

GLFramebuffer::~GLFramebuffer() {
    if (m_name) glDeleteFramebuffers(1, &m_name);
}

bool GLFramebuffer::attach(const GLRenderbuffer& colour) {
    glBindFramebuffer(GL_FRAMEBUFFER, m_name);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour.name());
    const GLenum drawn = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &drawn);
    // The status is fetched before the GL errors are drained, so a failed call is reported as an
    // error and not as an incomplete framebuffer.
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (!glSucceeded("attaching a renderbuffer")) return false;
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Console::write(format("Framebuffer incomplete: 0x%04x", status));
        return false;
    }
    return true;
}

bool GLFramebuffer::readPixels(int width, int height, void* rgba, int rowPixels, int firstRow) const {
    return readBack(0, firstRow, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba, rowPixels);
}

bool GLFramebuffer::readWords(int firstColumn, int firstRow, int width, int height, void* words,
                              int rowPixels) const {
    return readBack(firstColumn, firstRow, width, height, GL_RGBA_INTEGER, GL_UNSIGNED_INT, words, rowPixels);
}

bool GLFramebuffer::readBack(int firstColumn, int firstRow, int width, int height, GLenum format, GLenum type,
                             void* pixels, int rowPixels) const {
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // With width 10 and rowPixels 100, RGBA byte rows start 400 bytes apart and only the first 40
    // of each are written.
    glPixelStorei(GL_PACK_ROW_LENGTH, rowPixels);
    glReadPixels(firstColumn, firstRow, width, height, format, type, pixels);
    // Row length is context state; left set, it would shift the rows of later reads.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return glSucceeded("reading pixels back");
}

}  // namespace platform
