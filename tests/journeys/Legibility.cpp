#include "tests/journeys/Legibility.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace folivan::testing {
namespace {

struct Rgb {
    double red{ 0 }, green{ 0 }, blue{ 0 };
};

Rgb pixelAt(const platform::Bitmap& picture, int x, int y) {
    const std::uint8_t* p = picture.row(y) + 4 * x;
    return { p[0] / 255.0, p[1] / 255.0, p[2] / 255.0 };
}

double luminance(const Rgb& c) {
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

double contrast(const Rgb& a, const Rgb& b) {
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double distance(const Rgb& a, const Rgb& b) {
    return std::max({ std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue) });
}

// The text's colour as it lands on that ground.
Rgb over(const ShownText& text, const Rgb& ground) {
    double a = std::clamp(text.alpha, 0.0, 1.0);
    return { text.red * a + ground.red * (1 - a), text.green * a + ground.green * (1 - a),
             text.blue * a + ground.blue * (1 - a) };
}

struct Box {
    int left{ 0 }, top{ 0 }, right{ 0 }, bottom{ 0 };
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

Box box(const platform::Rect& r) {
    return { static_cast<int>(std::floor(r.origin.x)), static_cast<int>(std::floor(r.origin.y)),
             static_cast<int>(std::ceil(r.origin.x + r.size.width)),
             static_cast<int>(std::ceil(r.origin.y + r.size.height)) };
}

Box grown(Box b, int by) { return { b.left - by, b.top - by, b.right + by, b.bottom + by }; }

// The ground: the pixels from two to six pixels around the glyphs (clear of their edges' smoothing and of
// a shadow a point under them), inside the view where enough of them are, else wherever they are.
std::vector<Rgb> groundAround(const Box& ink, const Box& view, const platform::Bitmap& picture) {
    const Box inner = grown(ink, 2), outer = grown(ink, 6);
    std::vector<Rgb> inView, anywhere;
    for (int y = std::max(0, outer.top); y < std::min(picture.height(), outer.bottom); ++y)
        for (int x = std::max(0, outer.left); x < std::min(picture.width(), outer.right); ++x) {
            if (inner.contains(x, y)) continue;
            Rgb p = pixelAt(picture, x, y);
            anywhere.push_back(p);
            if (view.contains(x, y)) inView.push_back(p);
        }
    return inView.size() >= 16 ? inView : anywhere;
}

Rgb median(std::vector<Rgb> pixels) {
    auto middle = [&](double Rgb::*channel) {
        std::vector<double> values;
        for (const auto& p : pixels) values.push_back(p.*channel);
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    return { middle(&Rgb::red), middle(&Rgb::green), middle(&Rgb::blue) };
}

// Whether the glyphs' place shows the text's colour: a text under another view shows that view instead.
bool showsItsColour(const ShownText& text, const Box& ink, const Rgb& ground, const platform::Bitmap& picture) {
    const Rgb colour = over(text, ground);
    // Smoothed edges of thin strokes never quite reach the colour; the allowance grows with the contrast.
    const double allowance = 0.35 * distance(colour, ground) + 0.05;
    int matching = 0;
    for (int y = std::max(0, ink.top); y < std::min(picture.height(), ink.bottom); ++y)
        for (int x = std::max(0, ink.left); x < std::min(picture.width(), ink.right); ++x)
            if (distance(pixelAt(picture, x, y), colour) <= allowance && ++matching >= 3) return true;
    return false;
}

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

bool inside(const platform::Rect& inner, const platform::Rect& outer) {
    constexpr double slack = 1;
    return inner.origin.x >= outer.origin.x - slack && inner.origin.y >= outer.origin.y - slack &&
           inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width + slack &&
           inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height + slack;
}

bool contains(const platform::Rect& r, const platform::Point& p) {
    return p.x >= r.origin.x && p.y >= r.origin.y && p.x < r.origin.x + r.size.width &&
           p.y < r.origin.y + r.size.height;
}

}  // namespace

std::vector<TextContrast> Legibility::contrasts(const ShownViews& shown, const platform::Bitmap& picture) {
    std::vector<TextContrast> measured;
    if (picture.isNull()) return measured;
    for (const auto& view : shown.all()) {
        if (!view.reachable) continue;
        for (const auto& text : view.texts) {
            const Box ink = box(text.ink);
            std::vector<Rgb> ground = groundAround(ink, box(view.seen), picture);
            if (ground.empty() || !showsItsColour(text, ink, median(ground), picture)) continue;
            std::vector<double> ratios;
            for (const auto& g : ground) ratios.push_back(contrast(over(text, g), g));
            std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 4, ratios.end());
            measured.push_back({ view.type, text.text, ratios[ratios.size() / 4], text.isLarge() ? 3.0 : 4.5 });
        }
    }
    return measured;
}

std::vector<std::string> Legibility::unreadableTexts(const ShownViews& shown, const platform::Bitmap& picture) {
    std::vector<std::string> faults;
    for (const auto& text : contrasts(shown, picture)) {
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
    auto related = [&](size_t a, size_t b) { return a == b || shown.isInside(a, b) || shown.isInside(b, a); };
    for (size_t c = 0; c < views.size(); ++c) {
        const ShownView& control = views[c];
        if (!control.isControl || !control.reachable || control.seen.size.width <= 0) continue;
        for (size_t other = c + 1; other < views.size(); ++other)
            if (views[other].isControl && views[other].reachable && !related(c, other) &&
                overlap(control.seen, views[other].seen))
                faults.push_back("the " + nameOf(control) + " at " + pixels(control.seen) + " and the " +
                                 nameOf(views[other]) + " at " + pixels(views[other].seen) + " overlap");
        for (size_t v = 0; v < views.size(); ++v) {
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
                view = i;
                --steps;
            }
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
            if (onIt && !inside(control.frame, bar.seen))
                faults.push_back("the " + nameOf(control) + " at " + pixels(control.frame) +
                                 " reaches past the " + nameOf(bar) + " at " + pixels(bar.seen));
        }
    }
    return faults;
}

}  // namespace folivan::testing
