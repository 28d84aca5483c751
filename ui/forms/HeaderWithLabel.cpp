/*
 * Builds a section header whose height follows from its title and font size. view() makes a new
 * container and label on every call, so a colour or size set later shows only in views made
 * afterwards.
 */
#include "ui/forms/HeaderWithLabel.h"

#include "platform/ui/Label.h"

namespace folivan {

using namespace platform;

std::shared_ptr<HeaderWithLabel> HeaderWithLabel::headerWithTitle(std::optional<std::string> title) {
    auto header = std::make_shared<HeaderWithLabel>();
    header->setTitle(std::move(title));
    return header;
}

// Only a missing title gives height 0; an empty one still takes 28 points at the default size of
// 18.
double HeaderWithLabel::height() { return title() ? m_fontSize + 10 : 0; }

std::shared_ptr<View> HeaderWithLabel::view() {
    double h = height();
    auto container = std::make_shared<View>(Rect(0, 0, 320, h));
    auto label = std::make_shared<Label>(Rect(20, 0, 280, h));
    label->setBackgroundColor(Color::clear());
    label->setText(title().value_or(""));
    label->setTextColor(m_textColor);
    label->setShadowColor(m_shadowColor);
    // The shadow falls one point to the left and one down.
    label->setShadowOffset({ -1, 1 });
    label->setTextAlignment(TextAlignment::Center);
    label->setFont(Font::boldSystemFont(m_fontSize));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(8);
    label->setAutoresizingMask(View::FlexibleWidth);
    container->addSubview(label);
    return container;
}

}  // namespace folivan
