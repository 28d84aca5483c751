#include "platform/gl/GLErrors.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include "platform/foundation/Console.h"
#include "platform/foundation/Format.h"

namespace platform {

bool glSucceeded(const char* step) {
    bool clean = true;
    // A context that is lost answers GL_CONTEXT_LOST forever, so the drain is bounded.
    for (int i = 0; i < 16; ++i) {
        GLenum error = glGetError();
        if (error == GL_NO_ERROR) break;
        Console::write(format("GL error 0x%04x after %s", error, step));
        clean = false;
    }
    return clean;
}

bool eglFailed(const char* step) {
    Console::write(format("EGL error 0x%04x in %s", eglGetError(), step));
    return false;
}

}  // namespace platform
