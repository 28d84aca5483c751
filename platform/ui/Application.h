#pragma once
// The running application: its windows and key window, the status bar, the icon's badge, the idle timer,
// the interface idiom and orientation (from the device profile), whether it is in the foreground, and the
// delegate that hears of its life cycle. One shared instance; main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/InterfaceOrientation.h"

namespace platform {

class Application;
class Window;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunching(Application&) { return true; }
    virtual void willResignActive(Application&) {}
    virtual void didEnterBackground(Application&) {}
    virtual void willEnterForeground(Application&) {}
    virtual void didBecomeActive(Application&) {}
    virtual void willTerminate(Application&) {}
    virtual void didReceiveMemoryWarning(Application&) {}
    virtual bool handleOpenURL(Application&, const std::string&) { return false; }
};

class Application {
public:
    enum class StatusBarAnimation { None = 0, Fade = 1, Slide = 2 };
    enum class StatusBarStyle { Default = 0, BlackTranslucent = 1, BlackOpaque = 2 };
    enum class State { Active = 0, Inactive = 1, Background = 2 };

    static Application& shared();

    std::shared_ptr<ApplicationDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { m_delegate = std::move(delegate); }

    // The windows that exist, in the order they were first shown, and the key one (or nullptr).
    std::vector<std::shared_ptr<Window>> windows() const;
    Window* keyWindow() const;
    void windowBecameKey(const std::shared_ptr<Window>& window);

    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden, StatusBarAnimation animation = StatusBarAnimation::None);
    StatusBarAnimation lastStatusBarAnimation() const { return m_lastStatusBarAnimation; }
    StatusBarStyle statusBarStyle() const { return m_statusBarStyle; }
    void setStatusBarStyle(StatusBarStyle style, bool animated = false);
    int applicationIconBadgeNumber() const { return m_badge; }
    void setApplicationIconBadgeNumber(int badge) { m_badge = badge; }
    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled) { m_idleTimerDisabled = disabled; }

    DeviceProfile::Idiom userInterfaceIdiom() const { return DeviceProfile::current().idiom; }
    InterfaceOrientation statusBarOrientation() const { return m_orientation; }
    // The device turns: each window whose root screen accepts the orientation turns with will- and
    // did-rotate callbacks, its bounds taking the screen's size in that orientation.
    void rotateTo(InterfaceOrientation orientation, double duration = 0.3);

    State applicationState() const { return m_state; }
    // The desktop took the windows away (minimised or hidden): the application resigns active and enters
    // the background; nothing when it is there already. The delegate hears each step, then its notification
    // goes out (ApplicationNotifications.h).
    void enterBackground();
    // The windows are shown again: the application enters the foreground and becomes active; nothing
    // unless it was in the background.
    void enterForeground();

    // The system runs short of memory: the delegate and then every screen of every window hear of it.
    void sendMemoryWarning();

private:
    Application() = default;

    std::shared_ptr<ApplicationDelegate> m_delegate;
    std::vector<std::weak_ptr<Window>> m_windows;
    std::weak_ptr<Window> m_keyWindow;
    bool m_statusBarHidden{ false };
    StatusBarAnimation m_lastStatusBarAnimation{ StatusBarAnimation::None };
    StatusBarStyle m_statusBarStyle{ StatusBarStyle::Default };
    int m_badge{ 0 };
    bool m_idleTimerDisabled{ false };
    InterfaceOrientation m_orientation{ InterfaceOrientation::Portrait };
    State m_state{ State::Active };
};

}  // namespace platform
