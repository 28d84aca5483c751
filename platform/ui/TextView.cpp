#include "platform/ui/TextView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/DrawingContext.h"
#include "platform/ui/TextLayout.h"

namespace platform {
namespace {

TextLayout::Style wrapped(const Font& font) {
    return { font, TextAlignment::Left, LineBreakMode::WordWrap, 0, true };
}

}  // namespace

TextView::TextView() { setUserInteractionEnabled(false); }

TextView::TextView(const Rect& frame) : TextView() { setFrame(frame); }

Size TextView::sizeThatFits(Size size) const {
    if (m_text.empty()) return {};
    Size fitted = TextLayout::measure(m_text, wrapped(m_font), std::max(0.0, size.width));
    return { std::ceil(fitted.width), std::min(std::ceil(fitted.height), size.height) };
}

void TextView::setText(std::string text) {
    change(m_text, std::move(text));
    updateContentSize();
}

void TextView::setFont(const Font& font) {
    change(m_font, font);
    updateContentSize();
}

void TextView::boundsSizeDidChange() {
    updateContentSize();
    ScrollView::boundsSizeDidChange();
}

void TextView::updateContentSize() {
    setContentSize({ bounds().width(), sizeThatFits({ bounds().width(), 1e6 }).height });
}

void TextView::draw(DrawingContext& context, const Rect&) {
    Rect b = bounds();
    // The text starts at the top of the content, and the view shows the part its offset has scrolled to.
    // It is not centred in the measured height: drawn at a device scale, pango gives an empty line half
    // the height it measures at scale 1, and a long text of many paragraphs would start screens down.
    context.save();
    context.clip(b);
    context.drawText(m_text, { 0, 0, b.width(), contentSize().height }, wrapped(m_font), m_textColor);
    context.restore();
}

}  // namespace platform
