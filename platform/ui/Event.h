#pragma once
// A touch event: every touch of the current sequence, with the time of the latest change. Passed to the
// touch handlers and control actions; main thread.

#include <memory>
#include <vector>

#include "platform/ui/Touch.h"

namespace platform {

class Event {
public:
    explicit Event(std::vector<std::shared_ptr<Touch>> touches, double timestamp)
        : m_touches(std::move(touches)), m_timestamp(timestamp) {}

    std::vector<Touch*> allTouches() const;
    double timestamp() const { return m_timestamp; }

private:
    std::vector<std::shared_ptr<Touch>> m_touches;
    double m_timestamp;
};

}  // namespace platform
