/*
 * Shows one page at a time and turns to another on a swipe or a call. Swipes go through
 * turnPage(), which asks the data source for the neighbour, while setViewControllers() takes the
 * page from its caller; both lead to turnTo(). That puts the new page under the old one, begins
 * both appearance changes and gives a finish step to the animation, or runs it at once. m_turning
 * stays set from there until the finish step, and turnPage() refuses while it is.
 */
#include "platform/ui/PageViewController.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/Touch.h"

namespace platform {
namespace {

constexpr double turnDuration = 0.35;

}  // namespace

class PageViewController::SwipeFilter : public GestureRecognizerDelegate {
public:
    // Walks from the touched view up through its ancestors and refuses the touch if an enabled
    // scroll view on the way has room to scroll in either axis. One whose content fits does not
    // block the page turn.
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch& touch) override {
        for (View* view = touch.view(); view; view = view->superview()) {
            auto* scroll = dynamic_cast<ScrollView*>(view);
            if (!scroll || !scroll->isScrollEnabled()) continue;
            Point room = scroll->maximumContentOffset();
            if (room.x > 0 || room.y > 0) return false;
        }
        return true;
    }
};

PageViewController::PageViewController(TransitionStyle style, NavigationOrientation orientation,
                                       SpineLocation spine)
    : m_transitionStyle(style), m_navigationOrientation(orientation), m_spineLocation(spine) {}

void PageViewController::loadView() {
    auto screen = Screen::main();
    auto view = std::make_shared<View>(screen ? screen->bounds() : Rect());
    view->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    bool horizontal = m_navigationOrientation == NavigationOrientation::Horizontal;
    // The recognisers hang on the controller's own view, so their actions hold it weakly to avoid
    // a cycle.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto swipe = [weak](NavigationDirection direction) {
        return [weak, direction](GestureRecognizer&) {
            if (auto self = std::static_pointer_cast<PageViewController>(weak.lock()))
                self->turnPage(direction, true);
        };
    };
    // The next page lies beyond the edge opposite the spine: a finger drawing it in moves towards the spine.
    m_forwardSwipe = std::make_shared<SwipeGestureRecognizer>(swipe(NavigationDirection::Forward));
    m_forwardSwipe->setDirection(horizontal ? SwipeGestureRecognizer::Left : SwipeGestureRecognizer::Up);
    m_reverseSwipe = std::make_shared<SwipeGestureRecognizer>(swipe(NavigationDirection::Reverse));
    m_reverseSwipe->setDirection(horizontal ? SwipeGestureRecognizer::Right : SwipeGestureRecognizer::Down);
    m_swipeFilter = std::make_shared<SwipeFilter>();
    m_forwardSwipe->setDelegate(m_swipeFilter);
    m_reverseSwipe->setDelegate(m_swipeFilter);
    view->addGestureRecognizer(m_forwardSwipe);
    view->addGestureRecognizer(m_reverseSwipe);
    setView(view);
    // Pages set before loading had no view to go into and are placed now. This must follow
    // setView(), as placePage() reads the view's bounds.
    for (auto& page : m_pages) placePage(*page);
}

bool PageViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
    return m_pages.empty() ? ViewController::shouldAutorotateToInterfaceOrientation(orientation)
                           : m_pages.front()->shouldAutorotateToInterfaceOrientation(orientation);
}

std::vector<ViewController*> PageViewController::shownChildren() const {
    std::vector<ViewController*> shown;
    for (const auto& page : m_pages) shown.push_back(page.get());
    return shown;
}

void PageViewController::placePage(ViewController& page) {
    auto pageView = page.view();
    pageView->setFrame(view()->bounds());
    pageView->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    // A new page goes under the shown one, as the next leaf lies under the one being turned.
    if (pageView->superview() != view().get()) view()->insertSubview(pageView, 0);
}

void PageViewController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                            NavigationDirection, bool animated,
                                            std::function<void(bool finished)> completion) {
    // Only the first controller is shown; an empty list clears the page.
    std::shared_ptr<ViewController> next = controllers.empty() ? nullptr : controllers.front();
    turnTo(std::move(next), animated, false, std::move(completion));
}

bool PageViewController::turnPage(NavigationDirection direction, bool animated) {
    auto source = dataSource();
    // A swipe during a turn is dropped, not queued.
    if (m_turning || !source || m_pages.empty()) return false;
    auto& shown = *m_pages.front();
    auto next = direction == NavigationDirection::Forward ? source->viewControllerAfter(*this, shown)
                                                          : source->viewControllerBefore(*this, shown);
    // No neighbour, or the same page again, means the end of the pages, and the answer is false.
    if (!next || next == m_pages.front()) return false;
    turnTo(std::move(next), animated, true, {});
    return true;
}

void PageViewController::turnTo(std::shared_ptr<ViewController> next, bool animated, bool byUser,
                                std::function<void(bool)> completion) {
    // The calls below reach pages and a completion that may release this controller.
    auto keep = shared_from_this();
    auto previous = m_pages;
    std::shared_ptr<ViewController> from = previous.empty() ? nullptr : previous.front();
    // Also true when both are null. The completion still runs, so a caller waiting for it is not
    // left hanging.
    if (next == from) {
        if (completion) completion(true);
        return;
    }
    bool visible = isAppeared();
    m_turning = true;
    if (next) {
        addChildViewController(next);
        if (isViewLoaded()) placePage(*next);
    }
    // Replaced at the start of the turn, so the new page already counts as shown while the old one
    // is still on screen. The old list lives on in previous for the delegate.
    m_pages = next ? std::vector{ next } : std::vector<std::shared_ptr<ViewController>>{};
    if (visible && from) from->beginAppearanceTransition(false, animated);
    if (visible && next) next->beginAppearanceTransition(true, animated);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Whether the controller was visible is captured with the pages, so the ending calls match the
    // beginnings made above even if its visibility changes during the turn.
    auto finish = [weak, from, next, previous, animated, byUser, visible,
                   completion = std::move(completion)](bool) {
        auto self = std::static_pointer_cast<PageViewController>(weak.lock());
        if (from) {
            // The old page's view is taken away only if it still sits in this controller's view;
            // it may have been moved elsewhere meanwhile.
            if (from->isViewLoaded() && self && self->isViewLoaded() &&
                from->view()->superview() == self->view().get())
                from->view()->removeFromSuperview();
            if (visible) from->endAppearanceTransition();
            if (from->parentViewController() == self.get()) from->removeFromParentViewController();
        }
        if (visible && next) next->endAppearanceTransition();
        if (next) next->didMoveToParentViewController(self.get());
        if (!self) return;
        // Cleared before the delegate and completion run, so either may start the next turn.
        self->m_turning = false;
        // Only turns through turnPage() reach the delegate; setViewControllers() reports through
        // its completion alone.
        if (byUser)
            if (auto delegate = self->delegate()) delegate->didFinishAnimating(*self, true, previous, true);
        if (completion) completion(true);
    };
    // Runs the same finish step at once, so the completion is called before this method returns.
    if (!animated) {
        finish(true);
        return;
    }
    Animation::animate(turnDuration, {}, std::move(finish));
}

}  // namespace platform
