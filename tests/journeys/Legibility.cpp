/*
 * Judges one screen from its view report and the window's picture. Contrast is measured first,
 * text by text, and only ratios below the need become failure messages. Placement needs no pixels:
 * it works on the report's rectangles and on its list order, which stands for both drawing order
 * and nesting. An empty list means that no fault was found.
 */
#include "tests/journeys/Legibility.h"

#include <cstdio>

#include "tests/support/TextContrast.h"

namespace folivan::testing {
namespace {

// Takes the first of label, own text and first drawn text that is not empty, so a message reads
// like Button "Close"; with none of them it is the type alone.
std::string nameOf(const ShownView& view) {
    std::string name = !view.label.empty()         ? view.label
                       : !view.text.empty()        ? view.text
                       : !view.texts.empty()       ? view.texts.front().text
                                                   : std::string();
    return view.type + (name.empty() ? "" : " \"" + name + "\"");
}

std::string pixels(const platform::Rect& r) {
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g x %g)", r.origin.x, r.origin.y, r.size.width, r.size.height);
    return text;
}

// Two places share more than a sliver (two pixels each way: the edges of neighbours may touch).
bool overlap(const platform::Rect& a, const platform::Rect& b) {
    platform::Rect shared = a.intersection(b);
    return shared.size.width > 2 && shared.size.height > 2;
}

// Allows one pixel past each edge: on a bar that ends at y 44, a control ending at 45 is still
// inside and one ending at 46 is not.
bool inside(const platform::Rect& inner, const platform::Rect& outer) {
    constexpr double slack = 1;
    return inner.origin.x >= outer.origin.x - slack && inner.origin.y >= outer.origin.y - slack &&
           inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width + slack &&
           inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height + slack;
}

// The left and top edges belong to the rectangle, the right and bottom ones do not, so a point on
// the border of two neighbours is in one of them only.
bool contains(const platform::Rect& r, const platform::Point& p) {
    return p.x >= r.origin.x && p.y >= r.origin.y && p.x < r.origin.x + r.size.width &&
           p.y < r.origin.y + r.size.height;
}

}  // namespace

std::vector<TextContrast> Legibility::contrasts(const ShownViews& shown, const platform::Bitmap& picture) {
    std::vector<TextContrast> measured;
    for (const auto& view : shown.all()) {
        if (!view.reachable) continue;
        for (const auto& text : view.texts) {
            if (!text.clear) continue;
            auto ratio = contrastOnGround(
                picture, { text.ink, view.seen, text.red, text.green, text.blue, text.alpha });
            // No ratio means the text could not be measured in the picture; it is left out, not
            // counted as unreadable.
            if (ratio) measured.push_back({ view.type, text.text, *ratio, text.isLarge() ? 3.0 : 4.5 });
        }
    }
    return measured;
}

std::vector<std::string> Legibility::unreadableTexts(const ShownViews& shown, const platform::Bitmap& picture) {
    std::vector<std::string> faults;
    for (const auto& text : contrasts(shown, picture)) {
        // A ratio equal to the need passes: large text at 3.0 is fine, while other text at 3.0 is
        // reported against 4.5.
        if (text.ratio >= text.needed) continue;
        char ratios[64];
        std::snprintf(ratios, sizeof ratios, "%.2f:1 (needs %.1f:1)", text.ratio, text.needed);
        faults.push_back("the " + text.type + " text \"" + text.text + "\" stands out from its ground by " +
                         ratios);
    }
    return faults;
}

std::vector<std::string> Legibility::misplacedControls(const ShownViews& shown) {
    std::vector<std::string> faults;
    const auto& views = shown.all();
    // A view and what it holds share their area by nature, so such pairs are never faults.
    auto related = [&](size_t a, size_t b) { return a == b || shown.isInside(a, b) || shown.isInside(b, a); };
    for (size_t c = 0; c < views.size(); ++c) {
        const ShownView& control = views[c];
        if (!control.isControl || !control.reachable || control.seen.size.width <= 0) continue;
        // Starting after c reports each overlapping pair once.
        for (size_t other = c + 1; other < views.size(); ++other)
            if (views[other].isControl && views[other].reachable && !related(c, other) &&
                overlap(control.seen, views[other].seen))
                faults.push_back("the " + nameOf(control) + " at " + pixels(control.seen) + " and the " +
                                 nameOf(views[other]) + " at " + pixels(views[other].seen) + " overlap");
        // A text drawn before the control is under it.
        for (size_t v = 0; v < c; ++v) {
            // Whether the text is clear is not asked here, since a text under a control is covered
            // and would be missed.
            if (related(c, v) || !views[v].reachable) continue;
            for (const auto& text : views[v].texts)
                if (overlap(control.seen, text.ink))
                    faults.push_back("the " + nameOf(control) + " at " + pixels(control.seen) +
                                     " lies over the text \"" + text.text + "\" at " + pixels(text.ink));
        }
    }
    // A control stands on a bar when it is inside it, or when a layer of the same screen puts it there
    // (drawn after it, its centre on it, both no more than two steps below a view they share).
    auto ancestor = [&](size_t view, int steps) {
        // Listed depth first: a view's parent is the nearest view before it that stands higher.
        for (size_t i = view; i-- > 0 && steps > 0;)
            if (views[i].depth < views[view].depth) {
                // The search goes on from the parent just found. With depths 0, 1, 2, 2, 3, two
                // steps from the last view lead to index 3, then to index 1.
                view = i;
                --steps;
            }
        // With fewer views above than steps, this is the topmost one reached.
        return view;
    };
    for (size_t b = 0; b < views.size(); ++b) {
        const ShownView& bar = views[b];
        if (!bar.isBar) continue;
        for (size_t c = b + 1; c < views.size(); ++c) {
            const ShownView& control = views[c];
            if (!control.isControl || !control.reachable) continue;
            bool onIt = shown.isInside(c, b) ||
                        (contains(bar.seen, control.centre()) && ancestor(b, 2) == ancestor(c, 2));
            // The control's whole frame is compared, not its seen part: on a bar from y 0 to 44, a
            // frame from 8 to 50 is reported.
            if (onIt && !inside(control.frame, bar.seen))
                faults.push_back("the " + nameOf(control) + " at " + pixels(control.frame) +
                                 " reaches past the " + nameOf(bar) + " at " + pixels(bar.seen));
        }
    }
    return faults;
}

}  // namespace folivan::testing
