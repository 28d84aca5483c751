#pragma once
// The application's windows on a Linux desktop, through SDL: every shown Window gets a desktop window
// titled "Folivan", redrawn from ViewRenderer only when its tree changed (60 frames a second at most), and
// the mouse, the wheel and the keys come in as touches, scrolls, typing and turns of the device; a press
// on a screen that no frame has shown yet (one just presented, pushed or uncovered) goes nowhere. A window
// the desktop minimises or hides sends the application to the background and draws nothing until it is
// shown again. The main run loop does all of it, woken only by the desktop's connection and by a frame that
// a change asks for, so every SDL call is made on the main thread and an unchanging window costs nothing.
// Main thread only; the program starts it once, tests that ask for a window start it themselves.

#include <cstdint>
#include <memory>

#include "platform/graphics/Geometry.h"

namespace platform {

class Image;
class Window;

class DesktopDisplay {
public:
    // Starts showing windows unless the run is headless: FOLIVAN_HEADLESS set, none of DISPLAY,
    // WAYLAND_DISPLAY and SDL_VIDEODRIVER set, a device without a screen, or a desktop that SDL cannot
    // open (said in one console line). Answers whether the display runs.
    static bool start();
    // Closes every desktop window and lets SDL go.
    static void stop();
    static bool isStarted();

    // Called when a window is made key and visible: it gets its desktop window while the display runs.
    static void windowShown(const std::shared_ptr<Window>& window);

    // Pixels per point of a window of that size on a display with that usable area: the device's scale,
    // less when the window would not fit.
    static double pixelsPerPoint(Size points, Size usable, double scale);

    // About the desktop window of a shown window (0 or nullptr when it has none), for tests and tools.
    static double pixelsPerPoint(const Window& window);
    static std::uint32_t desktopWindowID(const Window& window);
    // The pixels in the desktop window now, read back from SDL.
    static std::shared_ptr<Image> readBack(const Window& window);
    // How many pictures of the window have been drawn.
    static int framesDrawn(const Window& window);
};

}  // namespace platform
