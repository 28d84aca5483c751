#include "platform/ui/ViewReport.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unordered_map>

#include "platform/ui/Animation.h"
#include "platform/ui/Control.h"
#include "platform/ui/Window.h"

namespace platform {
namespace {

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

int rounded(double value) { return static_cast<int>(std::lround(value)); }

bool insideDisabledControl(const View& view) {
    for (const View* v = &view; v; v = v->superview())
        if (auto* control = dynamic_cast<const Control*>(v); control && !control->isEnabled()) return true;
    return false;
}

// The part of the view's frame (in window points) that the views clipping it and the window leave seen.
Rect seenPart(const View& view, Window& window, Rect frame) {
    frame = frame.intersection(window.bounds());
    for (const View* v = view.superview(); v && v != &window && !frame.isEmpty(); v = v->superview())
        if (v->clipsToBounds() || v->layer().masksToBounds())
            frame = frame.intersection(v->convertRect(v->bounds(), &window));
    return frame;
}

std::string pixels(const Rect& r, double scale) {
    char place[64];
    std::snprintf(place, sizeof place, "%d %d %d %d", rounded(r.origin.x * scale), rounded(r.origin.y * scale),
                  rounded(r.size.width * scale), rounded(r.size.height * scale));
    return place;
}

// A touch at the point lands on the view's own branch: on it, inside it, or on the view that holds it.
bool reaches(const View& view, Window& window, Point point) {
    View* hit = window.hitTest(point, nullptr);
    return hit && (hit == &view || hit->isDescendantOf(&view) || view.isDescendantOf(hit));
}

// The text's line; it is clear when touches at the middle of its glyphs and near both their ends reach
// its view, so that no other view lies over any of it.
std::string textLine(const DrawingContext::DrawnText& text, const View& view, Window& window, double scale) {
    auto channel = [](double c) { return rounded(std::clamp(c, 0.0, 1.0) * 255); };
    const double y = text.ink.midY() / scale, inset = std::min(2.0, text.ink.width() / 2);
    bool clear = true;
    for (double x : { text.ink.minX() + inset, text.ink.midX(), text.ink.maxX() - inset })
        clear = clear && reaches(view, window, { x / scale, y });
    char look[96];
    std::snprintf(look, sizeof look, "\t%d %d %d %.3f\t%g %d\t%d\t", channel(text.color.red),
                  channel(text.color.green), channel(text.color.blue), text.color.alpha, text.font.pointSize,
                  text.font.bold ? 1 : 0, clear ? 1 : 0);
    return "text\t" + pixels(text.ink, 1) + look + oneLine(text.text) + "\n";
}

// The drawn texts of each view, in drawing order.
using TextsByView = std::unordered_map<const View*, std::vector<const DrawingContext::DrawnText*>>;

void describeView(const View& view, Window& window, double scale, const TextsByView& textsByView, int depth,
                  std::string& out) {
    if (view.isHidden() || view.alpha() < 0.01) return;
    Rect r = view.convertRect(view.bounds(), &window);
    Point centre{ r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2 };
    // A touch there reaches the view when it lands on the view's own branch: on it, inside it, or on the
    // interactive view that holds it (a cell under its label); anything else drawn over it takes it. A
    // disabled control lets the touch through to what holds it, so neither it nor its title is reached.
    bool reached = reaches(view, window, centre) && !insideDisabledControl(view);
    const char* role = dynamic_cast<const Control*>(&view) ? "control" : view.isBar() ? "bar" : "-";
    out += pixels(r, scale) + (reached ? "\t1\t" : "\t0\t") + view.typeName() + "\t" +
           oneLine(view.accessibilityLabel()) + "\t" + oneLine(view.shownText()) + "\t" +
           pixels(seenPart(view, window, r), scale) + "\t" + role + "\t" + std::to_string(depth);
    static const std::vector<const DrawingContext::DrawnText*> none;
    auto found = textsByView.find(&view);
    const auto& texts = found != textsByView.end() ? found->second : none;
    for (const auto* text : texts)
        if (text->cut) out += "\t" + oneLine(text->text);
    out += "\n";
    for (const auto* text : texts) out += textLine(*text, view, window, scale);
    for (const auto& subview : view.subviews())
        describeView(*subview, window, scale, textsByView, depth + 1, out);
}

}  // namespace

const std::string& ViewReport::path() {
    static const std::string named = [] {
        const char* value = std::getenv("FOLIVAN_VIEW_REPORT");
        return std::string(value ? value : "");
    }();
    return named;
}

std::string ViewReport::describe(Window& window, double pixelsPerPoint,
                                 const std::vector<DrawingContext::DrawnText>& texts) {
    Size size = window.bounds().size;
    std::string out = "window " + std::to_string(rounded(size.width * pixelsPerPoint)) + " " +
                      std::to_string(rounded(size.height * pixelsPerPoint)) + " animating " +
                      std::to_string(Animation::runningCount()) + "\n";
    // Looked up by view: a screen of many views and texts would otherwise go through every text per view.
    TextsByView textsByView;
    for (const auto& text : texts) textsByView[text.view].push_back(&text);
    for (const auto& subview : window.subviews())
        describeView(*subview, window, pixelsPerPoint, textsByView, 0, out);
    return out;
}

void ViewReport::write(Window& window, double pixelsPerPoint,
                       const std::vector<DrawingContext::DrawnText>& texts) {
    const std::string& target = path();
    if (target.empty()) return;
    // Rewritten every frame while a test watches: no flush to the disk, only the atomic rename.
    std::string temporary = target + ".tmp-" + std::to_string(::getpid());
    static std::uint64_t frames = 0;
    std::string report = describe(window, pixelsPerPoint, texts);
    report.insert(report.find('\n'), " frame " + std::to_string(++frames));
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << report;
        if (!file) return;
    }
    std::rename(temporary.c_str(), target.c_str());
}

}  // namespace platform
