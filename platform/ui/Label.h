#pragma once
// A view that shows text: font, colour, alignment, number of lines, line breaking, an optional shadow and
// shrinking to fit its width down to a minimum size. Not interactive by default. Main thread only.

#include <optional>
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

namespace platform {

class Label : public View {
public:
    Label();
    explicit Label(const Rect& frame);

    const std::string& text() const { return m_text; }
    void setText(std::string text) { change(m_text, std::move(text)); }
    const Font& font() const { return m_font; }
    void setFont(const Font& font) { change(m_font, font); }
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color) { change(m_textColor, color); }
    TextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(TextAlignment alignment) { change(m_textAlignment, alignment); }
    // 0: as many lines as the text needs.
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines) { change(m_numberOfLines, lines); }
    LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode) { change(m_lineBreakMode, mode); }
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSizeToFitWidth; }
    void setAdjustsFontSizeToFitWidth(bool adjusts) { change(m_adjustsFontSizeToFitWidth, adjusts); }
    double minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(double size) { change(m_minimumFontSize, size); }
    const std::optional<Color>& shadowColor() const { return m_shadowColor; }
    void setShadowColor(std::optional<Color> color) { change(m_shadowColor, color); }
    Size shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(Size offset) { change(m_shadowOffset, offset); }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { change(m_enabled, enabled); }

    // The font the text is drawn in: the font, or a smaller one when it must shrink to fit one line.
    Font displayedFont() const;
    Size sizeThatFits(Size size) const override;

    void draw(DrawingContext& context, const Rect& rect) override;
    // Draws the text as the label shows it, in rect.
    virtual void drawText(DrawingContext& context, const Rect& rect);
    std::string shownText() const override { return m_text; }
    std::string typeName() const override { return "Label"; }

private:
    TextLayout::Style style() const;

    std::string m_text;
    Font m_font{ Font::systemFont(17) };
    Color m_textColor{ Color::black() };
    TextAlignment m_textAlignment{ TextAlignment::Left };
    int m_numberOfLines{ 1 };
    LineBreakMode m_lineBreakMode{ LineBreakMode::TruncateTail };
    bool m_adjustsFontSizeToFitWidth{ false };
    double m_minimumFontSize{ 0 };
    std::optional<Color> m_shadowColor;
    Size m_shadowOffset{ 0, -1 };
    bool m_enabled{ true };
};

}  // namespace platform
