#pragma once
// A notice strip that slides down from under the top edge of a view with an icon and its text (one line,
// or as many as a long text needs, the strip growing with them), and slides back up after its duration
// (0: only when tapped) or when tapped. Despite the name it is a
// view. While shown, its superview and its timer keep it alive. Its view work runs on the main thread;
// displayAnimated and dismissAction move there, synchronously, when called from another thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"
#include "ui/forms/BannerAlertLabel.h"

namespace folivan {

class BannerAlertController : public platform::View {
public:
    BannerAlertController();
    ~BannerAlertController() override;

    const std::string& message() const { return m_message; }
    void setMessage(std::string message) { m_message = std::move(message); }
    double duration() const { return m_duration; }
    void setDuration(double duration) { m_duration = duration; }
    double displayY() const { return m_displayY; }
    void setDisplayY(double y) { m_displayY = y; }
    // Kept with the banner and not applied to its drawing.
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha) { m_alpha = alpha; }
    const std::optional<platform::Color>& textColor() const { return m_textColor; }
    void setTextColor(std::optional<platform::Color> color) { m_textColor = color; }
    // The label's background; light grey when none is set by the time the banner shows.
    const std::optional<platform::Color>& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<platform::Color> color) { m_backgroundColor = color; }
    const std::shared_ptr<const platform::Image>& icon() const { return m_icon; }
    void setIcon(std::shared_ptr<const platform::Image> icon) { m_icon = std::move(icon); }
    BannerAlertLabel& messageLabel() { return *m_messageLabel; }

    // In the root view of the application's first window.
    void displayAnimated(bool animated);
    // REQUIRES: the main thread.
    void displayAnimated(bool animated, platform::View& view);
    void dismissAnimated(bool animated);
    void dismissAction();
    bool isShown() const { return superview() != nullptr; }

    std::string typeName() const override { return "BannerAlertController"; }

private:
    static constexpr double bannerHeight = 32;
    void arm();

    bool m_animatedWhenDismissed{ false };
    std::shared_ptr<platform::Timer> m_dismissTimer;
    std::shared_ptr<BannerAlertLabel> m_messageLabel;
    std::string m_message;
    double m_duration{ 0 };
    double m_displayY{ 45 };
    double m_alpha{ 1 };
    std::optional<platform::Color> m_textColor;
    std::optional<platform::Color> m_backgroundColor;
    std::shared_ptr<const platform::Image> m_icon;
};

}  // namespace folivan
