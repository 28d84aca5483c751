#pragma once
// A stack of screens under a navigation bar, with an optional toolbar: pushing shows a new screen,
// popping returns to an earlier one. The delegate hears before and after each new top screen is shown;
// the incoming screen's will-appear runs before the delegate's did-show. Main thread only.

#include <memory>
#include <vector>

#include "platform/ui/NavigationBar.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"

namespace platform {

class NavigationController;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController&, ViewController&, bool) {}
    virtual void didShowViewController(NavigationController&, ViewController&, bool) {}
};

class NavigationController : public ViewController {
public:
    explicit NavigationController(std::shared_ptr<ViewController> root = nullptr);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return children(); }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
    std::shared_ptr<ViewController> topViewController() const;
    // The modal screen over the top one, else the top one.
    ViewController* visibleViewController() const;

    void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    // Answers the screen taken off, or nullptr when only the root is left.
    std::shared_ptr<ViewController> popViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* controller,
                                                                     bool animated);

    NavigationBar& navigationBar() { return *m_navigationBar; }
    Toolbar& toolbar() { return *m_toolbar; }
    bool isNavigationBarHidden() const { return m_navigationBarHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    bool isToolbarHidden() const { return m_toolbarHidden; }
    void setToolbarHidden(bool hidden, bool animated = false);

    // Shows the top screen's title, buttons and toolbar items anew.
    void refreshBars();

    std::shared_ptr<NavigationControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override;

protected:
    std::vector<ViewController*> shownChildren() const override;

private:
    class ContainerView;
    // Replaces the shown screen by the top of the stack; from is the screen shown before (or nullptr).
    void show(const std::shared_ptr<ViewController>& from, bool animated);
    void layoutContent();
    std::vector<std::shared_ptr<ViewController>> popTo(size_t count, bool animated);
    // Ends the appearance of the changes begun up to that one (numbered from 1), oldest first.
    void finishTransitions(int upTo);

    std::shared_ptr<NavigationBar> m_navigationBar{ std::make_shared<NavigationBar>() };
    std::shared_ptr<Toolbar> m_toolbar{ std::make_shared<Toolbar>() };
    std::shared_ptr<View> m_content{ std::make_shared<View>() };
    bool m_navigationBarHidden{ false };
    bool m_toolbarHidden{ true };
    std::weak_ptr<NavigationControllerDelegate> m_delegate;
    std::shared_ptr<ViewController> m_shown;
    struct Transition {
        int number;
        std::function<void()> finish;
    };
    // Changes whose screens still slide; each is finished once, by its animation or by the next change.
    std::vector<Transition> m_transitions;
    int m_lastTransition{ 0 };
};

}  // namespace platform
