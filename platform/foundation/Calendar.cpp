/*
 * Turns a date into local calendar fields with localtime_r.
 */
#include "platform/foundation/Calendar.h"

#include <cmath>
#include <ctime>

namespace platform {

DateComponents Calendar::components(const Date& date) {
    // Floor keeps times before 1970 right: -0.5 becomes -1, not 0.
    std::time_t seconds = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm t{};
    localtime_r(&seconds, &t);
    return { t.tm_year + 1900, t.tm_mon + 1, t.tm_mday };
}

}  // namespace platform
