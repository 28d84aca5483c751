#pragma once
// What a window shows, as a tool outside the program finds it: one line per shown view, in drawing order,
// with its place in window pixels, whether a touch at its centre reaches it (rather than a view over it),
// its type, accessibility label and shown text, the part of it left inside the views that clip it, whether
// it is a control or a bar, its depth in the tree, and the texts it drew shorter than they are; after it a
// line for each text it drew, with the glyphs' place, colour and font, so that a reader of the window's
// pixels can tell the text from its ground. The desktop display writes it after each redraw when
// FOLIVAN_VIEW_REPORT names a file, so that a test driving the window with real input can find controls by
// their labels. Main thread only.

#include <string>
#include <vector>

#include "platform/ui/DrawingContext.h"

namespace platform {

class Window;

class ViewReport {
public:
    // The file FOLIVAN_VIEW_REPORT names, or empty: then no report is written.
    static const std::string& path();
    // The first line is "window width height animating count": count animations whose completion has
    // not run yet (the views show their final state, but those completions may still change them). In
    // the file, " frame number" follows, numbering the reports written. A view's line is
    // "x y width height<TAB>hit<TAB>type<TAB>label<TAB>text<TAB>x y width height seen<TAB>role<TAB>depth",
    // role "control", "bar" or "-", depth 0 for the window's own subviews, then a <TAB>-led field for each
    // of its cut texts among texts (the
    // renderer's report of that drawing). Each of its texts follows on a line
    // "text<TAB>x y width height<TAB>red green blue alpha<TAB>points bold<TAB>clear<TAB>text": glyphs'
    // place in pixels, colour channels 0 to 255, alpha 0 to 1, bold 0 or 1, clear 1 when no other view
    // lies over the glyphs (touches there reach the text's view). Tabs and line breaks in texts are made
    // spaces.
    static std::string describe(Window& window, double pixelsPerPoint,
                                const std::vector<DrawingContext::DrawnText>& texts = {});
    // Replaces the file in one rename, so a reader never sees half a report. Also written, through the
    // desktop display, when the count of animations changed without a change of the views.
    static void write(Window& window, double pixelsPerPoint,
                      const std::vector<DrawingContext::DrawnText>& texts = {});
};

}  // namespace platform
