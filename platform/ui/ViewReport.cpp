#include "platform/ui/ViewReport.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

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

void describeView(const View& view, Window& window, double scale,
                  const std::vector<DrawingContext::CutText>& cutTexts, std::string& out) {
    if (view.isHidden() || view.alpha() < 0.01) return;
    Rect r = view.convertRect(view.bounds(), &window);
    Point centre{ r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2 };
    View* hit = window.hitTest(centre, nullptr);
    // A touch there reaches the view when it lands on the view's own branch: on it, inside it, or on the
    // interactive view that holds it (a cell under its label); anything else drawn over it takes it. A
    // disabled control lets the touch through to what holds it, so neither it nor its title is reached.
    bool reached = hit && (hit == &view || hit->isDescendantOf(&view) || view.isDescendantOf(hit)) &&
                   !insideDisabledControl(view);
    char place[96];
    std::snprintf(place, sizeof place, "%d %d %d %d\t%d\t", rounded(r.origin.x * scale),
                  rounded(r.origin.y * scale), rounded(r.size.width * scale), rounded(r.size.height * scale),
                  reached ? 1 : 0);
    out += place + view.typeName() + "\t" + oneLine(view.accessibilityLabel()) + "\t" +
           oneLine(view.shownText());
    for (const auto& cut : cutTexts)
        if (cut.view == &view) out += "\t" + oneLine(cut.text);
    out += "\n";
    for (const auto& subview : view.subviews()) describeView(*subview, window, scale, cutTexts, out);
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
                                 const std::vector<DrawingContext::CutText>& cutTexts) {
    Size size = window.bounds().size;
    std::string out = "window " + std::to_string(rounded(size.width * pixelsPerPoint)) + " " +
                      std::to_string(rounded(size.height * pixelsPerPoint)) + "\n";
    for (const auto& subview : window.subviews())
        describeView(*subview, window, pixelsPerPoint, cutTexts, out);
    return out;
}

void ViewReport::write(Window& window, double pixelsPerPoint,
                       const std::vector<DrawingContext::CutText>& cutTexts) {
    const std::string& target = path();
    if (target.empty()) return;
    // Rewritten every frame while a test watches: no flush to the disk, only the atomic rename.
    std::string temporary = target + ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << describe(window, pixelsPerPoint, cutTexts);
        if (!file) return;
    }
    std::rename(temporary.c_str(), target.c_str());
}

}  // namespace platform
