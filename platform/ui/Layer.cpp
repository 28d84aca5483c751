#include "platform/ui/Layer.h"

#include "platform/ui/View.h"

namespace platform {

Rect Layer::frame() const { return m_view.frame(); }

void Layer::setFrame(const Rect& frame) { m_view.setFrame(frame); }

Color Layer::backgroundColor() const { return m_view.backgroundColor(); }

void Layer::setBackgroundColor(const Color& color) { m_view.setBackgroundColor(color); }

void Layer::changed() { m_view.setNeedsDisplay(); }

}  // namespace platform
