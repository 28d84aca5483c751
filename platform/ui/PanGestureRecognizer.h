#pragma once
// Recognises a drag: it begins once the fingers have moved 10 points, changes with every move and ends
// when they lift. Its translation is measured from where the gesture began.

#include <limits>

#include "platform/ui/GestureRecognizer.h"

namespace platform {

class PanGestureRecognizer : public GestureRecognizer {
public:
    explicit PanGestureRecognizer(Action action = {}) : GestureRecognizer(false, std::move(action)) {}

    size_t minimumNumberOfTouches() const { return m_minimumNumberOfTouches; }
    void setMinimumNumberOfTouches(size_t touches) { m_minimumNumberOfTouches = touches; }
    size_t maximumNumberOfTouches() const { return m_maximumNumberOfTouches; }
    void setMaximumNumberOfTouches(size_t touches) { m_maximumNumberOfTouches = touches; }

    // In view's coordinate scale (nullptr: the window's).
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second, from the last move.
    Point velocityInView(const View* view) const;

protected:
    void touchesBegan(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesMoved(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesEnded(const std::vector<Touch*>& touches, const Event& event) override;
    void didReset() override;

private:
    static constexpr double startDistance = 10;
    bool touchCountAllowed() const;

    size_t m_minimumNumberOfTouches{ 1 };
    size_t m_maximumNumberOfTouches{ std::numeric_limits<size_t>::max() };
    Point m_origin;
    Point m_previous;
    Point m_velocity;
    double m_previousTime{ 0 };
};

}  // namespace platform
