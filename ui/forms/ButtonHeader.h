#pragma once
// A section header that is a button: the background image with the title over it; a tap calls the
// action on its target (held strongly). Main thread only.

#include <functional>
#include <memory>

#include "platform/graphics/Image.h"
#include "ui/forms/TableHeader.h"

namespace folivan {

class ButtonHeader : public TableHeader {
public:
    static std::shared_ptr<ButtonHeader> buttonWithBackground(
        std::shared_ptr<const platform::Image> background, std::optional<std::string> title);

    void whenTappedCallTarget(std::shared_ptr<void> target, std::function<void()> action);

    const std::shared_ptr<const platform::Image>& backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(std::shared_ptr<const platform::Image> image) {
        m_backgroundImage = std::move(image);
    }

    double height() override;
    std::shared_ptr<platform::View> view() override;

private:
    std::shared_ptr<const platform::Image> m_backgroundImage;
    std::shared_ptr<void> m_actionTarget;
    std::function<void()> m_action;
};

}  // namespace folivan
