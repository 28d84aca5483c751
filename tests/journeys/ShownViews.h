#pragma once
// The views the program's window shows, as its view report (FOLIVAN_VIEW_REPORT) lists them after each
// redraw: place in window pixels, whether a touch at the centre reaches the view, type, accessibility
// label, text and the texts it drew shorter than they are. Journeys find controls here by what a person
// reads on them.

#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace folivan::testing {

struct ShownView {
    platform::Rect frame;
    bool reachable{ false };
    std::string type;
    std::string label;
    std::string text;
    std::vector<std::string> cutTexts;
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
    const std::vector<ShownView>& all() const { return m_views; }
    bool empty() const { return m_views.empty(); }

    // The topmost view named so (label or text) whose centre is inside the window and reached by a touch.
    std::optional<ShownView> reachable(const std::string& name) const;
    // The topmost reachable view whose label or text starts so (an alert's message, which names a file).
    std::optional<ShownView> reachableStartingWith(const std::string& start) const;
    // Every view named so, reachable or not, in drawing order.
    std::vector<ShownView> named(const std::string& name) const;
    std::vector<ShownView> ofType(const std::string& type) const;
    // The names of the reachable views, for a failure message.
    std::string reachableNames() const;

private:
    platform::Size m_windowSize;
    std::vector<ShownView> m_views;
};

}  // namespace folivan::testing
