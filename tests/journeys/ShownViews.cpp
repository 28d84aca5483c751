/*
 * Turns the tab-separated report of a window into a list of views and answers questions about it.
 * read() takes the heading line, then a line per view followed by the lines of the texts it drew;
 * the lookups only read that list. Its order matters: later views lie on top, so a search for the
 * topmost one walks it backwards, and the depths along it tell which view is inside another.
 */
#include "tests/journeys/ShownViews.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace folivan::testing {
namespace {

// Pads to eight fields, so read() can index f[0] to f[7] and start the cut texts at f.begin() + 8
// even for a short line.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) out.push_back(field);
    while (out.size() < 8) out.emplace_back();
    return out;
}

platform::Rect place(const std::string& field) {
    platform::Rect r;
    std::istringstream in(field);
    in >> r.origin.x >> r.origin.y >> r.size.width >> r.size.height;
    return r;
}

ShownText shownText(const std::vector<std::string>& f) {
    ShownText text;
    text.ink = place(f[1]);
    std::istringstream colour(f[2]);
    colour >> text.red >> text.green >> text.blue >> text.alpha;
    // Only the colours are scaled, alpha is taken as written: "255 51 0 0.5" becomes 1, 0.2, 0 and
    // 0.5.
    text.red /= 255, text.green /= 255, text.blue /= 255;
    std::istringstream font(f[3]);
    int bold = 0;
    font >> text.points >> bold;
    text.bold = bold != 0;
    text.clear = f[4] == "1";
    text.text = f[5];
    return text;
}

}  // namespace

ShownViews ShownViews::read(const std::string& path) {
    ShownViews views;
    std::ifstream file(path);
    std::string line;
    if (!std::getline(file, line)) return views;
    std::istringstream heading(line);
    std::string word;
    heading >> word >> views.m_windowSize.width >> views.m_windowSize.height;
    // The rest of the heading is pairs of name and value; an unknown name is skipped, and a name
    // without a value ends the loop.
    for (std::string value; heading >> word >> value;) {
        if (word == "animating") views.m_animating = std::atoi(value.c_str());
        if (word == "frame") views.m_frame = std::atoll(value.c_str());
    }
    while (std::getline(file, line)) {
        auto f = fields(line);
        if (f[0] == "text") {
            // A text belongs to the view listed just before it; one ahead of the first view is
            // dropped.
            if (!views.m_views.empty()) views.m_views.back().texts.push_back(shownText(f));
            continue;
        }
        ShownView view;
        view.frame = place(f[0]);
        view.reachable = f[1] == "1";
        view.type = f[2];
        view.label = f[3];
        view.text = f[4];
        view.seen = place(f[5]);
        view.isControl = f[6] == "control";
        view.isBar = f[6] == "bar";
        view.depth = std::atoi(f[7].c_str());
        view.cutTexts.assign(f.begin() + 8, f.end());
        views.m_views.push_back(view);
    }
    return views;
}

std::optional<ShownView> ShownViews::reachable(const std::string& name) const {
    for (auto it = m_views.rbegin(); it != m_views.rend(); ++it) {
        platform::Point c = it->centre();
        // The right and bottom edges are outside: in a window 768 wide, a centre at x 767.5 counts
        // and one at 768 does not.
        bool inside = c.x >= 0 && c.y >= 0 && c.x < m_windowSize.width && c.y < m_windowSize.height;
        if (it->reachable && inside && it->isNamed(name)) return *it;
    }
    return std::nullopt;
}

// Unlike reachable(), this does not ask whether the view's centre is inside the window.
std::optional<ShownView> ShownViews::reachableStartingWith(const std::string& start) const {
    for (auto it = m_views.rbegin(); it != m_views.rend(); ++it)
        if (it->reachable && (it->label.starts_with(start) || it->text.starts_with(start))) return *it;
    return std::nullopt;
}

std::vector<ShownView> ShownViews::named(const std::string& name) const {
    std::vector<ShownView> found;
    for (const auto& view : m_views)
        if (view.isNamed(name)) found.push_back(view);
    return found;
}

std::vector<ShownView> ShownViews::ofType(const std::string& type) const {
    std::vector<ShownView> found;
    for (const auto& view : m_views)
        if (view.type == type) found.push_back(view);
    return found;
}

// With depths 1, 2, 3, 2, 1, index 3 is inside index 0 but not inside index 1, which is just as
// deep. No view is inside itself.
bool ShownViews::isInside(size_t inner, size_t outer) const {
    if (inner <= outer || inner >= m_views.size()) return false;
    // The tree is listed depth first: the views after outer that stand deeper are inside it.
    for (size_t i = outer + 1; i <= inner; ++i)
        if (m_views[i].depth <= m_views[outer].depth) return false;
    return true;
}

std::string ShownViews::reachableNames() const {
    std::string names;
    for (const auto& view : m_views) {
        if (!view.reachable) continue;
        for (const std::string* name : { &view.label, &view.text })
            if (!name->empty() && names.find("\"" + *name + "\"") == std::string::npos)
                names += " \"" + *name + "\"";
    }
    return names.empty() ? " (none)" : names;
}

std::vector<ShownView> ShownViews::tiles() const {
    std::vector<ShownView> reachable;
    for (const auto& view : ofType("ThumbnailButton"))
        if (view.reachable) reachable.push_back(view);
    // Rows come from the centre's y alone, so x decides only between tiles whose centres are at
    // exactly the same height.
    std::sort(reachable.begin(), reachable.end(), [](const ShownView& a, const ShownView& b) {
        return std::pair(a.centre().y, a.centre().x) < std::pair(b.centre().y, b.centre().x);
    });
    return reachable;
}

std::vector<std::string> ShownViews::tileTitles() const {
    const auto labels = ofType("ThumbnailLabel");
    std::vector<std::string> titles;
    for (const auto& tile : tiles()) {
        // A stack's title stands just under it; a document without a name shows none.
        std::string title;
        // For a tile at y 100 and 200 high, the label's top must be between 100 and 400 and its
        // centre within a pixel of the tile's sideways. If several labels fit, the last one listed
        // wins.
        for (const auto& label : labels)
            if (std::abs(label.centre().x - tile.centre().x) < 1 &&
                label.frame.origin.y > tile.frame.origin.y &&
                label.frame.origin.y < tile.frame.origin.y + 1.5 * tile.frame.size.height)
                title = label.text;
        titles.push_back(title);
    }
    return titles;
}

}  // namespace folivan::testing
