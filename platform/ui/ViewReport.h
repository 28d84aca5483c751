#pragma once
// What a window shows, as a tool outside the program finds it: one line per shown view, in drawing order,
// with its place in window pixels, whether a touch at its centre reaches it (rather than a view over it),
// its type, accessibility label and shown text, and the texts it drew shorter than they are. The desktop
// display writes it after each redraw when
// FOLIVAN_VIEW_REPORT names a file, so that a test driving the window with real input can find controls
// by their labels. Main thread only.

#include <string>
#include <vector>

#include "platform/ui/DrawingContext.h"

namespace platform {

class Window;

class ViewReport {
public:
    // The file FOLIVAN_VIEW_REPORT names, or empty: then no report is written.
    static const std::string& path();
    // Lines "x y width height<TAB>hit<TAB>type<TAB>label<TAB>text", then a <TAB>-led field for each of the
    // view's texts among cutTexts (the renderer's report of that drawing); tabs and line breaks in texts
    // made spaces. The first line is "window width height".
    static std::string describe(Window& window, double pixelsPerPoint,
                                const std::vector<DrawingContext::CutText>& cutTexts = {});
    // Replaces the file in one rename, so a reader never sees half a report.
    static void write(Window& window, double pixelsPerPoint,
                      const std::vector<DrawingContext::CutText>& cutTexts = {});
};

}  // namespace platform
