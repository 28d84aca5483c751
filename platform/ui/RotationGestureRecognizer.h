#pragma once
// Recognises two fingers turning about each other: it begins once the line between them has turned a few
// degrees, changes with every move and ends when a finger lifts. The rotation is in radians, clockwise
// positive on screen, measured from where the fingers first touched; it goes on past a half turn and a
// whole one (each move is taken as the smaller turn between its two positions).

#include "platform/ui/GestureRecognizer.h"

namespace platform {

class RotationGestureRecognizer : public GestureRecognizer {
public:
    explicit RotationGestureRecognizer(Action action = {}) : GestureRecognizer(false, std::move(action)) {}

    double rotation() const { return m_rotation; }
    void setRotation(double rotation);
    // Radians per second, from the last move.
    double velocity() const { return m_velocity; }

protected:
    void touchesBegan(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesMoved(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesEnded(const std::vector<Touch*>& touches, const Event& event) override;
    void didReset() override;

private:
    static constexpr double startAngle = 0.05;
    double currentAngle() const;

    double m_lastAngle{ 0 };
    double m_turned{ 0 };
    double m_rotation{ 0 };
    double m_velocity{ 0 };
    double m_previousTime{ 0 };
};

}  // namespace platform
