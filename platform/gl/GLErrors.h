#pragma once
// The error checks of the GL layer: every GL and EGL failure becomes one console line that names the step,
// and the caller turns it into its own failure result. GL checks need a context current on the calling
// thread; EGL checks read the calling thread's last EGL error.

namespace platform {

// Drains every pending GL error flag, writing "GL error 0x%04x after %s" for each one; answers whether
// there was none.
bool glSucceeded(const char* step);

// Writes "EGL error 0x%04x in %s" with the thread's last EGL error and answers false.
bool eglFailed(const char* step);

}  // namespace platform
