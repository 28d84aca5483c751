/*
 * Keeps a title, a title colour and images for each control state, and shows those of the current
 * state in an image view and a label side by side. The content setters write into m_content under
 * the state's value and call refresh, which copies the current content into the two subviews and
 * lays them out at once. The enabled, selected and highlighted setters end in refresh as well. The
 * background image has no subview; draw paints it.
 */
#include "platform/ui/Button.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/DrawingContext.h"

namespace platform {

Button::Button(Type type) : m_type(type) {
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setFont(type == Type::RoundedRect ? Font::boldSystemFont(15) : Font::systemFont(15));
    // Written straight into the map, because setTitleColor would run refresh before the subviews
    // are added.
    m_content[Normal].titleColor = type == Type::RoundedRect ? Color{ 0.2, 0.3, 0.5, 1 } : Color::white();
    addSubview(m_imageView);
    addSubview(m_titleLabel);
    refresh();
}

std::shared_ptr<Button> Button::make(Type type, const Rect& frame) {
    auto button = std::make_shared<Button>(type);
    button->setFrame(frame);
    return button;
}

// Matches the whole state value, then falls back on Normal for each field separately: a state
// given just a title keeps the Normal image. A combination of states finds an entry made for that
// same combination or goes to Normal, not to its parts. An empty title counts as set and hides the
// Normal one, while nullopt or a null image falls back.
template <class T>
T Button::lookup(unsigned state, T StateContent::*field) const {
    auto own = m_content.find(state);
    if (own != m_content.end() && own->second.*field) return own->second.*field;
    auto normal = m_content.find(Normal);
    return normal != m_content.end() ? normal->second.*field : T{};
}

void Button::setTitle(std::optional<std::string> title, unsigned state) {
    m_content[state].title = std::move(title);
    refresh();
}

std::optional<std::string> Button::titleForState(unsigned state) const {
    return lookup(state, &StateContent::title);
}

void Button::setTitleColor(std::optional<Color> color, unsigned state) {
    m_content[state].titleColor = color;
    refresh();
}

std::optional<Color> Button::titleColorForState(unsigned state) const {
    return lookup(state, &StateContent::titleColor);
}

void Button::setImage(std::shared_ptr<const Image> image, unsigned state) {
    m_content[state].image = std::move(image);
    refresh();
}

std::shared_ptr<const Image> Button::imageForState(unsigned state) const {
    return lookup(state, &StateContent::image);
}

void Button::setBackgroundImage(std::shared_ptr<const Image> image, unsigned state) {
    m_content[state].backgroundImage = std::move(image);
    refresh();
}

std::shared_ptr<const Image> Button::backgroundImageForState(unsigned state) const {
    return lookup(state, &StateContent::backgroundImage);
}

std::string Button::currentTitle() const { return titleForState(state()).value_or(""); }

std::shared_ptr<const Image> Button::currentImage() const { return imageForState(state()); }

std::shared_ptr<const Image> Button::currentBackgroundImage() const {
    return backgroundImageForState(state());
}

void Button::setEnabled(bool enabled) {
    // The base class takes the change first, since refresh picks the content by state().
    Control::setEnabled(enabled);
    refresh();
}

void Button::setSelected(bool selected) {
    Control::setSelected(selected);
    refresh();
}

void Button::setHighlighted(bool highlighted) {
    Control::setHighlighted(highlighted);
    refresh();
}

void Button::refresh() {
    m_titleLabel->setText(currentTitle());
    m_titleLabel->setTextColor(titleColorForState(state()).value_or(Color::white()));
    m_imageView->setImage(currentImage());
    setNeedsLayout();
    layoutIfNeeded();
}

// Centres image and title as one group, the image first and never larger than the bounds. In a
// button 100 wide, an image of 20 and a title of 50 start at (100 - 20 - 50) / 2 = 15, which puts
// the title at 35. A title that wants 90 is cut to the 80 left over, and the group starts at 0.
void Button::layoutSubviews() {
    Rect b = bounds();
    Size imageSize = m_imageView->image() ? m_imageView->image()->size() : Size{};
    imageSize = { std::min(imageSize.width, b.width()), std::min(imageSize.height, b.height()) };
    double titleWidth = m_titleLabel->text().empty()
                            ? 0
                            : std::min(b.width() - imageSize.width, m_titleLabel->sizeThatFits(b.size).width);
    double left = b.x() + (b.width() - imageSize.width - titleWidth) / 2;
    m_imageView->setFrame({ left, b.midY() - imageSize.height / 2, imageSize.width, imageSize.height });
    m_titleLabel->setFrame({ left + imageSize.width, b.y(), std::max(0.0, titleWidth), b.height() });
}

// Adds no margin around the content, and counts the image at its full size even where
// layoutSubviews would shrink it.
Size Button::sizeThatFits(Size size) const {
    Size title = m_titleLabel->sizeThatFits(size);
    Size image = m_imageView->image() ? m_imageView->image()->size() : Size{};
    return { title.width + image.width, std::max(title.height, image.height) };
}

void Button::draw(DrawingContext& context, const Rect&) {
    if (m_type == Type::RoundedRect) {
        context.fillRect(bounds(), isHighlighted() ? Color{ 0.2, 0.4, 0.9, 1 } : Color::white(), 8);
        context.strokeRect(bounds(), Color::gray(), 1, 8);
    }
    // Drawn last, so it covers the fill and outline of a rounded button.
    if (auto background = currentBackgroundImage()) context.drawImage(*background, bounds());
}

}  // namespace platform
