#pragma once
// Writes dates for the user in the platform's styles, in the local time zone with English month names
// (long: "January 5, 2025"; medium: "Jan 5, 2025"; short: "1/5/25"). Plain functions; any thread.

#include <string>

#include "platform/foundation/Date.h"

namespace platform {

class DateFormatter {
public:
    enum class Style { None = 0, Short = 1, Medium = 2, Long = 3, Full = 4 };

    static std::string string(const Date& date, Style dateStyle, Style timeStyle = Style::None);
    // The date by a pattern of the platform's letters: yyyy, yy, MMMM, MMM, MM, M, dd, d; other characters
    // stand for themselves ("MMMM yyyy": "January 2025").
    static std::string string(const Date& date, const std::string& pattern);
};

}  // namespace platform
