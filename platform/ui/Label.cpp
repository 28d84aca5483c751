/*
 * Measures and draws the label's text from one set of properties. Drawing goes from draw() to
 * drawText(), which takes its style from style() and so uses the possibly shrunken font, while
 * sizeThatFits() measures with the full font.
 */
#include "platform/ui/Label.h"

#include <cmath>

#include "platform/ui/DrawingContext.h"

namespace platform {

Label::Label() { setUserInteractionEnabled(false); }

Label::Label(const Rect& frame) : Label() { setFrame(frame); }

Font Label::displayedFont() const {
    // Shrinking applies to exactly one line; any other line count keeps the set font.
    if (!m_adjustsFontSizeToFitWidth || m_numberOfLines != 1) return m_font;
    return TextLayout::fittingFont(m_text, m_font, bounds().width(), m_minimumFontSize);
}

TextLayout::Style Label::style() const {
    return { displayedFont(), m_textAlignment, m_lineBreakMode, m_numberOfLines };
}

// The size the whole text takes: shrinking is the answer to less room, not a size of its own.
Size Label::sizeThatFits(Size size) const {
    TextLayout::Style s{ m_font, m_textAlignment, m_lineBreakMode, m_numberOfLines };
    // A one-line label passes -1 instead of the offered width, so the offer has no influence.
    Size fitted = TextLayout::measure(m_text, s, m_numberOfLines == 1 ? -1 : size.width);
    // Rounding up keeps a fraction from being cut off: 40.2 becomes 41.
    return { std::ceil(fitted.width), std::ceil(fitted.height) };
}

void Label::draw(DrawingContext& context, const Rect& rect) { drawText(context, rect); }

void Label::drawText(DrawingContext& context, const Rect& rect) {
    TextLayout::Style s = style();
    // A disabled label draws its text at half its alpha; the shadow keeps its own.
    Color color = m_enabled ? m_textColor : m_textColor.withAlpha(m_textColor.alpha * 0.5);
    // The shadow goes first so that the text lies over it.
    if (m_shadowColor)
        context.drawText(m_text, rect.offsetBy(m_shadowOffset.width, m_shadowOffset.height), s,
                         *m_shadowColor);
    context.drawText(m_text, rect, s, color);
}

}  // namespace platform
