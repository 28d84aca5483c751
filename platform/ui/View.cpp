/*
 * Keeps a tree of views in step: geometry, order, layout marks and window notices. Position is
 * stored as a centre, a bounds rectangle and a transform; the frame is worked out from these, and
 * conversions between views go through the root of the tree. A size change resizes the subviews at
 * once but only marks the view for layout, and the marks lead layoutIfNeeded down from the root
 * later. Changes to the look are reported to the window found at the root, so a view outside a
 * window changes quietly. Moving a view calls its hooks in a fixed order around the change of the
 * list.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Format.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/MainThreadChecker.h"
#include "platform/ui/Window.h"

namespace platform {
namespace {

// One axis of the autoresizing rule: the flexible parts among margin-before, length and margin-after
// share the change of the superview's length in proportion to their current sizes.
void resizeAxis(double& before, double& length, double& after, bool flexBefore, bool flexLength,
                bool flexAfter, double change) {
    // With parts 10, 80 and 10, the last two flexible and a change of 45, the total is 90: the
    // length gains 40 and the margin after gains 5.
    double* parts[] = { &before, &length, &after };
    bool flexible[] = { flexBefore, flexLength, flexAfter };
    double total = 0;
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (!flexible[i]) continue;
        total += std::max(0.0, *parts[i]);
        ++count;
    }
    if (count == 0) return;
    for (int i = 0; i < 3; ++i) {
        if (!flexible[i]) continue;
        // A negative part counts as zero and gets no share. When the flexible parts add up to zero
        // there are no proportions to keep, so they share the change equally.
        double share = total > 0 ? std::max(0.0, *parts[i]) / total : 1.0 / count;
        *parts[i] += change * share;
    }
}

}  // namespace

View::View(const Rect& frame) { setFrame(frame); }

View::~View() {
    // Others may still hold the subviews and recognisers after this view is gone, so their plain
    // pointers back to it are cleared.
    for (auto& subview : m_subviews) subview->m_superview = nullptr;
    for (auto& recognizer : m_gestureRecognizers) recognizer->setView(nullptr);
}

Rect View::frame() const {
    // The rectangle is centred on zero so that the transform turns it about the view's centre; the
    // bounds' origin has no part in it. Bounds of 100 by 50 turned a quarter about centre (200,
    // 200) give a frame from (175, 150), 50 wide and 100 high.
    Rect local(-m_bounds.width() / 2, -m_bounds.height() / 2, m_bounds.width(), m_bounds.height());
    return m_transform.apply(local).offsetBy(m_centre.x, m_centre.y);
}

void View::setFrame(const Rect& frame) {
    MainThreadChecker::check("View::setFrame");
    Rect f = frame.standardized();
    Size oldSize = m_bounds.size;
    Size size = f.size;
    if (!m_transform.isIdentity()) {
        // The bounds whose transformed bounding box is the frame: |a|w + |c|h = W, |b|w + |d|h = H.
        double a = std::fabs(m_transform.a), b = std::fabs(m_transform.b);
        double c = std::fabs(m_transform.c), d = std::fabs(m_transform.d);
        double det = a * d - b * c;
        // Solves the two equations for w and h. A quarter turn has a = d = 0 and b = c = 1, so a
        // 50 by 100 frame gives 100 by 50 bounds. At an eighth turn all four are equal, the
        // determinant is zero and there is no single answer; the size is then kept and only the
        // centre moves.
        size = std::fabs(det) > 1e-9
                   ? Size{ (d * f.width() - c * f.height()) / det, (a * f.height() - b * f.width()) / det }
                   : m_bounds.size;
    }
    if (m_centre == f.centre() && oldSize == size) return;
    m_centre = f.centre();
    m_bounds.size = size;
    setNeedsDisplay();
    // Comes after the new size is stored, since autoresize takes the change from m_bounds minus
    // oldSize.
    if (oldSize != size) resizeSubviews(oldSize);
}

// The centre stays put, so a new size grows or shrinks the view about its middle. A new origin
// alone shifts what the subviews show and asks for a picture, but needs no layout.
void View::setBounds(const Rect& bounds) {
    MainThreadChecker::check("View::setBounds");
    Size oldSize = m_bounds.size;
    if (m_bounds == bounds) return;
    m_bounds = bounds;
    setNeedsDisplay();
    if (oldSize != bounds.size) resizeSubviews(oldSize);
}

void View::setAlpha(double alpha) {
    MainThreadChecker::check("View::setAlpha");
    change(m_alpha, std::clamp(alpha, 0.0, 1.0));
}

void View::setNeedsDisplay() {
    if (Window* w = window()) w->noteChange();
}

void View::setNeedsLayout() {
    MainThreadChecker::check("View::setNeedsLayout");
    // A view starts out marked, before it has a superview; insertSubview passes that mark up when
    // the view joins a tree.
    if (m_needsLayout) return;
    m_needsLayout = true;
    markAncestorsForLayout();
}

void View::markAncestorsForLayout() {
    // Begins with this view so that a window marking itself also schedules a pass.
    View* root = this;
    for (View* v = m_superview; v; v = v->m_superview) {
        root = v;
        // A marked superview means that the path above it was marked earlier, so the walk can stop
        // here.
        if (v->m_subtreeNeedsLayout) return;
        v->m_subtreeNeedsLayout = true;
    }
    if (auto* w = dynamic_cast<Window*>(root)) w->scheduleLayout();
}

void View::resizeSubviews(Size oldSize) {
    // Only marks: layoutSubviews runs in a later pass, after autoresizing has given the subviews
    // their new frames and boundsSizeDidChange has run.
    setNeedsLayout();
    if (m_autoresizesSubviews) autoresize(oldSize);
    boundsSizeDidChange();
}

void View::autoresize(Size oldSize) {
    double dw = m_bounds.width() - oldSize.width, dh = m_bounds.height() - oldSize.height;
    for (auto& subview : m_subviews) {
        unsigned mask = subview->m_autoresizingMask;
        if (mask == FlexibleNone) continue;
        // The margins are measured against the old size, because the frame still belongs to it. A
        // subview at x = 10 and 80 wide in a superview 100 wide has a right margin of 10; with
        // only FlexibleWidth set and the superview now 200 wide, it becomes 180 wide and both
        // margins stay 10.
        Rect f = subview->frame();
        double left = f.x(), width = f.width(), right = oldSize.width - f.maxX();
        double top = f.y(), height = f.height(), bottom = oldSize.height - f.maxY();
        resizeAxis(left, width, right, mask & FlexibleLeftMargin, mask & FlexibleWidth,
                   mask & FlexibleRightMargin, dw);
        resizeAxis(top, height, bottom, mask & FlexibleTopMargin, mask & FlexibleHeight,
                   mask & FlexibleBottomMargin, dh);
        subview->setFrame({ left, top, std::max(0.0, width), std::max(0.0, height) });
    }
}

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, m_subviews.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
    MainThreadChecker::check("View::insertSubview");
    if (!view || view.get() == this) return;
    // Holds the view while detachFromSuperview drops the old superview's share in it.
    std::shared_ptr<View> keep = view;
    Window* oldWindow = view->window();
    if (view->m_superview != this) view->willMoveToSuperview(this);
    // False when the view only changes its place among the same siblings; the hooks for a move are
    // then left out. It is read after willMoveToSuperview, as an override may change the tree.
    bool moved = view->m_superview != this;
    view->detachFromSuperview();
    // Limited only after detaching, which shortens the list when the view was already in it. With
    // three subviews, moving one to index 3 leaves two, so it goes in at 2, the end.
    index = std::min(index, m_subviews.size());
    m_subviews.insert(m_subviews.begin() + static_cast<long>(index), view);
    view->m_superview = this;
    // Marks made outside this tree did not reach these superviews, so they are passed up now.
    if (view->m_needsLayout || view->m_subtreeNeedsLayout) view->markAncestorsForLayout();
    setNeedsDisplay();
    // The window that lost the view needs a new picture too; setNeedsDisplay told only the new
    // one.
    if (oldWindow && oldWindow != window()) oldWindow->noteChange();
    if (!moved) return;
    view->didMoveToSuperview();
    if (view->window() != oldWindow) view->notifyWindowChange();
}

void View::detachFromSuperview() {
    if (!m_superview) return;
    auto& siblings = m_superview->m_subviews;
    std::erase_if(siblings, [this](const auto& v) { return v.get() == this; });
    m_superview = nullptr;
}

void View::removeFromSuperview() {
    MainThreadChecker::check("View::removeFromSuperview");
    if (!m_superview) return;
    // The superview's list may hold the last share, and the hooks below still run on this view.
    std::shared_ptr<View> keep = shared_from_this();
    // Found before detaching, since afterwards the walk to the root no longer reaches it.
    Window* oldWindow = window();
    willMoveToSuperview(nullptr);
    if (oldWindow) oldWindow->noteChange();
    detachFromSuperview();
    didMoveToSuperview();
    if (oldWindow) notifyWindowChange();
}

void View::willMoveToSuperview(View*) {}

void View::notifyWindowChange() {
    Window* w = window();
    // A view that has left its window gives up first responder before didMoveToWindow runs.
    if (!w && isFirstResponder()) resignFirstResponder();
    didMoveToWindow();
    // Walks a copy, since a hook may add or remove subviews.
    auto subviews = m_subviews;
    for (auto& subview : subviews) subview->notifyWindowChange();
}

void View::bringSubviewToFront(const View* view) {
    auto it =
        std::find_if(m_subviews.begin(), m_subviews.end(), [view](const auto& v) { return v.get() == view; });
    if (it == m_subviews.end()) return;
    // The end of the list is the front: bringing A forward in A, B, C gives B, C, A.
    std::rotate(it, it + 1, m_subviews.end());
    setNeedsDisplay();
}

void View::sendSubviewToBack(const View* view) {
    auto it =
        std::find_if(m_subviews.begin(), m_subviews.end(), [view](const auto& v) { return v.get() == view; });
    if (it == m_subviews.end()) return;
    // The opposite turn: sending C back in A, B, C gives C, A, B, and the others keep their order.
    std::rotate(m_subviews.begin(), it, it + 1);
    setNeedsDisplay();
}

bool View::isDescendantOf(const View* view) const {
    // Starts at the view itself, so a view counts as its own descendant.
    for (const View* v = this; v; v = v->m_superview)
        if (v == view) return true;
    return false;
}

Window* View::window() const {
    const View* root = this;
    while (root->m_superview) root = root->m_superview;
    return dynamic_cast<Window*>(const_cast<View*>(root));
}

View* View::viewWithTag(int tag) {
    if (m_tag == tag) return this;
    for (auto& subview : m_subviews)
        if (View* found = subview->viewWithTag(tag)) return found;
    return nullptr;
}

AffineTransform View::transformToSuperview() const {
    // Moves the middle of the bounds to zero, transforms about it, then moves it to the centre.
    // With bounds at (0, 50), 100 by 100, no transform and centre (50, 50), the point (0, 50)
    // lands on (0, 0): the content is scrolled by 50.
    return AffineTransform::translation(-m_bounds.x() - m_bounds.width() / 2,
                                        -m_bounds.y() - m_bounds.height() / 2)
        .concat(m_transform)
        .concat(AffineTransform::translation(m_centre.x, m_centre.y));
}

AffineTransform View::transformToWindow() const {
    // The root's own coordinates are the common ground, so its centre and transform are left out,
    // here and in the loop. In a tree without a window, the topmost view takes that part.
    if (!m_superview) return {};
    AffineTransform t = transformToSuperview();
    for (const View* v = m_superview; v->m_superview; v = v->m_superview)
        t = t.concat(v->transformToSuperview());
    return t;
}

Point View::convertPoint(Point point, const View* to) const {
    // Goes up to the root and down again, so both views must be in the same tree for the result to
    // mean anything. A null view stands for the root's coordinates.
    Point inWindow = transformToWindow().apply(point);
    return to ? to->transformToWindow().inverted().apply(inWindow) : inWindow;
}

Point View::convertPointFrom(Point point, const View* from) const {
    Point inWindow = from ? from->transformToWindow().apply(point) : point;
    return transformToWindow().inverted().apply(inWindow);
}

Rect View::convertRect(const Rect& rect, const View* to) const {
    AffineTransform t = transformToWindow();
    // The transforms are joined before the rectangle is used. Applying them one by one would take
    // a bounding box twice and enlarge the result under a rotation.
    if (to) t = t.concat(to->transformToWindow().inverted());
    return t.apply(rect);
}

Rect View::convertRectFrom(const Rect& rect, const View* from) const {
    AffineTransform t = from ? from->transformToWindow() : AffineTransform{};
    return t.concat(transformToWindow().inverted()).apply(rect);
}

bool View::pointInside(Point point, const Event*) const { return m_bounds.contains(point); }

View* View::hitTest(Point point, const Event* event) {
    // Refusing here refuses the whole subtree, so a subview reaching outside these bounds gets no
    // touch there.
    if (m_hidden || !m_userInteractionEnabled || m_alpha < 0.01 || !pointInside(point, event)) return nullptr;
    auto subviews = m_subviews;
    // Goes from the last subview to the first, so the frontmost one under the point wins.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        Point inSubview = (*it)->transformToSuperview().inverted().apply(point);
        if (View* hit = (*it)->hitTest(inSubview, event)) return hit;
    }
    return this;
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    if (!recognizer) return;
    // A recogniser belongs to one view at a time. Adding it again to the same view moves it to the
    // end of the list.
    if (View* old = recognizer->view()) old->removeGestureRecognizer(recognizer.get());
    m_gestureRecognizers.push_back(recognizer);
    recognizer->setView(this);
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    auto it = std::find_if(m_gestureRecognizers.begin(), m_gestureRecognizers.end(),
                           [recognizer](const auto& r) { return r.get() == recognizer; });
    if (it == m_gestureRecognizers.end()) return;
    (*it)->setView(nullptr);
    m_gestureRecognizers.erase(it);
}

void View::touchesBegan(const std::vector<Touch*>& touches, const Event& event) {
    // An override that does not call this one ends the chain. Without a superview the touches stop
    // here.
    if (m_superview) m_superview->touchesBegan(touches, event);
}

void View::touchesMoved(const std::vector<Touch*>& touches, const Event& event) {
    if (m_superview) m_superview->touchesMoved(touches, event);
}

void View::touchesEnded(const std::vector<Touch*>& touches, const Event& event) {
    if (m_superview) m_superview->touchesEnded(touches, event);
}

void View::touchesCancelled(const std::vector<Touch*>& touches, const Event& event) {
    if (m_superview) m_superview->touchesCancelled(touches, event);
}

void View::layoutIfNeeded() {
    if (m_needsLayout) {
        // Cleared before the call, so that a change of size or setNeedsLayout inside
        // layoutSubviews marks the view afresh.
        m_needsLayout = false;
        layoutSubviews();
    }
    if (!m_subtreeNeedsLayout) return;
    // Cleared first: a view marked during the walk marks this one again, and the window lays it out
    // on the next turn. Layout may change the list, so it is walked by index; only the subview being
    // laid out is held.
    m_subtreeNeedsLayout = false;
    for (size_t i = 0; i < m_subviews.size(); ++i) {
        View* subview = m_subviews[i].get();
        if (!subview->m_needsLayout && !subview->m_subtreeNeedsLayout) continue;
        std::shared_ptr<View> keep = m_subviews[i];
        keep->layoutIfNeeded();
    }
}

void View::sizeToFit() {
    // Keeps the frame's top-left corner rather than the centre. The default sizeThatFits returns
    // the size it gets, so an untransformed view then stays as it is.
    Rect f = frame();
    Size size = sizeThatFits(m_bounds.size);
    setFrame({ f.origin, size });
}

void View::draw(DrawingContext&, const Rect&) {}

std::shared_ptr<View> View::findView(const std::string& text) {
    // Empty text matches nothing, as both comparisons rule it out; otherwise every view without
    // text would match.
    auto found = findViews([&text](const View& v) {
        return (!v.m_accessibilityLabel.empty() && v.m_accessibilityLabel == text) ||
               (!text.empty() && v.shownText() == text);
    });
    return found.empty() ? nullptr : found.front();
}

std::vector<std::shared_ptr<View>> View::findViews(const std::function<bool(const View&)>& predicate) {
    std::vector<std::shared_ptr<View>> found;
    collect(predicate, found);
    return found;
}

void View::collect(const std::function<bool(const View&)>& predicate,
                   std::vector<std::shared_ptr<View>>& out) {
    // The view comes before its subviews, and those from back to front, so the first result is the
    // outermost match. The shares taken here keep the results alive, and views must be owned by a
    // shared pointer for this to work.
    if (predicate(*this)) out.push_back(shared_from_this());
    for (const auto& subview : m_subviews) subview->collect(predicate, out);
}

bool View::isVisibleInTree() const {
    // Uses the same alpha limit as hitTest but does not ask for a window: a detached tree can
    // count as visible.
    for (const View* v = this; v; v = v->m_superview)
        if (v->m_hidden || v->m_alpha < 0.01) return false;
    return true;
}

std::string View::describeTree() const {
    std::string out;
    describe(out, 0);
    return out;
}

void View::describe(std::string& out, int depth) const {
    // Two spaces for each level. The tag, text and label are added only when set, and hidden views
    // are listed with their subviews.
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + typeName() + " " + stringFromRect(frame());
    if (m_tag) out += format(" tag=%d", m_tag);
    if (std::string text = shownText(); !text.empty()) out += " \"" + text + "\"";
    if (!m_accessibilityLabel.empty()) out += " [" + m_accessibilityLabel + "]";
    if (m_hidden) out += " hidden";
    out += "\n";
    for (const auto& subview : m_subviews) subview->describe(out, depth + 1);
}

}  // namespace platform
