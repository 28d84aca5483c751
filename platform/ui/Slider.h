#pragma once
// A slider between a minimum and a maximum value: the finger sets the value from its position along the
// track, sending value-changed on every move. Setting the value in code sends nothing. Main thread only.

#include "platform/ui/Control.h"

namespace platform {

class Slider : public Control {
public:
    Slider();

    double value() const { return m_value; }
    void setValue(double value, bool animated = false);
    double minimumValue() const { return m_minimumValue; }
    void setMinimumValue(double value);
    double maximumValue() const { return m_maximumValue; }
    void setMaximumValue(double value);

    void draw(DrawingContext& context, const Rect& rect) override;
    std::string typeName() const override { return "Slider"; }

protected:
    void beginTracking(Point location, const Event& event) override;
    void continueTracking(Point location, bool inside, const Event& event) override;

private:
    void track(Point location, const Event& event);

    double m_value{ 0 };
    double m_minimumValue{ 0 };
    double m_maximumValue{ 1 };
};

}  // namespace platform
