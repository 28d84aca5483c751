#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/DrawingContext.h"

namespace platform {

Label::Label() { setUserInteractionEnabled(false); }

Label::Label(const Rect& frame) : Label() { setFrame(frame); }

Font Label::displayedFont() const {
    Font font = m_font;
    if (!m_adjustsFontSizeToFitWidth || m_numberOfLines != 1 || m_text.empty()) return font;
    double width = bounds().width();
    double floor = std::max(1.0, m_minimumFontSize);
    while (font.pointSize > floor &&
           font.sizeOfText(m_text, { 1e6, 1e6 }, LineBreakMode::Clip, 1).width > width)
        font.pointSize = std::max(floor, font.pointSize - 0.5);
    return font;
}

TextLayout::Style Label::style() const {
    return { displayedFont(), m_textAlignment, m_lineBreakMode, m_numberOfLines };
}

Size Label::sizeThatFits(Size size) const {
    TextLayout::Style s = style();
    Size fitted = TextLayout::measure(m_text, s, m_numberOfLines == 1 ? -1 : size.width);
    return { std::ceil(fitted.width), std::ceil(fitted.height) };
}

void Label::draw(DrawingContext& context, const Rect& rect) { drawText(context, rect); }

void Label::drawText(DrawingContext& context, const Rect& rect) {
    TextLayout::Style s = style();
    Color color = m_enabled ? m_textColor : m_textColor.withAlpha(m_textColor.alpha * 0.5);
    if (m_shadowColor)
        context.drawText(m_text, rect.offsetBy(m_shadowOffset.width, m_shadowOffset.height), s,
                         *m_shadowColor);
    context.drawText(m_text, rect, s, color);
}

}  // namespace platform
