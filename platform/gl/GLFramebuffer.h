#pragma once
// An off-screen framebuffer: it draws into a colour renderbuffer and reads its pixels back.
// Made, used and destroyed on the thread where its context is current.

#include <GLES2/gl2.h>

#include "platform/gl/GLRenderbuffer.h"

namespace platform {

class GLFramebuffer {
public:
    GLFramebuffer();
    ~GLFramebuffer();
    GLFramebuffer(const GLFramebuffer&) = delete;
    GLFramebuffer& operator=(const GLFramebuffer&) = delete;

    bool isValid() const { return m_name != 0; }

    // Binds the framebuffer with the renderbuffer as its colour attachment 0; false (with a console line)
    // when GL fails or the framebuffer is not complete. The renderbuffer must outlive the drawing.
    bool attach(const GLRenderbuffer& colour);
    // Reads width x height pixels from row firstRow of the bound framebuffer as RGBA bytes, rows of
    // 4 x rowPixels bytes (0: 4 x width), so that they may land straight in part of a larger picture; GL's
    // row 0 (the bottom of the viewport) comes first. False when GL fails.
    bool readPixels(int width, int height, void* rgba, int rowPixels = 0, int firstRow = 0) const;
    // Reads width x height pixels of a 32-bit unsigned RGBA target (GL_RGBA32UI) at colour attachment 0,
    // from column firstColumn of row firstRow, 16 bytes a pixel in rows of 16 x rowPixels bytes (0:
    // 16 x width). False when GL fails.
    bool readWords(int firstColumn, int firstRow, int width, int height, void* words, int rowPixels) const;

private:
    bool readBack(int firstColumn, int firstRow, int width, int height, GLenum format, GLenum type,
                  void* pixels, int rowPixels) const;

    GLuint m_name{ 0 };
};

}  // namespace platform
