#pragma once
// What a window shows, as a tool outside the program finds it: one line per shown view, in drawing order,
// with its place in window pixels, whether a touch at its centre reaches it (rather than a view over it),
// its type, accessibility label and shown text, whether it is enabled (no disabled control holds it) and
// whether it takes the keys now. The desktop display writes it after each redraw when
// FOLIVAN_VIEW_REPORT names a file, so that a test driving the window with real input can find controls
// by their labels. Main thread only.

#include <string>

namespace platform {

class Window;

class ViewReport {
public:
    // The file FOLIVAN_VIEW_REPORT names, or empty: then no report is written.
    static const std::string& path();
    // Lines "x y width height<TAB>hit<TAB>type<TAB>label<TAB>text<TAB>enabled<TAB>editing", tabs and line
    // breaks in texts made spaces; the first line is "window width height".
    static std::string describe(Window& window, double pixelsPerPoint);
    // Replaces the file in one rename, so a reader never sees half a report.
    static void write(Window& window, double pixelsPerPoint);
};

}  // namespace platform
