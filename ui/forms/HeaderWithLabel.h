#pragma once
// A section header with a centred bold label and a shadow, in a size and colours of the screen's
// choosing (white on a black shadow, 18 points, by default). Main thread only.

#include <memory>

#include "platform/ui/Color.h"
#include "ui/forms/TableHeader.h"

namespace folivan {

class HeaderWithLabel : public TableHeader {
public:
    static std::shared_ptr<HeaderWithLabel> headerWithTitle(std::optional<std::string> title);

    const platform::Color& textColor() const { return m_textColor; }
    void setTextColor(const platform::Color& color) { m_textColor = color; }
    const platform::Color& shadowColor() const { return m_shadowColor; }
    void setShadowColor(const platform::Color& color) { m_shadowColor = color; }
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size) { m_fontSize = size; }

    double height() override;
    std::shared_ptr<platform::View> view() override;

private:
    platform::Color m_textColor{ platform::Color::white() };
    platform::Color m_shadowColor{ platform::Color::black() };
    double m_fontSize{ 18 };
};

}  // namespace folivan
