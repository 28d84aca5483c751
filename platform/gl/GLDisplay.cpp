/*
 * Opens an EGL display that needs no window system and picks one configuration for it. The checks
 * run in a fixed order: client extensions before a display exists, then initialization, then the
 * extensions of the display itself, and last the configuration. A failing step writes a console
 * line and ends the attempt.
 */
#include "platform/gl/GLDisplay.h"

#include <EGL/eglext.h>

#include <string_view>

#include "platform/foundation/Console.h"
#include "platform/gl/GLErrors.h"

namespace platform {
namespace {

// Extension lists are names separated by spaces; a name must match whole, not as a prefix of another.
bool hasExtension(const char* list, std::string_view name) {
    // EGL may answer null instead of a list; that is read as an empty one.
    std::string_view rest = list ? list : "";
    while (!rest.empty()) {
        size_t end = rest.find(' ');
        if (rest.substr(0, end) == name) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

}  // namespace

GLDisplay* GLDisplay::shared() {
    // The static is initialized once even when threads race, and a failure is remembered as null,
    // so later calls do not try again.
    static GLDisplay* display = [] {
        auto* made = new GLDisplay();
        if (made->open()) return made;
        delete made;
        return static_cast<GLDisplay*>(nullptr);
    }();
    return display;
}

bool GLDisplay::open() {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // Both tests are needed: eglGetProcAddress may return a pointer for a function that is not
    // supported.
    if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless") || !getPlatformDisplay) {
        Console::write("EGL has no surfaceless platform: off-screen GL is not available");
        return false;
    }
    m_display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (m_display == EGL_NO_DISPLAY) return eglFailed("eglGetPlatformDisplayEXT");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(m_display, &major, &minor)) return eglFailed("eglInitialize");
    if (!hasExtension(eglQueryString(m_display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        Console::write("EGL display cannot make contexts current without a surface");
        return false;
    }
    // The surface type is named because EGL otherwise asks for window support.
    const EGLint attributes[] = { EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                                  EGL_NONE };
    EGLint count = 0;
    if (!eglChooseConfig(m_display, attributes, &m_config, 1, &count)) return eglFailed("eglChooseConfig");
    // eglChooseConfig succeeds with a count of 0 when nothing matches.
    if (count < 1) {
        Console::write("EGL display offers no configuration for GLES 3");
        return false;
    }
    return true;
}

}  // namespace platform
