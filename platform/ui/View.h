#pragma once
// A rectangle of the screen and the root of every widget: geometry (frame, bounds, centre, transform),
// look (alpha, hidden, background, layer), an ordered list of subviews that it owns, hit testing, touch
// handling along the superview chain, gesture recognisers and the drawing hook the renderer calls.
// Views are made with std::make_shared and used on the main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Color.h"
#include "platform/ui/Layer.h"

namespace platform {

class DrawingContext;
class Event;
class GestureRecognizer;
class Touch;
class ViewController;
class Window;

// Top to BottomRight place the unscaled picture against that edge or corner.
enum class ContentMode {
    ScaleToFill = 0,
    ScaleAspectFit = 1,
    ScaleAspectFill = 2,
    Redraw = 3,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
    TopLeft = 9,
    TopRight = 10,
    BottomLeft = 11,
    BottomRight = 12,
};

class View : public std::enable_shared_from_this<View> {
public:
    enum Autoresizing : unsigned {
        FlexibleNone = 0,
        FlexibleLeftMargin = 1,
        FlexibleWidth = 2,
        FlexibleRightMargin = 4,
        FlexibleTopMargin = 8,
        FlexibleHeight = 16,
        FlexibleBottomMargin = 32,
    };

    View() = default;
    explicit View(const Rect& frame);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Geometry. The frame is the bounding box of the bounds under the transform, about the centre, in the
    // superview's coordinates; the bounds' origin is the coordinate of this view's top-left corner as its
    // subviews see it (a scroll view's content offset).
    Rect frame() const;
    void setFrame(const Rect& frame);
    Rect bounds() const { return m_bounds; }
    void setBounds(const Rect& bounds);
    Point centre() const { return m_centre; }
    void setCentre(Point centre) { change(m_centre, centre); }
    const AffineTransform& transform() const { return m_transform; }
    void setTransform(const AffineTransform& transform) { change(m_transform, transform); }

    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { change(m_hidden, hidden); }
    const Color& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const Color& color) { change(m_backgroundColor, color); }
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool clips) { change(m_clipsToBounds, clips); }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    double contentScaleFactor() const { return m_contentScaleFactor; }
    void setContentScaleFactor(double scale) { m_contentScaleFactor = scale; }
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode) { change(m_contentMode, mode); }
    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool resizes) { m_autoresizesSubviews = resizes; }
    Layer& layer() { return m_layer; }
    const Layer& layer() const { return m_layer; }

    const std::string& accessibilityLabel() const { return m_accessibilityLabel; }
    void setAccessibilityLabel(std::string label) { m_accessibilityLabel = std::move(label); }
    bool isAccessibilityElement() const { return m_isAccessibilityElement; }
    void setIsAccessibilityElement(bool element) { m_isAccessibilityElement = element; }

    // The tree. A view keeps its subviews alive; its superview is not owned.
    View* superview() const { return m_superview; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, size_t index);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    bool isDescendantOf(const View* view) const;
    // The window at the root of this view's tree, or nullptr.
    Window* window() const;
    // This view or the first descendant, depth first, with that tag.
    View* viewWithTag(int tag);

    // The controller whose root view this is, if any (set by the controller).
    ViewController* viewController() const { return m_viewController; }
    void setViewController(ViewController* controller) { m_viewController = controller; }

    Point convertPoint(Point point, const View* to) const;
    Point convertPointFrom(Point point, const View* from) const;
    Rect convertRect(const Rect& rect, const View* to) const;
    Rect convertRectFrom(const Rect& rect, const View* from) const;

    // The deepest visible, interactive view under point (in this view's coordinates), or nullptr.
    virtual View* hitTest(Point point, const Event* event);
    virtual bool pointInside(Point point, const Event* event) const;

    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
        return m_gestureRecognizers;
    }

    // Touches that no view handles go on to the superview.
    virtual void touchesBegan(const std::vector<Touch*>& touches, const Event& event);
    virtual void touchesMoved(const std::vector<Touch*>& touches, const Event& event);
    virtual void touchesEnded(const std::vector<Touch*>& touches, const Event& event);
    virtual void touchesCancelled(const std::vector<Touch*>& touches, const Event& event);

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return false; }
    virtual bool resignFirstResponder() { return true; }
    virtual bool isFirstResponder() const { return false; }

    // Layout: layoutSubviews runs in layoutIfNeeded after setNeedsLayout or a change of the bounds' size;
    // a window lays out what needs it on the next turn of the main loop. A view that needs layout marks
    // the path to the root, so a pass visits only marked subtrees and costs what changed, not the tree.
    virtual void layoutSubviews() {}
    void setNeedsLayout();
    // Lays out this view and the marked parts of its subtree.
    void layoutIfNeeded();
    virtual Size sizeThatFits(Size size) const { return size; }
    void sizeToFit();

    // Drawing: the renderer fills the background and draws the layer; the hook adds the view's content, in
    // the view's bounds coordinates. A view whose look changed asks its window for a new picture; the
    // setters of what the renderer reads do it themselves.
    virtual void draw(DrawingContext& context, const Rect& rect);
    void setNeedsDisplay();

    // Moving in the tree: called with the new superview (nullptr when leaving), then after the move.
    virtual void willMoveToSuperview(View* newSuperview);
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}

    // Finding views: the text the view shows (a password shows only its bullets), the first view in the
    // tree (this one included) whose accessibility label or shown text is text, and a one-line-per-view
    // dump of the tree.
    virtual std::string shownText() const { return {}; }
    virtual std::string typeName() const { return "View"; }
    // A strip along a side of the screen that holds controls (a toolbar, a navigation bar): what a person
    // finds on it stays inside it.
    virtual bool isBar() const { return false; }
    std::shared_ptr<View> findView(const std::string& text);
    std::vector<std::shared_ptr<View>> findViews(const std::function<bool(const View&)>& predicate);
    template <class T>
    std::vector<std::shared_ptr<T>> descendantsOfType() {
        std::vector<std::shared_ptr<T>> found;
        for (auto& view : findViews([](const View& v) { return dynamic_cast<const T*>(&v) != nullptr; }))
            found.push_back(std::static_pointer_cast<T>(view));
        return found;
    }
    std::string describeTree() const;
    // Whether this view and every superview are shown.
    bool isVisibleInTree() const;

