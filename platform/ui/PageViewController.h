#pragma once
// A container that shows one page at a time, each page a screen of its own, and turns to the next or
// previous page when the user swipes across it (or a test calls turnPage). The data source makes the
// neighbours on demand; the delegate hears when a turn the user made is over. The shown page gets the
// appearance calls with the container; a navigation bar shows the container's own item, not the page's.
// A swipe that starts on a scroll view with content to move (a zoomed-in picture) moves that instead.
// Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform {

class PageViewController;
class SwipeGestureRecognizer;

class PageViewControllerDataSource {
public:
    virtual ~PageViewControllerDataSource() = default;
    // The page before (after) controller, or nullptr when it has no neighbour that way.
    virtual std::shared_ptr<ViewController> viewControllerBefore(PageViewController&, ViewController&) = 0;
    virtual std::shared_ptr<ViewController> viewControllerAfter(PageViewController&, ViewController&) = 0;
};

class PageViewControllerDelegate {
public:
    virtual ~PageViewControllerDelegate() = default;
    // A turn the user made is over; completed tells whether the new page is now the shown one, previous
    // holds the pages shown before it.
    virtual void didFinishAnimating(PageViewController&, bool /*finished*/,
                                    const std::vector<std::shared_ptr<ViewController>>& /*previous*/,
                                    bool /*completed*/) {}
};

class PageViewController : public ViewController {
public:
    enum class TransitionStyle { PageCurl = 0, Scroll = 1 };
    enum class NavigationOrientation { Horizontal = 0, Vertical = 1 };
    // Where the pages are bound: the left (top) edge for Min.
    enum class SpineLocation { None = 0, Min = 1, Mid = 2, Max = 3 };
    enum class NavigationDirection { Forward = 0, Reverse = 1 };

    explicit PageViewController(TransitionStyle style = TransitionStyle::PageCurl,
                                NavigationOrientation orientation = NavigationOrientation::Horizontal,
                                SpineLocation spine = SpineLocation::Min);

    TransitionStyle transitionStyle() const { return m_transitionStyle; }
    NavigationOrientation navigationOrientation() const { return m_navigationOrientation; }
    SpineLocation spineLocation() const { return m_spineLocation; }

    std::shared_ptr<PageViewControllerDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<PageViewControllerDataSource> source) {
        m_dataSource = std::move(source);
    }
    std::shared_ptr<PageViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PageViewControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    // The shown page (one controller, or none before the first is set).
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_pages; }
    // Shows controllers (the first one) in place of the current page; the delegate is not told.
    // completion runs once the turn is over.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                            NavigationDirection direction, bool animated,
                            std::function<void(bool finished)> completion = {});
    // Turns to the neighbour in direction as a swipe does, telling the delegate when it is over. False
    // when there is no neighbour that way or a turn is still under way.
    bool turnPage(NavigationDirection direction, bool animated = true);
    bool isTurning() const { return m_turning; }

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override;

protected:
    std::vector<ViewController*> shownChildren() const override;

private:
    class SwipeFilter;
    // Replaces the shown page by next; the delegate hears of it when byUser.
    void turnTo(std::shared_ptr<ViewController> next, bool animated, bool byUser,
                std::function<void(bool)> completion);
    void placePage(ViewController& page);

    TransitionStyle m_transitionStyle;
    NavigationOrientation m_navigationOrientation;
    SpineLocation m_spineLocation;
    std::weak_ptr<PageViewControllerDataSource> m_dataSource;
    std::weak_ptr<PageViewControllerDelegate> m_delegate;
    std::vector<std::shared_ptr<ViewController>> m_pages;
    std::shared_ptr<SwipeGestureRecognizer> m_forwardSwipe;
    std::shared_ptr<SwipeGestureRecognizer> m_reverseSwipe;
    std::shared_ptr<SwipeFilter> m_swipeFilter;
    bool m_turning{ false };
};

}  // namespace platform
