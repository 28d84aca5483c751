/*
 * Measures contrast from finished pixels. readScreen() renders a tree and passes each drawn text
 * to contrastOnGround(), which gathers the ring of ground around the glyphs, checks that their
 * colour really shows, and ranks the contrast against each ground pixel. pixelsStandingOut() uses
 * the same colour arithmetic for marks that are not text.
 */
#include "tests/support/TextContrast.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewRenderer.h"

namespace folivan::testing {
namespace {

struct Rgb {
    double red{ 0 }, green{ 0 }, blue{ 0 };
};

// Reads four bytes a pixel, red first, and leaves out the fourth. The position is not checked
// here: callers clip their loops to the picture.
Rgb pixelAt(const platform::Bitmap& picture, int x, int y) {
    const std::uint8_t* p = picture.row(y) + 4 * x;
    return { p[0] / 255.0, p[1] / 255.0, p[2] / 255.0 };
}

// Relative luminance: the sRGB curve is undone before the channels are weighted, so black gives 0
// and white 1.
double luminance(const Rgb& c) {
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

// The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
// give 1; white and black give 1.05 / 0.05 = 21.
double contrast(const Rgb& a, const Rgb& b) {
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double distance(const Rgb& a, const Rgb& b) {
    return std::max({ std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue) });
}

// The glyphs' colour as it lands on that ground.
Rgb over(const Glyphs& glyphs, const Rgb& ground) {
    double a = std::clamp(glyphs.alpha, 0.0, 1.0);
    return { glyphs.red * a + ground.red * (1 - a), glyphs.green * a + ground.green * (1 - a),
             glyphs.blue * a + ground.blue * (1 - a) };
}

// Right and bottom lie just outside the box, so a box from 4 to 6 holds pixels 4 and 5.
struct Box {
    int left{ 0 }, top{ 0 }, right{ 0 }, bottom{ 0 };
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Rounds outwards, so pixels covered in part count: an origin of 10.4 and a width of 5.2 give 10
// to 16.
Box box(const platform::Rect& r) {
    return { static_cast<int>(std::floor(r.origin.x)), static_cast<int>(std::floor(r.origin.y)),
             static_cast<int>(std::ceil(r.origin.x + r.size.width)),
             static_cast<int>(std::ceil(r.origin.y + r.size.height)) };
}

Box grown(Box b, int by) { return { b.left - by, b.top - by, b.right + by, b.bottom + by }; }

// The ground: the pixels from two to six pixels around the glyphs (clear of their edges' smoothing and of
// a shadow a point under them), inside their view where enough of them are, else wherever they are.
std::vector<Rgb> groundAround(const Box& ink, const Box& view, const platform::Bitmap& picture) {
    // For ink from column 10 to 20, the ring takes columns 4 to 7 on the left and 22 to 25 on the
    // right.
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

// Each channel is ranked by itself, so the result may be a colour no pixel has. The list must not
// be empty; of four values the third smallest is taken.
Rgb median(const std::vector<Rgb>& pixels) {
    auto middle = [&](double Rgb::*channel) {
        std::vector<double> values;
        for (const auto& p : pixels) values.push_back(p.*channel);
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    return { middle(&Rgb::red), middle(&Rgb::green), middle(&Rgb::blue) };
}

// Whether the glyphs' place shows their colour: a text under another view shows that view instead.
bool showsItsColour(const Glyphs& glyphs, const Box& ink, const Rgb& ground, const platform::Bitmap& picture) {
    // Black on white is 1 apart and allows 0.40; a grey 0.5 away from its ground allows 0.225.
    // Text in its ground's own colour still matches, within 0.05, and so is measured as poor
    // contrast, not reported as hidden.
    const Rgb colour = over(glyphs, ground);
    // Smoothed edges of thin strokes never quite reach the colour; the allowance grows with the contrast.
    const double allowance = 0.35 * distance(colour, ground) + 0.05;
    int matching = 0;
    for (int y = std::max(0, ink.top); y < std::min(picture.height(), ink.bottom); ++y)
        for (int x = std::max(0, ink.left); x < std::min(picture.width(), ink.right); ++x)
            if (distance(pixelAt(picture, x, y), colour) <= allowance && ++matching >= 3) return true;
    return false;
}

}  // namespace

std::optional<double> contrastOnGround(const platform::Bitmap& picture, const Glyphs& glyphs) {
    if (picture.isNull()) return std::nullopt;
    const Box ink = box(glyphs.ink);
    std::vector<Rgb> ground = groundAround(ink, box(glyphs.within), picture);
    // The ring is empty when it falls wholly outside the picture; this test must come before
    // median(), which needs a pixel.
    if (ground.empty() || !showsItsColour(glyphs, ink, median(ground), picture)) return std::nullopt;
    std::vector<double> ratios;
    // The glyphs are laid over each ground pixel anew, since translucent text takes a different
    // colour on each.
    for (const auto& g : ground) ratios.push_back(contrast(over(glyphs, g), g));
    // The lower quartile, not the minimum, so a few odd pixels do not decide: of 100 ratios, the
    // one at index 25 is returned.
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 4, ratios.end());
    return ratios[ratios.size() / 4];
}

int pixelsStandingOut(const platform::Bitmap& picture, const platform::Rect& region, double ratio) {
    const Box b = box(region);
    std::vector<Rgb> pixels;
    for (int y = std::max(0, b.top); y < std::min(picture.height(), b.bottom); ++y)
        for (int x = std::max(0, b.left); x < std::min(picture.width(), b.right); ++x)
            pixels.push_back(pixelAt(picture, x, y));
    if (pixels.empty()) return 0;
    // The median is the ground's colour only while the mark covers less than half of the region.
    const Rgb usual = median(pixels);
    return static_cast<int>(
        std::count_if(pixels.begin(), pixels.end(), [&](const Rgb& p) { return contrast(p, usual) >= ratio; }));
}

// The pointer leads into texts, so it holds only while this ReadScreen lives and its list is
// unchanged.
const ReadText* ReadScreen::find(const std::string& text, bool part) const {
    for (const auto& read : texts)
        if (part ? read.text.find(text) != std::string::npos : read.text == text) return &read;
    return nullptr;
}

ReadScreen readScreen(platform::View& root, double scale) {
    std::vector<platform::DrawingContext::DrawnText> drawn;
    auto image = platform::ViewRenderer::render(root, scale, &drawn);
    ReadScreen screen;
    if (!image) return screen;
    // The picture as the glass shows it: the renderer's premultiplied colours over black.
    screen.picture = image->bitmap();
    for (const auto& text : drawn) {
        // The view's frame is in the root's points and is scaled to pixels; the ink is used as it
        // comes. At scale 2, a view at (10, 5) starts at pixel (20, 10).
        platform::Rect frame = text.view->convertRect(text.view->bounds(), &root);
        platform::Rect within(frame.origin.x * scale, frame.origin.y * scale, frame.size.width * scale,
                              frame.size.height * scale);
        Glyphs glyphs{ text.ink, within, text.color.red, text.color.green, text.color.blue, text.color.alpha };
        // Judged by the font's own points, not multiplied by scale, so the needed ratio is the
        // same at any scale: 14 bold needs 3, 17 regular 4.5.
        bool large = text.font.pointSize >= 18 || (text.font.bold && text.font.pointSize >= 14);
        screen.texts.push_back({ text.text, text.ink, contrastOnGround(screen.picture, glyphs), large ? 3.0 : 4.5 });
    }
    return screen;
}

}  // namespace folivan::testing
