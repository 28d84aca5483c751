#pragma once
// A read-only view of text of any length: wrapped at word boundaries within its width and drawn from the
// top, in its font and colour. It measures the height its text needs for a width with TextLayout, and
// text taller than the view scrolls (once the view takes touches: it does not by default).
// Main thread only.

#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/ScrollView.h"

namespace platform {

class TextView : public ScrollView {
public:
    TextView();
    explicit TextView(const Rect& frame);

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color) { change(m_textColor, color); }

    // The text's size wrapped within size.width and cut at size.height (0 by 0 without text).
    Size sizeThatFits(Size size) const override;

    void draw(DrawingContext& context, const Rect& rect) override;
    std::string shownText() const override { return m_text; }
    std::string typeName() const override { return "TextView"; }

protected:
    void boundsSizeDidChange() override;

private:
    // The content is the text's whole height at the view's width.
    void updateContentSize();

    std::string m_text;
    Font m_font{ Font::systemFont(17) };
    Color m_textColor{ Color::black() };
};

}  // namespace platform
