/*
 * Plays a person's input into an X display through XTest and reads the window's pixels back from
 * the screen. The display must be open and findWindow() must have succeeded first: it picks the
 * window that positions refer to and gives it the keyboard focus. Gestures send their events, wait
 * in sync() until the server has taken them, then sleep so that the program can read them before
 * the next ones. The free functions at the end cut, compare and save the pictures.
 */
#include "tests/journeys/XDesktop.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/foundation/FileUtilities.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PngCodec.h"

namespace folivan::testing {
namespace {

// A person's press lasts a moment; the program reads its events every 10 ms.
void pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace

// A window that is partly off the screen or gone between two requests is no reason to end the test
// program: the request fails and the journey sees an empty picture or frame.
static int ignoreError(Display*, XErrorEvent*) { return 0; }

XDesktop::XDesktop(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {
    // Xlib's default handler ends the process on a protocol error. The handler set here holds for
    // the whole process, not just this connection.
    XSetErrorHandler(ignoreError);
}

XDesktop::~XDesktop() {
    if (m_display) XCloseDisplay(m_display);
}

bool XDesktop::findWindow(const std::string& title) {
    if (!m_display) return false;
    ::Window root = DefaultRootWindow(m_display), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(m_display, root, &root, &parent, &children, &count)) return false;
    m_window = 0;
    // Looks only at direct children of the root window and stops at the first viewable one with
    // the title. When none matches, m_window stays 0 and no earlier window is kept.
    for (unsigned i = 0; i < count && !m_window; ++i) {
        XWindowAttributes attributes;
        char* name = nullptr;
        if (!XGetWindowAttributes(m_display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (XFetchName(m_display, children[i], &name) && name) {
            if (title == name) m_window = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    // Typed keys go to the window with the focus. If that window is unmapped, as in hide(), the
    // focus reverts to PointerRoot, and keys then go to whichever window is under the pointer.
    if (m_window) XSetInputFocus(m_display, m_window, RevertToPointerRoot, CurrentTime);
    sync();
    return m_window != 0;
}

platform::Rect XDesktop::windowFrame() {
    XWindowAttributes attributes;
    if (!m_window || !XGetWindowAttributes(m_display, m_window, &attributes)) return {};
    int x = 0, y = 0;
    ::Window child = 0;
    // The attributes' own x and y are relative to the parent window, so the window's corner is
    // translated to root coordinates instead.
    XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    return { static_cast<double>(x), static_cast<double>(y), static_cast<double>(attributes.width),
             static_cast<double>(attributes.height) };
}

void XDesktop::hide() {
    if (!m_window) return;
    // m_window is kept, so that show() can map the same window again without another search.
    XUnmapWindow(m_display, m_window);
    sync();
}

void XDesktop::show() {
    if (!m_window) return;
    XMapWindow(m_display, m_window);
    sync();
}

void XDesktop::sync() {
    // Flushes the buffered requests and waits until the server has processed them; without this, a
    // pause could pass with the events still unsent. False leaves received events in the queue.
    if (m_display) XSync(m_display, False);
}

void XDesktop::pointerAt(platform::Point point) {
    // The frame is asked for on each move, so the window may move between two steps. With the
    // window at (100, 50), the point (12.4, 30.6) becomes (112, 81) on the screen.
    platform::Rect frame = windowFrame();
    XTestFakeMotionEvent(m_display, -1, static_cast<int>(std::lround(frame.origin.x + point.x)),
                         static_cast<int>(std::lround(frame.origin.y + point.y)), CurrentTime);
    sync();
}

void XDesktop::moveTo(platform::Point point) {
    pointerAt(point);
    pause(20);
}

// Leaves the button down: a release() has to follow, or later moves go on dragging.
void XDesktop::press(platform::Point point) {
    moveTo(point);
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    sync();
    pause(20);
}

void XDesktop::release(platform::Point point) {
    pointerAt(point);
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    sync();
    pause(20);
}

// The pointer is placed once, and presses follow each other about 80 ms apart, so times = 2 makes
// two quick clicks on the same spot.
void XDesktop::click(platform::Point point, int times) {
    moveTo(point);
    for (int i = 0; i < times; ++i) {
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        sync();
        pause(40);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        sync();
        pause(40);
    }
}

void XDesktop::drag(platform::Point from, platform::Point to, int steps, bool holdFirst) {
    press(from);
    // A long press first, where the program wants a finger held before it moves.
    if (holdFirst) pause(700);
    for (int i = 1; i <= steps; ++i) {
        // Counting from 1 leaves out the start, where the button already is, and ends exactly on
        // the target: 150 pixels in 12 steps are moves of 12.5.
        double t = static_cast<double>(i) / steps;
        pointerAt({ from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t });
        pause(25);
    }
    pause(holdFirst ? 300 : 20);
    release(to);
}

void XDesktop::dragAlong(const std::vector<platform::Point>& points, bool ctrl) {
    if (points.empty()) return;
    KeyCode control = XKeysymToKeycode(m_display, XK_Control_L);
    // Ctrl goes down before the button and comes up after it, so that the whole drag, its press
    // and release included, happens with Ctrl held.
    if (ctrl) XTestFakeKeyEvent(m_display, control, True, CurrentTime);
    press(points.front());
    for (const auto& point : points) {
        pointerAt(point);
        pause(25);
    }
    release(points.back());
    if (ctrl) XTestFakeKeyEvent(m_display, control, False, CurrentTime);
    sync();
    pause(20);
}

void XDesktop::wheel(platform::Point point, int notches) {
    moveTo(point);
    // X reports the wheel as buttons: 4 for a notch up, 5 for a notch down. So 3 notches are three
    // clicks of button 4, -2 are two of button 5, and 0 only moves the pointer.
    unsigned button = notches > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(notches); ++i) {
        XTestFakeButtonEvent(m_display, button, True, CurrentTime);
        XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        sync();
        pause(20);
    }
}

void XDesktop::key(const std::string& name, bool ctrl) {
    KeyCode code = XKeysymToKeycode(m_display, XStringToKeysym(name.c_str()));
    KeyCode control = XKeysymToKeycode(m_display, XK_Control_L);
    // A key the keyboard map lacks is left out before Ctrl goes down, so Ctrl cannot stay held.
    if (!code) return;
    if (ctrl) XTestFakeKeyEvent(m_display, control, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    sync();
    pause(30);
    XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    if (ctrl) XTestFakeKeyEvent(m_display, control, False, CurrentTime);
    sync();
    pause(30);
}

void XDesktop::type(const std::string& text) {
    KeyCode shift = XKeysymToKeycode(m_display, XK_Shift_L);
    for (char c : text) {
        // Printable ASCII characters are their own keysyms.
        auto symbol = static_cast<KeySym>(static_cast<unsigned char>(c));
        KeyCode code = XKeysymToKeycode(m_display, symbol);
        if (!code) continue;
        // The key's unshifted symbol decides: "A" is found on the key whose first symbol is "a",
        // which differs, so Shift is held; "a" matches and needs none. Shift comes up again after
        // each character.
        bool shifted = XkbKeycodeToKeysym(m_display, code, 0, 0) != symbol;
        if (shifted) XTestFakeKeyEvent(m_display, shift, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        if (shifted) XTestFakeKeyEvent(m_display, shift, False, CurrentTime);
        sync();
        pause(15);
    }
}

platform::Bitmap XDesktop::picture() {
    XWindowAttributes attributes;
    if (!m_window || !XGetWindowAttributes(m_display, m_window, &attributes)) return {};
    // Read from the screen (the window's own contents cannot be read where it goes past the screen's edge).
    platform::Rect frame = windowFrame();
    // Since the root window is read, whatever lies over the program's window is in the picture
    // too.
    XImage* image =
        XGetImage(m_display, DefaultRootWindow(m_display), static_cast<int>(frame.origin.x),
                  static_cast<int>(frame.origin.y), attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return {};
    platform::Bitmap bitmap = platform::Bitmap::allocate(image->width, image->height, true);
    // A screen of 32-bit pixels in this machine's byte order is read word by word, not through a call per
    // pixel: journeys read the window many times.
    const bool words =
        image->bits_per_pixel == 32 &&
        image->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
    for (int y = 0; !bitmap.isNull() && y < image->height; ++y) {
        std::uint8_t* row = bitmap.mutablePixels() + static_cast<std::size_t>(y) * bitmap.bytesPerRow();
        const char* line = image->data + static_cast<std::size_t>(y) * image->bytes_per_line;
        for (int x = 0; x < image->width; ++x) {
            std::uint32_t word = 0;
            if (words) std::memcpy(&word, line + 4 * static_cast<std::size_t>(x), 4);
            const unsigned long pixel = words ? word : XGetPixel(image, x, y);
            // The fixed shifts expect red, green and blue in the masks 0xFF0000, 0xFF00 and 0xFF:
            // the pixel 0x336699 gives the bytes 0x33, 0x66, 0x99. Alpha is set to 255 and not
            // taken from the pixel.
            row[4 * x] = static_cast<std::uint8_t>((pixel & image->red_mask) >> 16);
            row[4 * x + 1] = static_cast<std::uint8_t>((pixel & image->green_mask) >> 8);
            row[4 * x + 2] = static_cast<std::uint8_t>(pixel & image->blue_mask);
            row[4 * x + 3] = 255;
        }
    }
    XDestroyImage(image);
    return bitmap;
}

platform::Bitmap partOf(const platform::Bitmap& picture, const platform::Rect& area) {
    int w = static_cast<int>(area.size.width), h = static_cast<int>(area.size.height);
    if (picture.isNull() || w <= 0 || h <= 0) return {};
    platform::Bitmap out = platform::Bitmap::allocate(w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // In a picture 100 wide, an area of width 10 from x 95 copies columns 95 to 99 and
            // then column 99 five more times.
            int sx = std::clamp(static_cast<int>(area.origin.x) + x, 0, picture.width() - 1);
            int sy = std::clamp(static_cast<int>(area.origin.y) + y, 0, picture.height() - 1);
            std::memcpy(out.mutablePixels() + y * out.bytesPerRow() + 4 * x, picture.row(sy) + 4 * sx, 4);
        }
    return out;
}

bool picturesDiffer(const platform::Bitmap& a, const platform::Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return true;
    // Compares only the four bytes of each pixel in a row, so any padding at the end of a row
    // cannot make equal pictures differ.
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), static_cast<std::size_t>(a.width()) * 4) != 0) return true;
    return false;
}

bool writePicture(const platform::Bitmap& picture, const std::string& path) {
    auto png = platform::PngCodec::encode(platform::Image(picture));
    // When the encoding fails, nothing is written and a file already at path stays as it was.
    return png && platform::writeFileAtomically(path, *png);
}

}  // namespace folivan::testing
