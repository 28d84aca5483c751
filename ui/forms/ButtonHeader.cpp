/*
 * Builds a section header as a button as tall as its background image. Each call of view() makes a
 * new container and button from the current fields, so the image, title and action have to be set
 * before it.
 */
#include "ui/forms/ButtonHeader.h"

#include "platform/ui/Button.h"

namespace folivan {

using namespace platform;

std::shared_ptr<ButtonHeader> ButtonHeader::buttonWithBackground(std::shared_ptr<const Image> background,
                                                                 std::optional<std::string> title) {
    auto header = std::make_shared<ButtonHeader>();
    header->setBackgroundImage(std::move(background));
    header->setTitle(std::move(title));
    return header;
}

void ButtonHeader::whenTappedCallTarget(std::shared_ptr<void> target, std::function<void()> action) {
    m_actionTarget = std::move(target);
    m_action = std::move(action);
}

// Without an image the height is 0, and the button takes up no room.
double ButtonHeader::height() { return m_backgroundImage ? m_backgroundImage->size().height : 0; }

std::shared_ptr<View> ButtonHeader::view() {
    double h = height();
    auto container = std::make_shared<View>(Rect(10, 0, 300, h));
    auto button = Button::make(Button::Type::Custom, { 10, 0, 300, h });
    button->setBackgroundImage(m_backgroundImage, Normal);
    button->setTitle(title(), Normal);
    button->titleLabel().setFont(Font::boldSystemFont(18));
    button->titleLabel().setAdjustsFontSizeToFitWidth(true);
    button->titleLabel().setMinimumFontSize(10);
    // The handler keeps these copies, so the target lives as long as the button does, and a later
    // whenTappedCallTarget affects only views made after it.
    auto target = m_actionTarget;
    auto action = m_action;
    button->addTarget(
        this,
        [target, action](Control&, const Event*) {
            // A null target silences even a set action, and calling an empty function would throw.
            if (target && action) action();
        },
        TouchUpInside);
    button->setAutoresizingMask(View::FlexibleWidth);
    container->addSubview(button);
    return container;
}

}  // namespace folivan
