/*
 * Lays out one button per choice in a strip along the bottom edge of the key window and hands the
 * strip back. A press runs the choice's action and leaves the strip in place, so taking it down is
 * up to the caller.
 */
#include "platform/services/ChoicePanel.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"

namespace platform {

std::shared_ptr<View> ChoicePanel::show(const std::string& label, const Choices& choices) {
    constexpr double rowHeight = 44;
    Window* window = Application::shared().keyWindow();
    auto panel = std::make_shared<View>();
    panel->setAccessibilityLabel(label);
    // Opaque: on a tablet the panel stands over a page's text, which would read through a veil.
    panel->setBackgroundColor(Color::white(0.1));
    double width = window ? window->bounds().width() : 320;
    double height = rowHeight * static_cast<double>(choices.size());
    // Three choices make 3 * 44 = 132, so in a window 800 high the strip starts at 668.
    panel->setFrame({ 0, window ? window->bounds().height() - height : 0, width, height });
    double y = 0;
    for (const auto& [title, action] : choices) {
        auto button = std::make_shared<Button>(Button::Type::Custom);
        button->setTitle(title, Normal);
        button->setFrame({ 8, y + 2, width - 16, rowHeight - 4 });
        // The action is copied into the button because choices belongs to the caller and may be
        // gone by the time of the press.
        button->addTarget(
            panel.get(), [action = action](Control&, const Event*) { action(); }, TouchUpInside);
        panel->addSubview(button);
        y += rowHeight;
    }
    if (window) window->addSubview(panel);
    return panel;
}

}  // namespace platform
