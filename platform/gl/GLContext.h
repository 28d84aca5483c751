#pragma once
// One GLES 3 rendering context on the process's display, current without any surface: it draws only into
// framebuffers of its own. A context is current on at most one thread at a time; its owner decides which
// (GLThread keeps one current on a thread of its own). Destroy it on the thread where it is current.

#include <EGL/egl.h>

#include <memory>

namespace platform {

class GLContext {
public:
    // A new context, or null (with a console line) when there is no display or EGL refuses.
    static std::unique_ptr<GLContext> create();
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Makes the context current on the calling thread; false (with a console line) when EGL refuses,
    // for instance because another thread holds it.
    bool makeCurrent();
    // Leaves the calling thread without a context when this one is current there.
    void clearCurrent();
    bool isCurrent() const;

private:
    GLContext(EGLDisplay display, EGLContext context) : m_display(display), m_context(context) {}

    EGLDisplay m_display{ EGL_NO_DISPLAY };
    EGLContext m_context{ EGL_NO_CONTEXT };
};

}  // namespace platform
