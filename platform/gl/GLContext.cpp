#include "platform/gl/GLContext.h"

#include "platform/gl/GLDisplay.h"
#include "platform/gl/GLErrors.h"

namespace platform {

std::unique_ptr<GLContext> GLContext::create() {
    GLDisplay* display = GLDisplay::shared();
    if (!display) return nullptr;
    // The bound API is per thread, and contexts are made for the calling thread's one.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        eglFailed("eglBindAPI");
        return nullptr;
    }
    // Version 3 for its pixel-store row lengths, which move parts of larger pictures without copies; it
    // runs the version 2 shaders and calls as they are.
    const EGLint attributes[] = { EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE };
    EGLContext context = eglCreateContext(display->display(), display->config(), EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        eglFailed("eglCreateContext");
        return nullptr;
    }
    return std::unique_ptr<GLContext>(new GLContext(display->display(), context));
}

GLContext::~GLContext() {
    clearCurrent();
    if (!eglDestroyContext(m_display, m_context)) eglFailed("eglDestroyContext");
}

bool GLContext::makeCurrent() {
    if (isCurrent()) return true;
    if (!eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context))
        return eglFailed("eglMakeCurrent");
    return true;
}

void GLContext::clearCurrent() {
    if (!isCurrent()) return;
    if (!eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT))
        eglFailed("eglMakeCurrent");
}

bool GLContext::isCurrent() const { return eglGetCurrentContext() == m_context; }

}  // namespace platform
