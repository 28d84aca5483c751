/*
 * Holds the shared record of windows, status bar, orientation and life-cycle state, and passes
 * changes on to the delegate, the root view controllers and the notification centre. Windows enter
 * the list through windowBecameKey and are held weakly; windows() turns the list into strong
 * references to those still alive, which the rotation and memory-warning loops walk. Going to the
 * background and coming back both run through step, twice each, by way of Inactive.
 */
#include "platform/ui/Application.h"

#include <algorithm>

#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform {

Application& Application::shared() {
    static Application application;
    return application;
}

std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> alive;
    for (const auto& weak : m_windows)
        if (auto window = weak.lock()) alive.push_back(window);
    return alive;
}

// The strong reference made here ends with the call, so the pointer is good just as long as
// somebody else owns the window.
Window* Application::keyWindow() const { return m_keyWindow.lock().get(); }

void Application::windowBecameKey(const std::shared_ptr<Window>& window) {
    // Expired entries go first, so the list does not grow with windows that are gone. A window
    // that becomes key again keeps its old place in the order.
    std::erase_if(m_windows, [](const auto& weak) { return weak.expired(); });
    bool known = std::any_of(m_windows.begin(), m_windows.end(),
                             [&](const auto& weak) { return weak.lock() == window; });
    if (!known) m_windows.push_back(window);
    m_keyWindow = window;
}

void Application::setStatusBarHidden(bool hidden, StatusBarAnimation animation) {
    m_statusBarHidden = hidden;
    m_lastStatusBarAnimation = animation;
}

void Application::setStatusBarStyle(StatusBarStyle style, bool) { m_statusBarStyle = style; }

void Application::rotateTo(InterfaceOrientation orientation, double duration) {
    InterfaceOrientation from = m_orientation;
    if (orientation == from) return;
    // The accepting roots are gathered before anything changes and held strongly, so the same set
    // gets both rotate calls even if a callback drops a window or changes its root. When none
    // accepts, the orientation stays as it was.
    std::vector<std::shared_ptr<ViewController>> turning;
    for (auto& window : windows()) {
        auto root = window->rootViewController();
        if (root && root->shouldAutorotateToInterfaceOrientation(orientation)) turning.push_back(root);
    }
    if (turning.empty()) return;
    for (auto& root : turning) root->rotate(orientation, from, duration, false);
    m_orientation = orientation;
    auto screen = Screen::main();
    // The screen's bounds are read as its portrait size: 320 by 480 becomes 480 by 320 for a
    // landscape orientation.
    Size size = screen ? screen->bounds().size : Size{};
    if (isLandscape(orientation)) std::swap(size.width, size.height);
    for (auto& window : windows()) {
        window->setFrame({ { 0, 0 }, size });
        if (auto root = window->rootViewController(); root && root->isViewLoaded())
            root->view()->setFrame(window->bounds());
        window->layoutIfNeeded();
    }
    // Comes after the windows have their new frames and before the roots hear that the turn is
    // over.
    Keyboard::shared().deviceDidTurn();
    for (auto& root : turning) root->rotate(orientation, from, duration, true);
}

namespace {

// One step of the life cycle: the state moves on, then the delegate hears of it, then the notification goes.
void step(Application& application, Application::State& state, Application::State next,
          void (ApplicationDelegate::*callback)(Application&), const char* notification) {
    state = next;
    // Held for the call: the delegate may replace itself.
    if (auto delegate = application.delegate()) ((*delegate).*callback)(application);
    NotificationCenter::defaultCenter().post(notification);
}

}  // namespace

void Application::enterBackground() {
    if (m_state == State::Background) return;
    // m_state goes in by reference, so a delegate that asks applicationState during its callback
    // already reads the new state: Inactive in the first step, Background in the second.
    step(*this, m_state, State::Inactive, &ApplicationDelegate::willResignActive,
         ApplicationWillResignActiveNotification);
    step(*this, m_state, State::Background, &ApplicationDelegate::didEnterBackground,
         ApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground() {
    if (m_state != State::Background) return;
    step(*this, m_state, State::Inactive, &ApplicationDelegate::willEnterForeground,
         ApplicationWillEnterForegroundNotification);
    step(*this, m_state, State::Active, &ApplicationDelegate::didBecomeActive,
         ApplicationDidBecomeActiveNotification);
}

void Application::sendMemoryWarning() {
    if (m_delegate) m_delegate->didReceiveMemoryWarning(*this);
    for (auto& window : windows())
        if (auto root = window->rootViewController()) root->forwardMemoryWarning();
}

}  // namespace platform
