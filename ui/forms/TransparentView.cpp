/*
 * Turns a hit on the view itself into none and passes a subview's hit on unchanged.
 */
#include "ui/forms/TransparentView.h"

#include "platform/ui/Screen.h"

namespace folivan {

using namespace platform;

TransparentView::TransparentView(const Rect& frame) : View(frame) {
    // Without a main screen the scale falls back to 1.
    double scale = Screen::main() ? Screen::main()->scale() : 1.0;
    setContentScaleFactor(scale);
    layer().setContentsScale(scale);
}

View* TransparentView::hitTest(Point point, const Event* event) {
    View* hit = View::hitTest(point, event);
    return hit == this ? nullptr : hit;
}

}  // namespace folivan
