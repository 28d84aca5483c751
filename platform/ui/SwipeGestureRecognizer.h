#pragma once
// Recognises a swipe: the required number of fingers moving at least 50 points, mostly along one axis,
// in one of the permitted directions.

#include "platform/ui/GestureRecognizer.h"

namespace platform {

class SwipeGestureRecognizer : public GestureRecognizer {
public:
    enum Direction : unsigned { Right = 1, Left = 2, Up = 4, Down = 8 };

    explicit SwipeGestureRecognizer(Action action = {}) : GestureRecognizer(true, std::move(action)) {}

    unsigned direction() const { return m_direction; }
    void setDirection(unsigned direction) { m_direction = direction; }
    int numberOfTouchesRequired() const { return m_numberOfTouchesRequired; }
    void setNumberOfTouchesRequired(int touches) { m_numberOfTouchesRequired = touches; }

protected:
    void touchesBegan(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesMoved(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesEnded(const std::vector<Touch*>& touches, const Event& event) override;

private:
    static constexpr double minimumDistance = 50;

    unsigned m_direction{ Right };
    int m_numberOfTouchesRequired{ 1 };
};

}  // namespace platform
