/*
 * Lends out its touches as raw pointers, in their stored order; ownership stays shared.
 */
#include "platform/ui/Event.h"

namespace platform {

std::vector<Touch*> Event::allTouches() const {
    std::vector<Touch*> touches;
    for (const auto& touch : m_touches) touches.push_back(touch.get());
    return touches;
}

}  // namespace platform
