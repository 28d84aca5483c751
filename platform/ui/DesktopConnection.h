#pragma once
// The descriptor of the connection that a desktop window's events come through (the X server's socket),
// for the main loop to wait on beside everything else, so that a click or a key wakes it whatever else it
// waits for. Apart from the display's code: the desktop's own headers define names that clash with ours.

struct SDL_Window;

namespace platform {

class DesktopConnection {
public:
    // -1 where SDL tells of none (a Wayland desktop, the offscreen driver).
    static int descriptor(SDL_Window* window);
};

}  // namespace platform
