#pragma once
// An on/off switch: the on tint fills it while on, the tint rings it while off. A touch sequence on it flips it when the finger lifts, wherever that is, and sends
// value-changed; touch-up-inside follows only when the finger lifts inside. Setting it in code sends
// nothing. Main thread only.

#include "platform/ui/Control.h"

namespace platform {

class Switch : public Control {
public:
    Switch();

    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);
    const Color& tintColor() const { return m_tintColor; }
    void setTintColor(const Color& color) { change(m_tintColor, color); }
    const Color& onTintColor() const { return m_onTintColor; }
    void setOnTintColor(const Color& color) { change(m_onTintColor, color); }

    void draw(DrawingContext& context, const Rect& rect) override;
    std::string shownText() const override { return m_on ? "ON" : "OFF"; }
    std::string typeName() const override { return "Switch"; }

protected:
    void endTracking(Point location, bool inside, const Event& event) override;

private:
    bool m_on{ false };
    Color m_tintColor{ Color::white(0.9) };
    Color m_onTintColor{ 0.0, 0.4, 0.8, 1 };
};

}  // namespace platform
