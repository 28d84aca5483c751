#include "platform/gl/GLFramebuffer.h"

#include <GLES3/gl3.h>

#include <vector>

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

bool GLFramebuffer::attach(const GLRenderbuffer& colour) { return attach({ &colour }); }

bool GLFramebuffer::attach(std::initializer_list<const GLRenderbuffer*> colours) {
    glBindFramebuffer(GL_FRAMEBUFFER, m_name);
    std::vector<GLenum> attachments;
    for (const GLRenderbuffer* colour : colours) {
        attachments.push_back(GL_COLOR_ATTACHMENT0 + GLenum(attachments.size()));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachments.back(), GL_RENDERBUFFER, colour->name());
    }
    glDrawBuffers(GLsizei(attachments.size()), attachments.data());
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (!glSucceeded("attaching a renderbuffer")) return false;
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Console::write(format("Framebuffer incomplete: 0x%04x", status));
        return false;
    }
    return true;
}

bool GLFramebuffer::readPixels(int width, int height, void* rgba, int rowPixels, int firstRow) const {
    return readPixels(0, width, height, rgba, rowPixels, firstRow);
}

bool GLFramebuffer::readPixels(int attachment, int width, int height, void* rgba, int rowPixels,
                               int firstRow) const {
    glReadBuffer(GL_COLOR_ATTACHMENT0 + GLenum(attachment));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, rowPixels);
    glReadPixels(0, firstRow, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return glSucceeded("reading pixels back");
}

bool GLFramebuffer::readWords(int firstColumn, int firstRow, int width, int height, void* words,
                              int rowPixels) const {
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, rowPixels);
    glReadPixels(firstColumn, firstRow, width, height, GL_RGBA_INTEGER, GL_UNSIGNED_INT, words);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return glSucceeded("reading pixels back");
}

}  // namespace platform
