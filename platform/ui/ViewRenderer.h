#pragma once
// Draws a view tree (usually a window) into a picture with cairo and pango, so that tests and people can
// look at a screen: backgrounds, borders, corner radii, shadows, transforms, alpha and clipping, and each
// view's own drawing. Hidden views are left out. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/DrawingContext.h"

namespace platform {

class Image;
class View;

class ViewRenderer {
public:
    // The view's bounds drawn at scale pixels per point; the texts drawn go to texts when it is given.
    static std::shared_ptr<Image> render(View& view, double scale = 2.0,
                                         std::vector<DrawingContext::DrawnText>* texts = nullptr);
    // The same drawn straight into the caller's pixels (a desktop window's), which are cleared first:
    // premultiplied ARGB in native 32-bit words, rows stride bytes apart (a multiple of 4). False when
    // cairo cannot draw there.
    static bool renderInto(View& view, double scale, std::uint8_t* pixels, int width, int height, int stride,
                           std::vector<DrawingContext::DrawnText>* texts = nullptr);
    // The texts that the view's tree, drawn as it stands, shows shorter than they are.
    static std::vector<DrawingContext::DrawnText> cutTexts(View& view);
    // Renders and writes a PNG file; false when it cannot be written.
    static bool writePNG(View& view, const std::string& path, double scale = 2.0);
};

}  // namespace platform
