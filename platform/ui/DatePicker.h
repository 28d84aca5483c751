#pragma once
// A date picker: a date kept between an optional earliest and latest date. Turning its wheels (pickDate,
// as the user does it) sends value-changed; setting the date in code sends nothing. Main thread only.

#include <optional>

#include "platform/foundation/Date.h"
#include "platform/ui/Control.h"

namespace platform {

class DatePicker : public Control {
public:
    enum class Mode { Time = 0, Date = 1, DateAndTime = 2, CountDownTimer = 3 };

    DatePicker();
    explicit DatePicker(const Rect& frame);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode) { m_mode = mode; }
    platform::Date date() const { return m_date; }
    // Clamped into the allowed range.
    void setDate(platform::Date date, bool animated = false);
    const std::optional<platform::Date>& minimumDate() const { return m_minimumDate; }
    void setMinimumDate(std::optional<platform::Date> date);
    const std::optional<platform::Date>& maximumDate() const { return m_maximumDate; }
    void setMaximumDate(std::optional<platform::Date> date);

    // The user turns the wheels to date (clamped); value-changed goes out when the date changed.
    void pickDate(platform::Date date);

    void draw(DrawingContext& context, const Rect& rect) override;
    std::string shownText() const override;
    std::string typeName() const override { return "DatePicker"; }

private:
    platform::Date clamped(platform::Date date) const;

    Mode m_mode{ Mode::DateAndTime };
    platform::Date m_date{ platform::Date::now() };
    std::optional<platform::Date> m_minimumDate;
    std::optional<platform::Date> m_maximumDate;
};

}  // namespace platform
