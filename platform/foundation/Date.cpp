/*
 * Reads the system's wall clock, which can jump when it is set.
 */
#include "platform/foundation/Date.h"

#include <chrono>

namespace platform {

Date Date::now() {
    using namespace std::chrono;
    return Date(duration<double>(system_clock::now().time_since_epoch()).count());
}

}  // namespace platform
