/*
 * Keeps the extra drawing values as plain fields and links them to the view's redraw. Setters for
 * border, corners, shadow and contents scale go through change(), which stores a differing value
 * and then calls changed() to mark the view for display. The rasterisation setters and the
 * animation methods store their data without asking for a redraw.
 */
#pragma once
// The drawing properties of a view that the renderer reads beside the view's own: border, corner radius,
// shadow, contents scale, rasterisation and keyed animations. Its frame, background, transform and
// opacity are the view's. Each view owns one; main thread.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Color.h"

namespace platform {

class View;

class Layer {
public:
    // Only a reference is kept, so the view must outlive its layer.
    explicit Layer(View& view) : m_view(view) {}
    // A copy would be a second layer writing to the same view, so copying is ruled out.
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    Rect frame() const;
    void setFrame(const Rect& frame);
    Color backgroundColor() const;
    void setBackgroundColor(const Color& color);

    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width) { change(m_borderWidth, width); }
    const Color& borderColor() const { return m_borderColor; }
    void setBorderColor(const Color& color) { change(m_borderColor, color); }
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius) { change(m_cornerRadius, radius); }
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks) { change(m_masksToBounds, masks); }

    const Color& shadowColor() const { return m_shadowColor; }
    void setShadowColor(const Color& color) { change(m_shadowColor, color); }
    Size shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(Size offset) { change(m_shadowOffset, offset); }
    double shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(double opacity) { change(m_shadowOpacity, opacity); }
    double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double radius) { change(m_shadowRadius, radius); }
    // The shape of the shadow in the view's bounds coordinates; none: the bounds.
    const std::optional<Rect>& shadowPath() const { return m_shadowPath; }
    void setShadowPath(std::optional<Rect> path) { change(m_shadowPath, path); }

    double contentsScale() const { return m_contentsScale; }
    void setContentsScale(double scale) { change(m_contentsScale, scale); }
        bool shouldRasterize() const { return m_shouldRasterize; }
    // Skips change(), so a new value is stored without marking the view for display.
    void setShouldRasterize(bool rasterize) { m_shouldRasterize = rasterize; }
    double rasterizationScale() const { return m_rasterizationScale; }
    void setRasterizationScale(double scale) { m_rasterizationScale = scale; }

    AffineTransform transform() const;
    void setTransform(const AffineTransform& transform);
    double opacity() const;
    void setOpacity(double opacity);

    // Keyed animations: adding under a key replaces the one held there.
    void addAnimation(const BasicAnimation& animation, const std::string& key);
    void removeAnimation(const std::string& key);
    void removeAllAnimations() { m_animations.clear(); }
    // Answers nullptr for an unknown key. The shared pointer keeps the animation alive for the
    // caller even after it is removed or replaced under its key.
    std::shared_ptr<const BasicAnimation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;

private:
    template <class T, class U>
    void change(T& field, const U& value) {
        // An equal value costs no redraw: setting a corner radius of 8 twice marks the view once.
        // The field is written before changed() runs, so whatever that call sets off reads the new
        // value.
        if (field == value) return;
        field = value;
        changed();
    }
    void changed();

    View& m_view;
    double m_borderWidth{ 0 };
    Color m_borderColor{ Color::black() };
    double m_cornerRadius{ 0 };
    bool m_masksToBounds{ false };
    Color m_shadowColor{ Color::black() };
    Size m_shadowOffset{ 0, -3 };
    // Starts at zero, unlike the offset and radius, so those defaults describe a shadow that is
    // fully transparent until an opacity is set.
    double m_shadowOpacity{ 0 };
    double m_shadowRadius{ 3 };
    std::optional<Rect> m_shadowPath;
    double m_contentsScale{ 1.0 };
    bool m_shouldRasterize{ false };
    double m_rasterizationScale{ 1.0 };
    // Ordered by key, so animationKeys() lists the names in sorted order, not in the order they
    // were added.
    std::map<std::string, std::shared_ptr<const BasicAnimation>> m_animations;
};

}  // namespace platform
