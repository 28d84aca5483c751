#pragma once
// The process's one EGL display, on Mesa's surfaceless platform: GLES 3 without any window system, on a
// GPU where there is one and on llvmpipe otherwise. Made on first use, from any thread; never terminated,
// since contexts may live until the process exits.

#include <EGL/egl.h>

namespace platform {

class GLDisplay {
public:
    // The display, or null (said once on the console) when EGL or its surfaceless platform is missing.
    static GLDisplay* shared();

    GLDisplay(const GLDisplay&) = delete;
    GLDisplay& operator=(const GLDisplay&) = delete;

    EGLDisplay display() const { return m_display; }
    // A configuration for GLES 3 contexts; they draw only into framebuffers of their own.
    EGLConfig config() const { return m_config; }

private:
    GLDisplay() = default;
    bool open();

    EGLDisplay m_display{ EGL_NO_DISPLAY };
    EGLConfig m_config{ nullptr };
};

}  // namespace platform
