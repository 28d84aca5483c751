/*
 * Creates storage for one renderbuffer and leaves it bound; if GL reports an error, the name is
 * deleted and set to 0, which isValid() and the destructor test.
 */
#include "platform/gl/GLRenderbuffer.h"

#include "platform/gl/GLErrors.h"

namespace platform {

GLRenderbuffer::GLRenderbuffer(GLenum format, int width, int height) : m_width(width), m_height(height) {
    glGenRenderbuffers(1, &m_name);
    glBindRenderbuffer(GL_RENDERBUFFER, m_name);
    glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    if (!glSucceeded("making a renderbuffer")) {
        glDeleteRenderbuffers(1, &m_name);
        m_name = 0;
    }
}

GLRenderbuffer::~GLRenderbuffer() {
    if (m_name) glDeleteRenderbuffers(1, &m_name);
}

}  // namespace platform
