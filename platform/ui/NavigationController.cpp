/*
 * Keeps the last screen of the child list on display. Push, pop and setViewControllers() edit the
 * list and then call show(), which compares its top with m_shown, swaps the views, lays them out
 * and refreshes the bars. Once the controller has appeared, show() also begins the appearance
 * changes of both screens and queues their endings as a numbered transition, run by an animation's
 * completion or by the next change. Before the view is loaded only the list changes, and
 * loadView() then shows its top.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace platform {
namespace {

constexpr double barHeight = 44;
constexpr double pushDuration = 0.35;

}  // namespace

// The root view: it lays the bars and the shown screen out whenever its size changes.
class NavigationController::ContainerView : public View {
public:
    ContainerView(NavigationController& owner, const Rect& frame) : View(frame), m_owner(owner) {}
    void layoutSubviews() override { m_owner.layoutContent(); }
    std::string typeName() const override { return "NavigationView"; }

private:
    NavigationController& m_owner;
};

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    // Only joins the list; loadView() puts it on display.
    if (root) addChildViewController(root);
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return children().empty() ? nullptr : children().back();
}

ViewController* NavigationController::visibleViewController() const {
    auto top = topViewController();
    if (!top) return nullptr;
    return top->presentedViewController() ? top->presentedViewController() : top.get();
}

std::vector<ViewController*> NavigationController::shownChildren() const {
    if (!m_shown) return {};
    return { m_shown.get() };
}

void NavigationController::loadView() {
    auto screen = Screen::main();
    auto container = std::make_shared<ContainerView>(*this, screen ? screen->bounds() : Rect());
    container->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    container->setBackgroundColor(Color::black());
    // The content goes in first so that the bars lie above it.
    container->addSubview(m_content);
    container->addSubview(m_navigationBar);
    container->addSubview(m_toolbar);
    setView(container);
    // Nothing is shown yet, so this puts up whatever top the list has gathered, with no screen to
    // take away.
    show(nullptr, false);
}

void NavigationController::layoutContent() {
    // The hidden setters may run before loading; their flags are kept and applied by the first
    // layout.
    if (!isViewLoaded()) return;
    Rect b = view()->bounds();
    double top = m_navigationBarHidden ? 0 : barHeight;
    double bottom = m_toolbarHidden ? 0 : barHeight;
    m_navigationBar->setFrame({ 0, 0, b.width(), barHeight });
    m_navigationBar->setHidden(m_navigationBarHidden);
    m_toolbar->setFrame({ 0, b.height() - barHeight, b.width(), barHeight });
    m_toolbar->setHidden(m_toolbarHidden);
    // In a view 480 high with both bars shown, the content starts at 44 and is 392 high. A hidden
    // bar gives its 44 points back, and the height stops at zero in a view too small for the bars.
    m_content->setFrame({ 0, top, b.width(), std::max(0.0, b.height() - top - bottom) });
    if (m_shown && m_shown->isViewLoaded()) m_shown->view()->setFrame(m_content->bounds());
}

void NavigationController::refreshBars() {
    auto top = topViewController();
    const auto& stack = children();
    // The screen just under the top supplies the back button; a lone root has none.
    const NavigationItem* previous = stack.size() > 1 ? &stack[stack.size() - 2]->navigationItem() : nullptr;
    // The controller owns the bar that stores this action, so a strong pointer here would make a
    // cycle and keep both alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    m_navigationBar->show(top ? &top->navigationItem() : nullptr, previous, [weak] {
        if (auto self = std::static_pointer_cast<NavigationController>(weak.lock()))
            self->popViewController(true);
    });
    m_toolbar->setItems(top ? top->toolbarItems() : std::vector<std::shared_ptr<BarButtonItem>>{});
}

void NavigationController::show(const std::shared_ptr<ViewController>& from, bool animated) {
    auto top = topViewController();
    // An unchanged top needs no transition, but the screens under it may have changed, and with
    // them the back button.
    if (!isViewLoaded() || top == m_shown) {
        if (isViewLoaded()) refreshBars();
        return;
    }
    // Delegate and appearance calls below may drop the last outside reference to this controller.
    auto keep = shared_from_this();
    // A screen pushed or popped while the last change still slides: that change ends first, so the screen it
    // showed has appeared (and set its title for the back button) before it starts to disappear.
    finishTransitions(m_lastTransition);
    auto delegate = m_delegate.lock();
    bool visible = isAppeared();
    if (top && delegate && visible) delegate->willShowViewController(*this, *top, animated);
    // The outgoing screen starts to disappear before the incoming one is loaded or starts to
    // appear.
    if (visible && from) from->beginAppearanceTransition(false, animated);
    if (from && from->isViewLoaded() && from->view()->superview() == m_content.get())
        from->view()->removeFromSuperview();
    if (Window* window = view()->window()) window->noteScreenChange();
    // Set before the view is asked for, because loading it can change the stack and enter show()
    // again; the check after it relies on this.
    m_shown = top;
    if (top) {
        auto view = top->view();
        // A screen that leaves the stack as it loads has had the screen under it shown already.
        if (m_shown != top) return;
        m_content->addSubview(view);
        layoutContent();
        if (visible) top->beginAppearanceTransition(true, animated);
    }
    refreshBars();
    // Without an appearance there was nothing begun here, so no ending is queued and the delegate
    // hears nothing.
    if (!visible) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    int number = ++m_lastTransition;
    m_transitions.push_back({ number, [weak, from, top, animated] {
                                 if (from) from->endAppearanceTransition();
                                 if (!top) return;
                                 // If the controller is gone, the incoming screen still ends its
                                 // appearance, but no delegate is told.
                                 auto self = std::static_pointer_cast<NavigationController>(weak.lock());
                                 // A screen that left the stack as it appeared is no longer the one shown.
                                 if (self && self->m_shown != top) return;
                                 top->endAppearanceTransition();
                                 if (!self) return;
                                 if (auto d = self->delegate())
                                     d->didShowViewController(*self, *top, animated);
                             } });
    // The animation block is empty: the animation only times the ending. If a later change has
    // already finished this number, the call finds nothing left to do.
    Animation::animate(animated ? pushDuration : 0, {}, [weak, number](bool) {
        if (auto self = std::static_pointer_cast<NavigationController>(weak.lock()))
            self->finishTransitions(number);
    });
}

void NavigationController::finishTransitions(int upTo) {
    while (!m_transitions.empty() && m_transitions.front().number <= upTo) {
        // Taken out of the queue before it runs, since it calls screens and the delegate, which
        // may push or pop and come back here. That also keeps an ending from running twice.
        auto finish = std::move(m_transitions.front().finish);
        m_transitions.erase(m_transitions.begin());
        finish();
    }
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller,
                                              bool animated) {
    // A screen already in this stack is not pushed again.
    if (!controller || controller->parentViewController() == this) return;
    auto from = topViewController();
    addChildViewController(controller);
    show(from, animated);
    // Showing the screen may have made it leave the stack again, and then it must not be told that
    // it moved in.
    if (controller->parentViewController() == this) controller->didMoveToParentViewController(this);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    // With only the root the count is 0; with an empty stack the unsigned subtraction wraps to the
    // largest value. popTo() turns both away and nothing is popped.
    auto popped = popTo(children().size() - 1, animated);
    return popped.empty() ? nullptr : popped.back();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    return popTo(1, animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const ViewController* controller, bool animated) {
    const auto& stack = children();
    auto found = std::find_if(stack.begin(), stack.end(),
                              [controller](const auto& c) { return c.get() == controller; });
    if (found == stack.end()) return {};
    // Turns a position into the number to keep: a screen at index 1 stays on top of a stack of 2.
    return popTo(static_cast<size_t>(found - stack.begin()) + 1, animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popTo(size_t count, bool animated) {
    if (count < 1 || count >= children().size()) return {};
    auto from = topViewController();
    // Copied before the removals, to keep the screens alive and in stack order; the old top is
    // last, where popViewController() looks for it.
    std::vector<std::shared_ptr<ViewController>> popped(children().begin() + static_cast<long>(count),
                                                        children().end());
    for (auto& controller : popped) controller->removeFromParentViewController();
    show(from, animated);
    return popped;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                              bool animated) {
    auto from = topViewController();
    // A copy, because removing a child changes the list being walked.
    auto old = children();
    for (auto& controller : old)
        if (std::find(controllers.begin(), controllers.end(), controller) == controllers.end())
            controller->removeFromParentViewController();
    for (auto& controller : controllers)
        if (controller->parentViewController() != this) addChildViewController(controller);
    // Adding children does not settle their order, so the list is replaced by the caller's, whose
    // last screen becomes the top.
    children() = std::move(controllers);
    show(from, animated);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    m_navigationBarHidden = hidden;
    layoutContent();
}

void NavigationController::setToolbarHidden(bool hidden, bool) {
    m_toolbarHidden = hidden;
    layoutContent();
}

bool NavigationController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
    auto top = topViewController();
    return top ? top->shouldAutorotateToInterfaceOrientation(orientation)
               : ViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

}  // namespace platform
