#pragma once
// The views the program's window shows, as its view report (FOLIVAN_VIEW_REPORT) lists them after each
// redraw: place in window pixels, whether a touch at the centre reaches the view, type, accessibility
// label, text, the part of it seen, whether it is a control or a bar, its depth in the tree, the texts it
// drew shorter than they are, and each text it drew with its glyphs' place, colour and font. Journeys find
// controls here by what a person reads on them.

#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace folivan::testing {

// A text as a view drew it: where its glyphs are (window pixels), their colour (channels 0 to 1, alpha as
// laid down) and the font.
struct ShownText {
    platform::Rect ink;
    double red{ 0 }, green{ 0 }, blue{ 0 }, alpha{ 1 };
    double points{ 0 };
    bool bold{ false };
    // No other view lies over the glyphs.
    bool clear{ false };
    std::string text;
    // Large text reads at a lower contrast: 18 points, or 14 bold.
    bool isLarge() const { return points >= 18 || (bold && points >= 14); }
};

struct ShownView {
    platform::Rect frame;
    bool reachable{ false };
    std::string type;
    std::string label;
    std::string text;
    // The part of the frame left inside the views that clip it and the window.
    platform::Rect seen;
    bool isControl{ false };
    bool isBar{ false };
    int depth{ 0 };
    std::vector<std::string> cutTexts;
    std::vector<ShownText> texts;
    platform::Point centre() const {
        return { frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2 };
    }
    bool isNamed(const std::string& name) const { return label == name || text == name; }
};

class ShownViews {
public:
    // The report in the file; empty when there is none yet.
    static ShownViews read(const std::string& path);

    platform::Size windowSize() const { return m_windowSize; }
    // The animations whose completions were still to run when the report was written (-1: not said);
    // the views show their final state, but a completion may still change them.
    int animating() const { return m_animating; }
    // The report's number: each frame drawn writes the next (0: not said).
    long long frame() const { return m_frame; }
    const std::vector<ShownView>& all() const { return m_views; }
    bool empty() const { return m_views.empty(); }

    // The topmost view named so (label or text) whose centre is inside the window and reached by a touch.
    std::optional<ShownView> reachable(const std::string& name) const;
    // The topmost reachable view whose label or text starts so (an alert's message, which names a file).
    std::optional<ShownView> reachableStartingWith(const std::string& start) const;
    // Every view named so, reachable or not, in drawing order.
    std::vector<ShownView> named(const std::string& name) const;
    std::vector<ShownView> ofType(const std::string& type) const;
    // Whether the view at index inner (in all()) lies inside the one at index outer.
    bool isInside(size_t inner, size_t outer) const;
    // The names of the reachable views, for a failure message.
    std::string reachableNames() const;
    // The reachable tiles (pages in the curtain, stacks in the library) as a person reads them: by rows,
    // left to right.
    std::vector<ShownView> tiles() const;
    // The titles under those tiles, in the same order ("" for a document without a name).
    std::vector<std::string> tileTitles() const;

private:
    platform::Size m_windowSize;
    int m_animating{ -1 };
    long long m_frame{ 0 };
    std::vector<ShownView> m_views;
};

}  // namespace folivan::testing
