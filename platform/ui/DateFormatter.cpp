/*
 * Writes a date as English text, by style or by letter pattern. Both public functions split the
 * date into local calendar fields first; the style form then joins a day part and a time part,
 * while the pattern form replaces runs of equal letters.
 */
#include "platform/ui/DateFormatter.h"

#include <cmath>
#include <ctime>

#include "platform/foundation/Format.h"

namespace platform {
namespace {

const char* const monthNames[] = { "January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December" };
const char* const dayNames[] = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"
};

std::string datePart(const std::tm& t, DateFormatter::Style style) {
    std::string month = monthNames[t.tm_mon];
    switch (style) {
        case DateFormatter::Style::None:
            return {};
        case DateFormatter::Style::Short:
            // tm_mon counts from 0 and tm_year from 1900: January 5, 2025 is held as 0, 5 and 125,
            // giving 1/5/25.
            return format("%d/%d/%02d", t.tm_mon + 1, t.tm_mday, t.tm_year % 100);
        case DateFormatter::Style::Medium:
            return format("%@ %d, %d", month.substr(0, 3), t.tm_mday, t.tm_year + 1900);
        case DateFormatter::Style::Long:
            return format("%@ %d, %d", month, t.tm_mday, t.tm_year + 1900);
        case DateFormatter::Style::Full:
            return format("%@, %@ %d, %d", dayNames[t.tm_wday], month, t.tm_mday, t.tm_year + 1900);
    }
    return {};
}

std::string timePart(const std::tm& t, DateFormatter::Style style) {
    if (style == DateFormatter::Style::None) return {};
    // Hours 0 and 12 both show as 12: 0:05 is 12:05 AM, 13:05 is 1:05 PM.
    int hour = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    const char* half = t.tm_hour < 12 ? "AM" : "PM";
    if (style == DateFormatter::Style::Short) return format("%d:%02d %@", hour, t.tm_min, half);
    return format("%d:%02d:%02d %@", hour, t.tm_min, t.tm_sec, half);
}

}  // namespace

std::string DateFormatter::string(const Date& date, Style dateStyle, Style timeStyle) {
    // floor keeps times before 1970 in their own second: -0.5 becomes -1, where a bare cast would
    // give 0.
    std::time_t seconds = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm t{};
    localtime_r(&seconds, &t);
    std::string day = datePart(t, dateStyle), time = timePart(t, timeStyle);
    // With a part missing there is nothing to separate; two None styles give an empty string.
    if (day.empty() || time.empty()) return day + time;
    // Relies on the order of the Style values: Long and Full take " at ", Short and Medium a
    // comma.
    return day + (dateStyle >= Style::Long ? " at " : ", ") + time;
}

std::string DateFormatter::string(const Date& date, const std::string& pattern) {
    std::time_t seconds = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm t{};
    localtime_r(&seconds, &t);
    std::string out;
    for (size_t i = 0; i < pattern.size();) {
        char letter = pattern[i];
        size_t run = pattern.find_first_not_of(letter, i);
        // A run that reaches the pattern's end has no next character. "MMMM yyyy" splits into runs
        // of 4, 1 and 4; a run is at least 1 long, so the loop always advances.
        size_t count = (run == std::string::npos ? pattern.size() : run) - i;
        if (letter == 'y') {
            out += count == 2 ? format("%02d", (t.tm_year + 1900) % 100) : format("%d", t.tm_year + 1900);
        } else if (letter == 'M') {
            std::string month = monthNames[t.tm_mon];
            out += count >= 4   ? month
                   : count == 3 ? month.substr(0, 3)
                                : format(count == 2 ? "%02d" : "%d", t.tm_mon + 1);
        } else if (letter == 'd') {
            out += format(count == 2 ? "%02d" : "%d", t.tm_mday);
        } else {
            // Letters without a branch above, such as H, are copied as they are.
            out.append(count, letter);
        }
        i += count;
    }
    return out;
}

}  // namespace platform
