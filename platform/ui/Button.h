#pragma once
// A push button: a title, an image and a background image for each control state (a state without its
// own falls back to the normal state's), shown through its title label and image view. A custom button
// draws only what it is given; a rounded-rectangle button has the platform's white rounded face.
// Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace platform {

class Button : public Control {
public:
    enum class Type { Custom = 0, RoundedRect = 1 };

    explicit Button(Type type = Type::Custom);
    static std::shared_ptr<Button> make(Type type, const Rect& frame = {});

    Type buttonType() const { return m_type; }

    void setTitle(std::optional<std::string> title, unsigned state);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(std::optional<Color> color, unsigned state);
    std::optional<Color> titleColorForState(unsigned state) const;
    void setImage(std::shared_ptr<const Image> image, unsigned state);
    std::shared_ptr<const Image> imageForState(unsigned state) const;
    void setBackgroundImage(std::shared_ptr<const Image> image, unsigned state);
    std::shared_ptr<const Image> backgroundImageForState(unsigned state) const;

    // What the current state shows.
    std::string currentTitle() const;
    std::shared_ptr<const Image> currentImage() const;
    std::shared_ptr<const Image> currentBackgroundImage() const;

    Label& titleLabel() { return *m_titleLabel; }
    ImageView& imageView() { return *m_imageView; }

    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    void draw(DrawingContext& context, const Rect& rect) override;
    std::string shownText() const override { return currentTitle(); }
    std::string typeName() const override { return "Button"; }

private:
    struct StateContent {
        std::optional<std::string> title;
        std::optional<Color> titleColor;
        std::shared_ptr<const Image> image;
        std::shared_ptr<const Image> backgroundImage;
    };
    // The value of field for the current state, else the normal state's.
    template <class T>
    T lookup(unsigned state, T StateContent::*field) const;
    void refresh();

    Type m_type;
    std::map<unsigned, StateContent> m_content;
    std::shared_ptr<Label> m_titleLabel{ std::make_shared<Label>() };
    std::shared_ptr<ImageView> m_imageView{ std::make_shared<ImageView>() };
};

}  // namespace platform
