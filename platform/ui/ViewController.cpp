/*
 * Runs the life of a screen: loading its view on demand, passing appearance, rotation and memory
 * calls down to its children, and presenting another screen over it. Appearance is a pair of
 * calls, begin and end, with the state in between held in m_appearance; presenting and dismissing
 * make the first call before an animation and the second when it finishes. A parent owns its
 * children and a presenter owns what it presents, while the pointers back are plain and must be
 * cleared when either side goes. The parent chain also leads to the navigation controller whose
 * bars show this screen's items.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace platform {
namespace {

constexpr double modalDuration = 0.3;

// The dimmed window beside a presented sheet; a presented screen finds it by its kind to take taps there.
class DimmingView : public View {
public:
    using View::View;
    std::string typeName() const override { return "DimmingView"; }
};

}  // namespace

ViewController::~ViewController() {
    // The view, children and presented screen may be held elsewhere and live on, so their pointers
    // back are cleared. The window holds the backdrop, which would otherwise stay on screen.
    if (m_view) m_view->setViewController(nullptr);
    for (auto& child : m_children) child->m_parent = nullptr;
    if (m_presented) m_presented->m_presenting = nullptr;
    if (m_sheetBackdrop) m_sheetBackdrop->removeFromSuperview();
}

std::shared_ptr<View> ViewController::view() {
    // The view is stored before viewDidLoad runs, so a call to view() from there returns it rather
    // than loading again. An override of loadView that sets nothing gets an empty view.
    if (!m_view) {
        loadView();
        if (!m_view) setView(std::make_shared<View>());
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(std::shared_ptr<View> view) {
    if (m_view) m_view->setViewController(nullptr);
    m_view = std::move(view);
    if (m_view) m_view->setViewController(this);
}

void ViewController::loadView() {
    auto screen = Screen::main();
    auto view = std::make_shared<View>(screen ? screen->bounds() : Rect());
    view->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    setView(view);
}

void ViewController::didReceiveMemoryWarning() {
    // Only a view outside any window is dropped. The next call to view() loads a new one, so
    // viewDidLoad can run more than once in a controller's life.
    if (!m_view || m_view->window()) return;
    setView(nullptr);
    viewDidUnload();
}

InterfaceOrientation ViewController::interfaceOrientation() const {
    return Application::shared().statusBarOrientation();
}

ViewController::ViewController() {
    // setTitle does not refresh the bars itself; changes to the item reach them through this
    // handler.
    m_navigationItem.setChangeHandler([this] { refreshNavigationBars(); });
}

void ViewController::setTitle(std::string title) { m_navigationItem.setTitle(std::move(title)); }

void ViewController::setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    m_toolbarItems = std::move(items);
    refreshNavigationBars();
}

void ViewController::refreshNavigationBars() {
    auto navigation = navigationController();
    if (!navigation) return;
    // The screen under the top one names the back button.
    const auto& stack = navigation->viewControllers();
    auto shownAt =
        std::find_if(stack.rbegin(), stack.rend(), [this](const auto& c) { return c.get() == this; });
    // Counted from the top: in a stack A, B, C, screen C gives 0 and B gives 1, and both refresh
    // the bars. A gives 2 and is skipped.
    if (shownAt != stack.rend() && shownAt - stack.rbegin() < 2) navigation->refreshBars();
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    // Begins with the parent, so a navigation controller asking for its own gets an enclosing one
    // or nullptr, not itself.
    for (ViewController* c = m_parent; c; c = c->m_parent)
        if (auto* navigation = dynamic_cast<NavigationController*>(c))
            return std::static_pointer_cast<NavigationController>(navigation->shared_from_this());
    return nullptr;
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    if (!child || child->m_parent == this) return;
    // Leaves the old parent first, so that the child is in one list at a time. These methods tell
    // the child only half of each move: willMoveToParentViewController when added,
    // didMoveToParentViewController when removed.
    child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    m_children.push_back(child);
    child->m_parent = this;
}

void ViewController::removeFromParentViewController() {
    if (!m_parent) return;
    // The parent's list may hold the last share, and the hook below still runs on this controller.
    auto keep = shared_from_this();
    ViewController* parent = m_parent;
    std::erase_if(parent->m_children, [this](const auto& c) { return c.get() == this; });
    m_parent = nullptr;
    didMoveToParentViewController(nullptr);
}

std::vector<ViewController*> ViewController::shownChildren() const {
    std::vector<ViewController*> shown;
    for (const auto& child : m_children) shown.push_back(child.get());
    return shown;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    // A request for the state already reached does nothing, so the hooks do not run twice.
    if (appearing == isAppeared()) return;
    auto keep = shared_from_this();
    // Remembered for endAppearanceTransition, which is not told whether the change was animated.
    m_transitionAnimated = animated;
    m_appearance = appearing ? Appearance::Appearing : Appearance::Disappearing;
    if (appearing) {
        // Loads the view first, so that viewDidLoad comes before viewWillAppear.
        view();
        viewWillAppear(animated);
    } else {
        viewWillDisappear(animated);
    }
    for (ViewController* child : shownChildren()) child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    // An end without a begin is ignored.
    if (m_appearance != Appearance::Appearing && m_appearance != Appearance::Disappearing) return;
    auto keep = shared_from_this();
    bool appearing = m_appearance == Appearance::Appearing;
    // Settled before the hook runs, so viewDidAppear and viewDidDisappear see the final state.
    m_appearance = appearing ? Appearance::Appeared : Appearance::Disappeared;
    if (appearing)
        viewDidAppear(m_transitionAnimated);
    else
        viewDidDisappear(m_transitionAnimated);
    for (ViewController* child : shownChildren()) child->endAppearanceTransition();
}

void ViewController::rotate(InterfaceOrientation to, InterfaceOrientation from, double duration, bool did) {
    auto keep = shared_from_this();
    // Called twice for a turn: before it with did false, using to and duration, and after it with
    // did true, using from.
    if (did)
        didRotateFromInterfaceOrientation(from);
    else
        willRotateToInterfaceOrientation(to, duration);
    for (ViewController* child : shownChildren()) child->rotate(to, from, duration, did);
    if (m_presented) m_presented->rotate(to, from, duration, did);
}

void ViewController::forwardMemoryWarning() {
    auto keep = shared_from_this();
    didReceiveMemoryWarning();
    // A copy, since a handler may change the list of children while it is walked.
    auto children = m_children;
    for (auto& child : children) child->forwardMemoryWarning();
    if (m_presented) m_presented->forwardMemoryWarning();
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           std::function<void()> completion) {
    // One presented screen at a time: a second request is dropped, and its completion does not
    // run.
    if (!controller || m_presented) return;
    // Asks whether the view is loaded first, so that looking for a window does not load it.
    Window* window = isViewLoaded() ? m_view->window() : nullptr;
    if (!window) window = Application::shared().keyWindow();
    if (!window) return;
    // Linked before view() is called below, so viewDidLoad can already find its presenter.
    m_presented = controller;
    controller->m_presenting = this;
    bool sheet = DeviceProfile::current().idiom == DeviceProfile::Idiom::Tablet &&
                 controller->m_modalPresentationStyle == ModalPresentationStyle::FormSheet;
    Rect area = window->bounds();
    auto view = controller->view();
    // The offsets are half of 540 and 620. In a window of 768 by 1024 the sheet starts at (114,
    // 202).
    view->setFrame(sheet ? Rect(area.midX() - 270, area.midY() - 310, 540, 620) : area);
    // A sheet keeps its size and stays centred when the window turns; a full-screen one follows the window.
    view->setAutoresizingMask(sheet ? View::FlexibleLeftMargin | View::FlexibleRightMargin |
                                          View::FlexibleTopMargin | View::FlexibleBottomMargin
                                    : View::FlexibleWidth | View::FlexibleHeight);
    if (sheet) {
        // The presenter stays in sight beside a sheet, dimmed, and takes no touch: the sheet is modal.
        m_sheetBackdrop = std::make_shared<DimmingView>(area);
        m_sheetBackdrop->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
        m_sheetBackdrop->setBackgroundColor(Color::black().withAlpha(0.4));
        // Added before the presented view, so it lies under the sheet and over the presenter.
        window->addSubview(m_sheetBackdrop);
    }
    window->addSubview(view);
    window->noteScreenChange();
    controller->beginAppearanceTransition(true, animated);
    // A full-screen view covers the presenter, which therefore disappears; beside a sheet it stays
    // appeared. presentedDidHide later tells the two cases apart by that state.
    if (!sheet) beginAppearanceTransition(false, animated);
    // The animation does not keep the presenter alive, but it does hold the presented controller,
    // whose transition must be ended either way.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    Animation::animate(animated ? modalDuration : 0, {},
                       [weakSelf, controller, sheet, completion = std::move(completion)](bool) {
                           controller->endAppearanceTransition();
                           if (auto self = weakSelf.lock(); self && !sheet) self->endAppearanceTransition();
                           if (completion) completion();
                       });
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    if (!m_presented) {
        // Asked by a presented screen, or by a screen inside a presented container (a navigation
        // controller's root closing its sheet): the presenter takes the whole presented container away.
        ViewController* presented = this;
        while (presented && !presented->m_presenting) presented = presented->m_parent;
        if (presented) presented->m_presenting->dismissViewController(animated, std::move(completion));
        return;
    }
    presentedDidHide(animated, std::move(completion));
}

void ViewController::presentedDidHide(bool animated, std::function<void()> completion) {
    auto presented = m_presented;
    // Read before any transition starts. A presenter still in sight beside a sheet gets no
    // appearance calls.
    bool coveredPresenter = !isAppeared();
    presented->beginAppearanceTransition(false, animated);
    if (coveredPresenter) beginAppearanceTransition(true, animated);
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    Animation::animate(animated ? modalDuration : 0, {},
                       [weakSelf, presented, coveredPresenter, completion = std::move(completion)](bool) {
                           // Checked first because view() would load a view again just to remove
                           // it. The window is told before the removal, as it cannot be found from
                           // the view afterwards.
                           if (presented->isViewLoaded()) {
                               if (Window* window = presented->view()->window()) window->noteScreenChange();
                               presented->view()->removeFromSuperview();
                           }
                           presented->endAppearanceTransition();
                           auto self = weakSelf.lock();
                           if (self) {
                               if (self->m_sheetBackdrop) self->m_sheetBackdrop->removeFromSuperview();
                               self->m_sheetBackdrop.reset();
                               // Held until the animation ends, so a new presentation is refused
                               // in the meantime. It is released before the presenter's
                               // endAppearanceTransition, so viewDidAppear can present another
                               // screen.
                               self->m_presented.reset();
                               if (coveredPresenter) self->endAppearanceTransition();
                           }
                           // Cleared last, so viewDidDisappear on the presented screen can still
                           // reach a living presenter.
                           presented->m_presenting = nullptr;
                           if (completion) completion();
                       });
}

}  // namespace platform
