#pragma once
// The current calendar: the year, month and day of a date in the local time zone (the TZ environment
// variable, as the C library reads it). Plain functions; any thread.

#include "platform/foundation/Date.h"

namespace platform {

struct DateComponents {
    int year{ 0 };
    int month{ 0 };  // 1-12
    int day{ 0 };    // 1-31
};

class Calendar {
public:
    static DateComponents components(const Date& date);
};

}  // namespace platform
