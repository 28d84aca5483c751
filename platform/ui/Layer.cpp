/*
 * Passes frame, background, transform and opacity straight to the view, so a value set through
 * either object reads back through the other, and keeps the keyed animations in a map of its own.
 * setTransform, addAnimation and removeAnimation report a call off the main thread, but the check
 * only records it and the change still goes ahead.
 */
#include "platform/ui/Layer.h"

#include "platform/ui/MainThreadChecker.h"
#include "platform/ui/View.h"

namespace platform {

Rect Layer::frame() const { return m_view.frame(); }

void Layer::setFrame(const Rect& frame) { m_view.setFrame(frame); }

Color Layer::backgroundColor() const { return m_view.backgroundColor(); }

void Layer::setBackgroundColor(const Color& color) { m_view.setBackgroundColor(color); }

void Layer::changed() { m_view.setNeedsDisplay(); }

AffineTransform Layer::transform() const { return m_view.transform(); }

void Layer::setTransform(const AffineTransform& transform) {
    MainThreadChecker::check("Layer::setTransform");
    m_view.setTransform(transform);
}

double Layer::opacity() const { return m_view.alpha(); }

void Layer::setOpacity(double opacity) { m_view.setAlpha(opacity); }

void Layer::addAnimation(const BasicAnimation& animation, const std::string& key) {
    MainThreadChecker::check("Layer::addAnimation");
    // Stores a new copy, so later edits to the caller's animation do not reach the layer, and
    // anyone holding the replaced one keeps it intact.
    m_animations[key] = std::make_shared<const BasicAnimation>(animation);
}

void Layer::removeAnimation(const std::string& key) {
    MainThreadChecker::check("Layer::removeAnimation");
    m_animations.erase(key);
}

std::shared_ptr<const BasicAnimation> Layer::animationForKey(const std::string& key) const {
    auto found = m_animations.find(key);
    return found == m_animations.end() ? nullptr : found->second;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& [key, animation] : m_animations) keys.push_back(key);
    return keys;
}

}  // namespace platform
