/*
 * Shows the content in a tree of three views: a backdrop over the whole window, a panel in it and
 * the content's view inside the panel's border. presentFromRect builds the tree, and placePanel
 * sets the frames then, on each layout of the backdrop and when the content size changes.
 * m_backdrop doubles as the sign that the popover is shown. m_keepAlive makes the popover own
 * itself from presentation until dismissPopover lets go.
 */
#include "platform/ui/PopoverController.h"

#include <algorithm>

#include "platform/ui/Animation.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform {
namespace {

constexpr double border = 8;

// Covers the window behind the panel, also once the window turns, and reports taps on it and its layout.
class PopoverBackdrop : public View {
public:
    PopoverBackdrop(const Rect& frame, std::function<void()> tapped, std::function<void()> laidOut)
        : View(frame), m_tapped(std::move(tapped)), m_laidOut(std::move(laidOut)) {
        setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    }
    void touchesEnded(const std::vector<Touch*>&, const Event&) override {
        if (m_tapped) m_tapped();
    }
    void layoutSubviews() override {
        // The base layout runs first, so the frames placePanel sets are the ones that stay.
        View::layoutSubviews();
        if (m_laidOut) m_laidOut();
    }
    std::string typeName() const override { return "PopoverBackdrop"; }

private:
    std::function<void()> m_tapped;
    std::function<void()> m_laidOut;
};

}  // namespace

// m_content is declared before m_contentSize and so is already set here; the parameter has been
// moved from and must not be read. Null content gives an empty size.
PopoverController::PopoverController(std::shared_ptr<ViewController> content)
    : m_content(std::move(content)),
      m_contentSize(m_content ? m_content->contentSizeForViewInPopover() : Size{}) {}

PopoverController::~PopoverController() {
    if (m_backdrop) m_backdrop->removeFromSuperview();
}

void PopoverController::setPopoverContentSize(Size size, bool) {
    m_contentSize = size;
    if (m_panel) placePanel();
}

void PopoverController::placePanel() {
    if (!m_backdrop || !m_panel) return;
    // Once the anchoring view is gone or out of a window, the last known anchor in window
    // coordinates is kept.
    if (auto view = m_anchorView.lock(); view && view->window())
        m_anchor = view->convertRect(m_anchorRect, nullptr);
    Rect area = m_backdrop->bounds();
    // In an area 1024 by 768 with an anchor from y 100 to 140, content of 320 by 1100 asks for a
    // panel of 336 by 1116; the height is cut to the 628 points below the anchor, leaving 612 for
    // the content.
    Size size{ m_contentSize.width + 2 * border, m_contentSize.height + 2 * border };
    // Content taller than the screen (the default asks for 1100 points) gets the room there is beside the
    // anchor, below it or above it.
    size.height = std::min(size.height, std::max(area.height() - m_anchor.maxY(), m_anchor.y()));
    // Centres the panel on the anchor and pushes it back inside the area. The inner maximum keeps
    // the upper bound from falling below 0, which std::clamp does not allow, when the panel is
    // wider than the area.
    double x = std::clamp(m_anchor.midX() - size.width / 2, 0.0, std::max(0.0, area.width() - size.width));
    // Below the anchor is preferred. A height that does not fit there fits above, since it was cut
    // to the larger of the two rooms.
    double y = m_anchor.maxY() + size.height <= area.height() ? m_anchor.maxY()
                                                              : std::max(0.0, m_anchor.y() - size.height);
    m_panel->setFrame({ x, y, size.width, size.height });
    if (m_content)
        m_content->view()->setFrame({ border, border, m_contentSize.width, size.height - 2 * border });
}

void PopoverController::presentFromRect(const Rect& rect, View& view, unsigned, bool animated) {
    Window* window = view.window();
    if (!window || !m_content || m_backdrop) return;
    // The popover owns the backdrop and the backdrop owns these callbacks, so a strong pointer in
    // them would form a cycle.
    std::weak_ptr<PopoverController> weak = weak_from_this();
    m_backdrop = std::make_shared<PopoverBackdrop>(
        window->bounds(),
        [weak] {
            if (auto self = weak.lock()) self->tappedOutside();
        },
        [weak] {
            if (auto self = weak.lock()) self->placePanel();
        });
    m_panel = std::make_shared<View>();
    m_panel->setBackgroundColor(Color::white(0.1, 0.95));
    m_panel->layer().setCornerRadius(border);
    m_anchorView = view.weak_from_this();
    m_anchorRect = rect;
    m_anchor = view.convertRect(rect, nullptr);
    m_panel->addSubview(m_content->view());
    m_backdrop->addSubview(m_panel);
    window->addSubview(m_backdrop);
    window->noteScreenChange();
    placePanel();
    // From here the caller may drop its own pointer. The popover must be owned by a shared_ptr for
    // this call to work.
    m_keepAlive = shared_from_this();
    m_content->beginAppearanceTransition(true, animated);
    // The completion holds the content itself, so the closing appearance call does not depend on
    // the popover still existing.
    auto content = m_content;
    Animation::animate(animated ? 0.2 : 0, {}, [content](bool) { content->endAppearanceTransition(); });
}

void PopoverController::presentFromBarButtonItem(const BarButtonItem& item, unsigned arrowDirections,
                                                 bool animated) {
    if (auto view = item.shownView()) presentFromRect(view->bounds(), *view, arrowDirections, animated);
}

void PopoverController::dismissPopover(bool animated) {
    if (!m_backdrop) return;
    // Resetting m_keepAlive below may drop the last other owner, so this one lasts to the end of
    // the method.
    auto keep = shared_from_this();
    // Moving the views out of the members marks the popover as hidden at once, while finish still
    // has the old views to take down.
    auto backdrop = std::move(m_backdrop);
    auto content = m_content;
    auto panel = std::move(m_panel);
    content->beginAppearanceTransition(false, animated);
    // Without animation the popover is gone at once, so it can be presented again straight away (as
    // screens do after a rotation); the content leaves only the panel it was shown in.
    auto finish = [backdrop, content, panel](bool) {
        // The window has to be asked for before the removal, after which the backdrop no longer
        // has one.
        if (Window* window = backdrop->window()) window->noteScreenChange();
        backdrop->removeFromSuperview();
        if (content->view()->superview() == panel.get()) content->view()->removeFromSuperview();
        content->endAppearanceTransition();
    };
    if (animated)
        Animation::animate(0.2, {}, finish);
    else
        finish(true);
    m_keepAlive.reset();
}

void PopoverController::tappedOutside() {
    auto keep = shared_from_this();
    auto delegate = m_delegate.lock();
    // Without a delegate a tap outside always dismisses.
    if (delegate && !delegate->popoverControllerShouldDismissPopover(*this)) return;
    dismissPopover(true);
    if (delegate) delegate->popoverControllerDidDismissPopover(*this);
}

}  // namespace platform
