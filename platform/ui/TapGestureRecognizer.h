#pragma once
// Recognises a tap: the required number of fingers touching and lifting without moving more than a few
// points, on the required tap of a quick series (a double tap is recognised on the second tap).

#include "platform/ui/GestureRecognizer.h"

namespace platform {

class TapGestureRecognizer : public GestureRecognizer {
public:
    explicit TapGestureRecognizer(Action action = {}) : GestureRecognizer(true, std::move(action)) {}

    int numberOfTapsRequired() const { return m_numberOfTapsRequired; }
    void setNumberOfTapsRequired(int taps) { m_numberOfTapsRequired = taps; }
    int numberOfTouchesRequired() const { return m_numberOfTouchesRequired; }
    void setNumberOfTouchesRequired(int touches) { m_numberOfTouchesRequired = touches; }

protected:
    void didReset() override { m_lifted = 0; }
    void touchesBegan(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesMoved(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesEnded(const std::vector<Touch*>& touches, const Event& event) override;

private:
    static constexpr double allowedMovement = 10;

    int m_numberOfTapsRequired{ 1 };
    int m_numberOfTouchesRequired{ 1 };
    size_t m_lifted{ 0 };
};

}  // namespace platform