protected:
    // The bounds' size changed (the subviews have been resized already).
    virtual void boundsSizeDidChange() {}
    // A drawn property: stored, and the window asked for a new picture when it changed.
    template <class T, class U>
    void change(T& field, U&& value) {
        if (field == value) return;
        field = std::forward<U>(value);
        setNeedsDisplay();
    }

private:
    void describe(std::string& out, int depth) const;
    // Marks this view's superviews as holding a view that needs layout, up to the first one marked
    // already (whose own superviews are then marked too), and asks the window for a pass.
    void markAncestorsForLayout();
    void collect(const std::function<bool(const View&)>& predicate, std::vector<std::shared_ptr<View>>& out);
    void detachFromSuperview();
    void notifyWindowChange();
    void resizeSubviews(Size oldSize);
    void autoresize(Size oldSize);
    AffineTransform transformToSuperview() const;
    AffineTransform transformToWindow() const;

    Rect m_bounds;
    Point m_centre;
    AffineTransform m_transform;
    double m_alpha{ 1.0 };
    bool m_hidden{ false };
    Color m_backgroundColor;
    bool m_userInteractionEnabled{ true };
    bool m_clipsToBounds{ false };
    int m_tag{ 0 };
    double m_contentScaleFactor{ 1.0 };
    ContentMode m_contentMode{ ContentMode::ScaleToFill };
    unsigned m_autoresizingMask{ FlexibleNone };
    bool m_autoresizesSubviews{ true };
    bool m_needsLayout{ true };
    // Some view below this one needs layout.
    bool m_subtreeNeedsLayout{ false };
    Layer m_layer{ *this };
    std::string m_accessibilityLabel;
    bool m_isAccessibilityElement{ false };
    View* m_superview{ nullptr };
    std::vector<std::shared_ptr<View>> m_subviews;
    ViewController* m_viewController{ nullptr };
    std::vector<std::shared_ptr<GestureRecognizer>> m_gestureRecognizers;
};

}  // namespace platform
