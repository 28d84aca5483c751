#pragma once
// Shows a screen in a floating panel of a given content size next to a rectangle of a view or a bar
// button. A tap outside the panel dismisses it (when the delegate agrees) and tells the delegate; a
// dismissal in code tells nobody. A shown popover keeps itself alive until it is dismissed. Main thread.

#include <memory>

#include "platform/graphics/Geometry.h"

namespace platform {

class BarButtonItem;
class PopoverController;
class View;
class ViewController;

class PopoverControllerDelegate {
public:
    virtual ~PopoverControllerDelegate() = default;
    virtual bool popoverControllerShouldDismissPopover(PopoverController&) { return true; }
    virtual void popoverControllerDidDismissPopover(PopoverController&) {}
};

class PopoverController : public std::enable_shared_from_this<PopoverController> {
public:
    enum ArrowDirection : unsigned { Up = 1, Down = 2, Left = 4, Right = 8, Any = 15 };

    explicit PopoverController(std::shared_ptr<ViewController> content);
    ~PopoverController();

    const std::shared_ptr<ViewController>& contentViewController() const { return m_content; }
    Size popoverContentSize() const { return m_contentSize; }
    void setPopoverContentSize(Size size, bool animated = false);
    std::shared_ptr<PopoverControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PopoverControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    // rect is in view's coordinates; view must be in a window.
    void presentFromRect(const Rect& rect, View& view, unsigned arrowDirections, bool animated);
    void presentFromBarButtonItem(const BarButtonItem& item, unsigned arrowDirections, bool animated);
    void dismissPopover(bool animated);
    bool isPopoverVisible() const { return m_backdrop != nullptr; }
    // The panel that holds the content while shown.
    View* panel() const { return m_panel.get(); }

private:
    void tappedOutside();
    void placePanel();

    std::shared_ptr<ViewController> m_content;
    Size m_contentSize;
    std::weak_ptr<PopoverControllerDelegate> m_delegate;
    std::shared_ptr<View> m_backdrop;
    std::shared_ptr<View> m_panel;
    // The rect presented from, in the anchoring view's coordinates: read again where the window turns.
    std::weak_ptr<View> m_anchorView;
    Rect m_anchorRect;
    Rect m_anchor;
    std::shared_ptr<PopoverController> m_keepAlive;
};

}  // namespace platform
