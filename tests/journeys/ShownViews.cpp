#include "tests/journeys/ShownViews.h"

#include <fstream>
#include <sstream>

namespace folivan::testing {
namespace {

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) out.push_back(field);
    while (out.size() < 5) out.emplace_back();
    return out;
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
    while (std::getline(file, line)) {
        auto f = fields(line);
        ShownView view;
        std::istringstream place(f[0]);
        place >> view.frame.origin.x >> view.frame.origin.y >> view.frame.size.width >> view.frame.size.height;
        view.reachable = f[1] == "1";
        view.type = f[2];
        view.label = f[3];
        view.text = f[4];
        view.cutTexts.assign(f.begin() + 5, f.end());
        views.m_views.push_back(view);
    }
    return views;
}

std::optional<ShownView> ShownViews::reachable(const std::string& name) const {
    for (auto it = m_views.rbegin(); it != m_views.rend(); ++it) {
        platform::Point c = it->centre();
        bool inside = c.x >= 0 && c.y >= 0 && c.x < m_windowSize.width && c.y < m_windowSize.height;
        if (it->reachable && inside && it->isNamed(name)) return *it;
    }
    return std::nullopt;
}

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

}  // namespace folivan::testing
