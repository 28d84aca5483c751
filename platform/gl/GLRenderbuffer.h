#pragma once
// One renderbuffer of a colour format and size, deleted with the object: the drawing target of a
// GLFramebuffer. Made, used and destroyed on the thread where its context is current.

#include <GLES2/gl2.h>

namespace platform {

class GLRenderbuffer {
public:
    // format: a colour-renderable format such as GL_RGBA8, GL_RGB565 or GL_RGBA4. isValid() tells whether
    // GL made the storage.
    GLRenderbuffer(GLenum format, int width, int height);
    ~GLRenderbuffer();
    GLRenderbuffer(const GLRenderbuffer&) = delete;
    GLRenderbuffer& operator=(const GLRenderbuffer&) = delete;

    bool isValid() const { return m_name != 0; }
    GLuint name() const { return m_name; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    GLuint m_name{ 0 };
    int m_width{ 0 };
    int m_height{ 0 };
};

}  // namespace platform
