#pragma once
// A screen: it makes its view when first asked (loadView, then viewDidLoad), hears when it will and did
// appear and disappear, may let go of its view on a memory warning while off screen, follows the
// interface's rotation, holds child controllers and presents others modally. Controllers are made with
// std::make_shared; containers keep their children alive. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/InterfaceOrientation.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

namespace platform {

class NavigationController;

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    enum class ModalPresentationStyle { FullScreen = 0, PageSheet = 1, FormSheet = 2, CurrentContext = 3 };
    enum class ModalTransitionStyle {
        CoverVertical = 0,
        FlipHorizontal = 1,
        CrossDissolve = 2,
        PartialCurl = 3
    };

    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The root view, loaded on first use.
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(std::shared_ptr<View> view);

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewDidUnload() {}
    virtual void viewWillAppear(bool) {}
    virtual void viewDidAppear(bool) {}
    virtual void viewWillDisappear(bool) {}
    virtual void viewDidDisappear(bool) {}
    // Lets go of the view (viewDidUnload follows) when it is loaded and in no window.
    virtual void didReceiveMemoryWarning();

    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
        return orientation == InterfaceOrientation::Portrait;
    }
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation, double) {}
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation) {}
    InterfaceOrientation interfaceOrientation() const;

    const std::string& title() const { return m_navigationItem.title(); }
    void setTitle(std::string title);
    NavigationItem& navigationItem() { return m_navigationItem; }
    const NavigationItem& navigationItem() const { return m_navigationItem; }
    const std::vector<std::shared_ptr<BarButtonItem>>& toolbarItems() const { return m_toolbarItems; }
    void setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);

    // The nearest navigation controller among the containers, or nullptr.
    std::shared_ptr<NavigationController> navigationController() const;
    ViewController* parentViewController() const { return m_parent; }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return m_children; }
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController*) {}
    virtual void didMoveToParentViewController(ViewController*) {}

    // Modal presentation: the presented screen covers the window (a form sheet on a tablet stands in the
    // middle and leaves the presenter on screen, dimmed and out of reach of touches). Completions run once
    // the transition is over.
    void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                               std::function<void()> completion = {});
    void dismissViewController(bool animated, std::function<void()> completion = {});
    ViewController* presentedViewController() const { return m_presented.get(); }
    ViewController* presentingViewController() const { return m_presenting; }
    ModalPresentationStyle modalPresentationStyle() const { return m_modalPresentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_modalPresentationStyle = style; }
    ModalTransitionStyle modalTransitionStyle() const { return m_modalTransitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_modalTransitionStyle = style; }
    bool wantsFullScreenLayout() const { return m_wantsFullScreenLayout; }
    void setWantsFullScreenLayout(bool wants) { m_wantsFullScreenLayout = wants; }
    Size contentSizeForViewInPopover() const { return m_contentSizeForViewInPopover; }
    void setContentSizeForViewInPopover(Size size) { m_contentSizeForViewInPopover = size; }

    // Between the will-appear and the will-disappear of the screen.
    bool isAppeared() const {
        return m_appearance == Appearance::Appearing || m_appearance == Appearance::Appeared;
    }

    // Driven by containers, windows and the application: the appearance callbacks (passed on to the
    // children that are shown), rotation and memory warnings (to every controller below).
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    void rotate(InterfaceOrientation to, InterfaceOrientation from, double duration, bool did);
    void forwardMemoryWarning();

protected:
    // The children whose appearance follows this controller's (all by default).
    virtual std::vector<ViewController*> shownChildren() const;
    std::vector<std::shared_ptr<ViewController>>& children() { return m_children; }
    const std::vector<std::shared_ptr<ViewController>>& children() const { return m_children; }

private:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    // The navigation bar and toolbar show this screen's items anew when it is on top, or its title anew
    // on the back button when it is just under the top.
    void refreshNavigationBars();
    void presentedDidHide(bool animated, std::function<void()> completion);

    std::shared_ptr<View> m_view;
    NavigationItem m_navigationItem;
    std::vector<std::shared_ptr<BarButtonItem>> m_toolbarItems;
    ViewController* m_parent{ nullptr };
    std::vector<std::shared_ptr<ViewController>> m_children;
    std::shared_ptr<ViewController> m_presented;
    ViewController* m_presenting{ nullptr };
    // Behind a presented sheet, over the rest of the window.
    std::shared_ptr<View> m_sheetBackdrop;
    ModalPresentationStyle m_modalPresentationStyle{ ModalPresentationStyle::FullScreen };
    ModalTransitionStyle m_modalTransitionStyle{ ModalTransitionStyle::CoverVertical };
    bool m_wantsFullScreenLayout{ false };
    Size m_contentSizeForViewInPopover{ 320, 1100 };
    Appearance m_appearance{ Appearance::Disappeared };
    bool m_transitionAnimated{ false };
};

}  // namespace platform
