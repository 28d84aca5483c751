/*
 * Places the strip just above its host's top edge, slides it to its resting place and later slides
 * it out and removes it. The path runs from displayAnimated through the end of the first slide to
 * arm(), which sets up the tap and the timer, and from either of these to dismissAction(). The
 * animation blocks hold the banner strongly, so it lives until its slide has ended. The code calls
 * shared_from_this(), so a banner must be owned by a shared_ptr before it is shown or dismissed.
 */
#include "ui/forms/BannerAlertController.h"

#include <cmath>

#include "core/Log.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/BundleImage.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace folivan {

using namespace platform;

namespace {

constexpr double slideSeconds = 0.25;

// Runs block on the main thread: at once there, otherwise waiting for the main queue to run it.
void onMainThread(const std::function<void()>& block) {
    // Waiting on the main queue from the main thread itself would never end, so there the block is
    // called directly.
    if (Thread::isMainThread())
        block();
    else
        DispatchQueue::main().sync(block);
}

}  // namespace

BannerAlertController::BannerAlertController()
    : m_messageLabel(std::make_shared<BannerAlertLabel>(bounds())) {
    m_messageLabel->setText("");
    m_messageLabel->setTextAlignment(TextAlignment::Center);
    m_messageLabel->setNumberOfLines(0);
    m_messageLabel->setLineBreakMode(LineBreakMode::WordWrap);
    m_messageLabel->setBackgroundColor(Color::clear());
    m_messageLabel->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    m_icon = BundleImage::named("fv-icon");
    setAutoresizingMask(FlexibleWidth);
    addSubview(m_messageLabel);
}

BannerAlertController::~BannerAlertController() {
    if (m_dismissTimer) m_dismissTimer->invalidate();
    KES_LOG("Releasing banner alert");
}

void BannerAlertController::displayAnimated(bool animated) {
    auto self = std::static_pointer_cast<BannerAlertController>(shared_from_this());
    onMainThread([self, animated] {
        auto windows = Application::shared().windows();
        // Without a window or a root view controller nothing is shown, and the caller is not told.
        auto root = windows.empty() ? nullptr : windows.front()->rootViewController();
        if (root) self->displayAnimated(animated, *root->view());
    });
}

void BannerAlertController::displayAnimated(bool animated, View& view) {
    KES_LOG("Banner alert display: %@", m_message);
    m_messageLabel->setText(m_message);
    if (!m_backgroundColor) m_backgroundColor = Color::lightGray();
    m_messageLabel->setBackgroundColor(*m_backgroundColor);
    m_messageLabel->setIcon(m_icon);
    m_messageLabel->setTextColor(m_textColor.value_or(Color::black()));
    double width = view.bounds().width();
    // The text has to be set before this measurement. An excess of 17.2 points is rounded up to 18
    // and gives a strip of 50; a single line leaves it at 32.
    double height = bannerHeight + std::ceil(m_messageLabel->heightBeyondOneLine(width));
    setFrame({ 0, -height, width, height });
    m_messageLabel->setFrame(bounds());
    view.addSubview(shared_from_this());
    layer().setShadowColor(Color::black());
    layer().setShadowOffset({ 2, 2 });
    layer().setShadowOpacity(1.0);
    layer().setShadowRadius(4);
    // The path is taken from the bounds, so it has to follow setFrame.
    layer().setShadowPath(bounds());
    m_animatedWhenDismissed = animated;
    view.bringSubviewToFront(this);
    auto self = std::static_pointer_cast<BannerAlertController>(shared_from_this());
    // With the default m_displayY of 45 the strip comes to rest at y = 29.
    Rect resting(0, m_displayY - 16, width, height);
    // Arming waits for the end of the slide, so the duration counts from the moment the banner is
    // at rest.
    Animation::animate(
        animated ? slideSeconds : 0, [self, resting] { self->setFrame(resting); },
        [self](bool) { self->arm(); });
}

void BannerAlertController::arm() {
    std::weak_ptr<BannerAlertController> weak =
        std::static_pointer_cast<BannerAlertController>(shared_from_this());
    // The banner owns this recognizer, so a strong reference in its handler would keep the banner
    // alive for good.
    addGestureRecognizer(std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer&) {
        if (auto self = weak.lock()) self->dismissAction();
    }));
    if (m_duration == 0) return;
    auto self = std::static_pointer_cast<BannerAlertController>(shared_from_this());
    // The timer holds the banner and the banner holds the timer; dismissAction breaks this ring by
    // dropping the timer.
    m_dismissTimer = RunLoop::main().schedule(m_duration, false, [self] { self->dismissAction(); });
}

void BannerAlertController::dismissAnimated(bool animated) {
    m_animatedWhenDismissed = animated;
    dismissAction();
}

void BannerAlertController::dismissAction() {
    if (m_dismissTimer) {
        m_dismissTimer->invalidate();
        m_dismissTimer.reset();
    }
    if (!superview()) return;
    auto self = std::static_pointer_cast<BannerAlertController>(shared_from_this());
    onMainThread([self] {
        // Asked again because the wait for the main thread may have given another call time to
        // remove the banner.
        View* host = self->superview();
        if (!host) return;
        double height = self->bounds().height();
        Rect away(0, -height, host->bounds().width(), height);
        Animation::animate(
            self->m_animatedWhenDismissed ? slideSeconds : 0, [self, away] { self->setFrame(away); },
            [self](bool) {
                // A second dismissal during the slide starts a second animation, and whichever
                // ends last finds the banner already removed.
                if (self->superview()) self->removeFromSuperview();
            });
    });
}

}  // namespace folivan
