#pragma once
// A person at an X display: finds the program's window by its title, moves the pointer, presses the
// button, turns the wheel and types through the XTest extension (the events come to the program as from a
// real mouse and keyboard), hides the window and shows it again as a window manager minimising and
// restoring it would, and reads back the window's pixels. Positions are window pixels. One thread.

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Geometry.h"

namespace folivan::testing {

class XDesktop {
public:
    explicit XDesktop(const std::string& display);
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;
    bool isOpen() const { return m_display != nullptr; }

    // Whether a mapped top-level window with that title exists; it becomes the one driven.
    bool findWindow(const std::string& title);
    // The window's place on the screen now (it changes size when the device turns).
    platform::Rect windowFrame();

    void moveTo(platform::Point point);
    void press(platform::Point point);
    void release(platform::Point point);
    void click(platform::Point point, int times = 1);
    // Button down at from, moved in steps to to, released there: a finger's drag.
    void drag(platform::Point from, platform::Point to, int steps = 12, bool holdFirst = false);
    // Button down at the first point, through the others, up at the last, with Ctrl held when asked (the
    // program's two mirrored fingers).
    void dragAlong(const std::vector<platform::Point>& points, bool ctrl = false);
    // Notches of the wheel over point, positive away from the person (the list moves down).
    void wheel(platform::Point point, int notches);
    // A key by its X name ("Return", "BackSpace", "Right"), with Ctrl held when asked.
    void key(const std::string& name, bool ctrl = false);
    // Printable ASCII typed key by key, Shift held where the character needs it.
    void type(const std::string& text);
    // Takes the window off the screen (unmaps it), and puts it back (maps it again).
    void hide();
    void show();

    // The window's pixels now, opaque RGBA; null when the window cannot be read.
    platform::Bitmap picture();

private:
    void sync();
    void pointerAt(platform::Point point);

    Display* m_display{ nullptr };
    Window m_window{ 0 };
};

// The pixels of a part of a picture (those past its edges repeat its edge), to tell whether that part
// changed; null when the picture is.
platform::Bitmap partOf(const platform::Bitmap& picture, const platform::Rect& area);
// Whether two pictures differ anywhere (in size or in a pixel).
bool picturesDiffer(const platform::Bitmap& a, const platform::Bitmap& b);
// Writes the picture as a PNG file; false when it cannot be written.
bool writePicture(const platform::Bitmap& picture, const std::string& path);

}  // namespace folivan::testing
