#pragma once
// Draws a view tree (usually a window) into a picture with cairo and pango, so that tests and people can
// look at a screen: backgrounds, borders, corner radii, shadows, transforms, alpha and clipping, and each
// view's own drawing. Hidden views are left out. Main thread only.

#include <memory>
#include <string>

namespace platform {

class Image;
class View;

class ViewRenderer {
public:
    // The view's bounds drawn at scale pixels per point.
    static std::shared_ptr<Image> render(View& view, double scale = 2.0);
    // Renders and writes a PNG file; false when it cannot be written.
    static bool writePNG(View& view, const std::string& path, double scale = 2.0);
};

}  // namespace platform
